/*
 * Produces what the Qt tests feed to the editor: serialized rigid records and the QML source of a
 * window that hosts the editor page. randomRigidRecord lets a RigidEditorField judge each
 * placement and passes the bars it kept to rigidRecord, which adds the scheme's geometry and
 * serializes the whole. fenrikX4Record unwraps a stored container instead. The test program calls
 * registerTypes once, before the first test runs.
 */
#include "EnvironmentQtTestSupport.h"

#include "environment/EnvironmentQmlTypes.h"
#include "environment/core/RigidEditorField.h"
#include "records/Base64.h"
#include "records/VuntEnvironment.h"
#include "records/VuntEnvironmentRigid.h"
#include "records/VuntEnvironmentRigidScheme.h"
#include "shell/RecordBytes.h"

#include <QMetaType>

#include <cstdint>
#include <memory>
#include <random>

using namespace Ondrix::Records;

namespace EnvironmentQtTest {

void registerTypes() {
    // Qt looks meta-types up by their spelled name, so each alias needs its own registration;
    // size_t is bound to quint64.
    qRegisterMetaType<int32_t>("int32_t");
    qRegisterMetaType<uint32_t>("uint32_t");
    qRegisterMetaType<uint8_t>("uint8_t");
    qRegisterMetaType<quint64>("size_t");
    OndrixService::registerEnvironmentRigidEditorTypes("OndrixService");
}

QByteArray fenrikX4Record() {
    const auto container = VuntEnvironment::deserialize(
        Base64::decode("AAVSaWdpZDIABnllbGxvdwgIDQMFAwABAQEAAAcBAQUAAAEHAAUHAAcFAQYDAQQFAwEEAwMCAAAFAQ"));
    return OndrixService::toQByteArray(container.data);
}

QByteArray rigidRecord(const std::string& scheme, uint64_t width, uint64_t height,
                       const std::vector<RigidBar>& bars, bool ceiling, float markersHeight) {
    VuntEnvironmentRigid record;
    record.schemeName = scheme;
    record.size = {width, height};
    // An unknown scheme name is not an error: the record keeps its initial geometry and is still
    // serialized.
    if (const auto builtIn = VuntEnvironmentRigidScheme::find(scheme)) {
        record.barLength = builtIn->barLength;
        record.barProportion = builtIn->barProportion;
        record.barSlope = builtIn->barSlope;
        record.barOffset = {builtIn->barOffset.x, builtIn->barOffset.y};
        record.cellSize = builtIn->cellSize;
    }
    record.ceiling = ceiling;
    record.height = markersHeight;
    record.fromRigidBars(bars);
    return OndrixService::toQByteArray(record.serialize());
}

QByteArray randomRigidRecord(int side, std::size_t bars, unsigned seed) {
    const VuntEnvironmentRigidScheme scheme = *VuntEnvironmentRigidScheme::find("yellow");
    OndrixService::RigidEditorField field(
        {side, side}, std::make_shared<const OndrixService::RigidEditorField::Cache>(scheme));
    std::mt19937 random(seed);
    // The cap on tries ends the loop when the field has no room left, so the result may hold fewer
    // bars than asked.
    for (int tries = 0; tries < 1000000 && field.bars().size() < bars; ++tries) {
        // Braces evaluate left to right, so x, y and rotation take their draws in a fixed order
        // and a seed repeats the same field.
        const Ondrix::Records::RigidBar bar{static_cast<int32_t>(random() % side),
                                            static_cast<int32_t>(random() % side),
                                            OndrixService::barProperties(static_cast<int>(random() % 4), 0)};
        if (field.isBarAcceptable(bar))
            field.addBar(bar);
    }
    return rigidRecord("yellow", static_cast<uint64_t>(side), static_cast<uint64_t>(side), field.bars());
}

// The name and color land inside QML string literals unescaped, so they must hold no quote or
// backslash.
QByteArray editorPageWindowQml(int width, int height, const char* name, const char* color) {
    return QByteArray(R"(
import QtQuick 2.12
import QtQuick.Window 2.12
import QtQuick.Controls 2.12

Window {
    width: )") +
           QByteArray::number(width) + "\n    height: " + QByteArray::number(height) + R"(
    visible: true
    color: ")" +
           color + R"("

    property alias stack: stack

    function open(record) {
        return stack.push(Qt.resolvedUrl("qrc:/EnvironmentRigidEditor/RigidEnvironmentEditor.qml"), {
            environmentName: ")" +
           name + R"(",
            initialEnvironmentName: ")" +
           name + R"(",
            serializedEnvironment: record
        }, StackView.Immediate)
    }

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: Item {}
    }
}
)";
}

} // namespace EnvironmentQtTest
