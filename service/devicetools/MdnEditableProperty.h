#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

namespace OndrixService {

// One property of a node as the editor sees it: the host value (what the user wants; none: the
// user wants it gone) and the device value (what the node holds; none: the node lacks it), with
// the state that follows from the two. Binary values are not shown or edited as text.
class MdnEditableProperty : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool editable READ editable NOTIFY editableChanged)
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY propertyModified)
    Q_PROPERTY(State state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(bool binary READ binary NOTIFY binaryChanged)
    Q_PROPERTY(bool nameAcceptable READ nameAcceptable WRITE setNameAcceptable NOTIFY nameAcceptableChanged)

public:
    enum State {
        SYNC = 0,         // nothing to send: equal values, or a read-only property
        MODIFIED = 1,     // both values, different
        REMOVED = 2,      // the device value alone: the user removed it
        ADDED = 3,        // the host value alone: the user added it
        NON_EXISTENT = 4, // neither: the entry is to leave the list
    };
    Q_ENUM(State)

    using Value = std::optional<QByteArray>;

    // An empty name and neither value: what QML makes.
    explicit MdnEditableProperty(QObject* parent = nullptr);
    // Works out its state once.
    MdnEditableProperty(QObject* parent, QString name, Value hostValue, Value deviceValue, bool editable,
                        bool binary);

    QString name() const { return m_name; }
    // Only a property the user added can be renamed.
    void setName(const QString& name);
    bool editable() const { return m_editable; }
    // The host value as text, up to its first zero byte.
    QString value() const;
    // Only for an editable text property.
    void setValue(const QString& value);
    State state() const { return m_state; }
    void setState(State state);
    bool binary() const { return m_binary; }
    bool nameAcceptable() const { return m_nameAcceptable; }
    void setNameAcceptable(bool acceptable);

    const Value& hostValue() const { return m_hostValue; }
    const Value& deviceValue() const { return m_deviceValue; }
    // Sets a value and works out the state again; signals nothing else.
    void setHostValue(Value value);
    void setDeviceValue(Value value);

    // The host value goes: REMOVED for a property the node holds, NON_EXISTENT for an added one.
    Q_INVOKABLE void remove();
    Q_INVOKABLE void syncHostToDevice(bool notify);
    // Takes back the user's change or removal.
    Q_INVOKABLE void syncDeviceToHost(bool notify);
    Q_INVOKABLE void refreshState();

signals:
    void nameChanged();
    // Never emitted: fixed when the entry is made.
    void editableChanged();
    void binaryChanged();
    void stateChanged();
    void nameAcceptableChanged();
    void propertyModified();

private:
    QString m_name;
    Value m_hostValue;
    Value m_deviceValue;
    bool m_editable = false;
    State m_state = SYNC;
    bool m_binary = false;
    bool m_nameAcceptable = true;
};

// Bytes up to the first zero byte, as the device's texts end there.
QByteArray upToFirstZero(const QByteArray& bytes);

} // namespace OndrixService
