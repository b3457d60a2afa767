/*
 * Hands requests straight to StorageService::handleRequest, without a broker or connection, and
 * compares the status and text of each reply. Failures are expected as replies too, not as
 * exceptions. The temporary folder is set up before the store is first used, and all the cases
 * share that store, so what one case writes or removes is there for those after it.
 */
#include "support/TemporaryDataFolder.h"

#include "service/StorageService.h"
#include "store/UwpStorage.h"

#include <gtest/gtest.h>

using namespace Ondrix::Storage;
using Ondrix::Platform::ValueSet;

namespace {

struct RequestCase {
    const char* name;
    ValueSet request;
    const char* status;
    std::string response;
};

ValueSet request(const char* command, const char* group, const char* key) {
    return ValueSet{
        {"command", std::string(command)}, {"group", std::string(group)}, {"key", std::string(key)}};
}

} // namespace

TEST(StorageServiceHandler, AnswersEveryRequestWithStatusAndResponse) {
    TestSupport::TemporaryDataFolder root;
    BasicStorage& store = UwpStorage::instance();
    store.write("g", "k", "value");
    // The length 12 covers 6 + 1 + 5 characters, so the file holds the zero byte and all that
    // follows; the cut to "before" happens in the reply.
    store.write("g", "zero", std::string("before\0after", 12));

    ValueSet write = request("write", "g", "new");
    write.insert("data", std::string("written"));
    ValueSet nonString = request("read", "g", "k");
    nonString.insert("key", int64_t{5});

    // The order matters: "write" makes the key "new", which "read" and "next" after "k" then find,
    // and the first "remove" takes it away for the second. The texts also fix the order of checks:
    // "list" without key and group reports the missing "key", so the key is looked up before the
    // group and before the command is judged.
    const RequestCase cases[] = {
        {"ping", ValueSet{}, "success", ""},
        {"ping ignores other keys", ValueSet{{"group", std::string("g")}}, "success", ""},
        {"wrong case", request("Read", "g", "k"), "failed", "Unknown command"},
        {"unknown command without key or group", ValueSet{{"command", std::string("list")}}, "failed",
         "Value set has no key \"key\""},
        {"missing group", ValueSet{{"command", std::string("read")}, {"key", std::string("k")}}, "failed",
         "Value set has no key \"group\""},
        {"non-string key", nonString, "failed", "Value set entry \"key\" is not a string"},
        {"non-string command", ValueSet{{"command", true}}, "failed",
         "Value set entry \"command\" is not a string"},
        {"write without data", request("write", "g", "k"), "failed", "Value set has no key \"data\""},
        {"write", write, "success", ""},
        {"read", request("read", "g", "new"), "success", "written"},
        {"read ends at a zero", request("read", "g", "zero"), "success", "before"},
        {"read of a missing key", request("read", "g", "missing"), "failed",
         "Read file error: file " + root.root() + "/g/missing is not exist"},
        {"read of an absent default", request("read", "g", "default"), "success", ""},
        {"next on an empty group", request("next", "empty", ""), "success", ""},
        {"next", request("next", "g", "k"), "success", "new"},
        {"next of a missing key", request("next", "g", "nope"), "failed", "Invalid key"},
        {"refused name", request("read", "..", "k"), "failed", "Invalid group name"},
        {"remove", request("remove", "g", "new"), "success", ""},
        {"remove of a missing key", request("remove", "g", "new"), "success", ""},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ValueSet reply = StorageService::handleRequest(c.request, store);
        // Exactly "status" and "response", also when the request failed.
        EXPECT_EQ(reply.size(), 2u);
        EXPECT_EQ(reply.lookupString("status"), c.status);
        EXPECT_EQ(reply.lookupString("response"), c.response);
    }
}
