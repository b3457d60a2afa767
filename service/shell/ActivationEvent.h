#pragma once

#include <QEvent>
#include <QString>

namespace OndrixService {

// An activation of the program, delivered to the application object as an event: the start
// itself, or a link of the program's own scheme (given as the start argument, or handed over
// by a later start of the program). The link is kept exactly as it was received.
class ActivationEvent : public QEvent {
public:
    enum class Kind { Launch, Protocol };

    ActivationEvent(Kind kind, QString rawLink);

    // The event type, registered with Qt once per process.
    static QEvent::Type eventType();

    Kind kind() const { return m_kind; }
    const QString& rawLink() const { return m_rawLink; }

private:
    Kind m_kind;
    QString m_rawLink;
};

} // namespace OndrixService
