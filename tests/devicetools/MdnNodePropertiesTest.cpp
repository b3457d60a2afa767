// The node property editor over a scripted network: reading a node, sending the differences
// through a recording property task, the name checks, following the browser's selection, and the
// host values exchanged with property dumps.
#include "DeviceToolsTestSupport.h"
#include "support/QtLogCapture.h"

#include "devicetools/MdnBrowserModel.h"
#include "devicetools/MdnNodeProperties.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaEnum>
#include <QPointer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace DeviceToolsTest;
using OndrixService::MdnBrowserModel;
using OndrixService::MdnEditableProperty;
using OndrixService::MdnNodeProperties;
using TestSupport::captureQtMessages;
using TestSupport::qtLines;
using Strings = std::vector<std::string>;

// Like a QByteArray, a std::string made from a bare pointer would end at the first zero byte, so
// the length is given explicitly.
std::string raw(const char* data, std::size_t size) {
    return std::string(data, size);
}

// Node "Top1": read-only and editable keys, a text holding a zero byte, a binary value holding
// one, and the key ".b" that is too short to be binary. Node "Sub2" below it.
struct Editor {
    // The fake network is filled and the browser has built its tree before the editor is attached.
    // No node is selected yet, so a test can still change the fake's nodes or failure switches
    // before select() triggers the first read.
    Editor() {
        // The first argument is the node's handle, the second its parent's. The unique id that
        // select() takes joins the two texts, so "Top" and "1" give "Top1".
        FakeNode top = fakeNode(1, 0, "Top", "1");
        top.properties = {{"sys/HardwareName", "Top"},    {"sys/", "root"},
                          {"cfg/Name", "Top one"},        {"cfg/Text", raw("ab\0cd", 5)},
                          {"cfg/Blob.b", raw("P\0Q", 3)}, {".b", "x"}};
        FakeNode sub = fakeNode(2, 1, "Sub", "2");
        sub.properties = {{"cfg/Name", "Sub two"}};
        fakes.network->nodes = {top, sub};
        browser.reloadNetwork();
        browser.refreshDevicesTree(true);
        editor.setMdnBrowser(&browser);
    }

    void select(const char* uniqueNodeId) {
        browser.setSelectedNodeUniqueId(QString::fromUtf8(uniqueNodeId));
    }
    // The handle must belong to a node in the fake network, since the result is dereferenced
    // without a check. The node is looked up on each call, so callers need not hold a reference
    // across changes to the node list.
    FakeNode& node(DN::NodeHandle handle) { return *fakes.network->node(handle); }
    // The calls since the last property task started.
    Strings taskCalls() const {
        const Strings& calls = fakes.network->calls;
        // The search runs backwards to find the latest task. The base() of a reverse iterator
        // points one element past the match, so the slice starts after the "propertyTask" entry
        // itself: {"propertyTask ...", "key 0", "release"} yields {"key 0", "release"}.
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->rfind("propertyTask ", 0) == 0)
                return Strings(it.base(), calls.end());
        }
        // Without any task the result is empty, so a test that calls back() on it must first have
        // caused one.
        return {};
    }
    MdnEditableProperty* entry(const char* name) { return entryNamed(editor, name); }
    // Relies on addEmptyProperty appending to the list, which makes the last entry the new one.
    // The caller gets a plain pointer and does not own it.
    MdnEditableProperty* added() {
        editor.addEmptyProperty();
        return editor.properties().last();
    }
    // "name:STATE" of every entry in list order.
    Strings states() const {
        Strings states;
        // The state names come from Qt's meta-object data, so expected strings such as
        // "cfg/Name:SYNC" follow the enumerator names and break if one is renamed.
        const QMetaEnum names = QMetaEnum::fromType<MdnEditableProperty::State>();
        for (const MdnEditableProperty* entry : editor.properties())
            states.push_back(entry->name().toStdString() + ":" + names.valueToKey(entry->state()));
        return states;
    }

    // Declaration order matters here: the browser is built from the fakes and the editor uses the
    // browser. Members are destroyed in reverse, so the editor goes first and the fakes outlive
    // both.
    FakeLibraries fakes;
    MdnBrowserModel browser{fakes.libraries()};
    MdnNodeProperties editor;
};

// All three signals go into one log, so tests can check their order relative to each other and not
// just that they occurred.
void watchEditor(SignalLog& seen, MdnNodeProperties& editor) {
    seen.watch(&editor, &MdnNodeProperties::dataChanged, "data");
    seen.watch(&editor, &MdnNodeProperties::editedChanged, "edited");
    seen.watch(&editor, &MdnNodeProperties::consistentChanged, "consistent");
}

// The expected host value is a std::string, so zero bytes inside a binary value take part in the
// comparison.
struct ReadEntry {
    const char* name;
    bool editable;
    bool binary;
    std::string host;
};

// The expected rows mark the edges of the name rules: "sys/HardwareName" is read-only but the bare
// "sys/" is editable, and "cfg/Blob.b" is binary but ".b" is not. Text is cut at its zero byte, so
// the five bytes of "cfg/Text" arrive as "ab", while the three bytes of the blob arrive whole. Six
// keys are read as key 0 to key 5; the request for key 6 finds the end of the list.
TEST(MdnNodeProperties, ReadsTheSelectedNode) {
    Editor e;
    e.select("Top1");
    const ReadEntry expected[] = {
        {"sys/HardwareName", false, false, "Top"},  {"sys/", true, false, "root"},
        {"cfg/Name", true, false, "Top one"},       {"cfg/Text", true, false, "ab"},
        {"cfg/Blob.b", true, true, raw("P\0Q", 3)}, {".b", true, false, "x"},
    };
    // An assertion that ends the test, because the loop below indexes the list by the expected
    // count.
    ASSERT_EQ(e.editor.properties().size(), static_cast<int>(std::size(expected)));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const ReadEntry& want = expected[i];
        SCOPED_TRACE(want.name);
        const MdnEditableProperty* entry = e.editor.properties()[static_cast<int>(i)];
        EXPECT_EQ(entry->name(), QString::fromUtf8(want.name));
        EXPECT_EQ(entry->editable(), want.editable);
        EXPECT_EQ(entry->binary(), want.binary);
        EXPECT_EQ(entry->hostValue()->toStdString(), want.host);
        // A read fills both sides with the same bytes, which is why every entry starts as SYNC
        // with nothing to send.
        EXPECT_EQ(entry->deviceValue(), entry->hostValue());
        EXPECT_EQ(entry->state(), MdnEditableProperty::SYNC);
    }
    // A binary value is read as bytes, whole; the task ends with the read.
    EXPECT_EQ(e.taskCalls(), (Strings{"key 0", "getString sys/HardwareName", "key 1", "getString sys/",
                                      "key 2", "getString cfg/Name", "key 3", "getString cfg/Text", "key 4",
                                      "getBinary cfg/Blob.b", "key 5", "getString .b", "key 6", "release"}));
    EXPECT_FALSE(e.editor.edited());
    EXPECT_TRUE(e.editor.consistent());
    EXPECT_EQ(e.editor.getPropertyValue(QStringLiteral("cfg/Text")), QStringLiteral("ab"));
    // An unknown name gives empty text, so the caller cannot tell it from a property whose value
    // is empty.
    EXPECT_EQ(e.editor.getPropertyValue(QStringLiteral("missing")), QString());
}

TEST(MdnNodeProperties, WithoutAUsableNodeTheListIsEmptyAndNothingIsSent) {
    struct Case {
        const char* name;
        std::function<MdnNodeProperties&(Editor&)> setUp;
    };
    // This editor never gets a browser. It lives outside the loop because the case hands out a
    // reference to it.
    MdnNodeProperties alone;
    const Case cases[] = {
        {"no browser", [&](Editor&) -> MdnNodeProperties& { return alone; }},
        {"nothing selected", [](Editor& e) -> MdnNodeProperties& { return e.editor; }},
        {"a busy node",
         [](Editor& e) -> MdnNodeProperties& {
             // The status is set before the selection, so the node is already busy when the editor
             // first hears of it.
             e.node(1).status = DN::NodeStatus::TaskRunning;
             e.select("Top1");
             return e.editor;
         }},
        {"a browser without a network",
         [](Editor& e) -> MdnNodeProperties& {
             // The order is the reverse of the busy case: the node is selected and read first, and
             // then the network goes away beneath a filled list.
             e.select("Top1");
             e.browser.freeNetwork();
             return e.editor;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e;
        MdnNodeProperties& editor = c.setUp(e);
        SignalLog seen;
        watchEditor(seen, editor);
        // Setting up the last case has already read a node. Its calls are dropped so that the
        // check for "propertyTask" below covers just the reload and the send.
        e.fakes.network->calls.clear();
        editor.reloadFromDevice();
        // A reload emits all three signals even if the list was empty before and stays empty.
        EXPECT_EQ(seen.take(), (Strings{"data", "edited", "consistent"}));
        EXPECT_TRUE(editor.properties().isEmpty());
        EXPECT_FALSE(editor.edited());
        // Without a usable node the editor is not consistent, whereas a usable node whose
        // properties could not be read leaves it consistent and empty.
        EXPECT_FALSE(editor.consistent());
        // sendToDevice reports failure through its return text; an empty string means success.
        EXPECT_EQ(editor.sendToDevice(), QStringLiteral("selectedNode == Null"));
        EXPECT_TRUE(e.fakes.network->callsStartingWith("propertyTask").empty());
    }
}

TEST(MdnNodeProperties, NoPropertyTask) {
    Editor e;
    // Must be set before the selection, because selecting the node starts the read at once.
    e.fakes.network->noPropertyTask = true;
    {
        const auto log = captureQtMessages();
        e.select("Top1");
        EXPECT_TRUE(qtLines(log).contains("MdnNodeProperties::reloadFromDevice propertyTask == nullptr"));
    }
    EXPECT_TRUE(e.editor.properties().isEmpty());
    EXPECT_TRUE(e.editor.consistent());
    SignalLog seen;
    watchEditor(seen, e.editor);
    EXPECT_EQ(e.editor.sendToDevice(), QStringLiteral("propertyTask == nullptr"));
    // A send that fails before it starts still emits dataChanged, but leaves the edited and
    // consistent signals quiet.
    EXPECT_EQ(seen.take(), Strings{"data"});
}

TEST(MdnNodeProperties, AFailedReadKeepsWhatWasRead) {
    Editor e;
    // Keys count from zero, so keys 0, 1 and 2 are read and the request for the fourth one throws.
    e.fakes.network->failAtKey = 3;
    const auto log = captureQtMessages();
    e.select("Top1");
    EXPECT_TRUE(
        qtLines(log).contains("exception in MdnNodeProperties::reloadFromDevice: the node does not answer"));
    EXPECT_EQ(e.states(), (Strings{"sys/HardwareName:SYNC", "sys/:SYNC", "cfg/Name:SYNC"}));
    EXPECT_TRUE(e.editor.consistent());
    // The task is released on the error path too; a task left open would show up in liveTasks
    // below.
    EXPECT_EQ(e.taskCalls().back(), "release");
    EXPECT_EQ(e.fakes.network->liveTasks, 0);
}

TEST(MdnNodeProperties, AKeyListWithoutEndIsCutAtTheBound) {
    Editor e;
    auto& properties = e.node(1).properties;
    properties.clear();
    // Three keys more than the bound are listed. The editor must stop at exactly the bound, and
    // must warn once instead of once per surplus key.
    for (uint32_t i = 0; i < MdnNodeProperties::kMaxPropertyCount + 3; ++i)
        properties.emplace_back("k" + std::to_string(i), "v");
    const auto log = captureQtMessages();
    e.select("Top1");
    EXPECT_EQ(e.editor.properties().size(), static_cast<int>(MdnNodeProperties::kMaxPropertyCount));
    EXPECT_EQ(log.countStartingWith("MdnNodeProperties::reloadFromDevice: the node lists more than"), 1u);
    EXPECT_EQ(e.taskCalls().back(), "release");
}

// A change, a removal, a binary change holding zero bytes, a nameless addition, a named one whose
// text holds a zero, and an addition removed again.
void makeEdits(Editor& e) {
    e.entry("cfg/Name")->setValue(QStringLiteral("New name"));
    e.entry("cfg/Text")->remove();
    // Binary entries refuse setValue, so the bytes are set through setHostValue. The explicit
    // length of 4 keeps both zeros between R and S.
    e.entry("cfg/Blob.b")->setHostValue(QByteArray("R\0\0S", 4));
    e.added();
    MdnEditableProperty* named = e.added();
    named->setName(QStringLiteral("host/New"));
    // The text is v, a zero character and x. The zero is there to show at the send that a text
    // value goes out as "v".
    named->setValue(QStringLiteral("v") + QChar(0) + QStringLiteral("x"));
    // A QPointer turns null when its object is destroyed, so the test can watch the removed
    // entry's lifetime without touching freed memory.
    QPointer<MdnEditableProperty> gone = e.added();
    gone->setName(QStringLiteral("tmp"));
    // Removing an entry that was never on the device leaves it with no value on either side, so it
    // drops out of the list at once, as the states below show.
    gone->remove();
    EXPECT_EQ(e.states(),
              (Strings{"sys/HardwareName:SYNC", "sys/:SYNC", "cfg/Name:MODIFIED", "cfg/Text:REMOVED",
                       "cfg/Blob.b:MODIFIED", ".b:SYNC", ":ADDED", "host/New:ADDED"}));
    EXPECT_TRUE(e.editor.edited());
    // The removed entry is deleted later, through a DeferredDelete event. No event loop runs in
    // this test, so the event is delivered by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
}

TEST(MdnNodeProperties, SendWritesAndDeletesWhatDiffersInListOrder) {
    Editor e;
    e.select("Top1");
    makeEdits(e);
    // Watching starts after the edits, so the "edited" seen later is the change back to false
    // caused by the send.
    SignalLog seen;
    watchEditor(seen, e.editor);
    EXPECT_EQ(e.editor.sendToDevice(), QString());
    // Text up to its first zero byte, binary whole; nothing for the nameless entry.
    EXPECT_EQ(e.taskCalls(), (Strings{"setString cfg/Name=New name", "delete cfg/Text",
                                      "setBinary cfg/Blob.b=R\\0\\0S", "setString host/New=v", "release"}));
    // A sent deletion leaves neither value, so "cfg/Text" vanishes from the list. The nameless
    // entry stays ADDED yet does not count as an edit, which is why edited() is false below.
    EXPECT_EQ(e.states(), (Strings{"sys/HardwareName:SYNC", "sys/:SYNC", "cfg/Name:SYNC", "cfg/Blob.b:SYNC",
                                   ".b:SYNC", ":ADDED", "host/New:SYNC"}));
    EXPECT_FALSE(e.editor.edited());
    EXPECT_EQ(seen.take(), (Strings{"edited", "data"}));
    const std::vector<std::pair<std::string, std::string>> onNode = {
        {"sys/HardwareName", "Top"},      {"sys/", "root"}, {"cfg/Name", "New name"},
        {"cfg/Blob.b", raw("R\0\0S", 4)}, {".b", "x"},      {"host/New", "v"}};
    // Checks what the fake node really stores, not just which calls were made: the blob has all
    // four bytes, and the new property stands at the end.
    EXPECT_EQ(e.node(1).properties, onNode);
}

TEST(MdnNodeProperties, AFailedSendStopsWhereItFailedAndSaysWhy) {
    struct Case {
        const char* failText;
        const char* returned;
    };
    // The first row's message is passed on as it is. In the second the message is empty, and since
    // an empty return would mean success, a text with the error code takes its place.
    for (const Case& c : {Case{"the node does not answer", "the node does not answer"},
                          Case{"", "the device network failed with code 0x80004005"}}) {
        SCOPED_TRACE(c.returned);
        Editor e;
        e.select("Top1");
        makeEdits(e);
        // Writes count from zero: the setString succeeds and the delete that follows fails. The
        // failed call is still recorded, then the task is released.
        e.fakes.network->failAtWrite = 1;
        e.fakes.network->failText = c.failText;
        SignalLog seen;
        watchEditor(seen, e.editor);
        EXPECT_EQ(e.editor.sendToDevice(), QString::fromUtf8(c.returned));
        EXPECT_EQ(e.taskCalls(), (Strings{"setString cfg/Name=New name", "delete cfg/Text", "release"}));
        // Nothing is rolled back. The write that went through is SYNC, while the failed one and
        // those after it keep their states, so a second send would carry just the remainder.
        EXPECT_EQ(e.states(),
                  (Strings{"sys/HardwareName:SYNC", "sys/:SYNC", "cfg/Name:SYNC", "cfg/Text:REMOVED",
                           "cfg/Blob.b:MODIFIED", ".b:SYNC", ":ADDED", "host/New:ADDED"}));
        EXPECT_TRUE(e.editor.edited());
        // edited was true before and stays true, so dataChanged is the one signal.
        EXPECT_EQ(seen.take(), Strings{"data"});
    }
}

TEST(MdnNodeProperties, NamesOfAddedProperties) {
    struct Case {
        const char* name;
        bool acceptable;
    };
    // The rules apply to each part between slashes. Empty parts, "." and ".." are refused, but
    // "..." passes. Characters such as a space, "!" or a non-ASCII letter are tolerated beside a
    // plain one ("x/!a!", "a b") and refused if they make up the whole part ("a/!!", "a/ ").
    const Case cases[] = {
        {"cfg/Name", true}, {"a", true},         {"a.b-c_d", true},      {"...", true},
        {"-", true},        {"a b", true},       {"na\xc3\xafve", true}, {"x/!a!", true},
        {"", false},        {"a//b", false},     {"/a", false},          {"a/", false},
        {"a/./b", false},   {"a/../b", false},   {".", false},           {"a/!!", false},
        {"a/ ", false},     {"\xc3\xa9", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MdnNodeProperties::isAcceptableName(QString::fromUtf8(c.name)), c.acceptable) << c.name;

    Editor e;
    e.select("Top1");
    MdnEditableProperty* first = e.added();
    MdnEditableProperty* second = e.added();
    first->setName(QStringLiteral("x"));
    second->setName(QStringLiteral("x"));
    // A clash marks both entries, not just the one renamed last, so the flag of an untouched entry
    // can change when another is renamed, and it clears again once the names differ.
    EXPECT_FALSE(first->nameAcceptable());
    EXPECT_FALSE(second->nameAcceptable());
    EXPECT_TRUE(e.editor.edited());
    EXPECT_FALSE(e.editor.consistent());
    second->setName(QStringLiteral("y"));
    EXPECT_TRUE(first->nameAcceptable());
    EXPECT_TRUE(second->nameAcceptable());
    EXPECT_TRUE(e.editor.edited());
    EXPECT_TRUE(e.editor.consistent());
    // A name the node already has is taken too.
    second->setName(QStringLiteral("cfg/Name"));
    EXPECT_FALSE(second->nameAcceptable());
    EXPECT_FALSE(e.editor.consistent());
}

// The steps share one editor and each starts from what the one before it left behind, so they
// cannot be reordered or run alone. Edits decide the outcome: with edits a busy node keeps its
// list and its return causes no reload, without edits the list is emptied and read afresh.
// Choosing another node drops the edits.
TEST(MdnNodeProperties, FollowsTheSelection) {
    Editor e;
    SignalLog seen;
    seen.watch(&e.editor, &MdnNodeProperties::dataChanged, "reload");
    seen.watchWithText(&e.editor, &MdnNodeProperties::beforeSwitchNode, "before");
    seen.watchWithText(&e.editor, &MdnNodeProperties::afterSwitchNode, "after");
    const auto setStatus = [&](DN::NodeHandle handle, DN::NodeStatus status) {
        e.node(handle).status = status;
        // Changing the fake's status notifies nobody; the browser has to look at the selected node
        // again before the editor can react.
        e.browser.refreshSelectedNodeHandle();
    };
    const auto edit = [&] { e.entry("cfg/Name")->setValue(QStringLiteral("edited")); };
    // Dereferences the entry, so it fits just those steps after which "cfg/Name" is still listed.
    const auto editKept = [&] { return e.entry("cfg/Name")->value() == QStringLiteral("edited"); };
    struct Step {
        const char* name;
        std::function<void()> action;
        Strings seen;
        std::function<bool()> check;
    };
    const Step steps[] = {
        {"a first node", [&] { e.select("Top1"); }, {"reload", "after:Top1"}, nullptr},
        {"the same node again, nothing edited", [&] { e.select("Top1"); }, {"reload"}, nullptr},
        {"the same node again with edits",
         [&] {
             // The edit comes first, so selecting the same node again must neither reload nor emit
             // anything; a reload would overwrite the edit.
             edit();
             e.select("Top1");
         },
         {},
         editKept},
        {"the node busy with edits",
         [&] { setStatus(1, DN::NodeStatus::TaskRunning); },
         {"before:Top1"},
         editKept},
        {"the node back", [&] { setStatus(1, DN::NodeStatus::Idle); }, {"after:Top1"}, editKept},
        {"another node, the edits dropped",
         [&] { e.select("Sub2"); },
         {"before:Top1", "reload", "after:Sub2"},
         [&] { return e.states() == Strings{"cfg/Name:SYNC"}; }},
        {"the node busy, nothing edited",
         [&] { setStatus(2, DN::NodeStatus::TaskRunning); },
         {"before:Sub2", "reload"},
         [&] { return e.editor.properties().isEmpty(); }},
        {"the node back", [&] { setStatus(2, DN::NodeStatus::Idle); }, {"reload", "after:Sub2"}, nullptr},
        {"the node unplugged",
         [&] {
             // "Sub2" is the last node in the list, so this unplugs the selected one. The update
             // id is changed along with it, ahead of the tree refresh.
             e.fakes.network->nodes.pop_back();
             e.fakes.network->updateId = 2;
             e.browser.refreshDevicesTree(false);
         },
         {"before:Sub2", "reload"},
         nullptr},
        {"the node plugged in again",
         [&] {
             // The node returns with handle 3 instead of 2 but with the same unique id, and the
             // selection finds it again by that id. A handle kept from before would point to
             // nothing.
             e.fakes.network->nodes.push_back(fakeNode(3, 1, "Sub", "2"));
             e.node(3).properties = {{"cfg/Name", "Sub two"}};
             e.fakes.network->updateId = 3;
             e.browser.refreshDevicesTree(false);
         },
         {"reload", "after:Sub2"},
         [&] { return e.states() == Strings{"cfg/Name:SYNC"}; }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.action();
        EXPECT_EQ(seen.take(), step.seen);
        // Steps without a check leave the function empty, and calling an empty std::function
        // throws.
        if (step.check) {
            EXPECT_TRUE(step.check());
        }
    }
}

TEST(MdnNodeProperties, HostPropertiesWithAnEmptyMapRemoveEveryEditableProperty) {
    Editor e;
    e.select("Top1");
    SignalLog seen;
    seen.watch(&e.editor, &MdnNodeProperties::dataChanged, "data");
    // setHostProperties reads the node again before it applies the map, which is why dataChanged
    // comes twice. Keys absent from the map are removed, so an empty map marks every entry but the
    // read-only one.
    e.editor.setHostProperties({});
    EXPECT_EQ(e.states(), (Strings{"sys/HardwareName:SYNC", "sys/:REMOVED", "cfg/Name:REMOVED",
                                   "cfg/Text:REMOVED", "cfg/Blob.b:REMOVED", ".b:REMOVED"}));
    EXPECT_EQ(seen.take(), (Strings{"data", "data"})) << "the reload's, then the change's";
    EXPECT_TRUE(e.editor.edited());
    // Entries without a host value and read-only ones are left out of the exported map, so nothing
    // remains here.
    EXPECT_TRUE(e.editor.getHostProperties().isEmpty());
}

TEST(MdnNodeProperties, HostPropertiesFromAMap) {
    Editor e;
    e.select("Top1");
    QVariantMap map = e.editor.getHostProperties();
    // QVariantMap sorts by key, so this is key order and not the node's order. The read-only
    // "sys/HardwareName" is missing.
    EXPECT_EQ(map.keys(), (QStringList{".b", "cfg/Blob.b", "cfg/Name", "cfg/Text", "sys/"}));
    EXPECT_EQ(map.value("cfg/Blob.b").toByteArray(), QByteArray("P\0Q", 3));
    map.remove(".b");
    map.insert("cfg/Text", QByteArray("changed"));
    map.insert("host/New", QByteArray("n"));
    // Inserted after "host/New" but sorted ahead of it; the new entries join the list in key
    // order. The ".b" ending makes this one binary, so its zero bytes survive.
    map.insert("host/Cal.b", QByteArray("\0\1\0", 3));
    e.editor.setHostProperties(map);
    EXPECT_EQ(e.states(), (Strings{"sys/HardwareName:SYNC", "sys/:SYNC", "cfg/Name:SYNC", "cfg/Text:MODIFIED",
                                   "cfg/Blob.b:SYNC", ".b:REMOVED", "host/Cal.b:ADDED", "host/New:ADDED"}));
    EXPECT_TRUE(e.entry("host/Cal.b")->binary());
    EXPECT_FALSE(e.entry("host/New")->binary());
    // Exporting gives back exactly the map that was applied, so a dump can be loaded and saved
    // without change.
    EXPECT_EQ(e.editor.getHostProperties(), map);

    // Just the differences are sent: of the five exported properties, the three left as they were
    // cause no write.
    EXPECT_EQ(e.editor.sendToDevice(), QString());
    EXPECT_EQ(e.taskCalls(), (Strings{"setString cfg/Text=changed", "delete .b",
                                      "setBinary host/Cal.b=\\0\x01\\0", "setString host/New=n", "release"}));
}

} // namespace
