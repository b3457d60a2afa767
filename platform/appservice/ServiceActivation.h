// Which library serves which app service, and how a service's background task is made: the
// library is loaded from the library folder (beside the client's library unless a folder is
// set), its DllGetActivationFactory gives the factory of the registered class, and the instance
// it makes must be a background task. Libraries stay loaded: objects of theirs may outlive any
// connection.
#pragma once

#include <Ondrix/Platform/AppServiceInterfaces.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace Ondrix::Platform::AppServiceDetails {

struct Registration {
    std::string library; // base name: "lib<base>.so" or "<base>.so"
    std::string activatableClassId;
};

// The folder of the module this code is linked into: the client's library or program.
std::string moduleFolder();

class ServiceRegistry {
public:
    void registerService(const std::string& family, const std::string& service, Registration registration);
    void setLibraryFolder(const std::string& folder);
    std::string libraryFolder() const;

    // Makes the task of (family, service). The status says why there is none: no package of
    // that family, no such service in it, or a library that cannot be loaded or activated.
    AppServiceConnectionStatus activate(const std::string& family, const std::string& service,
                                        InterfaceContract::InterfacePtr<IBackgroundTask>& task) const;

private:
    AppServiceConnectionStatus resolve(const std::string& family, const std::string& service,
                                       Registration& out) const;

    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, std::string>, Registration> m_registry;
    std::string m_libraryFolder;
};

} // namespace Ondrix::Platform::AppServiceDetails
