#pragma once
// Every line written to Qt's debug stream while the capture lives (the previous handler still
// prints it), the program's debug lines included (its categories are on meanwhile). The lines are
// the messages alone. One at a time.

#include "support/LogCapture.h"

#include <QString>
#include <QStringList>

namespace TestSupport {

LogCapture captureQtMessages();

// The captured lines as Qt strings, for the tests that compare them with the program's texts.
QStringList qtLines(const LogCapture& log);

} // namespace TestSupport
