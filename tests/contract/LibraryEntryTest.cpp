// The library entry, the unload sequence and module isolation, on two fixture libraries built
// from the same source and loaded into this process.
#include "fixtures/IFixtureLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace ContractTest;

namespace {

using Entry = int32_t (*)(IInterface*, IInterface**);

// The handle is not closed, so the module stays loaded for the whole run and its state carries
// over from one test to the next. RTLD_LOCAL keeps the equally named symbols of the two fixtures
// apart.
Entry entryOf(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    return reinterpret_cast<Entry>(dlsym(handle, "getLibraryInterface"));
}

// The reference in root ends on return, so the caller holds just the one added by queryInterface.
// A non-null unloader is handed over together with its reference, which the library releases
// later.
InterfacePtr<IFixtureLibrary> enter(Entry entry, IInterface* unloader) {
    InterfacePtr<IInterface> root;
    EXPECT_EQ(entry(unloader, root.put()), 0);
    return root.queryInterface<IFixtureLibrary>();
}

// detach gives up the pointer without releasing it, so the reference passes to the entry that
// receives it. The log has to outlive the unloader, because its release is recorded there too.
IInterface* unloaderFor(const std::string& name, std::string* log, int32_t result = 0) {
    return own<IInterface>(new RecordingUnloader(name, log, result)).detach();
}

// The library object counts itself, so a freshly entered library answers 1. The start value of -1
// cannot be mistaken for a real count.
int64_t live(const InterfacePtr<IFixtureLibrary>& library) {
    int64_t count = -1;
    checkResult(library, library->liveObjects(&count));
    return count;
}

// IExceptionData is handed out uncounted, so data needs no release. The text belongs to the
// calling thread, so read it on the thread where the call failed.
std::string lastText(const InterfacePtr<IFixtureLibrary>& library) {
    void* data = nullptr;
    library->queryInterface(&IExceptionData::iid, &data);
    std::string text;
    static_cast<IExceptionData*>(data)->getMessage(stringOut(text));
    return text;
}

class LibraryEntry : public ::testing::Test {
protected:
    void SetUp() override {
        a = entryOf(FIXTURE_A_PATH);
        b = entryOf(FIXTURE_B_PATH);
        ASSERT_NE(a, nullptr) << dlerror();
        ASSERT_NE(b, nullptr) << dlerror();
    }
    Entry a = nullptr;
    Entry b = nullptr;
};

} // namespace

TEST_F(LibraryEntry, TwoModulesKeepSeparateCountsAndTexts) {
    auto libA = enter(a, nullptr);
    auto libB = enter(b, nullptr);
    std::string nameA, nameB;
    libA->libraryName(stringOut(nameA));
    libB->libraryName(stringOut(nameB));
    EXPECT_EQ(nameA, "A");
    EXPECT_EQ(nameB, "B");

    InterfacePtr<IInterface> objects[2];
    for (auto& o : objects)
        checkResult(libA, libA->createObject(o.put()));
    // Library object plus two created objects makes 3, while B still counts just its own.
    EXPECT_EQ(live(libA), 3);
    EXPECT_EQ(live(libB), 1);

    const std::string textA = "failure in A", textB = "failure in B";
    EXPECT_EQ(libA->fail(E_NOTIMPL_RESULT, toArrayIn(textA)), E_NOTIMPL_RESULT);
    EXPECT_EQ(libB->fail(E_INVALIDARG_RESULT, toArrayIn(textB)), E_INVALIDARG_RESULT);
    EXPECT_EQ(lastText(libA), textA);
    EXPECT_EQ(lastText(libB), textB);
    EXPECT_NE(lastErrorMessage(), textA) << "the host's own text is apart too";

    for (auto& o : objects)
        o.reset();
    EXPECT_EQ(live(libA), 1);
}

// B entered last and is told first. Both are told before either is released, and the releases then
// follow the order of entry.
TEST_F(LibraryEntry, UnloadersAreToldLastFirstAndReleasedFirstFirst) {
    std::string log;
    auto first = enter(a, unloaderFor("A", &log));
    auto second = enter(a, unloaderFor("B", &log));
    InterfacePtr<IInterface> extra[2];
    for (auto& o : extra)
        checkResult(first, first->createObject(o.put()));
    // Both entries created a library object, so two of those plus two extras make 4.
    EXPECT_EQ(live(first), 4);
    for (auto& o : extra)
        o.reset();
    EXPECT_EQ(live(first), 2);
    EXPECT_EQ(log, "") << "nobody is told while objects live";
    first.reset();
    second.reset();
    EXPECT_EQ(log, "unload B;unload A;release A;release B;");

    // Entered again after a completed sequence: only the new unloader hears of the next zero.
    log.clear();
    auto again = enter(a, unloaderFor("C", &log));
    again.reset();
    EXPECT_EQ(log, "unload C;release C;");
}

TEST_F(LibraryEntry, NullUnloaderIsAcceptedAndNobodyIsCalled) {
    std::string log;
    auto lib = enter(a, nullptr);
    EXPECT_EQ(live(lib), 1);
    lib.reset();
    EXPECT_EQ(log, "");
}

TEST_F(LibraryEntry, NullOutCreatesNothingAndStillTakesTheUnloader) {
    std::string log;
    // The entry takes over the unloader's reference even when it refuses the call, so the caller
    // must not release it again. The log shows a release without an unload, as no object lived and
    // ended here.
    EXPECT_EQ(a(unloaderFor("N", &log), nullptr), E_POINTER_RESULT);
    EXPECT_EQ(log, "release N;");
    auto lib = enter(a, nullptr);
    EXPECT_EQ(live(lib), 1);
}

// B is told first and fails, yet A is still told and both are released. The failure reaches the
// host as a text and not as an exception.
TEST_F(LibraryEntry, AFailingUnloadDoesNotStopTheOthers) {
    std::string log;
    auto first = enter(a, unloaderFor("A", &log));
    auto second = enter(a, unloaderFor("B", &log, E_NOTIMPL_RESULT));
    first.reset();
    EXPECT_NO_THROW(second.reset());
    EXPECT_EQ(log, "unload B;unload A;release A;release B;");
    // The earlier objects are gone, so a new entry is needed to read the text. It also shows that
    // entering does not clear it.
    auto probe = enter(a, nullptr);
    EXPECT_EQ(lastText(probe), "unload of B failed") << "kept as the library's last error on this thread";
}

TEST(StaticBinding, AChildThatReturnsFromMainExitsCleanly) {
    const std::string command = std::string(CHILD_PATH) + " " + FIXTURE_A_PATH + " > /dev/null";
    // A crash in the child shows up either as a status that is no normal exit or as a non-zero
    // exit code.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

namespace {
// Counts what the library does with it; safe to use from several threads.
class CountingUnloader : public InterfacedObject {
public:
    CountingUnloader(std::atomic<int>* told, std::atomic<int>* released)
        : m_told(told), m_released(released) {}
    // Counting in the destructor means an unloader is counted as released once its last reference
    // is gone, not on an earlier release.
    ~CountingUnloader() override { ++*m_released; }
    void unload() { ++*m_told; }

    Details::InterfaceEntry<ILibraryUnloader, CountingUnloader> entry{this};

private:
    std::atomic<int>* m_told;
    std::atomic<int>* m_released;
};
} // namespace

TEST_F(LibraryEntry, HostsEnteringWhileTheLastObjectGoesOnOtherThreads) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 500;
    std::atomic<int> told{0}, released{0};
    std::vector<std::thread> hosts;
    for (int t = 0; t < kThreads; ++t) {
        hosts.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                auto unloader = own<IInterface>(new CountingUnloader(&told, &released));
                InterfacePtr<IInterface> root;
                // root ends with each round, so the library's count can reach zero on one thread
                // while another is entering. An unloader lost or told twice in that window would
                // move the totals away from 4 * 500 = 2000.
                EXPECT_EQ(a(unloader.detach(), root.put()), 0);
            }
        });
    }
    for (auto& host : hosts)
        host.join();
    // Every unloader was listed once, told once at some zero of the library, and let go.
    EXPECT_EQ(told.load(), kThreads * kRounds);
    EXPECT_EQ(released.load(), kThreads * kRounds);
}
