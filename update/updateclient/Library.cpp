/*
 * Makes a new server object from the given address on each call, once both arguments have been
 * checked, so a refused call creates nothing.
 */
#include "Library.h"

#include "UpdateServer.h"

namespace Ondrix::UpdateClient {

void Library::getUpdateServer(InterfaceContract::ArrayIn<char> url, IUpdateServer** server) {
    InterfaceContract::requireOutPointer(server);
    // A null address with size 0 passes as an empty one.
    if (url.data == nullptr && url.size != 0)
        throw InterfaceContract::Exception(InterfaceContract::E_POINTER_RESULT, "null address with a length");
    auto* made = new UpdateServer(InterfaceContract::toString(url));
    InterfaceContract::handOut(server, made->asInterface<IUpdateServer>());
}

} // namespace Ondrix::UpdateClient
