#pragma once

#include "shell/UrlRecievingApplicationEventListener.h"

#include <QGuiApplication>
#include <QString>

#include <string>
#include <vector>

namespace OndrixService {
class ActivationEvent;
}

// The program's application object. Activations (the start, a link of the program's scheme)
// arrive as events; the last link is kept for listeners that come later, and every new link is
// handed to the listeners in registration order.
class UrlRecievingApplication : public QGuiApplication {
    Q_OBJECT
public:
    UrlRecievingApplication(int& argc, char** argv);
    ~UrlRecievingApplication() override;

    // The running application object, or null when there is none or it is of another type.
    static UrlRecievingApplication* instance();

    // The link that the program was started with: its first argument left after Qt took its
    // own options, decoded as UTF-8 and otherwise untouched; empty for a plain start.
    static QString startLink(int argc, char** argv);

    // Delivers an activation through the event path: a protocol activation for a non-empty
    // link, a plain launch otherwise. Synchronous, so listeners have it when this returns.
    void activate(const QString& rawLink);

    void addListener(UrlRecievingApplicationEventListener* listener);
    void removeListener(UrlRecievingApplicationEventListener* listener);

    // Stores the link as the last one and hands a copy to every listener.
    void notifyListeners(std::string url);

    const std::string& lastUrl() const { return m_lastUrl; }

    bool event(QEvent* e) override;

private:
    std::vector<UrlRecievingApplicationEventListener*> m_listeners;
    std::string m_lastUrl;
};

// The link of a protocol activation; empty for any other activation.
QString GetUrl(const OndrixService::ActivationEvent& args);
