#pragma once

#include <QString>
#include <QStringList>

#include <mutex>

namespace ShellTest {

// The test program itself, run again as a second process: argv[1] is ChildFlag, argv[2] a mode.
constexpr const char* ChildFlag = "--shell-test-child";

// Runs this test program as a child in the given mode; returns its exit code (-1 when it did
// not finish) and its standard output. Keeps the caller's event loop running while it waits.
int runChild(const QStringList& arguments, QString* output = nullptr, int timeoutMs = 20000);

// Entry of a child run; returns the exit code.
int childMain(int argc, char** argv);

// Collects the debug output written while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    bool contains(const QString& text) const;
};

} // namespace ShellTest
