/*
 * Holds one property's host and device values and derives its state by comparing them. A change of
 * either value runs through refreshState(), and propertyModified() follows where the owning list
 * has to recount its edits. Values are optional bytes, so an absent value and an empty one are
 * different things.
 */
#include "devicetools/MdnEditableProperty.h"

#include "shell/QmlBoundary.h"

#include <utility>

namespace OndrixService {

QByteArray upToFirstZero(const QByteArray& bytes) {
    const int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

MdnEditableProperty::MdnEditableProperty(QObject* parent) : QObject(parent) {
    refreshState();
}

MdnEditableProperty::MdnEditableProperty(QObject* parent, QString name, Value hostValue, Value deviceValue,
                                         bool editable, bool binary)
    : QObject(parent), m_name(std::move(name)), m_hostValue(std::move(hostValue)),
      m_deviceValue(std::move(deviceValue)), m_editable(editable), m_binary(binary) {
    refreshState();
}

void MdnEditableProperty::setName(const QString& name) {
    // The state decides, so once a send has turned an added entry into SYNC its name is fixed.
    if (m_state != ADDED)
        return;
    m_name = name;
    emit nameChanged();
}

QString MdnEditableProperty::value() const {
    return m_hostValue ? QString::fromUtf8(upToFirstZero(*m_hostValue)) : QString();
}

void MdnEditableProperty::setValue(const QString& value) {
    guardQmlCall("MdnEditableProperty::setValue", [&] {
        if (!m_editable || m_binary)
            return;
        // Clearing the text leaves an empty value, not a missing one; only remove() makes the
        // property go.
        m_hostValue = value.toUtf8();
        refreshState();
        // The state must be current before this signal, because the list's slot reads it to prune
        // entries and recount edits.
        emit propertyModified();
    });
}

void MdnEditableProperty::setState(State state) {
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

void MdnEditableProperty::setNameAcceptable(bool acceptable) {
    if (acceptable == m_nameAcceptable)
        return;
    m_nameAcceptable = acceptable;
    emit nameAcceptableChanged();
}

void MdnEditableProperty::setHostValue(Value value) {
    m_hostValue = std::move(value);
    refreshState();
}

void MdnEditableProperty::setDeviceValue(Value value) {
    m_deviceValue = std::move(value);
    refreshState();
}

void MdnEditableProperty::remove() {
    guardQmlCall("MdnEditableProperty::remove", [&] {
        setHostValue(std::nullopt);
        emit propertyModified();
    });
}

void MdnEditableProperty::syncHostToDevice(bool notify) {
    guardQmlCall("MdnEditableProperty::syncHostToDevice", [&] {
        setDeviceValue(m_hostValue);
        if (notify)
            emit propertyModified();
    });
}

void MdnEditableProperty::syncDeviceToHost(bool notify) {
    guardQmlCall("MdnEditableProperty::syncDeviceToHost", [&] {
        setHostValue(m_deviceValue);
        if (notify)
            emit propertyModified();
    });
}

// Presence counts before content: an empty host value without a device value is ADDED, while host
// "a" against device "b" is MODIFIED. The comparison covers every byte, also those after a zero
// byte that value() does not show.
void MdnEditableProperty::refreshState() {
    if (!m_editable)
        m_state = SYNC;
    else if (!m_deviceValue)
        m_state = m_hostValue ? ADDED : NON_EXISTENT;
    else if (m_hostValue)
        m_state = *m_hostValue == *m_deviceValue ? SYNC : MODIFIED;
    else
        m_state = REMOVED;
    // Emitted even when the state came out the same, unlike in setState().
    emit stateChanged();
}

} // namespace OndrixService
