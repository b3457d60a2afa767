#pragma once

#include <string>

// Receives every link that activates the program, as UTF-8, on the GUI thread.
class UrlRecievingApplicationEventListener {
public:
    virtual void onUrlReceived(std::string url) = 0;

protected:
    ~UrlRecievingApplicationEventListener() = default;
};

#include <QObject>

// Lets qobject_cast answer for QObjects that listen for links.
Q_DECLARE_INTERFACE(UrlRecievingApplicationEventListener, "UrlRecievingApplicationEventListener")
