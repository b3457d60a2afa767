#pragma once

// The ways a window can go before the next one comes. The basic render loop draws every window
// with one GL context, and each way takes another path through it: the only window takes the
// context with it, a window beside another leaves it current for the rest, and a closed window
// has lost its surface before it is destroyed. Drawing tests run their scenes through each.

#include <QQuickWindow>

#include <memory>

namespace TestSupport {

struct WindowEnd {
    const char* name;
    bool closedFirst;      // closed (its surface gone) before it is destroyed
    bool anotherStaysOpen; // another window is open while it goes, and after
};

inline constexpr WindowEnd kWindowEnds[] = {
    {"destroyed as the only window", false, false},
    {"closed, then destroyed as the only window", true, false},
    {"destroyed beside another window", false, true},
    {"closed, then destroyed beside another window", true, true},
};

// Ends `window` (deleting it) the way `end` says. When the way wants a window beside it, one is
// shown first and handed back (exposed, unless the window system never showed it): it stays
// open until the caller drops it.
std::unique_ptr<QQuickWindow> endWindow(QQuickWindow* window, const WindowEnd& end);

} // namespace TestSupport
