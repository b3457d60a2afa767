// StorageDataModel over a store in memory: signal sequences, the default entry, write-through
// with failures that leave the rows alone, name rule, roles and helpers.
#include "support/FakeStorage.h"
#include "support/QtLogCapture.h"

#include "app/QmlRegistration.h"
#include "entities/StorageDataModel.h"
#include "shell/LibraryLoader.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace TestSupport;
using OndrixService::Storage;
using OndrixService::StorageDataModel;

// Records the model's signals in the order they come, with the default entry as it stands.
class SignalRecorder {
public:
    // The lambdas hold this and have no context object, so they stay connected for as long as the
    // model lives. A recorder therefore has to exist until the model's last signal, and a copy of
    // it would receive nothing.
    explicit SignalRecorder(StorageDataModel& model) {
        QObject::connect(
            &model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int last) {
                // Both ends of the range count: one new row at the top reads "inserted 0-0", two
                // removed rows read "removed 0-1".
                events.push_back("inserted " + std::to_string(first) + "-" + std::to_string(last));
            });
        QObject::connect(
            &model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int first, int last) {
                events.push_back("removed " + std::to_string(first) + "-" + std::to_string(last));
            });
        QObject::connect(
            &model, &QAbstractItemModel::dataChanged,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles) {
                // In Qt an empty role list means that any role may have changed. An expected "data
                // 0-0" without the suffix thus also pins that the model names no roles.
                events.push_back("data " + std::to_string(topLeft.row()) + "-" +
                                 std::to_string(bottomRight.row()) + (roles.isEmpty() ? "" : " roles"));
            });
        QObject::connect(&model, &StorageDataModel::countChanged, [this] { events.push_back("count"); });
        QObject::connect(&model, &StorageDataModel::defaultEntryChanged, [this, &model] {
            // The getter is called while the signal is being sent, so a model that signalled
            // before storing the new name would be recorded with the old one.
            events.push_back("default=" + model.getDefaultEntry().toStdString());
        });
    }

    std::vector<std::string> events;
};

// Keeps two ways to the same store: the model works through storage, while the tests fill, inspect
// and break the contents directly through fake. A change made through fake sends no signal, which
// lets a test tell what the model remembers from what it reads again.
class StorageDataModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = makeInterfaced<FakeStorage>();
        storage = std::make_unique<Storage>(nullptr, fake->storage());
    }

    // A model on group "environment" holding the given entries (each value the text of "v1").
    std::unique_ptr<StorageDataModel> loadedModel(const std::vector<std::string>& names,
                                                  const std::string& def) {
        // "djE" is the base64 text of "v1" without its trailing "=", the form in which the store
        // holds records.
        for (const auto& name : names)
            fake->groups["environment"][name] = "djE";
        // Without a default the key is left out altogether, so the model meets a group that never
        // had one.
        if (!def.empty())
            fake->groups["environment"][".default"] = def;
        auto model = std::make_unique<StorageDataModel>();
        // Setting the group does not load rows, but handing over the storage does. The group has
        // to be in place first, or the load would not look in "environment".
        model->setStorageGroup("environment");
        model->setStorage(storage.get());
        return model;
    }

    // Reads the names through data(), as a view would, so the checks see what the model presents
    // and not what the store holds.
    static QStringList rows(const StorageDataModel& model) {
        QStringList names;
        for (int row = 0; row < model.rowCount(); ++row)
            names << model.data(model.index(row), StorageDataModel::kNameRole).toString();
        return names;
    }

    // Declared before storage and so destroyed after it: the fixture still holds the fake while
    // the Storage built on it goes away.
    InterfacedObjectRef<FakeStorage> fake;
    std::unique_ptr<Storage> storage;
};

// The first entry of an empty model becomes its default without being asked; a second one leaves
// the default alone.
TEST_F(StorageDataModelTest, FirstAddBecomesTheDefault) {
    auto model = loadedModel({}, "");
    SignalRecorder recorder(*model);
    QSignalSpy defaultSpy(model.get(), &StorageDataModel::defaultEntryChanged);
    // The length is passed because the record starts with a zero byte, which would end a plain C
    // string. The two bytes 00 05 are stored as "AAU".
    EXPECT_TRUE(model->add("Fenrik", QByteArray("\x00\x05", 2)));
    // The sequence is part of the contract: the row exists before the default names it, so a
    // listener that looks the default up in the rows finds it.
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"inserted 0-0", "default=Fenrik", "count", "data 0-0"}));
    EXPECT_EQ(defaultSpy.count(), 1);
    EXPECT_EQ(fake->groups["environment"]["Fenrik"], "AAU");
    EXPECT_EQ(fake->groups["environment"][".default"], "Fenrik");

    recorder.events.clear();
    EXPECT_TRUE(model->add("Second", QByteArray("x")));
    // The same sequence without the default step, now for row 1.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"inserted 1-1", "count", "data 1-1"}));
    EXPECT_EQ(model->getDefaultEntry(), "Fenrik");
    EXPECT_EQ(model->getCount(), 2);
}

// Deleting "B" from A, B, C leaves A, C, and the default goes to the first remaining row, not to
// the neighbour of the deleted one. By the time the default is signalled, the row is gone and the
// count has been announced.
TEST_F(StorageDataModelTest, RemovingTheDefaultMovesItToRowZero) {
    auto model = loadedModel({"A", "B", "C"}, "B");
    SignalRecorder recorder(*model);
    EXPECT_TRUE(model->remove("B"));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"removed 1-1", "count", "default=A"}));
    EXPECT_EQ(rows(*model), (QStringList{"A", "C"}));
    EXPECT_EQ(fake->groups["environment"][".default"], "A");
    EXPECT_EQ(fake->groups["environment"].count("B"), 0u);
}

// With no row left to take over, the default becomes empty, and that change is signalled like any
// other.
TEST_F(StorageDataModelTest, RemovingTheLastRowClearsTheDefault) {
    auto model = loadedModel({"A"}, "A");
    SignalRecorder recorder(*model);
    EXPECT_TRUE(model->remove("A"));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"removed 0-0", "count", "default="}));
    EXPECT_EQ(model->getDefaultEntry(), QString());
    EXPECT_EQ(fake->groups["environment"][".default"], "");
}

// The store decides: the model takes over and signals a new default only once the write has gone
// through, so rows, signals and store agree after a refusal.
TEST_F(StorageDataModelTest, ADefaultTheStoreRefusesKeepsTheOldOne) {
    auto model = loadedModel({"A", "B"}, "A");
    SignalRecorder recorder(*model);
    // Operations in this set fail from here on. It is filled after loading, so the model starts
    // from a normal state.
    fake->failing = {Op::Write};
    model->setDefaultEntry("B");
    EXPECT_EQ(model->getDefaultEntry(), "A");
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(fake->groups["environment"][".default"], "A");

    fake->failing.clear();
    model->setDefaultEntry("B");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"default=B"}));
    EXPECT_EQ(fake->groups["environment"][".default"], "B");
}

// A rename keeps the row's place, Z standing where A stood, and is reported as a data change
// instead of a removal and an insertion. A view can so keep its selection. The default follows
// after the row has its new name.
TEST_F(StorageDataModelTest, RenamingTheDefaultMovesIt) {
    auto model = loadedModel({"A", "B"}, "A");
    SignalRecorder recorder(*model);
    EXPECT_TRUE(model->update("Z", "A", QByteArray("new")));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"data 0-0", "default=Z"}));
    EXPECT_EQ(rows(*model), (QStringList{"Z", "B"}));
    auto& group = fake->groups["environment"];
    EXPECT_EQ(group.count("A"), 0u);
    EXPECT_EQ(group["Z"], "bmV3");
    EXPECT_EQ(group[".default"], "Z");
}

// With equal names there is no old key to delete; a remove after the write would take away the
// very entry just written.
TEST_F(StorageDataModelTest, UpdateUnderTheSameNameOnlyWrites) {
    auto model = loadedModel({"A"}, "A");
    EXPECT_TRUE(model->update("A", "A", QByteArray("new")));
    EXPECT_TRUE(fake->removes.empty());
    EXPECT_EQ(fake->groups["environment"]["A"], "bmV3");
}

// Covers a rename to "Z" and a plain rewrite of "A" with the same expectations, since both begin
// with a write.
TEST_F(StorageDataModelTest, AFailingWriteKeepsTheOldEntry) {
    for (const char* newName : {"Z", "A"}) {
        SCOPED_TRACE(newName);
        // Both passes share the fixture, so the entries and failures of the first have to go
        // before the second loads its model.
        fake->groups.clear();
        fake->failing.clear();
        auto model = loadedModel({"A", "B"}, "A");
        fake->failing = {Op::Write};
        SignalRecorder recorder(*model);
        EXPECT_FALSE(model->update(newName, "A", QByteArray("new")));
        EXPECT_TRUE(recorder.events.empty());
        EXPECT_EQ(rows(*model), (QStringList{"A", "B"}));
        EXPECT_EQ(model->getDefaultEntry(), "A");
        EXPECT_EQ(fake->groups["environment"]["A"], "djE");
        EXPECT_EQ(fake->groups["environment"][".default"], "A");
        // The old key may be removed only after the new one is written. In the other order a
        // failing write would lose the record.
        EXPECT_TRUE(fake->removes.empty());
    }
}

// The new key is written but the old one cannot be deleted, so both exist in the store. The call
// still counts as a success, and the rows show what is there: A stays in row 0 with its old
// record, Z is appended as row 2 and becomes the default.
TEST_F(StorageDataModelTest, ARenameWhoseOldKeyStaysShowsBothEntries) {
    auto model = loadedModel({"A", "B"}, "A");
    fake->failing = {Op::Remove};
    EXPECT_TRUE(model->update("Z", "A", QByteArray("new")));
    EXPECT_EQ(rows(*model), (QStringList{"A", "B", "Z"}));
    EXPECT_EQ(fake->groups["environment"]["Z"], "bmV3");
    EXPECT_EQ(fake->groups["environment"]["A"], "djE");
    EXPECT_EQ(model->getDefaultEntry(), "Z");
}

// A refused add or remove returns false before any signal, so views never see a row that comes and
// goes again.
TEST_F(StorageDataModelTest, AddAndRemoveThatTheStoreRefusesChangeNoRow) {
    auto model = loadedModel({"A"}, "A");
    fake->failing = {Op::Write, Op::Remove};
    SignalRecorder recorder(*model);
    EXPECT_FALSE(model->add("B", QByteArray("x")));
    EXPECT_FALSE(model->remove("A"));
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(rows(*model), QStringList{"A"});
    EXPECT_EQ(model->getDefaultEntry(), "A");
}

TEST_F(StorageDataModelTest, AddRefusesNamesThatAreNoEntryName) {
    auto model = loadedModel({}, "");
    // Holds blank names, the default key with and without its dot, a leading dot, both slashes,
    // control characters (NUL, tab, U+0085) and a name one character over the limit. The NUL is
    // added as a QChar because a literal would end there.
    const QString refused[] = {"",
                               "   ",
                               "default",
                               ".default",
                               ".hidden",
                               "a/b",
                               "a\\b",
                               QString("a") + QChar(0) + "b",
                               "tab\there",
                               QString("c1") + QChar(0x85),
                               QString(129, QChar('n'))};
    for (const QString& name : refused) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(model->add(name, QByteArray("x")));
    }
    // Refusal comes before the store is touched; a check made after the write would leave keys
    // behind.
    EXPECT_TRUE(fake->writes.empty());
    EXPECT_EQ(model->getCount(), 0);

    // The near misses: "Default" differs from the reserved word only by case, a dot is fine inside
    // a name, a leading space is fine when other characters follow, and 128 characters is the
    // longest length, against 129 above.
    const QString accepted[] = {"Default", "a.b", " lead", QString(128, QChar('n')),
                                QString::fromUtf8("Größe")};
    for (const QString& name : accepted) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(model->add(name, QByteArray("x")));
    }
    // A rename obeys the same rule; an entry keeps its name when it is only rewritten.
    EXPECT_FALSE(model->update("default", "Default", QByteArray("y")));
    // A name that add() would refuse can already be in the store, so it is put there directly.
    // Rewriting it under its own name must still work, or such an entry could never be changed.
    fake->groups["environment"][".odd"] = "eA";
    EXPECT_TRUE(model->update(".odd", ".odd", QByteArray("y")));
}

// A group that holds nothing but the default key counts as empty. The reset drops both old rows,
// yet the default stays "B": the stored "gone" names no entry and is not taken over.
TEST_F(StorageDataModelTest, LoadDataOnAGroupWithOnlyTheDefaultKey) {
    auto model = loadedModel({"A", "B"}, "B");
    fake->groups["placement"][".default"] = "gone";
    model->setStorageGroup("placement");
    EXPECT_EQ(rows(*model), (QStringList{"A", "B"})); // setting the group does not reload
    SignalRecorder recorder(*model);
    model->reset();
    // Exactly one event: going from two rows to none this way sends neither a count nor a default
    // signal.
    EXPECT_EQ(recorder.events, std::vector<std::string>{"removed 0-1"});
    EXPECT_EQ(model->getCount(), 0);
    EXPECT_EQ(model->getDefaultEntry(), "B");
}

// Entries handed over as b, a, c come back as a, b, c, because the model keeps the order in which
// the store lists its keys and does not sort or remember insertion itself.
TEST_F(StorageDataModelTest, LoadDataListsEntriesInStoreOrderWithoutTheDefaultKey) {
    auto model = loadedModel({"b", "a", "c"}, "c");
    EXPECT_EQ(rows(*model), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(model->getDefaultEntry(), "c");
    // Loading again with the same contents does not announce a new count.
    QSignalSpy countSpy(model.get(), &StorageDataModel::countChanged);
    model->loadData();
    EXPECT_EQ(countSpy.count(), 0);
}

TEST_F(StorageDataModelTest, RolesGiveNameAndRecordBytes) {
    auto model = loadedModel({"good"}, "good");
    // Not valid base64, and added behind the model's back, hence the reset below. In store order
    // "bad" comes before "good" and takes row 0.
    fake->groups["environment"]["bad"] = "@@@";
    model->reset();
    ASSERT_EQ(rows(*model), (QStringList{"bad", "good"}));
    // The roles are written as plain numbers, 257 and 258 (Qt::UserRole + 1 and + 2), so that
    // renumbering the enum breaks this test.
    EXPECT_EQ(model->data(model->index(1), 258).toByteArray(), QByteArray("v1"));
    // An undecodable record gives an invalid value, but the row keeps its name, so the entry can
    // still be listed and deleted.
    EXPECT_FALSE(model->data(model->index(0), 258).isValid());
    EXPECT_EQ(model->data(model->index(0), 257).toString(), "bad");
    EXPECT_FALSE(model->data(model->index(0), Qt::DisplayRole).isValid());
    EXPECT_FALSE(model->data(model->index(5), 257).isValid());
    const auto roles = model->roleNames();
    EXPECT_EQ(roles.size(), 2);
    EXPECT_EQ(roles.value(257), "name");
    EXPECT_EQ(roles.value(258), "modelData");
}

// Case is folded for letters outside ASCII too, as with the umlaut, and the whole name has to
// match: "Fenri" is only the beginning of one.
TEST_F(StorageDataModelTest, ContainsIgnoresCase) {
    auto model = loadedModel({"Fenrik", "Äpfel"}, "Fenrik");
    EXPECT_TRUE(model->contains("FENRIK"));
    EXPECT_TRUE(model->contains("fenrik"));
    EXPECT_TRUE(model->contains(QString::fromUtf8("äPFEL")));
    EXPECT_FALSE(model->contains("Fenri"));
}

// The search text has to be the encoded form as stored: "djE" finds A, while the decoded "v1"
// finds nothing.
TEST_F(StorageDataModelTest, FindComparesTheStoredText) {
    auto model = loadedModel({"A", "B"}, "A");
    // Changed after loading; that find() still sees "other" shows that it reads the store and not
    // a copy kept with the rows.
    fake->groups["environment"]["B"] = "other";
    EXPECT_EQ(model->find("other"), "B");
    EXPECT_EQ(model->find("djE"), "A");
    EXPECT_EQ(model->find("v1"), QString());
    // An unreadable store looks to the caller like a text that is not there: both give an empty
    // name.
    fake->failing = {Op::Read};
    EXPECT_EQ(model->find("other"), QString());
}

// Here the entry got into the store after loading, so the model has no row for it. The call acts
// on the store and succeeds.
TEST_F(StorageDataModelTest, RemoveOrUpdateOfANameThatIsNoRowChangesOnlyTheStore) {
    auto model = loadedModel({"A"}, "A");
    fake->groups["environment"]["hidden"] = "x";
    SignalRecorder recorder(*model);
    EXPECT_TRUE(model->remove("hidden"));
    // The count is announced even though no row went away, so a listener must not take the signal
    // as proof of a different number.
    EXPECT_EQ(recorder.events, std::vector<std::string>{"count"});
    EXPECT_EQ(fake->groups["environment"].count("hidden"), 0u);
    recorder.events.clear();
    EXPECT_TRUE(model->update("elsewhere", "nothing", QByteArray("x")));
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(rows(*model), QStringList{"A"});
}

TEST_F(StorageDataModelTest, CheckFileExistsStripsOnlyALeadingQrc) {
    StorageDataModel model;
    // The resource need not be linked into the test program, so the positive check runs only if it
    // is there. Taking "qrc" off "qrc:/Main.qml" leaves ":/Main.qml", the path form QFile
    // understands.
    QFile resource(":/Main.qml");
    if (resource.exists()) {
        EXPECT_TRUE(model.checkFileExists("qrc:/Main.qml"));
    }
    EXPECT_FALSE(model.checkFileExists("qrc:/images/NoSuchPlacement.svg"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder name puts "qrc" in the middle of the path. Were every occurrence removed,
    // ".../qrcdata/entry.svg" would turn into ".../data/entry.svg", which does not exist.
    ASSERT_TRUE(QDir(dir.path()).mkpath("qrcdata"));
    const QString path = dir.path() + "/qrcdata/entry.svg";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(model.checkFileExists(path));
}

// Pages may use the model before a storage is assigned, so each call has to answer with false, an
// empty text or zero.
TEST_F(StorageDataModelTest, WithoutStorageEverythingIsNeutral) {
    StorageDataModel model;
    model.setStorageGroup("environment");
    model.setStorage(nullptr);
    EXPECT_FALSE(model.add("A", QByteArray("x")));
    EXPECT_FALSE(model.remove("A"));
    EXPECT_FALSE(model.update("B", "A", QByteArray("x")));
    EXPECT_EQ(model.find("x"), QString());
    EXPECT_EQ(model.getCount(), 0);

    // A storage destroyed before the model leaves it without one.
    auto model2 = loadedModel({"A"}, "A");
    // The model does not own the storage and has to notice its end; getStorage() must give null
    // then, not a stale pointer. Record bytes come from the store on demand, so they are gone as
    // well.
    storage.reset();
    EXPECT_EQ(model2->getStorage(), nullptr);
    EXPECT_FALSE(model2->add("B", QByteArray("x")));
    EXPECT_FALSE(model2->data(model2->index(0), 258).isValid());
}

TEST_F(StorageDataModelTest, OnlyAChangedAssignmentSignalsOrReadsTheStore) {
    auto model = loadedModel({"A", "B"}, "A");
    QSignalSpy storageSpy(model.get(), &StorageDataModel::storageChanged);
    QSignalSpy groupSpy(model.get(), &StorageDataModel::storageGroupChanged);
    SignalRecorder recorder(*model);
    // A probe: if one of the assignments below loaded the group again, "C" would turn up as a
    // third row.
    fake->groups["environment"]["C"] = "djE";
    fake->writes.clear();
    model->setStorageGroup("environment");
    model->setStorage(storage.get());
    model->setDefaultEntry("A");
    EXPECT_EQ(groupSpy.count(), 0);
    EXPECT_EQ(storageSpy.count(), 0);
    EXPECT_TRUE(recorder.events.empty());             // nor the default
    EXPECT_EQ(rows(*model), (QStringList{"A", "B"})); // the store is not read again
    EXPECT_TRUE(fake->writes.empty());

    // Now both values really change, and each signal comes exactly once.
    model->setStorageGroup("placement");
    model->setStorage(nullptr);
    EXPECT_EQ(groupSpy.count(), 1);
    EXPECT_EQ(storageSpy.count(), 1);
}

TEST_F(StorageDataModelTest, QmlHandsAStorageToTheModel) {
    OndrixService::registerQmlTypes();
    fake->groups["placement"] = {{"Identity", "AA"}, {"Other", "AA"}, {".default", "Other"}};
    QQmlEngine engine;
    // The name must exist in the context before create() evaluates the binding. The context does
    // not take ownership; the fixture keeps the storage.
    engine.rootContext()->setContextProperty("testStorage", storage.get());
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.12\n"
                      "import OndrixService 1.0\n"
                      "StorageDataModelCpp {\n"
                      "    storageGroup: \"placement\"\n"
                      "    storage: testStorage\n"
                      "}\n",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto* model = qobject_cast<StorageDataModel*>(object.get());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->getStorage(), storage.get());
    // "Other" is not the first entry, so the name can only come from the stored default key, which
    // itself is left out of the count of 2 below.
    EXPECT_EQ(model->getDefaultEntry(), "Other");
    // "count" is an int32_t property: readable from QML through the registered alias.
    QQmlExpression count(engine.rootContext(), object.get(), "count");
    EXPECT_EQ(count.evaluate().toInt(), 2);
}

TEST_F(StorageDataModelTest, QmlCreatesLocalStorageForTheModel) {
    OndrixService::registerQmlTypes();
    // No storage client library in this folder: the object stays usable without a store.
    QTemporaryDir emptyFolder;
    ASSERT_TRUE(emptyFolder.isValid());
    // The folder applies beyond this object, so it is changed only around create(), which also
    // evaluates the bindings that call next() and exists().
    OndrixService::setLibraryFolder(emptyFolder.path());
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.12\n"
                      "import OndrixService 1.0\n"
                      "QtObject {\n"
                      "    property var localStorage: LocalStorage_cpp {}\n"
                      "    property var model: StorageDataModelCpp { storageGroup: \"environment\"; storage: "
                      "localStorage }\n"
                      "    property string first: localStorage.next(\"environment\", \"\")\n"
                      "    property bool answers: localStorage.exists()\n"
                      "}\n",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    // Restored before the first ASSERT: a failing one leaves the function at once and would hand
    // the empty folder on to later tests.
    OndrixService::setLibraryFolder(QString());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto* model = qvariant_cast<StorageDataModel*>(object->property("model"));
    ASSERT_NE(model, nullptr);
    // The storage object itself exists; it merely has nothing behind it, so the model has no rows
    // and the calls give an empty text and false.
    EXPECT_NE(model->getStorage(), nullptr);
    EXPECT_EQ(model->getCount(), 0);
    EXPECT_EQ(object->property("first").toString(), QString());
    EXPECT_FALSE(object->property("answers").toBool());
}

} // namespace
