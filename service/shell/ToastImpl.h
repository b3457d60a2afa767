#pragma once

#include "shell/Toast.h"

#include <QString>

namespace OndrixService {

// Shows a toast on the platform; Toast forwards to one of these.
class ToastImpl {
public:
    virtual void show(QString message, ToastDuration duration) = 0;
    virtual ~ToastImpl() = default;
};

} // namespace OndrixService
