#pragma once

#include "shell/Toast.h"

#include <QString>

#include <functional>
#include <utility>

namespace OndrixService {

// Shows a toast on the platform; Toast forwards to one of these.
class ToastImpl {
public:
    // Takes a toast that the platform cannot show (no notification service, for instance).
    using Unshown = std::function<void(const QString& message, ToastDuration duration)>;

    virtual void show(QString message, ToastDuration duration) = 0;
    virtual ~ToastImpl() = default;

    void setUnshown(Unshown unshown) { m_unshown = std::move(unshown); }

protected:
    // Hands the toast to whoever took unshown toasts; without anyone it goes to the log.
    void notShown(const QString& message, ToastDuration duration) const;
    // The same, for a call that may come after this object is gone (a late platform answer).
    Unshown unshownHandler() const;

private:
    Unshown m_unshown;
};

} // namespace OndrixService
