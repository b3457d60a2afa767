#pragma once
// The root object of OndrixStorage: hands out the process's one TCP server.

#include <Ondrix/InterfaceContract/InterfaceContract.h>
#include <Ondrix/Storage/ILibrary.h>

namespace Ondrix::Storage {

class Library : public InterfaceContract::InterfacedObject {
public:
    // The same server to every caller, created on the first call over the process-wide store.
    // A failed creation fails the call; the next call tries again.
    void getTcpServer(ITcpServer** server);

    InterfaceContract::Details::InterfaceEntry<ILibrary, Library> m_libraryEntry{this};
};

} // namespace Ondrix::Storage
