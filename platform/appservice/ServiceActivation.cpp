/*
 * Turns a family and service name into a live background task. The registry maps the pair to a
 * library and a class id; activation copies that entry, looks for the library file in the
 * configured folder, loads it, asks its factory for an instance and queries that for the task
 * interface. The mutex covers only the registry and the folder setting, so loading a library and
 * running its code happen with no lock held.
 */
#include "ServiceActivation.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace Ondrix::Platform::AppServiceDetails {

using InterfaceContract::InterfacePtr;
using InterfaceContract::S_OK_RESULT;

// Finds the module through the address of this very function. "/opt/app/libclient.so" gives
// "/opt/app"; a file directly under the root gives an empty string, which still works once "/" and
// a name are appended. If no path can be found, the result is ".".
std::string moduleFolder() {
    Dl_info info{};
    std::string path;
    if (dladdr(reinterpret_cast<void*>(&moduleFolder), &info) != 0 && info.dli_fname &&
        info.dli_fname[0] == '/') {
        path = info.dli_fname;
    } else {
        // The main program may be reported by the relative name it was started with.
        char buffer[PATH_MAX];
        // readlink adds no terminator, so the returned length marks the end of the path. On
        // failure it is -1 and the path stays empty.
        const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (length > 0)
            path.assign(buffer, static_cast<std::size_t>(length));
    }
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Registering the same pair again replaces the earlier entry.
void ServiceRegistry::registerService(const std::string& family, const std::string& service,
                                      Registration registration) {
    std::lock_guard lock(m_mutex);
    m_registry[{family, service}] = std::move(registration);
}

void ServiceRegistry::setLibraryFolder(const std::string& folder) {
    std::lock_guard lock(m_mutex);
    m_libraryFolder = folder;
}

std::string ServiceRegistry::libraryFolder() const {
    std::lock_guard lock(m_mutex);
    return m_libraryFolder.empty() ? moduleFolder() : m_libraryFolder;
}

// Walks the entries rather than looking up the pair, to tell two failures apart. With only (A, x)
// registered, (A, y) gives AppServiceUnavailable and (B, x) gives AppNotInstalled. The out
// parameter is written only on Success.
AppServiceConnectionStatus ServiceRegistry::resolve(const std::string& family, const std::string& service,
                                                    Registration& out) const {
    std::lock_guard lock(m_mutex);
    bool familyKnown = false;
    for (const auto& [name, registration] : m_registry) {
        if (name.first != family)
            continue;
        familyKnown = true;
        if (name.second == service) {
            out = registration;
            return AppServiceConnectionStatus::Success;
        }
    }
    return familyKnown ? AppServiceConnectionStatus::AppServiceUnavailable
                       : AppServiceConnectionStatus::AppNotInstalled;
}

AppServiceConnectionStatus ServiceRegistry::activate(const std::string& family, const std::string& service,
                                                     InterfacePtr<IBackgroundTask>& task) const {
    // Cleared first, so the task is set exactly when the result is Success.
    task.reset();
    Registration registration;
    const AppServiceConnectionStatus found = resolve(family, service, registration);
    if (found != AppServiceConnectionStatus::Success)
        return found;

    // resolve and libraryFolder each take the mutex themselves, so it must not be held across
    // these calls.
    const std::string folder = libraryFolder();
    void* library = nullptr;
    // For the base name "Notes" this tries "libNotes.so", then "Notes.so"; a first file that
    // exists but fails to load does not stop the second try. The path contains a slash, so dlopen
    // does not search the system's library folders. RTLD_NOW makes unresolved functions fail here
    // instead of at a later call.
    for (const std::string& name : {"lib" + registration.library + ".so", registration.library + ".so"}) {
        const std::string path = folder + "/" + name;
        if (access(path.c_str(), F_OK) == 0 && (library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)))
            break;
    }
    if (!library)
        return AppServiceConnectionStatus::AppUnavailable;
    const auto getFactory =
        reinterpret_cast<DllGetActivationFactoryFunction>(dlsym(library, "DllGetActivationFactory"));
    if (!getFactory)
        return AppServiceConnectionStatus::AppUnavailable;

    InterfacePtr<IInterface> factoryObject;
    if (getFactory(InterfaceContract::toArrayIn(registration.activatableClassId), factoryObject.put()) !=
        S_OK_RESULT)
        return AppServiceConnectionStatus::AppUnavailable;
    const auto factory = factoryObject.queryInterface<IActivationFactory>();
    InterfacePtr<IInterface> instance;
    if (!factory || factory->activateInstance(instance.put()) != S_OK_RESULT)
        return AppServiceConnectionStatus::AppUnavailable;
    // A class that activates but is not a background task leaves this empty and counts as
    // AppUnavailable.
    task = instance.queryInterface<IBackgroundTask>();
    return task ? AppServiceConnectionStatus::Success : AppServiceConnectionStatus::AppUnavailable;
}

} // namespace Ondrix::Platform::AppServiceDetails
