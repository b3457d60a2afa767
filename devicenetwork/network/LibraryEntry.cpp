// OndrixDeviceNetwork's contract export. Compiled into the shared library itself (not into a
// static archive, where nothing would pull it in).
#include "network/Library.h"

#include <Ondrix/InterfaceContract/LibraryEntry.h>

ONDRIX_LIBRARY_ENTRY(Ondrix::DeviceNetwork::Library, Ondrix::DeviceNetwork::ILibrary)
