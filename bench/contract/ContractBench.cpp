// The cost of counting and of queryInterface, which the contract wants allocation-free.
#include "support/TestInterfaces.h"

#include <benchmark/benchmark.h>

using namespace ContractTest;

// calc keeps its own reference throughout, so each addRef and release pair returns the count to
// where it began and no destruction is timed.
static void AddRefRelease(benchmark::State& state) {
    auto calc = own<ICalc>(new Calculator());
    for (auto _ : state) {
        calc->addRef();
        benchmark::DoNotOptimize(calc->release());
    }
}
BENCHMARK(AddRefRelease);

static void QueryInterfaceFirstNode(benchmark::State& state) {
    auto calc = own<ICalc>(new Calculator());
    for (auto _ : state) {
        void* out = nullptr;
        calc->queryInterface(&INamed::iid, &out);
        // A successful query hands out a counted reference, so the measured time includes this
        // release; without it the count would grow every pass.
        static_cast<IInterface*>(out)->release();
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(QueryInterfaceFirstNode);

static void QueryInterfaceUnknownId(benchmark::State& state) {
    auto calc = own<ICalc>(new Calculator());
    for (auto _ : state) {
        void* out = nullptr;
        // Nothing is released because this id is expected to fail; if Calculator gained
        // IScientific, each pass would leak a reference.
        benchmark::DoNotOptimize(calc->queryInterface(&IScientific::iid, &out));
    }
}
BENCHMARK(QueryInterfaceUnknownId);
