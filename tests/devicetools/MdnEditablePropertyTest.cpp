// One editable property: its state from the host and device values, and what each operation
// does to it and says.
#include "DeviceToolsTestSupport.h"

#include "devicetools/MdnEditableProperty.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using DeviceToolsTest::SignalLog;
using OndrixService::MdnEditableProperty;
using State = MdnEditableProperty::State;
using Value = MdnEditableProperty::Value;
using Strings = std::vector<std::string>;

// The size is passed on its own because a QByteArray built from a bare char pointer stops at the
// first zero byte: "a\0b" would shrink to "a", while bytes("a\0b", 3) keeps all three bytes.
QByteArray bytes(const char* data, int size) {
    return QByteArray(data, size);
}

// One row of the state table. Host and device are optionals, so a missing value (std::nullopt) and
// an empty one (QByteArray("")) are different inputs and lead to different states.
struct StateCase {
    const char* name;
    bool editable;
    Value host;
    Value device;
    State state;
};

// Editability is decided before the values are compared: the read-only row with "a" against "b" is
// still SYNC. For editable entries the state follows from which sides hold a value, and from a
// comparison of the whole byte arrays if both do. Compared as C strings, a\0b and a\0c would both
// end after "a" and count as equal, which the row with embedded zeros rules out.
TEST(MdnEditableProperty, StateFromTheTwoValues) {
    const StateCase cases[] = {
        {"read-only, whatever the values", false, QByteArray("a"), QByteArray("b"),
         MdnEditableProperty::SYNC},
        {"read-only, no values", false, std::nullopt, std::nullopt, MdnEditableProperty::SYNC},
        {"neither", true, std::nullopt, std::nullopt, MdnEditableProperty::NON_EXISTENT},
        {"host only", true, QByteArray("a"), std::nullopt, MdnEditableProperty::ADDED},
        {"an empty host value is a value", true, QByteArray(""), std::nullopt, MdnEditableProperty::ADDED},
        {"equal", true, QByteArray("a"), QByteArray("a"), MdnEditableProperty::SYNC},
        {"a longer value differs", true, QByteArray("a"), QByteArray("ab"), MdnEditableProperty::MODIFIED},
        {"bytes after a zero count", true, bytes("a\0b", 3), bytes("a\0c", 3), MdnEditableProperty::MODIFIED},
        {"device only", true, std::nullopt, QByteArray("a"), MdnEditableProperty::REMOVED},
    };
    for (const StateCase& c : cases) {
        // The expectations below are shared by all rows, so the row's name is put into the failure
        // message to tell which one broke.
        SCOPED_TRACE(c.name);
        MdnEditableProperty entry(nullptr, QStringLiteral("k"), c.host, c.device, c.editable, false);
        EXPECT_EQ(entry.state(), c.state);
        // A lone entry keeps an acceptable name in every state. Clashes between names show up when
        // several entries share one editor.
        EXPECT_TRUE(entry.nameAcceptable());
    }
}

// One row of the transition table: the two starting values, one operation, the state it must leave
// and the exact list of signals it must cause, in order.
struct Transition {
    const char* name;
    Value host;
    Value device;
    std::function<void(MdnEditableProperty&)> operation;
    State state;
    Strings seen;
};

// The resulting state can be traced from the values. Sending host to device turns v/none into v/v,
// which is SYNC, and none/v into none/none, which is NON_EXISTENT; syncing the other way turns w/v
// into v/v. The bool given to the sync calls decides whether propertyModified follows
// stateChanged. setState differs from the rest: it takes REMOVED although both values are still v,
// and it reports no modification.
TEST(MdnEditableProperty, Transitions) {
    const QByteArray v("v");
    const Transition cases[] = {
        {"a read value written with other bytes",
         v,
         v,
         [](auto& e) { e.setValue(QStringLiteral("w")); },
         MdnEditableProperty::MODIFIED,
         {"state", "modified"}},
        {"a modified value written back",
         QByteArray("w"),
         v,
         [](auto& e) { e.setValue(QStringLiteral("v")); },
         MdnEditableProperty::SYNC,
         {"state", "modified"}},
        {"a read value removed",
         v,
         v,
         [](auto& e) { e.remove(); },
         MdnEditableProperty::REMOVED,
         {"state", "modified"}},
        {"a modified value removed",
         QByteArray("w"),
         v,
         [](auto& e) { e.remove(); },
         MdnEditableProperty::REMOVED,
         {"state", "modified"}},
        {"a removal taken back",
         std::nullopt,
         v,
         [](auto& e) { e.syncDeviceToHost(true); },
         MdnEditableProperty::SYNC,
         {"state", "modified"}},
        {"an added value removed",
         v,
         std::nullopt,
         [](auto& e) { e.remove(); },
         MdnEditableProperty::NON_EXISTENT,
         {"state", "modified"}},
        {"an added value sent, quietly",
         v,
         std::nullopt,
         [](auto& e) { e.syncHostToDevice(false); },
         MdnEditableProperty::SYNC,
         {"state"}},
        {"a removal sent, quietly",
         std::nullopt,
         v,
         [](auto& e) { e.syncHostToDevice(false); },
         MdnEditableProperty::NON_EXISTENT,
         {"state"}},
        {"a change taken back, quietly",
         QByteArray("w"),
         v,
         [](auto& e) { e.syncDeviceToHost(false); },
         MdnEditableProperty::SYNC,
         {"state"}},
        {"the state written from QML",
         v,
         v,
         [](auto& e) { e.setState(MdnEditableProperty::REMOVED); },
         MdnEditableProperty::REMOVED,
         {"state"}},
    };
    for (const Transition& c : cases) {
        SCOPED_TRACE(c.name);
        MdnEditableProperty entry(nullptr, QStringLiteral("k"), c.host, c.device, true, false);
        // The log is attached after construction, so it holds just what the operation itself
        // emits.
        SignalLog seen;
        seen.watch(&entry, &MdnEditableProperty::stateChanged, "state");
        seen.watch(&entry, &MdnEditableProperty::propertyModified, "modified");
        c.operation(entry);
        EXPECT_EQ(entry.state(), c.state);
        // The whole list is compared, so a missing signal, an extra one or "modified" ahead of
        // "state" fails the row.
        EXPECT_EQ(seen.take(), c.seen);
    }
}

TEST(MdnEditableProperty, WhatQmlMayReadAndWrite) {
    {
        SCOPED_TRACE("a text value reads up to its first zero byte; no host value reads empty");
        MdnEditableProperty entry(nullptr, QStringLiteral("k"), bytes("ab\0cd", 5), std::nullopt, true,
                                  false);
        EXPECT_EQ(entry.value(), QStringLiteral("ab"));
        entry.remove();
        // In Qt a null and an empty QString compare equal, so this accepts either form of empty
        // text.
        EXPECT_EQ(entry.value(), QString());
    }
    struct Refused {
        const char* name;
        bool editable;
        bool binary;
    };
    // Each row has one reason to refuse the write, read-only or binary, so either reason must be
    // enough by itself.
    for (const Refused& c : {Refused{"read-only", false, false}, Refused{"binary", true, true}}) {
        SCOPED_TRACE(std::string(c.name) + " values are not written as text");
        MdnEditableProperty entry(nullptr, QStringLiteral("k"), QByteArray("v"), QByteArray("v"), c.editable,
                                  c.binary);
        SignalLog seen;
        seen.watch(&entry, &MdnEditableProperty::propertyModified, "modified");
        entry.setValue(QStringLiteral("w"));
        // A refused setValue leaves the host bytes as they were and stays silent; it reports no
        // error to the caller.
        EXPECT_EQ(entry.hostValue(), QByteArray("v"));
        EXPECT_TRUE(seen.take().empty());
    }
    {
        SCOPED_TRACE("only an added property is renamed");
        // With a value on the device the entry is SYNC, not ADDED, so setName leaves the name
        // alone.
        MdnEditableProperty read(nullptr, QStringLiteral("k"), QByteArray("v"), QByteArray("v"), true, false);
        read.setName(QStringLiteral("other"));
        EXPECT_EQ(read.name(), QStringLiteral("k"));
        // An empty host value with no device value counts as ADDED, which is what makes this entry
        // renamable even before it has any text.
        MdnEditableProperty added(nullptr, QString(), QByteArray(), std::nullopt, true, false);
        SignalLog seen;
        seen.watch(&added, &MdnEditableProperty::nameChanged, "name");
        added.setName(QStringLiteral("new"));
        // Setting the same name again still emits nameChanged, so two calls give two signals;
        // handlers cannot take the signal as proof of a different name.
        added.setName(QStringLiteral("new"));
        EXPECT_EQ(added.name(), QStringLiteral("new"));
        EXPECT_EQ(seen.take(), (Strings{"name", "name"}));
    }
    {
        SCOPED_TRACE("made by QML");
        const MdnEditableProperty entry;
        EXPECT_EQ(entry.name(), QString());
        // This tests that the optional holds nothing, which is stricter than an empty byte array.
        EXPECT_FALSE(entry.hostValue());
        EXPECT_FALSE(entry.deviceValue());
    }
}

} // namespace
