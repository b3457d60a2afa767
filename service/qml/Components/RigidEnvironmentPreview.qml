import QtQuick 2.12
import OndrixService 1.0
import "qrc:/javascript/Utils.js" as Utils

// The card picture of a rigid environment: its field, grid and bars seen from above, framed with
// a margin of one cell. A record that cannot be drawn (unknown scheme, a side of 0 or over the
// limit, more bars than cells, unreadable) leaves the card empty.
Item {
    id: root

    // The rigid environment record.
    property var serializedEnvironment
    readonly property var record: serializedEnvironment !== undefined && serializedEnvironment !== null
                                  ? serializer.deserialize(serializedEnvironment) : ({})
    readonly property var scheme: record && record.schemeName !== undefined ? serializer.getScheme(record.schemeName) : ({})
    readonly property bool drawable: Utils.isDrawableRigidRecord(record, scheme)

    VuntEnvironmentRigidSerializer_cpp {
        id: serializer
    }
}
