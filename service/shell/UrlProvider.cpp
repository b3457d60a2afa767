#include "shell/UrlProvider.h"

#include "shell/UrlRecievingApplication.h"

namespace OndrixService {

UrlProvider::UrlProvider() : QObject(nullptr) {
    // Without the program's application object (a plain test runner) there are no links.
    if (auto* app = UrlRecievingApplication::instance()) {
        app->addListener(this);
        m_intentLaunchUrl = QString::fromStdString(app->lastUrl());
    }
}

UrlProvider::~UrlProvider() {
    if (auto* app = UrlRecievingApplication::instance()) {
        app->removeListener(this);
    }
}

QString UrlProvider::intentLaunchUrl() {
    return m_intentLaunchUrl;
}

void UrlProvider::onUrlReceived(std::string url) {
    m_intentLaunchUrl = QString::fromStdString(url);
    emit urlReceived(m_intentLaunchUrl);
}

} // namespace OndrixService
