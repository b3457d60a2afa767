// OndrixStorageClient's contract export. Compiled into the shared library itself (not into a
// static archive, where nothing would pull it in).
#include "client/Library.h"

ONDRIX_LIBRARY_ENTRY(Ondrix::StorageClient::Library, Ondrix::StorageClient::ILibrary)
