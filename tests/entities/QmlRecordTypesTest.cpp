/*
 * Builds one QML page inside a real engine and judges the record types by the calls that page
 * makes. Its run() goes through the container, flexible, rigid, placement and editor objects in
 * turn and returns at the first mismatch with a short text naming it, or "ok" at the end. The C++
 * side only creates the page, calls run() and compares that text, so a failure shows the page's
 * own message and the checks after it have not run.
 */
#include "app/QmlRegistration.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QScopedPointer>
#include <gtest/gtest.h>

namespace {

// The record types as QML pages create and call them, after the program's own registration:
// a failing call gives an empty value to the page and the program goes on.
const char* const kPage = R"(
import QtQuick 2.12
import OndrixService 1.0

QtObject {
    property QtObject environment: VuntEnvironmentSerializer_cpp {}
    property QtObject flexible: VuntEnvironmentFlexibleSerializer_cpp {}
    property QtObject rigid: VuntEnvironmentRigidSerializer_cpp {}
    property QtObject placement: VuntPlacementSerializer_cpp {}
    property QtObject editor: PlacementEditor_cpp {}

    function bytes(values) {
        var buffer = new ArrayBuffer(values.length);
        var view = new Uint8Array(buffer);
        for (var i = 0; i < values.length; ++i)
            view[i] = values[i];
        return buffer;
    }

    function run() {
        var rigidKind = environment.serialize({"kind": "Rigid"});
        if (rigidKind.byteLength !== 8)
            return "container serialize gave " + rigidKind.byteLength + " bytes";
        if (environment.deserialize(rigidKind).kind !== "Rigid")
            return "container kind lost";
        if (Object.keys(environment.deserialize(bytes([1, 0, 0]))).length !== 0)
            return "wrong container version not empty";
        if (Object.keys(flexible.deserialize(bytes([0, 0]))).length !== 0)
            return "short flexible record not empty";
        if (rigid.getSchemesNames().length !== 6)
            return "scheme names";
        if (rigid.getScheme("yellow").barOffset.x < 0.29)
            return "yellow scheme";
        if (Object.keys(rigid.deserialize(bytes([2]))).length !== 0)
            return "rigid version 2 not empty";
        var v0 = bytes([0, 6, 121, 101, 108, 108, 111, 119, 4, 4, 1, 1, 2, 1]);
        var map = rigid.deserialize(v0);
        if (map.bars.length !== 1 || map.bars[0]._properties !== 1 || map.bars[0]._position.y != 2)
            return "rigid bars";
        if (rigid.serialize(map).byteLength !== 43)
            return "rigid version 1 record";
        if (rigid.serializeFromScheme({"schemeName": "puzzle", "size": {"x": 5, "y": 5}}).byteLength !== 34 + 6)
            return "serializeFromScheme";
        if (Object.keys(placement.deserialize(bytes([0, 1, 2]))).length !== 0)
            return "short placement not empty";
        if (placement.serialize({"position": {"x": 1.5}}).byteLength !== 25)
            return "placement serialize";
        editor.serializedPlacement = bytes([1]);
        if (editor.isChanged)
            return "editor changed by a bad record";
        editor.vuntPosition = Qt.vector3d(0.04, 0, 0);
        if (!editor.isChanged)
            return "editor change not seen";
        return "ok";
    }
}
)";

TEST(QmlRecordTypesTest, PagesCreateAndCallTheTypes) {
    // The page's import and type names are resolved when the component compiles the text, so
    // registration has to come first.
    OndrixService::registerQmlTypes();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(kPage, QUrl(QStringLiteral("qrc:/RecordTypesTest.qml")));
    // create() gives the object to the caller. Declared after the engine, the page is deleted
    // before it.
    QScopedPointer<QObject> page(component.create());
    // A page that does not compile or create comes back null, and only the component knows why;
    // stopping here also keeps the null from reaching invokeMethod.
    ASSERT_TRUE(page) << component.errorString().toStdString();
    QVariant result;
    // A QML function without type annotations returns a QVariant to the meta-object system, so the
    // return argument must be one. True only says that the call took place.
    ASSERT_TRUE(QMetaObject::invokeMethod(page.data(), "run", Q_RETURN_ARG(QVariant, result)));
    EXPECT_EQ(result.toString().toStdString(), "ok");
}

} // namespace
