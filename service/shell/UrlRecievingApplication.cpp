/*
 * Turns activations into links and hands them to registered listeners. activate() wraps a raw link
 * in an ActivationEvent and sends it to this same object, event() takes the link out through
 * GetUrl(), and notifyListeners() stores it before calling the listeners. Listeners are held as
 * plain pointers, so each has to deregister before it is destroyed.
 */
#include "shell/UrlRecievingApplication.h"

#include "shell/ActivationEvent.h"
#include "shell/Logging.h"
#include "shell/QmlBoundary.h"

#include <QDebug>

#include <algorithm>

UrlRecievingApplication::UrlRecievingApplication(int& argc, char** argv) : QGuiApplication(argc, argv) {}

UrlRecievingApplication::~UrlRecievingApplication() = default;

UrlRecievingApplication* UrlRecievingApplication::instance() {
    return qobject_cast<UrlRecievingApplication*>(QCoreApplication::instance());
}

QString UrlRecievingApplication::startLink(int argc, char** argv) {
    // argv is read rather than arguments(): the link must not depend on the locale's codec.
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) {
        return {};
    }
    return QString::fromUtf8(argv[1]);
}

void UrlRecievingApplication::activate(const QString& rawLink) {
    using OndrixService::ActivationEvent;
    // An empty link travels as Launch, for which GetUrl() returns an empty string, so a plain
    // start leaves m_lastUrl and the listeners alone.
    ActivationEvent e(rawLink.isEmpty() ? ActivationEvent::Kind::Launch : ActivationEvent::Kind::Protocol,
                      rawLink);
    QCoreApplication::sendEvent(this, &e);
}

void UrlRecievingApplication::addListener(UrlRecievingApplicationEventListener* listener) {
    if (listener != nullptr) {
        m_listeners.push_back(listener);
    }
}

void UrlRecievingApplication::removeListener(UrlRecievingApplicationEventListener* listener) {
    // Drops each entry equal to the pointer, so a listener that was added twice is gone after one
    // call.
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void UrlRecievingApplication::notifyListeners(std::string url) {
    m_lastUrl = url;
    // A listener may add or remove listeners while it runs; walk a copy of the list.
    const auto listeners = m_listeners;
    for (auto* listener : listeners) {
        // With A and B registered, if A removes B and adds C, B is skipped, since it may already
        // be destroyed, and C is not called because the copy lacks it; C can read the link from
        // lastUrl().
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end()) {
            listener->onUrlReceived(url);
        }
    }
}

bool UrlRecievingApplication::event(QEvent* e) {
    if (e->type() != OndrixService::ActivationEvent::eventType()) {
        return QGuiApplication::event(e);
    }
    OndrixService::guardQmlCall("UrlRecievingApplication::event", [&] {
        const QString url = GetUrl(*static_cast<OndrixService::ActivationEvent*>(e));
        qCDebug(OndrixService::lcShell) << "url obtained";
        if (!url.isEmpty()) {
            notifyListeners(url.toUtf8().toStdString());
        }
    });
    // The base class sees the activation too, but its answer is dropped: the event counts as
    // handled even without a link.
    QGuiApplication::event(e);
    return true;
}

QString GetUrl(const OndrixService::ActivationEvent& args) {
    qCDebug(OndrixService::lcShell) << "GetUrl";
    if (args.kind() != OndrixService::ActivationEvent::Kind::Protocol) {
        qCDebug(OndrixService::lcShell) << "not protocol activation";
        return {};
    }
    qCDebug(OndrixService::lcShell) << "protocol activation";
    return args.rawLink();
}
