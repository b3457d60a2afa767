/*
 * Passes property dumps between QML and the dump store, converting between QVariantMap and the
 * store's map of names to bytes. Calls from QML run inside guardQmlCall(), with an empty or false
 * fallback where a result is due. The list of dumps is a snapshot that only reloadPropertyDumps()
 * renews, so saving or deleting a dump does not show in it until then.
 */
#include "devicetools/MdnPropertyStorageDataModel.h"

#include "shell/QmlBoundary.h"

#include <utility>

namespace OndrixService {

MdnPropertyStorageDataModel::MdnPropertyStorageDataModel(QObject* parent)
    : MdnPropertyStorageDataModel(programBaseFolder(), parent) {}

MdnPropertyStorageDataModel::MdnPropertyStorageDataModel(QString baseFolder, QObject* parent)
    : QObject(parent), m_store(std::move(baseFolder)) {}

MdnPropertyStorageDataModel::~MdnPropertyStorageDataModel() = default;

QVariantList MdnPropertyStorageDataModel::propertyDumps() const {
    // QML gets the names wrapped as variants; the list stays empty until the first reload.
    QVariantList dumps;
    for (const QString& name : m_propertyDumps)
        dumps.append(name);
    return dumps;
}

void MdnPropertyStorageDataModel::savePropertyDump(QVariantMap propertyMap, QString dumpName) {
    guardQmlCall("MdnPropertyStorageDataModel::savePropertyDump", [&] {
        PropertyDumpStore::Properties properties;
        // toByteArray() takes byte arrays as they are and turns strings into their UTF-8 bytes.
        for (auto entry = propertyMap.cbegin(); entry != propertyMap.cend(); ++entry)
            properties.insert(entry.key(), entry.value().toByteArray());
        m_store.save(properties, dumpName);
    });
}

QVariantMap MdnPropertyStorageDataModel::loadPropertyDump(QString dumpName) {
    return guardQmlCall("MdnPropertyStorageDataModel::loadPropertyDump", QVariantMap(), [&] {
        QVariantMap properties;
        const PropertyDumpStore::Properties loaded = m_store.load(dumpName);
        // The values go back as byte arrays, the form in which
        // MdnNodeProperties::setHostProperties() reads them.
        for (auto entry = loaded.cbegin(); entry != loaded.cend(); ++entry)
            properties.insert(entry.key(), entry.value());
        return properties;
    });
}

bool MdnPropertyStorageDataModel::dumpExists(QString dumpName) {
    return guardQmlCall("MdnPropertyStorageDataModel::dumpExists", false,
                        [&] { return m_store.exists(dumpName); });
}

void MdnPropertyStorageDataModel::reloadPropertyDumps(QString uniqueNodeId) {
    guardQmlCall("MdnPropertyStorageDataModel::reloadPropertyDumps", [&] {
        // Replaces the whole list, so it covers one node at a time, and signals even when the
        // names are the same.
        m_propertyDumps = m_store.dumpsOf(uniqueNodeId);
        emit propertyDumpsChanged();
    });
}

void MdnPropertyStorageDataModel::deleteDump(QString fileName) {
    guardQmlCall("MdnPropertyStorageDataModel::deleteDump", [&] { m_store.remove(fileName); });
}

QString MdnPropertyStorageDataModel::getDumpName(QString uniqueNodeId, bool tmp) {
    // Only builds the name; nothing is created in the store.
    return guardQmlCall("MdnPropertyStorageDataModel::getDumpName", QString(),
                        [&] { return PropertyDumpStore::dumpName(uniqueNodeId, tmp); });
}

} // namespace OndrixService
