/*
 * Checks that writers exclude one another, that shared read holds keep a writer out until the last
 * is released, and that a copied object begins with a free lock of its own.
 */
#include "Parallel/ReadWriteLockable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class Counter : public OndrixFramework::ReadWriteLockable {
public:
    int value = 0;
};

TEST(ReadWriteLockable, WritersAreSerialised) {
    Counter counter;
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                OndrixFramework::WriteLocker locker(counter);
                // fetch_add returns how many writers were already inside, so anything but 0 means
                // two overlapped. The plain `value` would also lose increments then and miss 4 *
                // 2000 = 8000.
                if (inside.fetch_add(1) != 0) {
                    overlap = true;
                }
                ++counter.value;
                inside.fetch_sub(1);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_FALSE(overlap);
    EXPECT_EQ(counter.value, 8000);
}

TEST(ReadWriteLockable, ReadersShareAndKeepWritersOut) {
    Counter counter;
    counter.lockForRead();
    // A second read hold must not block, even on the same thread; both need their own unlock.
    counter.lockForRead();
    std::atomic<bool> written{false};
    std::thread writer([&] {
        counter.lockForWrite();
        written = true;
        counter.unlockWrite();
    });
    // Gives a writer that was wrongly let in time to set the flag.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(written);
    counter.unlockRead();
    counter.unlockRead();
    writer.join();
    EXPECT_TRUE(written);
}

TEST(ReadWriteLockable, CopyStartsUnlocked) {
    Counter counter;
    counter.lockForWrite();
    Counter copy(counter);
    copy.lockForWrite(); // would wait for ever if the lock state had been copied
    copy.unlockWrite();
    counter.unlockWrite();
}

} // namespace
