// The call guard as the library's calls use it, through the contract's forwarder: each policy
// against each kind of failure gives the fallback or the result code the forwarder makes of the
// failure passed on, and logs the call's own line for that kind.

#include "logging/CallGuard.h"
#include "logging/Logging.h"
#include "support/DeviceNetworkLogCapture.h"

#include <Ondrix/InterfaceContract/Result.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace Ondrix;
using namespace Ondrix::DeviceNetwork;

namespace {

enum class Thrown { Nothing, ContractFailure, StandardFailure, Other };

constexpr FailurePolicy kMixed{AfterFailure::Rethrow, AfterFailure::Answer};

// A guarded call that answers 7, or -1 as its fallback, run as the contract's forwarder runs an
// operation: its result code, the thread's last error text and the value the caller got.
struct Outcome {
    int32_t code;
    std::string lastError;
    int value;
};

Outcome call(FailurePolicy policy, Thrown thrown) {
    const auto log =
        callLog([](const char* text) { deviceNetworkLogger().error("Call failed: {}", text); },
                [] { deviceNetworkLogger().error("Call failed for an unknown reason"); }, policy);
    int value = 0;
    InterfaceContract::lastErrorMessage().clear();
    const int32_t code = InterfaceContract::Details::invoke([&] {
        value = guardCall(log, -1, [&] {
            switch (thrown) {
            case Thrown::Nothing:
                break;
            case Thrown::ContractFailure:
                throw InterfaceContract::Exception(InterfaceContract::E_POINTER_RESULT, "null out pointer");
            case Thrown::StandardFailure:
                throw std::runtime_error("boom");
            case Thrown::Other:
                throw 42;
            }
            return 7;
        });
    });
    return {code, InterfaceContract::lastErrorMessage(), value};
}

struct Case {
    const char* what;
    FailurePolicy policy;
    Thrown thrown;
    int32_t code;
    std::string lastError;
    int value;
    std::string line; // empty: none
};

TEST(CallGuard, EachPolicyAgainstEachFailure) {
    using namespace InterfaceContract;
    const std::string standard = "error|Call failed: boom";
    const std::string contract = "error|Call failed: null out pointer";
    const std::string other = "error|Call failed for an unknown reason";
    const std::vector<Case> cases{
        {"answer, nothing thrown", kAnswerFailures, Thrown::Nothing, S_OK_RESULT, "", 7, ""},
        {"rethrow, nothing thrown", kRethrowFailures, Thrown::Nothing, S_OK_RESULT, "", 7, ""},
        {"answer, contract failure", kAnswerFailures, Thrown::ContractFailure, S_OK_RESULT, "", -1, contract},
        {"answer, standard failure", kAnswerFailures, Thrown::StandardFailure, S_OK_RESULT, "", -1, standard},
        {"answer, other", kAnswerFailures, Thrown::Other, S_OK_RESULT, "", -1, other},
        {"rethrow, contract failure", kRethrowFailures, Thrown::ContractFailure, E_POINTER_RESULT,
         "null out pointer", 0, contract},
        {"rethrow, standard failure", kRethrowFailures, Thrown::StandardFailure, E_FAIL_RESULT, "boom", 0,
         standard},
        {"rethrow, other", kRethrowFailures, Thrown::Other, E_FAIL_RESULT, "", 0, other},
        // A node's parent: its failures reach the caller, anything else answers the fallback.
        {"mixed, standard failure", kMixed, Thrown::StandardFailure, E_FAIL_RESULT, "boom", 0, standard},
        {"mixed, other", kMixed, Thrown::Other, S_OK_RESULT, "", -1, other},
    };
    for (const Case& c : cases) {
        const auto log = TestSupport::captureDeviceNetworkLog();
        const Outcome got = call(c.policy, c.thrown);
        EXPECT_EQ(got.code, c.code) << c.what;
        EXPECT_EQ(got.lastError, c.lastError) << c.what;
        EXPECT_EQ(got.value, c.value) << c.what;
        const std::vector<std::string> expected =
            c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line};
        EXPECT_EQ(log.lines(), expected) << c.what;
    }
}

// A body that returns nothing takes no fallback and follows its policy the same way.
TEST(CallGuard, ABodyWithoutAResult) {
    const auto log = TestSupport::captureDeviceNetworkLog();
    bool ran = false;
    const auto answer = callLog([](const char* text) { deviceNetworkLogger().warn("Step failed: {}", text); },
                                [] { deviceNetworkLogger().warn("Step failed"); });
    guardCall(answer, [&] {
        ran = true;
        throw std::runtime_error("late");
    });
    EXPECT_TRUE(ran);
    const auto rethrow =
        callLog([](const char*) {}, [] { deviceNetworkLogger().warn("Step failed"); }, kRethrowFailures);
    EXPECT_THROW(guardCall(rethrow, [] { throw 1; }), int);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning|Step failed: late", "warning|Step failed"}));
}

} // namespace
