// Binding of the run-time libraries against fixture libraries copied into a temporary folder
// under the base names that the program asks for.

#include "fixtures/FixtureCodes.h"
#include "shell/LibraryBindings.h"
#include "shell/LibraryLoader.h"
#include "shell/LibraryWrappers.h"

#include <Ondrix/StorageClient/ILibrary.h>

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Ondrix;
using namespace Ondrix::InterfaceContract;

namespace {

// The variant names a folder under SHELL_FIXTURE_DIR, and the file inside has the same name for
// each variant: "full" gives SHELL_FIXTURE_DIR/full/libOndrixFixture.so. The macro has to be a
// string literal, because it is joined to the rest of the path at compile time.
QString fixture(const char* variant) {
    return QStringLiteral(SHELL_FIXTURE_DIR "/%1/libOndrixFixture.so").arg(QLatin1String(variant));
}

// Counts the objects of the test program's own module. The library keeps a separate count, read
// through its export "fixtureLiveObjects". Tests compare this one with a value taken at their
// start, so objects that were alive earlier do not disturb them.
int64_t programLiveObjects() {
    return moduleState().liveObjects.load();
}

// A temporary library folder that the bindings load from while the test runs.
class LibraryFolder {
public:
    // Bindings left from earlier are dropped here, so the next request has to load from the new
    // folder instead of answering with a library that is already bound.
    LibraryFolder() {
        EXPECT_TRUE(m_dir.isValid());
        OndrixService::setLibraryFolder(m_dir.path());
        OndrixService::releaseLibraryBindings();
    }
    // The bindings go while the copied files still exist, since m_dir is destroyed after this body
    // has run.
    ~LibraryFolder() {
        OndrixService::releaseLibraryBindings();
        OndrixService::setLibraryFolder(QString());
    }

    // Places a fixture variant under the library's base name.
    QString add(const char* variant, const char* baseName) {
        // The base name "OndrixDeviceNetwork" becomes libOndrixDeviceNetwork.so. QFile::copy does
        // not overwrite, so adding the same base name twice to one folder fails the expectation
        // below.
        QString target = m_dir.filePath(QStringLiteral("lib%1.so").arg(QLatin1String(baseName)));
        EXPECT_TRUE(QFile::copy(fixture(variant), target)) << target.toStdString();
        return target;
    }

    // Calls an exported function that takes no arguments. R must be its exact return type, as the
    // cast cannot check it. The path is that of the bound file, so the counters read are those of
    // the library in use. A missing export fails the test and answers R{} instead of calling
    // through null.
    template <class R> R call(const QString& library, const char* function) {
        auto resolved = reinterpret_cast<R (*)()>(QLibrary(library).resolve(function));
        EXPECT_NE(resolved, nullptr);
        return resolved ? resolved() : R{};
    }

private:
    QTemporaryDir m_dir;
};

// The storage comes back with a reference of its own, so callers can drop the library pointer
// first and the storage second.
InterfacePtr<StorageClient::IStorage> localStorageOf(const InterfacePtr<StorageClient::ILibrary>& library) {
    InterfacePtr<StorageClient::IStorage> storage;
    checkResult(library, library->createLocalStorage(storage.put()));
    return storage;
}

} // namespace

TEST(LibraryBinding, MissingLibraryIsTriedAgainAndBoundOnceItIsThere) {
    LibraryFolder folder;
    const int64_t before = programLiveObjects();
    // Asked twice while the folder is empty: a failed attempt must not be remembered, as the
    // request after the copy has to succeed without a release in between.
    EXPECT_FALSE(OndrixService::deviceNetworkLibrary());
    EXPECT_FALSE(OndrixService::deviceNetworkLibrary());
    // Failed attempts leave no loader behind.
    EXPECT_EQ(programLiveObjects(), before);

    const QString path = folder.add("full", "OndrixDeviceNetwork");
    // Taken by reference on purpose. A copy would hold the root beyond releaseLibraryBindings(),
    // and the library's count could not reach 0 below.
    auto& first = OndrixService::deviceNetworkLibrary();
    ASSERT_TRUE(first);
    // A raw pointer compares identity without adding a reference.
    DeviceNetwork::ILibrary* bound = first.get();
    EXPECT_EQ(OndrixService::deviceNetworkLibrary().get(), bound);
    EXPECT_EQ(OndrixService::deviceNetworkLibrary().get(), bound);
    // Three successful requests led to one entry call, so the later two were answered from the
    // stored binding.
    EXPECT_EQ(folder.call<int32_t>(path, "fixtureEntryCalls"), 1);
    // The library holds the loader, the program holds the root.
    EXPECT_EQ(programLiveObjects(), before + 1);

    std::string version;
    checkResult(first, first->getVersion(stringOut(version)));
    EXPECT_EQ(version, "fixture");

    // Releasing the binding lets the library's last object go; the library then unloads its
    // host's loader, which the program deletes.
    OndrixService::releaseLibraryBindings();
    EXPECT_EQ(folder.call<int64_t>(path, "fixtureLiveObjects"), 0);
    EXPECT_EQ(programLiveObjects(), before);
}

// What reached Qt's message handler: "<category>|<type>|<text>".
std::vector<std::string>& handledMessages() {
    // The message handler is a plain function pointer and its lambda can capture nothing, so the
    // lines are gathered in a static that it reaches by name.
    static std::vector<std::string> messages;
    return messages;
}

class QtMessages {
public:
    // The handler is installed first and the list cleared afterwards, so a line that arrives in
    // between is dropped. The rule switches debug output on for the program's categories; without
    // it the cases at levels 0 and 1 would depend on the default setting.
    QtMessages()
        : m_previous(qInstallMessageHandler(
              [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                  // The type is written as its number: a warning from the storage category reads
                  // "ondrix.storage|1|line", as QtWarningMsg is 1.
                  handledMessages().push_back(std::string(context.category) + "|" + std::to_string(type) +
                                              "|" + text.toStdString());
              })) {
        handledMessages().clear();
        QLoggingCategory::setFilterRules(QStringLiteral("ondrix.*.debug=true"));
    }
    ~QtMessages() {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }

private:
    QtMessageHandler m_previous;
};

TEST(LibraryBinding, ALibrarysLogLinesReachTheProgramsCategoriesWhileItHoldsTheLoader) {
    LibraryFolder folder;
    const QString path = folder.add("full", "OndrixDeviceNetwork");
    ASSERT_TRUE(OndrixService::deviceNetworkLibrary());
    using Log = void (*)(int32_t, const char*, const char*);
    // This pointer is used again after the bindings are released. Destroying a QLibrary does not
    // unload its file, so the load made here keeps the function's code in place.
    const auto log = reinterpret_cast<Log>(QLibrary(path).resolve("fixtureLog"));
    ASSERT_NE(log, nullptr);

    struct Case {
        int32_t level;
        const char* logger;
        std::string expected;
    };
    // Levels 0 and 1 become debug, 2 info, 3 warning, 4 and 5 critical. The lines all come from
    // one library, so the category follows from the logger's name: "storage.tcp" lands with
    // "storage", and the unknown "other" falls to the shell.
    const std::vector<Case> cases = {
        {2, "factory_log", "ondrix.devicenetwork|" + std::to_string(QtInfoMsg) + "|line"},
        {0, "factory_log", "ondrix.devicenetwork|" + std::to_string(QtDebugMsg) + "|line"},
        {1, "factory_log", "ondrix.devicenetwork|" + std::to_string(QtDebugMsg) + "|line"},
        {3, "storage", "ondrix.storage|" + std::to_string(QtWarningMsg) + "|line"},
        {4, "storage.tcp", "ondrix.storage|" + std::to_string(QtCriticalMsg) + "|line"},
        {5, "storageclient", "ondrix.storage|" + std::to_string(QtCriticalMsg) + "|line"},
        {3, "updateclient", "ondrix.update|" + std::to_string(QtWarningMsg) + "|line"},
        {3, "deviceupdate", "ondrix.update|" + std::to_string(QtWarningMsg) + "|line"},
        {3, "other", "ondrix.shell|" + std::to_string(QtWarningMsg) + "|line"},
        // A level the program does not know is not lost.
        {9, "deviceupdate", "ondrix.update|" + std::to_string(QtCriticalMsg) + "|line"},
    };
    {
        QtMessages messages;
        for (const Case& c : cases) {
            handledMessages().clear();
            log(c.level, c.logger, "line");
            // Comparing the whole list also catches a line that is delivered twice or reaches a
            // second category.
            EXPECT_EQ(handledMessages(), std::vector<std::string>{c.expected}) << c.logger << " " << c.level;
        }
    }

    // Once its last object is gone the library lets go of the loader, and the program hears no more.
    OndrixService::releaseLibraryBindings();
    // Capturing starts after the release, so lines written during the release itself do not count
    // against the empty list.
    QtMessages messages;
    // A warning from this logger was delivered above, so silence now means that forwarding has
    // ended and not that a filter dropped the line.
    log(3, "factory_log", "after the release");
    EXPECT_TRUE(handledMessages().empty());
}

TEST(LibraryBinding, EmptyBindingsForLibrariesThatCannotAnswer) {
    LibraryFolder folder;
    const int64_t before = programLiveObjects();
    // Loads but has no "getLibraryInterface".
    folder.add("noexport", "OndrixDeviceUpdate");
    // Its root answers no library interface.
    const QString wrongRoot = folder.add("wrongroot", "OndrixUpdateClient");

    EXPECT_FALSE(OndrixService::deviceUpdateLibrary());
    // Asked twice to show that an unusable library is not remembered as such: the entry count of 2
    // below stands for two full attempts.
    EXPECT_FALSE(OndrixService::updateClientLibrary());
    EXPECT_FALSE(OndrixService::updateClientLibrary());
    // Every attempt reached the entry, and every loader is gone again.
    EXPECT_EQ(folder.call<int32_t>(wrongRoot, "fixtureEntryCalls"), 2);
    // The root that was turned down must be released too, otherwise it would stay in the library's
    // count and keep its loader alive.
    EXPECT_EQ(folder.call<int64_t>(wrongRoot, "fixtureLiveObjects"), 0);
    EXPECT_EQ(programLiveObjects(), before);
}

TEST(LibraryBinding, EachStorageBindingHasItsOwnLoaderAndRoot) {
    LibraryFolder folder;
    const int64_t before = programLiveObjects();
    const QString path = folder.add("full", "OndrixStorageClient");

    // The loaders are created directly, as the shared binding functions hand out one stored root.
    // The test keeps no pointer to them: the library's references hold them, and the live counts
    // below show when they go.
    InterfacePtr<StorageClient::ILibrary> first;
    InterfacePtr<StorageClient::ILibrary> second;
    (new OndrixService::LibraryLoader<StorageClient::ILibrary>(OndrixService::kStorageClientLibraryName))
        ->queryLibraryInterface(first);
    (new OndrixService::LibraryLoader<StorageClient::ILibrary>(OndrixService::kStorageClientLibraryName))
        ->queryLibraryInterface(second);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first.get(), second.get());
    // Both loaders opened the same file, so a single counter sees both calls.
    EXPECT_EQ(folder.call<int32_t>(path, "fixtureEntryCalls"), 2);
    EXPECT_EQ(programLiveObjects(), before + 2);

    // Two storages, independent of each other.
    auto one = localStorageOf(first);
    auto two = localStorageOf(second);
    StorageClient::write(one, "environment", "a", "A");
    EXPECT_EQ(StorageClient::read(one, "environment", "a"), "A");
    // The key "a" was written to the first storage alone. A key that is missing is reported by an
    // exception, not by an empty string.
    EXPECT_THROW(StorageClient::read(two, "environment", "a"), Exception);

    // The loaders stay until the library's last object is gone.
    first.reset();
    one.reset();
    // The first root and its storage are gone, yet both loaders remain: the library counts its
    // objects together and not per root, and the second root and storage are still alive.
    EXPECT_EQ(programLiveObjects(), before + 2);
    second.reset();
    two.reset();
    EXPECT_EQ(folder.call<int64_t>(path, "fixtureLiveObjects"), 0);
    EXPECT_EQ(programLiveObjects(), before);
}

TEST(LibraryWrappers, StorageCallsCarryStringsBothWays) {
    LibraryFolder folder;
    folder.add("full", "OndrixStorageClient");
    InterfacePtr<StorageClient::ILibrary> library;
    (new OndrixService::LibraryLoader<StorageClient::ILibrary>(OndrixService::kStorageClientLibraryName))
        ->queryLibraryInterface(library);
    ASSERT_TRUE(library);
    auto storage = localStorageOf(library);

    // The length is passed explicitly, because the constructor without it would stop at the zero
    // byte and give "a". Reading back three characters shows that lengths, not terminators, carry
    // the strings.
    const std::string withNul("a\0b", 3);
    StorageClient::write(storage, "placement", "first", withNul);
    // An empty value is stored as a value: reading it gives "", whereas a missing key throws.
    StorageClient::write(storage, "placement", "second", "");
    EXPECT_EQ(StorageClient::read(storage, "placement", "first"), withNul);
    EXPECT_EQ(StorageClient::read(storage, "placement", "second"), "");
    // Walks the keys of a section. The empty key asks for the first one and is also the answer
    // after the last, so the walk runs "", "first", "second", "".
    EXPECT_EQ(StorageClient::next(storage, "placement", ""), "first");
    EXPECT_EQ(StorageClient::next(storage, "placement", "first"), "second");
    EXPECT_EQ(StorageClient::next(storage, "placement", "second"), "");
}

TEST(LibraryWrappers, FailingCallsThrowTheLibrarysCodeAndText) {
    LibraryFolder folder;
    folder.add("full", "OndrixStorageClient");
    folder.add("full", "OndrixDeviceNetwork");
    folder.add("full", "OndrixDeviceUpdate");
    InterfacePtr<StorageClient::ILibrary> library;
    (new OndrixService::LibraryLoader<StorageClient::ILibrary>(OndrixService::kStorageClientLibraryName))
        ->queryLibraryInterface(library);
    ASSERT_TRUE(library);
    auto storage = localStorageOf(library);

    InterfacePtr<DeviceNetwork::INetwork> network;
    auto& networkLibrary = OndrixService::deviceNetworkLibrary();
    ASSERT_TRUE(networkLibrary);
    checkResult(networkLibrary, networkLibrary->createNetwork({nullptr, 0}, network.put()));
    ASSERT_TRUE(network);
    auto& updateLibrary = OndrixService::deviceUpdateLibrary();
    ASSERT_TRUE(updateLibrary);

    struct Case {
        const char* name;
        std::function<void()> call;
        const char* text;
    };
    // The lambdas refer to the local pointers above, which outlive the loop. The third case goes
    // through the update library but expects the text of the failing network node, so that text
    // has to survive the way across both libraries.
    const Case cases[] = {
        {"IStorage::read", [&] { StorageClient::read(storage, "environment", "missing"); },
         Fixture::kReadFailureText},
        {"INetwork::nodeStartPropertyTask",
         [&] { DeviceNetwork::nodeStartPropertyTask(network, Fixture::kFailingNode); },
         Fixture::kNodeFailureText},
        {"DeviceUpdate::ILibrary::getDeviceInfo",
         [&] { DeviceUpdate::getDeviceInfo(updateLibrary, network, Fixture::kFailingNode); },
         Fixture::kNodeFailureText},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            // Records the failure without throwing, so the remaining cases still run.
            ADD_FAILURE() << c.name << " did not throw";
        } catch (const Exception& e) {
            EXPECT_EQ(e.code(), Fixture::kFailureCode) << c.name;
            EXPECT_STREQ(e.what(), c.text) << c.name;
        }
    }

    // An empty interface is never called through.
    try {
        // No library is there to report an error here, so the wrapper has to raise the exception
        // itself, with the code for a null pointer.
        StorageClient::read(InterfacePtr<StorageClient::IStorage>(), "environment", "a");
        ADD_FAILURE() << "read through an empty storage did not throw";
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), E_POINTER_RESULT);
    }
}

TEST(LibraryWrappers, DeviceCallsReturnTheProgramsOwnTypes) {
    LibraryFolder folder;
    folder.add("full", "OndrixDeviceNetwork");
    folder.add("full", "OndrixDeviceUpdate");
    auto& networkLibrary = OndrixService::deviceNetworkLibrary();
    ASSERT_TRUE(networkLibrary);
    InterfacePtr<DeviceNetwork::INetwork> network;
    checkResult(networkLibrary, networkLibrary->createNetwork({nullptr, 0}, network.put()));
    ASSERT_TRUE(network);

    EXPECT_EQ(DeviceNetwork::getNodes(network), (std::vector<uint32_t>{3, 5, 8}));
    EXPECT_TRUE(DeviceNetwork::nodeStartPropertyTask(network, Fixture::kNodeWithPropertyTask));
    // Node 3 is in the list above but has no property task. That is an ordinary "no", unlike
    // kFailingNode, for which the same call throws.
    EXPECT_FALSE(DeviceNetwork::nodeStartPropertyTask(network, 3));

    auto& updateLibrary = OndrixService::deviceUpdateLibrary();
    ASSERT_TRUE(updateLibrary);
    // The fixture builds the name from the node id, so 8 gives "HW-8" and shows that the id
    // arrived.
    auto info = DeviceUpdate::getDeviceInfo(updateLibrary, network, 8);
    ASSERT_TRUE(info);
    EXPECT_EQ(DeviceUpdate::getHardwareName(info), "HW-8");
    // Having no device information is not an error: node 0, like the empty network below, gives an
    // empty pointer without an exception.
    EXPECT_FALSE(DeviceUpdate::getDeviceInfo(updateLibrary, network, 0));
    EXPECT_FALSE(DeviceUpdate::getDeviceInfo(updateLibrary, InterfacePtr<DeviceNetwork::INetwork>(), 8));

    // The handed-over references were released by the library: ours is the only one left.
    EXPECT_EQ(network->addRef(), 2u);
    // Takes back the probing reference, leaving the one that the InterfacePtr releases at the end
    // of the test.
    EXPECT_EQ(network->release(), 1u);
}
