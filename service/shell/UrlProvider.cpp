#include "shell/UrlProvider.h"

#include "shell/UrlRecievingApplication.h"

namespace OndrixService {

UrlProvider::UrlProvider() : QObject(nullptr) {
    // Without the program's application object (a plain test runner) there are no links.
    if (auto* app = UrlRecievingApplication::instance()) {
        app->addListener(this);
        intentLaunchUrl_ = QString::fromStdString(app->lastUrl());
    }
}

UrlProvider::~UrlProvider() {
    if (auto* app = UrlRecievingApplication::instance()) {
        app->removeListener(this);
    }
}

QString UrlProvider::intentLaunchUrl() {
    return intentLaunchUrl_;
}

void UrlProvider::onUrlReceived(std::string url) {
    intentLaunchUrl_ = QString::fromStdString(url);
    emit urlReceived(intentLaunchUrl_);
}

} // namespace OndrixService
