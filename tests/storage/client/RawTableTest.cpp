// An independent host of OndrixStorageClient: loads the library by path, enters it only through
// getLibraryInterface and calls the storage slots through the raw tables, with nothing of the
// library's own headers. Writes a value through the local storage and reads it back.
//
// Usage: StorageClientRawTableTest <path of libOndrixStorageClient.so>. Exit code 0 on success.
#include "support/TemporaryDataFolder.h"

#include <Ondrix/InterfaceContract/InterfaceContract.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>

using Ondrix::InterfaceContract::ArrayIn;
using Ondrix::InterfaceContract::ArrayOut;
using Ondrix::InterfaceContract::Bool;
using Ondrix::InterfaceContract::IInterface;
using Ondrix::InterfaceContract::InterfaceId;

namespace {

constexpr InterfaceId kLibraryId = InterfaceId::parse("85abab02-be0f-4836-9c1c-3c730bbd0251");
constexpr InterfaceId kStorageId = InterfaceId::parse("792d9d14-a2d2-42ad-aeec-7f8a6ba62bd0");

// Slot k of an object's table, as a function taking the object first.
template <class Function> Function slot(void* object, int index) {
    void** table = *static_cast<void***>(object);
    return reinterpret_cast<Function>(table[index]);
}

int32_t queryInterface(void* object, const InterfaceId& id, void** out) {
    return slot<int32_t (*)(void*, const InterfaceId*, void**)>(object, 0)(object, &id, out);
}
uint32_t release(void* object) {
    return slot<uint32_t (*)(void*)>(object, 2)(object);
}

ArrayIn<char> view(const std::string& text) {
    return {text.data(), static_cast<uint32_t>(text.size())};
}

void* resizeString(void* context, uint32_t count) {
    auto* text = static_cast<std::string*>(context);
    text->resize(count);
    return count == 0 ? nullptr : &(*text)[0];
}

int fail(const char* what, int32_t code = 0) {
    std::fprintf(stderr, "StorageClientRawTableTest: %s (result 0x%08x)\n", what,
                 static_cast<unsigned>(code));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return fail("usage: StorageClientRawTableTest <library path>");

    // A package folder of our own, so that the check touches no user data.
    TestSupport::TemporaryDataFolder data;

    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return fail(dlerror());
    using Entry = int32_t (*)(IInterface*, IInterface**);
    auto entry = reinterpret_cast<Entry>(dlsym(module, "getLibraryInterface"));
    if (!entry)
        return fail("no getLibraryInterface");

    IInterface* root = nullptr;
    int32_t code = entry(nullptr, &root);
    if (code != 0 || !root)
        return fail("getLibraryInterface failed", code);
    void* library = nullptr;
    code = queryInterface(root, kLibraryId, &library);
    release(root);
    if (code != 0 || !library)
        return fail("the root does not answer ILibrary", code);

    // ILibrary slot 4: createLocalStorage(out IStorage).
    void* storage = nullptr;
    code = slot<int32_t (*)(void*, void**)>(library, 4)(library, &storage);
    if (code != 0 || !storage) {
        release(library);
        return fail("createLocalStorage gave no storage", code);
    }
    void* same = nullptr;
    if (queryInterface(storage, kStorageId, &same) != 0 || same != storage)
        return fail("the storage does not answer IStorage");
    release(same);

    int status = 0;
    const std::string group = "environment";
    const std::string key = "raw-table-check";
    const std::string value = "value written through slot 4";

    // IStorage slot 7: exists(out Bool).
    Bool answers;
    code = slot<int32_t (*)(void*, Bool*)>(storage, 7)(storage, &answers);
    if (code != 0 || !answers)
        status = fail("exists is not true", code);
    // Slot 4: write(group, key, data).
    code = slot<int32_t (*)(void*, ArrayIn<char>, ArrayIn<char>, ArrayIn<char>)>(storage, 4)(
        storage, view(group), view(key), view(value));
    if (status == 0 && code != 0)
        status = fail("write failed", code);
    // Slot 3: read(group, key, out value).
    std::string readBack = "not written";
    code = slot<int32_t (*)(void*, ArrayIn<char>, ArrayIn<char>, ArrayOut<char>)>(storage, 3)(
        storage, view(group), view(key), ArrayOut<char>{&readBack, &resizeString});
    if (status == 0 && (code != 0 || readBack != value))
        status = fail(("read gave \"" + readBack + "\"").c_str(), code);
    // Slot 6: next(group, "") gives the only key; slot 5: remove.
    std::string following;
    code = slot<int32_t (*)(void*, ArrayIn<char>, ArrayIn<char>, ArrayOut<char>)>(storage, 6)(
        storage, view(group), view(""), ArrayOut<char>{&following, &resizeString});
    if (status == 0 && (code != 0 || following != key))
        status = fail(("next gave \"" + following + "\"").c_str(), code);
    code =
        slot<int32_t (*)(void*, ArrayIn<char>, ArrayIn<char>)>(storage, 5)(storage, view(group), view(key));
    if (status == 0 && code != 0)
        status = fail("remove failed", code);

    release(storage);
    release(library);
    if (status == 0)
        std::printf("StorageClientRawTableTest: wrote and read back through the raw tables\n");
    return status;
}
