// OndrixDeviceUpdate's contract export. Compiled into the shared library itself (not into a
// static archive, where nothing would pull it in).
#include "Library.h"

ONDRIX_LIBRARY_ENTRY(Ondrix::DeviceUpdate::Library, Ondrix::DeviceUpdate::ILibrary)
