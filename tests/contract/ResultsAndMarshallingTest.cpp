// Result codes, error texts, checkResult, sinks, Bool, and calls through the raw table.
#include "support/TestInterfaces.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ContractTest;

namespace {

// One row: what the object throws inside the call, and the code and text that must come out on the
// caller's side.
struct MappingCase {
    const char* name;
    Throw what;
    int32_t code;
    const char* text;
};

class ThrownValues : public ::testing::TestWithParam<MappingCase> {};

} // namespace

TEST_P(ThrownValues, BecomeCodesAndTextsAndComeBackThroughCheckResult) {
    const auto& c = GetParam();
    auto thrower = own<IThrower>(new Calculator());
    // The old text must be replaced in every row. It matters most for the thrown integer, which
    // has no text of its own and must leave an empty one.
    lastErrorMessage() = "stale";
    const std::string text = "the text";
    const int32_t code = thrower->run(static_cast<int32_t>(c.what), toArrayIn(text));
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(lastErrorMessage(), c.text);
    try {
        // checkResult turns the code back into an Exception and fetches the text from the object
        // through IExceptionData, so code and text survive the round trip.
        checkResult(thrower, code);
        ADD_FAILURE() << "checkResult returned for a failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), c.code);
        EXPECT_STREQ(e.what(), c.text);
    }
}

// A contract exception with code 0 would read as success to the caller, so it is turned into
// E_FAIL_RESULT. bad_alloc carries its own what() and not the text passed in. The cases are named
// by index, because test names cannot contain the spaces used in the rows.
INSTANTIATE_TEST_SUITE_P(
    Table, ThrownValues,
    ::testing::Values(
        MappingCase{"contract exception", Throw::ContractException, E_NOTIMPL_RESULT, "the text"},
        MappingCase{"zero code is still a failure", Throw::ZeroCodeException, E_FAIL_RESULT, "the text"},
        MappingCase{"invalid argument", Throw::InvalidArgument, E_INVALIDARG_RESULT, "the text"},
        MappingCase{"bad alloc", Throw::BadAlloc, E_OUTOFMEMORY_RESULT, "std::bad_alloc"},
        MappingCase{"other standard exception", Throw::Runtime, E_FAIL_RESULT, "the text"},
        MappingCase{"not an exception", Throw::Integer, E_FAIL_RESULT, ""}),
    [](const auto& info) { return std::string("case") + std::to_string(info.index); });

// With no object there is nobody to ask for a text, so the code travels alone.
TEST(CheckResult, SuccessTouchesNothingAndNullObjectGivesEmptyText) {
    EXPECT_NO_THROW(checkResult(nullptr, 0));
    try {
        checkResult(nullptr, E_INVALIDARG_RESULT);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), E_INVALIDARG_RESULT);
        EXPECT_STREQ(e.what(), "");
    }
}

TEST(CheckResult, AFailingMessageFetchStopsAfterOneTry) {
    // An object whose IExceptionData fails: the code still arrives, with no text.
    struct BrokenData : IExceptionData {
        int calls = 0;
        // Answers whatever id is asked for with itself. The object lives on the stack and counts
        // nothing, so checkResult must not try to release what it gets here.
        int32_t queryInterface(const InterfaceId*, void** out) override {
            *out = this;
            return 0;
        }
        int32_t getMessage(ArrayOut<char>) override {
            ++calls;
            return E_FAIL_RESULT;
        }
        int32_t setMessage(ArrayIn<char>) override { return E_FAIL_RESULT; }
    } broken;
    try {
        checkResult(&broken, E_NOTIMPL_RESULT);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), E_NOTIMPL_RESULT);
        EXPECT_STREQ(e.what(), "");
    }
    // getMessage is itself a call that can fail. Checking its result through checkResult again
    // would ask the same broken object without end, so one try has to be enough.
    EXPECT_EQ(broken.calls, 1);
}

// Both threads fail on the same object at the same time, so a text stored in the object or shared
// by the process would soon show up on the wrong thread.
TEST(ErrorText, EachThreadKeepsItsOwn) {
    auto thrower = own<IThrower>(new Calculator());
    std::string seen[2];
    std::thread threads[2];
    for (int t = 0; t < 2; ++t) {
        threads[t] = std::thread([&, t] {
            const std::string text = "thread " + std::to_string(t);
            for (int i = 0; i < 2000; ++i) {
                const int32_t code = thrower->run(static_cast<int32_t>(Throw::Runtime), toArrayIn(text));
                try {
                    checkResult(thrower, code);
                } catch (const Exception& e) {
                    // A foreign text is recorded and ends the loop, so the final comparison prints
                    // what was seen. Each thread writes its own element, and both are read after
                    // the joins.
                    if (e.what() != text) {
                        seen[t] = e.what();
                        return;
                    }
                }
            }
            seen[t] = text;
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(seen[0], "thread 0");
    EXPECT_EQ(seen[1], "thread 1");
}

TEST(ErrorText, GetAndSetThroughIExceptionData) {
    auto calc = own<ICalc>(new Calculator());
    void* found = nullptr;
    ASSERT_EQ(calc->queryInterface(&IExceptionData::iid, &found), 0);
    // IExceptionData is uncounted, so this pointer is not released.
    auto* data = static_cast<IExceptionData*>(found);
    const std::string text = "set by a caller";
    EXPECT_EQ(data->setMessage(toArrayIn(text)), 0);
    std::string first, second;
    EXPECT_EQ(data->getMessage(stringOut(first)), 0);
    EXPECT_EQ(data->getMessage(stringOut(second)), 0);
    EXPECT_EQ(first, text);
    EXPECT_EQ(second, text) << "reading does not clear the text";

    // A sink that wants nothing gets one resize and no copy.
    struct Counting {
        int resizes = 0;
        uint32_t count = 0;
    } counting;
    // The lambda captures nothing, so it converts to a plain function pointer and reaches its
    // state through ctx. Returning null tells the writer to skip the copy. The call still
    // succeeds, and the sink has learnt the length, 15 here.
    ArrayOut<char> nullSink{&counting, [](void* ctx, uint32_t n) -> void* {
                                auto* c = static_cast<Counting*>(ctx);
                                ++c->resizes;
                                c->count = n;
                                return nullptr;
                            }};
    EXPECT_EQ(data->getMessage(nullSink), 0);
    EXPECT_EQ(counting.resizes, 1);
    EXPECT_EQ(counting.count, text.size());
}

TEST(Sinks, StringsAndVectors) {
    std::string text = "old";
    // A size of 0 empties the target and answers null, as there is nothing to copy into it.
    EXPECT_EQ(stringOutResize(&text, 0), nullptr);
    EXPECT_TRUE(text.empty());
    writeOut(stringOut(text), std::string());
    EXPECT_TRUE(text.empty());

    // The 9 must be gone afterwards: a sink replaces the old content and does not append to it.
    std::vector<uint32_t> handles{9};
    writeOut(vectorOut(handles), std::vector<uint32_t>{1, 2, 3});
    EXPECT_EQ(handles, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(vectorOutResize<uint32_t>(&handles, 0), nullptr);
    EXPECT_TRUE(handles.empty());

    // The explicit length of 3 keeps the zero and the b; built from the literal alone, the string
    // would end after a. The round trip shows that the length is passed along and not searched
    // for.
    const std::string withZero("a\0b", 3);
    EXPECT_EQ(toString(toArrayIn(withZero)), withZero);
}

TEST(BoolValues, WrittenZeroOrMinusOneReadAsNonZero) {
    EXPECT_EQ(Bool(true).value, -1);
    EXPECT_EQ(Bool(false).value, 0);
    // Another module may write any non-zero value for true, so reading must not compare with 1 or
    // -1. The last value has just the sign bit set.
    for (int32_t raw : {-1, 1, 2, 0x7fffffff, static_cast<int32_t>(0x80000000u)}) {
        Bool b;
        b.value = raw;
        EXPECT_TRUE(static_cast<bool>(b)) << raw;
    }
    Bool zero;
    EXPECT_FALSE(static_cast<bool>(zero));
}

// Calls a slot through the table alone, as another module compiled elsewhere would.
template <class Fn> Fn slot(void* iface, int index) {
    // The first word of an interface is the pointer to its table. The object has to be passed as
    // an explicit first argument, since these are plain function calls.
    void** table = *static_cast<void***>(iface);
    return reinterpret_cast<Fn>(table[index]);
}

TEST(RawTable, EverySlotLandsOnItsOperation) {
    auto* object = new Calculator();
    auto calc = own<ICalc>(object);
    void* p = calc.get();

    // Slots 0-2: queryInterface, addRef, release.
    void* named = nullptr;
    const InterfaceId namedId = INamed::iid;
    EXPECT_EQ((slot<int32_t (*)(void*, const InterfaceId*, void**)>(p, 0)(p, &namedId, &named)), 0);
    // calc holds one reference and named the second, so addRef answers 3 and release answers 2.
    // The release through named below brings it back to 1.
    EXPECT_EQ((slot<uint32_t (*)(void*)>(p, 1)(p)), 3u);
    EXPECT_EQ((slot<uint32_t (*)(void*)>(p, 2)(p)), 2u);
    std::string name;
    // INamed's own methods start at slot 3, after the three of IInterface.
    EXPECT_EQ((slot<int32_t (*)(void*, ArrayOut<char>)>(named, 3)(named, stringOut(name))), 0);
    EXPECT_EQ(name, "calculator");
    static_cast<IInterface*>(named)->release();

    // ICalc's own slots 3-5.
    int32_t sum = 0;
    EXPECT_EQ((slot<int32_t (*)(void*, int32_t, int32_t, int32_t*)>(p, 3)(p, 2, 40, &sum)), 0);
    EXPECT_EQ(sum, 42);
    std::string echoed;
    const std::string text = "echo";
    slot<int32_t (*)(void*, ArrayIn<char>, ArrayOut<char>)>(p, 4)(p, toArrayIn(text), stringOut(echoed));
    EXPECT_EQ(echoed, text);
    Bool negated;
    slot<int32_t (*)(void*, Bool, Bool*)>(p, 5)(p, Bool(true), &negated);
    EXPECT_FALSE(static_cast<bool>(negated));

    // IExceptionData's slots 1-2.
    void* data = nullptr;
    // IExceptionData has no addRef or release, so its own methods follow queryInterface directly:
    // getMessage is slot 1 and setMessage slot 2. Reordering them would break callers that go by
    // the table.
    calc->queryInterface(&IExceptionData::iid, &data);
    const std::string message = "raw";
    EXPECT_EQ((slot<int32_t (*)(void*, ArrayIn<char>)>(data, 2)(data, toArrayIn(message))), 0);
    std::string back;
    EXPECT_EQ((slot<int32_t (*)(void*, ArrayOut<char>)>(data, 1)(data, stringOut(back))), 0);
    EXPECT_EQ(back, message);

    // ILibraryUnloader's slot 3.
    std::string log;
    auto unloader = own<ILibraryUnloader>(new RecordingUnloader("u", &log));
    void* u = unloader.get();
    EXPECT_EQ((slot<int32_t (*)(void*)>(u, 3)(u)), 0);
    EXPECT_EQ(log, "unload u;");
}

TEST(InterfacePtrs, CopyAssignMoveAndReset) {
    auto* object = new Calculator();
    auto a = own<ICalc>(object);
    InterfacePtr<ICalc> b;
    // A copy adds a reference, so a and b now hold one each.
    b = a;
    EXPECT_EQ(object->sideReferences(), 2);
    b = a; // the same pointer: nothing changes
    EXPECT_EQ(object->sideReferences(), 2);
    // The move hands over b's reference, so the count stays at 2 until c is reset.
    InterfacePtr<ICalc> c(std::move(b));
    EXPECT_EQ(object->sideReferences(), 2);
    c.reset();
    EXPECT_FALSE(c);
    EXPECT_EQ(object->sideReferences(), 1);
    // This holds the object by its class and not through an interface, but it counts on the same
    // side as the interface pointers do.
    InterfacedObjectRef<Calculator> ref(object);
    EXPECT_EQ(object->sideReferences(), 2);
    ref.reset();
    EXPECT_EQ(object->sideReferences(), 1);
}
