#pragma once

// The X server's own pointer and keyboard, driven by the xdotool program as a user's hands
// would: the events come through the window system, not from Qt's test functions.

#include <QString>
#include <QStringList>

namespace TestSupport {

// Runs xdotool with these arguments; false when it is missing or fails.
bool xdotool(const QStringList& arguments);

// Whether xdotool can be run at all.
bool hasXdotool();

// A screen coordinate as xdotool takes it: rounded to a whole pixel.
QString xdotoolNumber(double value);

} // namespace TestSupport
