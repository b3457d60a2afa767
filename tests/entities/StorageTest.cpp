// Storage: the five operations over an IStorage, failures logged and answered neutrally.
#include "support/FakeStorage.h"
#include "support/QtLogCapture.h"

#include "entities/Storage.h"

#include <QVariant>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace TestSupport;
using OndrixService::Storage;

// One row of the table that both failure tests walk: the operation made to fail in the fake store,
// the call that reaches it through Storage, the start of the log line expected, and the answer the
// caller must get although the store failed.
struct FailureCase {
    const char* name;
    Op op;
    // Wraps each answer in a QVariant so that one loop can compare strings, a bool and nothing at
    // all. The calls to write and remove have no result to wrap, so their lambdas return an empty
    // QVariant.
    std::function<QVariant(Storage&)> call;
    // Ends with a space, because the text of the failure follows it directly in the line.
    const char* loggedPrefix;
    QVariant neutral;
};

const FailureCase kFailures[] = {
    {"read", Op::Read, [](Storage& s) { return QVariant(s.read("environment", "Fenrik")); },
     "Failed to read from storage ", QVariant(QString())},
    {"write", Op::Write,
     [](Storage& s) {
         s.write("environment", "Fenrik", "x");
         return QVariant();
     },
     "Failed to write to storage ", QVariant()},
    {"remove", Op::Remove,
     [](Storage& s) {
         s.remove("environment", "Fenrik");
         return QVariant();
     },
     "Failed to remove from storage ", QVariant()},
    {"next", Op::Next, [](Storage& s) { return QVariant(s.next("environment", "")); },
     "Failed to iterate storage ", QVariant(QString())},
    {"exists", Op::Exists, [](Storage& s) { return QVariant(s.exists()); },
     "Failed to check storage existence ", QVariant(false)},
};

// A store holding one entry whose operation op fails.
auto storeFailingAt(Op op) {
    auto fake = makeInterfaced<FakeStorage>();
    fake->groups["environment"]["Fenrik"] = "stored";
    // The entry goes straight into the map and not through the interface, so preparing the store
    // cannot itself run into the failure. The set holds op alone.
    fake->failing = {op};
    return fake;
}

TEST(StorageTest, EveryFailureIsLoggedWithItsTextAndAnsweredNeutrally) {
    for (const auto& c : kFailures) {
        SCOPED_TRACE(c.name);
        auto fake = storeFailingAt(c.op);
        fake->failureText = "Read file error: the store's own text";
        Storage storage(nullptr, fake->storage());

        // The capture begins anew for each row and after the construction of Storage, so the count
        // of lines below belongs to this one call.
        const auto log = captureQtMessages();
        const QVariant result = c.call(storage);
        EXPECT_EQ(result, c.neutral);
        // Has to be an ASSERT: first() on an empty list is undefined, so the test must stop here
        // when nothing was logged.
        ASSERT_EQ(TestSupport::qtLines(log).size(), 1);
        EXPECT_EQ(TestSupport::qtLines(log).first(),
                  QString::fromUtf8(c.loggedPrefix) + "Read file error: the store's own text");
        // Nothing changed, and the object keeps no error state: the next call is tried afresh.
        EXPECT_EQ(fake->groups["environment"]["Fenrik"], "stored");
        fake->failing.clear();
        EXPECT_EQ(storage.read("environment", "Fenrik"), "stored");
    }
}

// An exception of no known kind is neither dropped nor logged twice on its way out.
TEST(StorageTest, AnUnexpectedExceptionIsLoggedOnceAndAnsweredNeutrally) {
    for (const auto& c : kFailures) {
        SCOPED_TRACE(c.name);
        auto fake = storeFailingAt(c.op);
        fake->failsWithForeignException = true;
        Storage storage(nullptr, fake->storage());

        const auto log = captureQtMessages();
        EXPECT_EQ(c.call(storage), c.neutral);
        // It has no text of its own to give; the line says which operation failed.
        ASSERT_EQ(TestSupport::qtLines(log).size(), 1);
        EXPECT_TRUE(TestSupport::qtLines(log).first().startsWith(QString::fromUtf8(c.loggedPrefix)))
            << TestSupport::qtLines(log).first().toStdString();
    }
}

// The try forms let a caller tell a failure from an empty answer, which read and next cannot do.
// They still log the failure.
TEST(StorageTest, NativeVariantsReportTheFailure) {
    auto fake = makeInterfaced<FakeStorage>();
    Storage storage(nullptr, fake->storage());
    EXPECT_TRUE(storage.tryWrite("placement", "a", "1"));
    EXPECT_EQ(storage.tryRead("placement", "a"), QString("1"));
    // An empty name asks for the first entry. After the last one the answer is an empty string
    // that is present, not an absent one: comparing an empty optional with a QString would fail
    // here.
    EXPECT_EQ(storage.tryNext("placement", ""), QString("a"));
    EXPECT_EQ(storage.tryNext("placement", "a"), QString());
    EXPECT_TRUE(storage.tryRemove("placement", "a"));

    fake->failing = {Op::Read, Op::Write, Op::Remove, Op::Next};
    const auto log = captureQtMessages();
    EXPECT_FALSE(storage.tryWrite("placement", "a", "1"));
    EXPECT_FALSE(storage.tryRemove("placement", "a"));
    EXPECT_FALSE(storage.tryRead("placement", "a").has_value());
    EXPECT_FALSE(storage.tryNext("placement", "").has_value());
    // One line for each call shows that reporting a failure through the result does not replace
    // the log line, and does not double it.
    EXPECT_EQ(log.countStartingWith("Failed to write to storage "), 1u);
    EXPECT_EQ(log.countStartingWith("Failed to remove from storage "), 1u);
    EXPECT_EQ(log.countStartingWith("Failed to read from storage "), 1u);
    EXPECT_EQ(log.countStartingWith("Failed to iterate storage "), 1u);
}

// A missing storage is an expected state and not a failure. The plain calls give the same neutral
// answers as after an error, the try forms report that nothing was done, and the log stays empty.
TEST(StorageTest, WithoutAStorageInterfaceEveryOperationIsNeutralAndQuiet) {
    Storage storage(nullptr, nullptr);
    const auto log = captureQtMessages();
    EXPECT_EQ(storage.read("environment", "Fenrik"), QString());
    storage.write("environment", "Fenrik", "x");
    storage.remove("environment", "Fenrik");
    EXPECT_EQ(storage.next("environment", ""), QString());
    EXPECT_FALSE(storage.exists());
    EXPECT_FALSE(storage.tryWrite("environment", "Fenrik", "x"));
    EXPECT_FALSE(storage.tryRemove("environment", "Fenrik"));
    EXPECT_FALSE(storage.tryRead("environment", "Fenrik").has_value());
    EXPECT_FALSE(storage.hasStorage());
    EXPECT_TRUE(TestSupport::qtLines(log).isEmpty());
}

TEST(StorageTest, TextsCrossAsUtf8BothWays) {
    auto fake = makeInterfaced<FakeStorage>();
    Storage storage(nullptr, fake->storage());
    // The check mark takes three bytes in UTF-8 and the emoji below four, which is a surrogate
    // pair in a QString. A conversion through Latin-1, or one that treats each UTF-16 unit alone,
    // would spoil them.
    const QString name = QString::fromUtf8("Größe \xE2\x9C\x93");
    const QString value = QString::fromUtf8("Wert \xF0\x9F\x98\x80 ü");
    storage.write("environment", name, value);
    // Looks at the bytes in the store itself. A round trip alone would also succeed if both
    // directions used the same wrong encoding.
    EXPECT_EQ(fake->groups["environment"][name.toUtf8().toStdString()], value.toUtf8().toStdString());
    EXPECT_EQ(storage.read("environment", name), value);
    EXPECT_EQ(storage.next("environment", ""), name);
}

TEST(StorageTest, ListingFollowsTheStore) {
    auto fake = makeInterfaced<FakeStorage>();
    Storage storage(nullptr, fake->storage());
    EXPECT_EQ(storage.next("environment", ""), QString());
    fake->groups["environment"][".default"] = "x";
    EXPECT_EQ(storage.next("environment", ""), ".default");
    EXPECT_EQ(storage.next("environment", ".default"), QString());

    const auto log = captureQtMessages();
    // An unknown name gives the same empty string as the end of the list, so the log line alone
    // tells the two apart.
    EXPECT_EQ(storage.next("environment", "missing"), QString());
    EXPECT_EQ(log.countStartingWith("Failed to iterate storage Invalid key"), 1u);
}

TEST(StorageTest, ExistsFollowsTheAnswer) {
    auto fake = makeInterfaced<FakeStorage>();
    Storage storage(nullptr, fake->storage());
    EXPECT_TRUE(storage.exists());
    // The store answers here without failing; false is its real answer and not the neutral one.
    fake->answersExists = false;
    EXPECT_FALSE(storage.exists());
}

TEST(StorageTest, ReleasesItsInterfacesWhenDestroyed) {
    auto fake = makeInterfaced<FakeStorage>();
    auto library = makeInterfaced<FakeLibrary>(fake->storage());
    {
        Storage storage(library->library(), fake->storage());
        // The three are fake itself, the reference inside the library, and the one Storage took.
        // For the library the two are this test's holder and Storage.
        EXPECT_EQ(fake->sideReferences(), 3);
        EXPECT_EQ(library->sideReferences(), 2);
    }
    // Only the holders of this test are left (the library holds one of the storage).
    EXPECT_EQ(fake->sideReferences(), 2);
    EXPECT_EQ(library->sideReferences(), 1);
}

} // namespace
