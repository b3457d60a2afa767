#pragma once

#include <QString>
#include <QStringList>

namespace TestSupport {

// Collects every line written to Qt's debug stream while it lives (and still lets the previous
// handler print it), the program's debug lines included (its categories are on meanwhile). One at
// a time.
class LogCapture {
public:
    LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    ~LogCapture();

    QStringList lines() const;
    // Whether a line contains text.
    bool contains(const QString& text) const;
    // How many lines begin with prefix.
    int count(const QString& prefix) const;
};

} // namespace TestSupport
