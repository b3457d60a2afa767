#pragma once

#include "shell/UrlRecievingApplicationEventListener.h"

#include <QObject>
#include <QString>

namespace OndrixService {

// Passes activation links on to QML. A link that arrived before the provider existed is found
// through intentLaunchUrl; later links arrive through urlReceived.
class UrlProvider : public QObject, public UrlRecievingApplicationEventListener {
    Q_OBJECT
    Q_INTERFACES(UrlRecievingApplicationEventListener)
public:
    UrlProvider();
    ~UrlProvider() override;

    Q_INVOKABLE QString intentLaunchUrl();

    void onUrlReceived(std::string url) override;

signals:
    void urlReceived(QString url);

private:
    QString m_intentLaunchUrl;
};

} // namespace OndrixService
