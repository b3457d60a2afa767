#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <dlfcn.h>
#include <thread>

namespace {

using SlotsFunction = void** (*)();

// A loaded library's thread-local block that starts 16 bytes into a page, right behind the
// allocator's chunk header, once made the leak checker scan a made-up range and die after the test
// had passed. Each new thread gets a new block, and the allocator hands them out in address order,
// so one of the first few hundred threads has its block there.
TEST(LeakCheck, SurvivesALoadedLibrarysThreadLocalBlockAtTheStartOfAPage) {
    void* module = dlopen(THREAD_LOCAL_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto slots = reinterpret_cast<SlotsFunction>(dlsym(module, "threadLocalSlots"));
    ASSERT_NE(slots, nullptr) << dlerror();

    bool checked = false;
    int leaksFound = -1;
    for (int thread = 0; thread < 512 && !checked; ++thread) {
        std::thread([&] {
            void** block = slots();
            if (reinterpret_cast<std::uintptr_t>(block) % 4096 != 16)
                return;
            checked = true;
            // While the thread and its block are alive, as at a test's exit.
            leaksFound = __lsan_do_recoverable_leak_check();
        }).join();
    }
    if (!checked)
        GTEST_SKIP() << "no thread-local block started 16 bytes into a page";
    EXPECT_EQ(leaksFound, 0);
}

} // namespace
