// The application-model facts that the Qt-free libraries need: where the package keeps its
// local data.
#pragma once

#include <string>
#include <string_view>

namespace Ondrix::Platform {

// The package family; the local folder and the app-service broker use it.
inline constexpr const char* kPackageFamilyName = "ondrix.ondrixservice_q9dn4tw2hxc6p";

// The package's local folder: $ONDRIX_LOCAL_FOLDER if set, else
// ${XDG_DATA_HOME:-~/.local/share}/<package family>/LocalState. Looked up anew at every call
// (tests and hosts may change the environment) and created with its parents if missing; a
// failure to create is left to the caller's next file operation to report.
std::string localFolder();
// The same path without creating it (from the environment alone while HOME or the folder is set).
std::string localFolderPath();

// Creates a folder and its missing parents; true when the folder exists afterwards.
bool makeFolders(const std::string& path);

} // namespace Ondrix::Platform
