// The engine's scene tests run in the one Qt test main's GUI application (QML needs one); the
// engine's types and the test observer are registered once, before the first test.
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

namespace {

class EngineTypes : public ::testing::Environment {
public:
    void SetUp() override { EngineTest::registerTestTypes(); }
};

// Google Test owns the environment.
::testing::Environment* const kEngineTypes = ::testing::AddGlobalTestEnvironment(new EngineTypes);

} // namespace
