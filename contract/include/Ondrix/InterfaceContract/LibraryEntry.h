#pragma once

#include <Ondrix/InterfaceContract/ObjectModel.h>

// Marks a C entry point as exported; everything else in a deliverable stays hidden.
#define ONDRIX_EXPORT __attribute__((visibility("default")))

namespace Ondrix::InterfaceContract {

// The body of every library's getLibraryInterface: keeps the host's unloader, creates a new root
// and hands out its library interface with one reference.
template <class Root, class Library> int32_t libraryEntry(IInterface* unloader, IInterface** out) noexcept {
    // The handed reference is ours whatever happens below.
    auto handed = InterfacePtr<IInterface>::adopt(unloader);
    if (!out)
        return E_POINTER_RESULT;
    return Details::invoke([&] {
        if (handed)
            moduleState().addUnloader(handed);
        auto* root = new Root();
        InterfacePtr<Library> library =
            static_cast<LifeTimeController<0>*>(root)->template asInterface<Library>();
        if (!library) {
            root->destroy();
            throw Exception(E_NOINTERFACE_RESULT, "library root does not expose its library interface");
        }
        if (*out)
            (*out)->release();
        *out = library.detach();
    });
}

} // namespace Ondrix::InterfaceContract

// Defines the library's one contract export.
#define ONDRIX_LIBRARY_ENTRY(RootClass, LibraryInterface)                                                    \
    extern "C" ONDRIX_EXPORT int32_t getLibraryInterface(::Ondrix::InterfaceContract::IInterface* unloader,  \
                                                         ::Ondrix::InterfaceContract::IInterface** out) {    \
        return ::Ondrix::InterfaceContract::libraryEntry<RootClass, LibraryInterface>(unloader, out);        \
    }
