/*
 * Loads the selected node's properties into editable entries, tracks how they differ from the
 * node, and writes only the differences back. A selection change leads to a reload, which fills
 * the list through readProperties() and addEntry(). Edits then come back as entry signals, from
 * which onPropertyModified() works out the edited and consistent flags. sendToDevice() walks the
 * entries by state and drops the deleted ones. The entry list is shared by all of this, so loops
 * whose calls can signal back into the list work on a copy of it.
 */
#include "devicetools/MdnNodeProperties.h"

#include "shell/LibraryWrappers.h"
#include "shell/Logging.h"
#include "shell/QmlBoundary.h"

#include <Ondrix/InterfaceContract/Result.h>

#include <QDebug>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace OndrixService {

namespace DN = Ondrix::DeviceNetwork;

namespace {

// The size is passed explicitly, so zero bytes inside a binary value survive.
QByteArray toByteArray(const std::vector<uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

std::vector<uint8_t> toBytes(const QByteArray& bytes) {
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The text the page shows for a failed send. Never empty: the empty text means success.
QString currentFailureText() {
    // Rethrows the exception being handled to sort it by type, so this may only be called from
    // within a catch block; with no exception in flight, the bare throw ends the program.
    try {
        throw;
    } catch (const Ondrix::InterfaceContract::Exception& e) {
        if (!e.message().empty())
            return QString::fromStdString(e.message());
        // Padded to eight hex digits: code 5 reads 0x00000005. The unsigned cast keeps a negative
        // code from printing a minus sign.
        return QStringLiteral("the device network failed with code 0x%1")
            .arg(static_cast<uint32_t>(e.code()), 8, 16, QLatin1Char('0'));
    } catch (const std::exception& e) {
        if (*e.what() != '\0')
            return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

} // namespace

MdnNodeProperties::MdnNodeProperties(QObject* parent) : QObject(parent) {}

MdnNodeProperties::~MdnNodeProperties() = default;

QQmlListProperty<MdnEditableProperty> MdnNodeProperties::data() {
    // The list is the node's: QML can neither add to it nor empty it.
    return QQmlListProperty<MdnEditableProperty>(
        this, nullptr, [](QQmlListProperty<MdnEditableProperty>*, MdnEditableProperty*) {},
        &MdnNodeProperties::count, &MdnNodeProperties::at, [](QQmlListProperty<MdnEditableProperty>*) {});
}

int MdnNodeProperties::count(QQmlListProperty<MdnEditableProperty>* list) {
    // The object is the one data() passed as this, which makes the cast valid.
    return static_cast<MdnNodeProperties*>(list->object)->m_properties.size();
}

MdnEditableProperty* MdnNodeProperties::at(QQmlListProperty<MdnEditableProperty>* list, int index) {
    const auto& entries = static_cast<MdnNodeProperties*>(list->object)->m_properties;
    return index >= 0 && index < entries.size() ? entries.at(index) : nullptr;
}

// Signals on every call, even when the flag keeps its value.
void MdnNodeProperties::setEdited(bool edited) {
    m_edited = edited;
    emit editedChanged();
}

void MdnNodeProperties::setConsistent(bool consistent) {
    m_consistent = consistent;
    emit consistentChanged();
}

// The prefix needs something after it: "sys/x" is read-only, "sys/" alone is not.
bool MdnNodeProperties::isReadOnlyKey(const QByteArray& key) {
    return key.size() > 4 && key.startsWith("sys/");
}

// Likewise "a.b" is binary, but the bare ".b" is not.
bool MdnNodeProperties::isBinaryKey(const QByteArray& key) {
    return key.size() > 2 && key.endsWith(".b");
}

bool MdnNodeProperties::isAcceptableName(const QString& name) {
    // One word character, dot or hyphen anywhere makes a part usable.
    static const QRegularExpression usable(QStringLiteral("[\\w.-]+"));
    // Empty parts are kept so that they can be refused: "a//b", "/a" and the empty name all fail.
    // "a/../b" fails on its middle part, while "a b" passes because one usable character is
    // enough.
    const QStringList parts = name.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    return std::all_of(parts.begin(), parts.end(), [](const QString& part) {
        return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..") &&
               usable.match(part).hasMatch();
    });
}

// Only connects; the entries stay as they are until the next selection change or reload. A null
// browser ends the following. The unique connection keeps a repeated call with the same browser
// from running the slot twice per change.
void MdnNodeProperties::setMdnBrowser(MdnBrowserModel* inp) {
    if (m_browser && m_browser != inp)
        disconnect(m_browser, nullptr, this, nullptr);
    m_browser = inp;
    if (inp)
        connect(inp, &MdnBrowserModel::selectedNodeChanged, this, &MdnNodeProperties::onSelectedNodeChanged,
                Qt::UniqueConnection);
}

bool MdnNodeProperties::usableNode(MdnBrowserModel::NetworkPtr& network,
                                   MdnBrowserModel::NodeHandle& node) const {
    // The browser is a QPointer, so one that was destroyed reads as null here. Handle 0 stands for
    // no usable node, and both outputs are left untouched on failure.
    if (!m_browser || !m_browser->network() || m_browser->selectedNodeHandle() == 0)
        return false;
    network = m_browser->network();
    node = m_browser->selectedNodeHandle();
    return true;
}

MdnEditableProperty* MdnNodeProperties::addEntry(const QString& name, MdnEditableProperty::Value hostValue,
                                                 MdnEditableProperty::Value deviceValue, bool editable,
                                                 bool binary) {
    // The entry works out its state in its constructor, before anything is connected, so adding it
    // runs none of the slots here. Callers emit dataChanged() themselves, once for a whole batch.
    auto* entry =
        new MdnEditableProperty(this, name, std::move(hostValue), std::move(deviceValue), editable, binary);
    // Only an added property can be renamed.
    if (entry->state() == MdnEditableProperty::ADDED)
        connect(entry, &MdnEditableProperty::nameChanged, this, &MdnNodeProperties::onPropertyNameChanged);
    connect(entry, &MdnEditableProperty::propertyModified, this, &MdnNodeProperties::onPropertyModified);
    m_properties.append(entry);
    return entry;
}

void MdnNodeProperties::clearEntries() {
    // The member is emptied before the loop, so the list never holds an entry already given up.
    // Disconnecting matters because the entry lives on until the event loop deletes it and could
    // still signal.
    for (MdnEditableProperty* entry : std::exchange(m_properties, {})) {
        entry->disconnect(this);
        entry->deleteLater();
    }
}

bool MdnNodeProperties::pruneEntries() {
    // A stable partition keeps the order of the remaining entries and leaves valid pointers in the
    // tail, which the loop below needs: A, B, C with B gone becomes A, C, B, and the tail is B.
    // std::remove_if would not guarantee what the tail holds.
    const auto gone =
        std::stable_partition(m_properties.begin(), m_properties.end(), [](MdnEditableProperty* entry) {
            return entry->state() != MdnEditableProperty::NON_EXISTENT;
        });
    if (gone == m_properties.end())
        return false;
    for (auto it = gone; it != m_properties.end(); ++it) {
        (*it)->disconnect(this);
        (*it)->deleteLater();
    }
    m_properties.erase(gone, m_properties.end());
    return true;
}

// Discards unsent edits, as the old entries go before the node is even looked up. Without a usable
// node the list ends up empty and not consistent.
void MdnNodeProperties::reloadFromDevice() {
    guardQmlCall("MdnNodeProperties::reloadFromDevice", [&] {
        clearEntries();
        MdnBrowserModel::NetworkPtr network;
        MdnBrowserModel::NodeHandle node = 0;
        if (!usableNode(network, node)) {
            emit dataChanged();
            setEdited(false);
            setConsistent(false);
            return;
        }
        {
            // The inner scope releases the task before the signals below, so whatever they trigger
            // does not run while this reload holds the node.
            PropertyTaskPtr task;
            // What was read before a failure stays in the list.
            guardQmlCall("MdnNodeProperties::reloadFromDevice", [&] {
                task = DN::nodeStartPropertyTask(network, node);
                if (!task) {
                    qCDebug(OndrixService::lcDeviceTools)
                        << "MdnNodeProperties::reloadFromDevice propertyTask == nullptr";
                    return;
                }
                readProperties(task);
            });
            // Releasing the task ends it, and the node is idle again.
        }
        emit dataChanged();
        setEdited(false);
        setConsistent(true);
    });
}

void MdnNodeProperties::readProperties(const PropertyTaskPtr& task) {
    for (uint32_t index = 0;; ++index) {
        if (index == kMaxPropertyCount) {
            qCWarning(OndrixService::lcDeviceTools)
                << "MdnNodeProperties::reloadFromDevice: the node lists more than" << kMaxPropertyCount
                << "properties; the rest are not shown";
            return;
        }
        const QByteArray key = QByteArray::fromStdString(DN::getPropertyKey(task, index));
        // An empty key marks the end of the node's list.
        if (key.isEmpty())
            return;
        const bool binary = isBinaryKey(key);
        // A binary value keeps every byte, so that writing it back (a restore after a firmware
        // update) gives the node what it held; a text ends at its first zero byte.
        const QByteArray value =
            binary ? toByteArray(DN::getBinaryProperty(task, key.toStdString()))
                   : upToFirstZero(QByteArray::fromStdString(DN::getStringProperty(task, key.toStdString())));
        // The same bytes serve as host and device value, so each entry starts out as SYNC.
        addEntry(QString::fromUtf8(key), value, value, !isReadOnlyKey(key), binary);
    }
}

// Returns the empty text on success. After a failure the edited flag is not cleared, so the
// remaining changes still count as pending. If the second of three changed entries throws, the
// first is already SYNC and the next send writes only the other two.
QString MdnNodeProperties::sendToDevice() {
    return guardQmlCall("MdnNodeProperties::sendToDevice", QStringLiteral("unknown error"), [&] {
        MdnBrowserModel::NetworkPtr network;
        MdnBrowserModel::NodeHandle node = 0;
        if (!usableNode(network, node))
            return QStringLiteral("selectedNode == Null");
        PropertyTaskPtr task;
        QString failure;
        try {
            task = DN::nodeStartPropertyTask(network, node);
            if (!task) {
                emit dataChanged();
                return QStringLiteral("propertyTask == nullptr");
            }
            // The entries handled before a failure keep their new state, the others their old.
            const QList<MdnEditableProperty*> entries = m_properties;
            for (MdnEditableProperty* entry : entries)
                writeEntry(task, *entry);
            // Deleted entries turn NON_EXISTENT in the loop and leave the list only here. A
            // failure skips this step, but writeEntry() ignores such entries and the next prune
            // removes them.
            pruneEntries();
            setEdited(false);
        } catch (...) {
            failure = currentFailureText();
        }
        // The node is released before listeners hear of the change, after success and failure
        // alike.
        task.reset();
        emit dataChanged();
        return failure;
    });
}

void MdnNodeProperties::writeEntry(const PropertyTaskPtr& task, MdnEditableProperty& entry) {
    const MdnEditableProperty::State state = entry.state();
    if (state == MdnEditableProperty::SYNC || state == MdnEditableProperty::NON_EXISTENT)
        return;
    // The key is cut at its first zero byte, and an entry left without a key is passed over
    // without an error.
    const std::string key = upToFirstZero(entry.name().toUtf8()).toStdString();
    if (key.empty())
        return;
    if (state == MdnEditableProperty::MODIFIED || state == MdnEditableProperty::ADDED) {
        const QByteArray& value = *entry.hostValue();
        if (entry.binary())
            DN::setBinaryProperty(task, key, toBytes(value));
        else
            DN::setStringProperty(task, key, upToFirstZero(value).toStdString());
        // Recorded only after the write has returned. If the write throws, the old device value
        // stays, and with it the state that makes the next send try again.
        entry.setDeviceValue(entry.hostValue());
    } else if (state == MdnEditableProperty::REMOVED) {
        DN::deleteProperty(task, key);
        // Copies the missing host value over the device value, which gives NON_EXISTENT. Without
        // the notification, onPropertyModified() does not prune the list in the middle of a send.
        entry.syncHostToDevice(false);
    }
    entry.refreshState();
}

void MdnNodeProperties::addEmptyProperty() {
    guardQmlCall("MdnNodeProperties::addEmptyProperty", [&] {
        // The host value is empty but present, which makes the entry ADDED; a missing one would
        // make it NON_EXISTENT and the next prune would drop it.
        addEntry(QString(), QByteArray(), std::nullopt, true, false);
        emit dataChanged();
    });
}

// Gives the host value, so unsent edits show. An unknown name and a removed property both yield a
// null string, and with duplicate names the first entry wins.
QString MdnNodeProperties::getPropertyValue(QString name) {
    return guardQmlCall("MdnNodeProperties::getPropertyValue", QString(), [&] {
        for (const MdnEditableProperty* entry : m_properties) {
            if (entry->name() == name)
                return entry->hostValue() ? QString::fromUtf8(upToFirstZero(*entry->hostValue())) : QString();
        }
        return QString();
    });
}

// Read-only and removed entries are left out. Values go in as whole byte arrays, so binary ones
// are not cut at a zero byte.
QVariantMap MdnNodeProperties::getHostProperties() {
    return guardQmlCall("MdnNodeProperties::getHostProperties", QVariantMap(), [&] {
        QVariantMap values;
        for (const MdnEditableProperty* entry : m_properties) {
            if (entry->editable() && entry->hostValue())
                values.insert(entry->name(), *entry->hostValue());
        }
        return values;
    });
}

// Starts from a fresh reload, marks every editable entry as removed, then gives back the values
// the map has. With a=1 and b=2 on the node and a=1 and c=3 in the map, a ends as SYNC, b as
// REMOVED and c as ADDED. Without a usable node the list starts empty, so the whole map becomes
// ADDED entries.
void MdnNodeProperties::setHostProperties(QVariantMap inp) {
    guardQmlCall("MdnNodeProperties::setHostProperties", [&] {
        reloadFromDevice();
        // A copy, because each signal below runs onPropertyModified(), which may change the member
        // list.
        const QList<MdnEditableProperty*> read = m_properties;
        for (MdnEditableProperty* entry : read) {
            if (!entry->editable())
                continue;
            entry->setHostValue(std::nullopt);
            emit entry->propertyModified();
        }
        for (auto it = inp.cbegin(); it != inp.cend(); ++it) {
            const QByteArray value = it.value().toByteArray();
            const auto found =
                std::find_if(m_properties.cbegin(), m_properties.cend(),
                             [&](const MdnEditableProperty* entry) { return entry->name() == it.key(); });
            if (found != m_properties.cend()) {
                (*found)->setHostValue(value);
                emit(*found)->propertyModified();
            } else {
                // A binary value the node lacks is written back whole, as one it holds is.
                addEntry(it.key(), value, std::nullopt, true, isBinaryKey(it.key().toUtf8()));
            }
        }
        emit dataChanged();
    });
}

void MdnNodeProperties::onPropertyModified() {
    guardQmlCall("MdnNodeProperties::onPropertyModified", [&] {
        // Pruning comes first, so an entry that was added and then removed no longer counts as an
        // edit.
        if (pruneEntries())
            emit dataChanged();
        const auto anyEntry = [&](auto condition) {
            return std::any_of(m_properties.cbegin(), m_properties.cend(), condition);
        };
        // One unacceptable name settles both flags, whatever the states of the other entries.
        if (anyEntry([](const MdnEditableProperty* entry) { return !entry->nameAcceptable(); })) {
            setEdited(true);
            setConsistent(false);
            return;
        }
        setEdited(anyEntry(
            [](const MdnEditableProperty* entry) { return entry->state() != MdnEditableProperty::SYNC; }));
        setConsistent(true);
    });
}

// Rechecks every added entry and not just the renamed one, since a rename can also settle a clash
// elsewhere: with two entries named "x", both are refused, and renaming one to "y" makes both
// acceptable.
void MdnNodeProperties::onPropertyNameChanged() {
    guardQmlCall("MdnNodeProperties::onPropertyNameChanged", [&] {
        const QList<MdnEditableProperty*> entries = m_properties;
        for (MdnEditableProperty* entry : entries) {
            if (entry->state() != MdnEditableProperty::ADDED)
                continue;
            bool acceptable = isAcceptableName(entry->name());
            if (acceptable) {
                acceptable =
                    std::none_of(entries.cbegin(), entries.cend(), [&](const MdnEditableProperty* other) {
                        // Compares with entries of every state, so the name of a property the node
                        // holds is taken even while that property is marked REMOVED.
                        return other != entry && other->name() == entry->name();
                    });
            }
            entry->setNameAcceptable(acceptable);
        }
        // The flags depend on the acceptability just set, so they are worked out last.
        onPropertyModified();
    });
}

// beforeSwitchNode() comes before the reload, while the list still holds the old node's entries,
// and afterSwitchNode() comes once the new ones are in. If node A keeps its id but its handle
// drops to 0, this emits before(A), and after(A) when the handle returns. The very first selection
// emits only the second signal, as the previous node starts out as missing.
void MdnNodeProperties::onSelectedNodeChanged() {
    guardQmlCall("MdnNodeProperties::onSelectedNodeChanged", [&] {
        const QString current = m_browser ? m_browser->selectedNodeUniqueId() : QString();
        const bool changed = current != m_previousNodeUniqueId;
        const bool missing = !m_browser || m_browser->selectedNodeHandle() == 0;
        // Leaving a usable node: another one is selected, or it went busy or away.
        if ((changed || missing) && !m_previousNodeMissing)
            emit beforeSwitchNode(m_previousNodeUniqueId);
        // The same node with edits pending keeps them.
        if (changed || !m_edited)
            reloadFromDevice();
        // Arriving at a usable node.
        if ((changed || m_previousNodeMissing) && !missing)
            emit afterSwitchNode(current);
        // Updated last, because the decisions above compare against the previous selection.
        m_previousNodeUniqueId = current;
        m_previousNodeMissing = missing;
    });
}

} // namespace OndrixService
