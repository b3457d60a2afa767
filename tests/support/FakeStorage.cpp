/*
 * Answers each storage call from maps in memory. Read, write, remove, next and exists first pass
 * one shared gate that counts the call and may throw, so a scripted failure leaves the stored
 * groups untouched. Read, write and remove then turn the key into the one really stored, while
 * next walks the sorted keys as they are. The library part hands out a ready-made storage, a null
 * one, or throws.
 */
#include "support/FakeStorage.h"

#include <stdexcept>

namespace TestSupport {

namespace {
struct ForeignFailure {};
} // namespace

void FakeStorage::enter(Op op) {
    // Counts before deciding, so failed calls count too: with failAtCall 3, calls 1 and 2 pass and
    // call 3 and later ones throw.
    ++calls;
    if ((failAtCall > 0 && calls >= failAtCall) || failing.count(op)) {
        if (failsWithForeignException)
            throw ForeignFailure{};
        throw std::runtime_error(failureText);
    }
}

std::string FakeStorage::resolve(const std::string& group, const std::string& key) {
    if (key != "default")
        return key;
    // The lookup creates a missing group, so an unknown group behaves like an empty one.
    const Group& entries = groups[group];
    const auto found = entries.find(".default");
    if (found == entries.end())
        throw std::runtime_error("Read file error: file " + group + "/.default is not exist");
    return found->second;
}

void FakeStorage::read(ArrayIn<char> group, ArrayIn<char> key, ArrayOut<char> value) {
    enter(Op::Read);
    const std::string g = toString(group);
    const std::string k = resolve(g, toString(key));
    if (unreadable.count(g + "/" + k))
        throw std::runtime_error(failureText);
    const Group& entries = groups[g];
    const auto found = entries.find(k);
    if (found == entries.end())
        throw std::runtime_error("Read file error: file " + g + "/" + k + " is not exist");
    writeOut(value, found->second);
}

void FakeStorage::write(ArrayIn<char> group, ArrayIn<char> key, ArrayIn<char> data) {
    enter(Op::Write);
    const std::string g = toString(group);
    const std::string k = resolve(g, toString(key));
    groups[g][k] = toString(data);
    // Reached only when nothing above threw, and names the resolved key, not "default".
    writes.push_back(g + "/" + k);
}

void FakeStorage::remove(ArrayIn<char> group, ArrayIn<char> key) {
    enter(Op::Remove);
    const std::string g = toString(group);
    const std::string k = resolve(g, toString(key));
    removes.push_back(g + "/" + k);
    if (!keepRemovedKeys)
        groups[g].erase(k);
}

void FakeStorage::next(ArrayIn<char> group, ArrayIn<char> key, ArrayOut<char> following) {
    enter(Op::Next);
    const Group& entries = groups[toString(group)];
    const std::string k = toString(key);
    // An empty key asks for the first entry; an empty answer means the end of the group.
    if (k.empty()) {
        writeOut(following, entries.empty() ? std::string() : entries.begin()->first);
        return;
    }
    auto found = entries.find(k);
    if (found == entries.end())
        throw std::runtime_error("Invalid key");
    ++found;
    writeOut(following, found == entries.end() ? std::string() : found->first);
}

void FakeStorage::exists(Bool* answers) {
    enter(Op::Exists);
    *answers = Bool(answersExists);
}

void FakeLibrary::createLocalStorage(Ondrix::StorageClient::IStorage** storage) {
    if (m_mode == Mode::Fail)
        throw Exception(E_FAIL_RESULT, "Failed to connect to service");
    *storage = m_mode == Mode::Storage
                   ? InterfacePtr<Ondrix::StorageClient::IStorage>(m_storageToHand).detach()
                   : nullptr;
}

} // namespace TestSupport
