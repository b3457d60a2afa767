// Helpers of the storage client tests: an IStorage caller that raises the callee's text, and a
// check of the failure layout.
#pragma once

#include <Ondrix/InterfaceContract/InterfaceContract.h>
#include <Ondrix/StorageClient/StorageCalls.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace ClientTest {

namespace StorageClient = Ondrix::StorageClient;
using Ondrix::InterfaceContract::InterfacePtr;
using Ondrix::StorageClient::IStorage;

// Calls a storage as a host does: through its interface, every failure raised with its text.
struct Caller {
    InterfacePtr<IStorage> storage;

    std::string read(const std::string& group, const std::string& key) const {
        return StorageClient::read(storage, group, key);
    }
    void write(const std::string& group, const std::string& key, const std::string& data) const {
        StorageClient::write(storage, group, key, data);
    }
    void remove(const std::string& group, const std::string& key) const {
        StorageClient::remove(storage, group, key);
    }
    std::string next(const std::string& group, const std::string& key) const {
        return StorageClient::next(storage, group, key);
    }
    bool exists() const { return StorageClient::exists(storage); }
};

// The text of the failure that body raises; empty (and a test failure) when it raises none.
template <class F> std::string failureOf(F&& body) {
    try {
        body();
    } catch (const std::exception& error) {
        return error.what();
    }
    ADD_FAILURE() << "no failure raised";
    return {};
}

// The client failure layout with the raising function and the message.
inline ::testing::AssertionResult inLayout(const std::string& text, const std::string& function,
                                           const std::string& message) {
    const std::regex layout(
        "Exception:\n\tfile: [^\n]+\n\tfunction: ([^\n]+)\n\tline: [0-9]+\n\tmessage: ([^]*)");
    std::smatch match;
    if (!std::regex_match(text, match, layout))
        return ::testing::AssertionFailure() << "not in the failure layout: \"" << text << "\"";
    if (match[1] != function || match[2] != message)
        return ::testing::AssertionFailure()
               << "function \"" << match[1] << "\", message \"" << match[2] << "\"";
    return ::testing::AssertionSuccess();
}

} // namespace ClientTest
