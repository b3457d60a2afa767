// OndrixStorage's contract export. Compiled into the shared library itself (not into a static
// archive, where nothing would pull it in).
#include "tcp/Library.h"

ONDRIX_LIBRARY_ENTRY(Ondrix::Storage::Library, Ondrix::Storage::ILibrary)
