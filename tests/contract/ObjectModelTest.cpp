// queryInterface answering rules, walk order, counting and two-sided lifetimes.
#include "support/TestInterfaces.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace ContractTest;

namespace {

// The cast picks side 0 explicitly, which an object with two sides needs because each side has its
// own count.
template <class Obj> int32_t sideCount(Obj* object) {
    return static_cast<LifeTimeController<0>*>(object)->sideReferences();
}

// A counted answer carries a reference that the caller must release. Starting from a non-null
// value exposes a failing call that leaves out untouched, as the table test expects null on
// failure.
void* query(IUnsafe* on, const InterfaceId& iid, int32_t* result) {
    void* out = reinterpret_cast<void*>(0x1); // a stale value the call must overwrite
    *result = on->queryInterface(&iid, &out);
    return out;
}

} // namespace

// The refusal must come before any counting: with no pointer handed out, nobody could release the
// added reference.
TEST(QueryInterface, NullOutIsRefusedAndCountsStay) {
    auto* object = new Calculator();
    auto calc = own<ICalc>(object);
    EXPECT_EQ(calc->queryInterface(&ICalc::iid, nullptr), E_POINTER_RESULT);
    EXPECT_EQ(sideCount(object), 1);
    EXPECT_EQ(object->totalReferences(), 1);
}

TEST(QueryInterface, AnsweringTable) {
    struct Case {
        const char* name;
        InterfaceId iid;
        int32_t result;
        // References the answer adds: 1 for a counted interface, 0 for IExceptionData and for a
        // refused id.
        int countChange;
    };
    const Case cases[] = {
        {"own interface", ICalc::iid, S_OK_RESULT, 1},
        {"another own interface", INamed::iid, S_OK_RESULT, 1},
        {"IInterface", IInterface::iid, S_OK_RESULT, 1},
        {"IUnsafe", IUnsafe::iid, S_OK_RESULT, 1},
        {"IExceptionData is never counted", IExceptionData::iid, S_OK_RESULT, 0},
        {"unknown id", IScientific::iid, E_NOINTERFACE_RESULT, 0},
    };
    auto* object = new Calculator();
    auto calc = own<ICalc>(object);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t before = sideCount(object);
        int32_t result = 0;
        void* out = query(calc.get(), c.iid, &result);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(out != nullptr, c.result == S_OK_RESULT);
        EXPECT_EQ(sideCount(object), before + c.countChange);
        // Calculator is held through one side here, so the total has to move in step with the
        // side's count. For ICalc both go from 1 to 2.
        EXPECT_EQ(object->totalReferences(), before + c.countChange);
        // The uncounted IExceptionData must be skipped. It has no release, and its third slot is
        // setMessage, so a call through IInterface would land on the wrong method.
        if (out && c.countChange)
            static_cast<IInterface*>(out)->release();
    }
}

TEST(QueryInterface, BaseIdsGoToTheLastLinkedInterfaceAndRepeat) {
    auto* object = new Calculator();
    auto calc = own<ICalc>(object);
    int32_t result = 0;
    void* first = query(calc.get(), IInterface::iid, &result);
    void* second = query(calc.get(), IInterface::iid, &result);
    void* named = query(calc.get(), INamed::iid, &result);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, named) << "INamed is linked last, so the walk meets it first";
    // The reference in calc plus three counted answers makes 4. The loop below gives the three
    // back.
    EXPECT_EQ(sideCount(object), 4);
    for (void* p : {first, second, named})
        static_cast<IInterface*>(p)->release();
    EXPECT_EQ(sideCount(object), 1);
}

// One linked interface answers for IScientific and for its base ICalc, so both pointers have the
// same address and no separate ICalc entry is needed.
TEST(QueryInterface, DerivedPatchAnswersItsBaseChain) {
    auto* object = new Scientific();
    auto sci = own<IScientific>(object);
    auto calc = sci.queryInterface<ICalc>();
    ASSERT_TRUE(calc);
    EXPECT_EQ(static_cast<void*>(calc.get()), static_cast<void*>(sci.get()));
    int32_t squared = 0;
    EXPECT_EQ(sci->square(7, &squared), 0);
    EXPECT_EQ(squared, 49);
}

// Calculator counts a query for IUnsafe, but Plain links no interface that could answer it. The
// result is therefore the same uncounted pointer as for IExceptionData, and neither is released.
TEST(QueryInterface, ObjectWithoutInterfacesAnswersIUnsafeUncounted) {
    auto* object = new Plain();
    auto iface = own<IInterface>(object);
    int32_t result = 0;
    void* unsafe = query(iface.get(), IUnsafe::iid, &result);
    EXPECT_EQ(result, S_OK_RESULT);
    EXPECT_EQ(sideCount(object), 1) << "the IExceptionData remap answers IUnsafe and counts nothing";
    void* data = query(iface.get(), IExceptionData::iid, &result);
    EXPECT_EQ(unsafe, data);
}

TEST(QueryInterface, EmptyPointerQueriesNothing) {
    InterfacePtr<ICalc> empty;
    EXPECT_FALSE(empty.queryInterface<INamed>());
}

TEST(Lifetime, CreatingAndDestroyingLeavesTheLiveCount) {
    // Both counters are shared by the whole process, so the test compares differences and not
    // absolute values.
    const int64_t before = moduleState().liveObjects.load();
    const int destroyedBefore = Calculator::destroyed.load();
    {
        auto calc = own<ICalc>(new Calculator());
        EXPECT_EQ(moduleState().liveObjects.load(), before + 1);
        InterfacePtr<ICalc> copy = calc;
        // The copy raised the count to 2, and the move passes that reference on without changing
        // it. moved and calc hold the two references from here.
        InterfacePtr<ICalc> moved = std::move(copy);
        EXPECT_FALSE(copy);
        // This release takes the count from 2 to 1 behind the pointers' backs. The addRef after it
        // restores the balance; without it the two destructors would release once too often.
        EXPECT_EQ(calc->release(), 1u) << "release answers the side's new count";
        calc->addRef();
    }
    EXPECT_EQ(Calculator::destroyed.load(), destroyedBefore + 1);
    EXPECT_EQ(moduleState().liveObjects.load(), before);
}

// Each side ends when its own count reaches zero, and the memory is freed when the second side
// ends, whichever that is. Both orders are run.
TEST(TwoSided, EachSideEndsOnItsOwnAndMemoryGoesWithTheLast) {
    struct Case {
        const char* name;
        int firstReleased;
        const char* logAfterFirst;
        const char* logAfterBoth;
    };
    const Case cases[] = {
        {"side 0 first", 0, "side0;", "side0;side1;freed;"},
        {"side 1 first", 1, "side1;", "side1;side0;freed;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string log;
        std::atomic<int> freed{0};
        auto* object = new TwoSided(&log, &freed);
        auto side0 = static_cast<LifeTimeController<0>*>(object)->asInterface<ICalc>();
        auto side1 = static_cast<LifeTimeController<1>*>(object)->asInterface<INamed>();
        EXPECT_EQ(object->totalReferences(), 2);

        // detach moves the reference into first and leaves that smart pointer empty. The two
        // resets further down can then run in either case: one does nothing, the other ends the
        // remaining side.
        IInterface* first = c.firstReleased == 0 ? static_cast<IInterface*>(side0.detach())
                                                 : static_cast<IInterface*>(side1.detach());
        EXPECT_EQ(first->release(), 0u) << "the side's count, not the total";
        EXPECT_EQ(log, c.logAfterFirst);
        // The side that ended had a count of 0, but the total is still 1, so the object must not
        // be freed yet.
        EXPECT_EQ(freed.load(), 0);
        side0.reset();
        side1.reset();
        EXPECT_EQ(log, c.logAfterBoth);
        EXPECT_EQ(freed.load(), 1);
    }
}

TEST(TwoSided, ASideNeverAnswersTheOtherSidesInterfaces) {
    std::string log;
    std::atomic<int> freed{0};
    auto* object = new TwoSided(&log, &freed);
    auto side0 = static_cast<LifeTimeController<0>*>(object)->asInterface<ICalc>();
    auto side1 = static_cast<LifeTimeController<1>*>(object)->asInterface<INamed>();
    EXPECT_FALSE(side0.queryInterface<INamed>());
    EXPECT_FALSE(side1.queryInterface<ICalc>());

    // IInterface on each side counts that side only; IExceptionData counts nothing anywhere.
    auto base1 = side1.queryInterface<IInterface>();
    EXPECT_EQ(static_cast<void*>(base1.get()), static_cast<void*>(side1.get()));
    EXPECT_EQ(static_cast<LifeTimeController<1>*>(object)->sideReferences(), 2);
    EXPECT_EQ(static_cast<LifeTimeController<0>*>(object)->sideReferences(), 1);
    for (IUnsafe* side : {static_cast<IUnsafe*>(side0.get()), static_cast<IUnsafe*>(side1.get())}) {
        void* data = nullptr;
        EXPECT_EQ(side->queryInterface(&IExceptionData::iid, &data), S_OK_RESULT);
        EXPECT_NE(data, nullptr);
    }
    // One reference on side 0 and two on side 1, from side1 and base1. The two IExceptionData
    // queries added nothing.
    EXPECT_EQ(object->totalReferences(), 3);
}

// A lost decrement would leave an object undestroyed, and a doubled one could destroy it twice or
// too early. The destroyed counter must therefore grow by exactly one per trial, 20 in total.
TEST(Concurrency, ManyThreadsCountAndDestroyExactlyOnce) {
    constexpr int threads = 8;
    constexpr int rounds = 20000;
    const int destroyedBefore = Calculator::destroyed.load();
    for (int trial = 0; trial < 20; ++trial) {
        auto* object = new Calculator();
        // Every thread gets a reference of its own and drops it at the end.
        std::vector<ICalc*> handed;
        // The references are handed out before any thread starts, so the count cannot reach zero
        // in between. This thread keeps none itself, so object must not be used once the threads
        // run.
        for (int t = 0; t < threads; ++t)
            handed.push_back(own<ICalc>(object).detach());
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            // p is captured by value, because t changes while earlier threads are already running.
            pool.emplace_back([p = handed[t]] {
                // 20000 / 20 gives 1000 passes per thread in each trial. A pass adds two
                // references and drops both, one through ICalc and one through INamed, so both
                // paths meet in the same count.
                for (int i = 0; i < rounds / 20; ++i) {
                    p->addRef();
                    void* other = nullptr;
                    p->queryInterface(&INamed::iid, &other);
                    static_cast<IInterface*>(other)->release();
                    p->release();
                }
                // Drops the reference handed to this thread. The last thread to get here destroys
                // the object, so p is not touched afterwards.
                p->release();
            });
        }
        for (auto& t : pool)
            t.join();
    }
    EXPECT_EQ(Calculator::destroyed.load(), destroyedBefore + 20);
}
