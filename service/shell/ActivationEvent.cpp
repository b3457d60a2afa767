/*
 * Gives activation events a Qt event type of their own, so that a receiver can recognise them by
 * type.
 */
#include "shell/ActivationEvent.h"

#include <utility>

namespace OndrixService {

ActivationEvent::ActivationEvent(Kind kind, QString rawLink)
    : QEvent(eventType()), m_kind(kind), m_rawLink(std::move(rawLink)) {}

QEvent::Type ActivationEvent::eventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace OndrixService
