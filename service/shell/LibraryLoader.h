#pragma once

#include "shell/Logging.h"

#include <Ondrix/InterfaceContract/ILogSink.h>
#include <Ondrix/InterfaceContract/InterfaceContract.h>

#include <QLibrary>
#include <QString>

namespace OndrixService {

// The export that every library offers: takes the host's unloader (one reference handed over)
// and stores the library's root with one reference.
using LibraryEntryPoint = int32_t (*)(Ondrix::InterfaceContract::IInterface* unloader,
                                      Ondrix::InterfaceContract::IInterface** root);

// The program's side of one binding to a library whose root interface is I. The object is also
// the ILibraryUnloader handed to the library, which keeps it until its own last object is gone;
// the program keeps no reference to it after the binding is made. Meanwhile it is the library's
// ILogSink too: the library's log lines go into the program's categories.
template <class I> class Library : public Ondrix::InterfaceContract::InterfacedObject {
public:
    // Calls the library's entry and asks the root it gives for I. out stays empty when the
    // library has no entry or its root does not offer I. Without an entry the loader is deleted
    // before this returns; with one, it lives on as long as the library keeps its reference.
    void queryLibraryInterface(Ondrix::InterfaceContract::InterfacePtr<I>& out) {
        out.reset();
        // Our own reference keeps the loader alive through the call whatever the library does
        // with the one it is handed (a failing entry may release it at once).
        Ondrix::InterfaceContract::InterfacePtr<Unloader> self = this->template asInterface<Unloader>();
        if (LibraryEntryPoint entry = getEntryPoint()) {
            Ondrix::InterfaceContract::InterfacePtr<Unloader> handed = self;
            Ondrix::InterfaceContract::InterfacePtr<Ondrix::InterfaceContract::IInterface> root;
            // The code is not examined: an entry that fails leaves no root, so no binding.
            entry(handed.detach(), root.put());
            out = root.template queryInterface<I>();
        }
        // Releasing self deletes the loader unless the library kept it; nothing follows.
    }

    // Called through ILibraryUnloader::unload once the library's last object is gone. Does
    // nothing: the library file stays loaded until the process ends.
    virtual void onUnload() {}

    // The library's "getLibraryInterface", or null.
    virtual LibraryEntryPoint getEntryPoint() = 0;

    // ILibraryUnloader::unload.
    void unload() { onUnload(); }

    // ILogSink::write.
    void write(int32_t level, Ondrix::InterfaceContract::ArrayIn<char> name,
               Ondrix::InterfaceContract::ArrayIn<char> text) {
        writeLibraryLine(level, view(name), view(text));
    }

protected:
    Library() = default;

private:
    using Unloader = Ondrix::InterfaceContract::ILibraryUnloader;
    static std::string_view view(Ondrix::InterfaceContract::ArrayIn<char> text) {
        return text.data ? std::string_view(text.data, text.size) : std::string_view();
    }

    Ondrix::InterfaceContract::Details::InterfaceEntry<Unloader, Library> m_unloader{this};
    Ondrix::InterfaceContract::Details::InterfaceEntry<Ondrix::InterfaceContract::ILogSink, Library> m_log{
        this};
};

// Loads a library by its base name ("OndrixDeviceNetwork") from the program's own folder first,
// then by Qt's search rules.
template <class I> class LibraryLoader : public Library<I> {
public:
    explicit LibraryLoader(const char* baseName);

    LibraryEntryPoint getEntryPoint() override {
        if (!m_library.isLoaded())
            return nullptr;
        return reinterpret_cast<LibraryEntryPoint>(m_library.resolve("getLibraryInterface"));
    }

private:
    QLibrary m_library;
};

namespace Details {
// Loads baseName into library: from libraryFolder() when there is one, else by Qt's search.
void loadLibraryByBaseName(QLibrary& library, const char* baseName);
} // namespace Details

template <class I> LibraryLoader<I>::LibraryLoader(const char* baseName) {
    Details::loadLibraryByBaseName(m_library, baseName);
}

// The folder the libraries are loaded from: the one set by setLibraryFolder, else the program's
// own folder (empty before the application object exists).
QString libraryFolder();

// Points every later binding at another folder; an empty text returns to the program's folder.
// Tests use it to bind fixture libraries.
void setLibraryFolder(const QString& folder);

} // namespace OndrixService
