#pragma once

#include <QString>
#include <QStringList>

namespace ShellTest {

// Runs this test program as a child in the given mode; returns its exit code (-1 when it did
// not finish) and its standard output. Keeps the caller's event loop running while it waits.
int runChild(const QStringList& arguments, QString* output = nullptr, int timeoutMs = 20000);

// Entry of a child run (argv[1] is the child flag, argv[2] a mode); returns the exit code.
int childMain(int argc, char** argv);

} // namespace ShellTest
