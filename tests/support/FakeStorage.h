#pragma once

// A store in memory behind the real IStorage and ILibrary interfaces, with named failure modes
// and counters: what a test of a storage caller needs instead of the storage libraries.
#include <Ondrix/InterfaceContract/InterfaceContract.h>
#include <Ondrix/StorageClient/ILibrary.h>
#include <Ondrix/StorageClient/IStorage.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace TestSupport {

using namespace Ondrix::InterfaceContract;

enum class Op { Read, Write, Remove, Next, Exists };

// Groups of keys in bytewise order, like the file store's sorted listing. The key "default"
// follows ".default" once, as the file store does.
class FakeStorage : public InterfacedObject {
public:
    using Group = std::map<std::string, std::string>;

    std::map<std::string, Group> groups;

    // Failure modes.
    std::set<Op> failing; // these operations fail with failureText
    // Keys listed as usual whose reads fail with failureText, as "group/key" (a file without
    // read permission, say).
    std::set<std::string> unreadable;
    std::string failureText = "store failure";
    // The failing operations throw something that is no std::exception (a foreign library's own
    // type, say) instead of failureText.
    bool failsWithForeignException = false;
    int failAtCall = 0;           // the k-th call (1-based) and every later one fail; 0: never
    bool keepRemovedKeys = false; // remove answers success but keeps the key
    bool answersExists = true;

    // What happened: every call, and every successful write as "group/key".
    int calls = 0;
    std::vector<std::string> writes;
    std::vector<std::string> removes;

    void read(ArrayIn<char> group, ArrayIn<char> key, ArrayOut<char> value);
    void write(ArrayIn<char> group, ArrayIn<char> key, ArrayIn<char> data);
    void remove(ArrayIn<char> group, ArrayIn<char> key);
    void next(ArrayIn<char> group, ArrayIn<char> key, ArrayOut<char> following);
    void exists(Bool* answers);

    InterfacePtr<Ondrix::StorageClient::IStorage> storage() {
        return asInterface<Ondrix::StorageClient::IStorage>();
    }

private:
    void enter(Op op);
    std::string resolve(const std::string& group, const std::string& key);

    Details::InterfaceEntry<Ondrix::StorageClient::IStorage, FakeStorage> m_storage{this};
};

// A library root whose createLocalStorage hands out a given storage, an empty one, or fails.
class FakeLibrary : public InterfacedObject {
public:
    enum class Mode { Storage, Empty, Fail };

    explicit FakeLibrary(InterfacePtr<Ondrix::StorageClient::IStorage> storage, Mode mode = Mode::Storage)
        : m_storageToHand(std::move(storage)), m_mode(mode) {}

    void createRemoteStorage(ArrayIn<char>, int32_t, Ondrix::StorageClient::IStorage**) {
        throw Exception(E_NOTIMPL_RESULT, "not in the fake");
    }
    void createLocalStorage(Ondrix::StorageClient::IStorage** storage);

    InterfacePtr<Ondrix::StorageClient::ILibrary> library() {
        return asInterface<Ondrix::StorageClient::ILibrary>();
    }

private:
    InterfacePtr<Ondrix::StorageClient::IStorage> m_storageToHand;
    Mode m_mode;
    Details::InterfaceEntry<Ondrix::StorageClient::ILibrary, FakeLibrary> m_library{this};
};

} // namespace TestSupport
