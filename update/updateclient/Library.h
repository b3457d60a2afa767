// The root object of OndrixUpdateClient: makes one server object per address. Roots share nothing.
#pragma once

#include <Ondrix/InterfaceContract/InterfaceContract.h>
#include <Ondrix/UpdateClient/ILibrary.h>

namespace Ondrix::UpdateClient {

class Library : public InterfaceContract::InterfacedObject {
public:
    void getUpdateServer(InterfaceContract::ArrayIn<char> url, IUpdateServer** server);

    InterfaceContract::Details::InterfaceEntry<ILibrary, Library> m_libraryEntry{this};
};

} // namespace Ondrix::UpdateClient
