/*
 * Adapts the array-based interface calls to the string-based operations of the concrete clients.
 * An adapter with an output checks that pointer first, then copies its inputs and calls the
 * operation of the same name. Overload resolution keeps the two apart: std::string arguments pick
 * the virtual operation, so passing the arrays on unconverted would call the adapter again.
 */
#include "client/BasicStorageClient.h"

namespace Ondrix::StorageClient {

using InterfaceContract::ArrayIn;
using InterfaceContract::ArrayOut;

namespace {

// Null with size 0 passes the check; null with size 5 raises before any character is read.
std::string copy(ArrayIn<char> text) {
    if (text.data == nullptr && text.size != 0)
        throw InterfaceContract::Exception(InterfaceContract::E_POINTER_RESULT, "null string with a length");
    return InterfaceContract::toString(text);
}

void checkSink(ArrayOut<char> out) {
    if (out.resize == nullptr)
        throw InterfaceContract::Exception(InterfaceContract::E_POINTER_RESULT, "null result sink");
}

} // namespace

void BasicStorageClient::read(ArrayIn<char> group, ArrayIn<char> key, ArrayOut<char> value) {
    // Tested before the operation runs, so that a missing sink costs no storage request.
    checkSink(value);
    const std::string result = read(copy(group), copy(key));
    InterfaceContract::writeOut(value, result);
}

void BasicStorageClient::write(ArrayIn<char> group, ArrayIn<char> key, ArrayIn<char> data) {
    write(copy(group), copy(key), copy(data));
}

void BasicStorageClient::remove(ArrayIn<char> group, ArrayIn<char> key) {
    remove(copy(group), copy(key));
}

void BasicStorageClient::next(ArrayIn<char> group, ArrayIn<char> key, ArrayOut<char> following) {
    checkSink(following);
    const std::string result = next(copy(group), copy(key));
    InterfaceContract::writeOut(following, result);
}

void BasicStorageClient::exists(InterfaceContract::Bool* answers) {
    if (answers == nullptr)
        throw InterfaceContract::Exception(InterfaceContract::E_POINTER_RESULT, "null out pointer");
    *answers = InterfaceContract::Bool(exists());
}

} // namespace Ondrix::StorageClient
