// Hooks for tests of the broker and of its clients, kept apart from the broker's own interface.
#pragma once

#include <Ondrix/Platform/AppServiceBroker.h>

namespace Ondrix::Platform {

class AppServiceBrokerTesting {
public:
    // Closes the service side of every open connection as if the service had gone: pending
    // requests fail, clients get their closed event, the tasks are cancelled (Abort).
    static void forceCloseServiceSides(AppServiceBroker& broker);
    // The next count sends fail with AppServiceResponseStatus::Failure without reaching a service.
    static void failNextSends(AppServiceBroker& broker, int count);
};

} // namespace Ondrix::Platform
