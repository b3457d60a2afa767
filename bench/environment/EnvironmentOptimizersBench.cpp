/*
 * Measures how the throughput of two parallel optimisers grows from one to eight threads, and how
 * long a running worker takes to stop. Throughput runs combine a wall clock with differences of
 * ProcessUsage, which separates time lost between threads from cores the machine did not give.
 * TimedFeaturesWorker hooks into the feature optimiser's generation cycle, so its clock starts
 * after initialisation and ends before the join. The stop benchmarks run that worker on a second
 * thread and time only the stop and the wait for it. From three repetitions, main then pairs
 * counters by benchmark name and prints speed-ups and ratios.
 */
#include "EnvironmentBenchSupport.h"
#include "bench/BenchRatios.h"
#include "environment/core/FeaturesOptimizationParallelWorker.h"
#include "environment/core/TrackingQualityParallelWorker.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <random>
#include <thread>

using namespace OndrixService;

namespace {

using namespace EnvironmentBench;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

OndrixFramework::ParallelWorkerOptions quiet(uint32_t threads) {
    OndrixFramework::ParallelWorkerOptions options;
    options.threadsCount = threads;
    // The optimisers' own scaling, not the time that other programs on a shared machine leave to
    // idle-priority threads.
    options.priority = OndrixFramework::WorkerPriority::Normal;
    // The same seed base for each thread count, so that runs to be compared do not differ in their
    // seeds.
    options.seedBase = 9;
    options.log = [](const std::string&) {};
    return options;
}

// 64 attempts of 30 bars on a 20 x 20 "puzzle" field.
void TrackingAttempts(benchmark::State& state) {
    const uint32_t threads = static_cast<uint32_t>(state.range(0));
    const auto tracking = metricCache<TrackingMetric::Cache>("puzzle");
    const auto editor = editorCache("puzzle");
    // Taken after both caches are fetched, so loading them counts neither as processor time nor as
    // wall time.
    const ProcessUsage before = ProcessUsage::now();
    const auto start = Clock::now();
    for (auto _ : state) {
        TrackingQualityParallelWorker worker(tracking, editor, {20, 20}, {}, 30, 64, quiet(threads));
        worker.run();
    }
    const ProcessUsage used = ProcessUsage::now() - before;
    // The 64 repeats the attempt count passed to the worker above; the two must change together or
    // each counter derived from it is wrong.
    const double attempts = 64.0 * static_cast<double>(state.iterations());
    // A rate counter is divided by the benchmark's measured time. UseRealTime below makes that
    // wall time; the main thread's processor time would leave out the work done on other threads.
    state.counters["attempts"] = benchmark::Counter(attempts, benchmark::Counter::kIsRate);
    state.counters["cpuPerAttempt"] = used.cpuSeconds / attempts;
    // Processor seconds over wall seconds: 8 seconds of processor time within 2 seconds of wall
    // time means four cores were busy on average.
    state.counters["cores"] = used.cpuSeconds / secondsSince(start);
    state.counters["waits"] = used.voluntarySwitches;
    state.counters["preempted"] = used.involuntarySwitches;
}
BENCHMARK(TrackingAttempts)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Counts the genomes measured once the first population is complete, over 60 generations.
class TimedFeaturesWorker : public FeaturesOptimizationParallelWorker {
public:
    using FeaturesOptimizationParallelWorker::FeaturesOptimizationParallelWorker;
    // Starts the clock on its first call and passes that call on to the base class. With stopAfter
    // at 60, calls 1 to 60 produce generations, and call 61 finds the counter at 60, records time
    // and usage, and stops the worker with an empty batch. The readings come before stop(), so
    // shutting down the threads is not part of them. A run that ends earlier leaves elapsed at 0.
    std::vector<Genome> nextInputs() override {
        if (generations == 0) {
            start = Clock::now();
            usageAtStart = ProcessUsage::now();
        }
        if (generations++ == stopAfter) {
            elapsed = secondsSince(start);
            used = ProcessUsage::now() - usageAtStart;
            stop();
            return {};
        }
        return FeaturesOptimizationParallelWorker::nextInputs();
    }
    // Counts each output that arrives and, separately, those that hold a value, then hands the
    // output on. The base class must still receive it, because the optimisation goes on from
    // there.
    void consumeOutput(std::optional<FeaturesOptimizationUnit> output) override {
        ++measured;
        feasible += output.has_value();
        FeaturesOptimizationParallelWorker::consumeOutput(std::move(output));
    }
    int generations = 0;
    // May be raised before run() when the worker should keep going until it is stopped from
    // outside, as StopAndJoin does.
    int stopAfter = 60;
    std::size_t measured = 0;
    std::size_t feasible = 0;
    Clock::time_point start;
    double elapsed = 0;
    ProcessUsage usageAtStart;
    ProcessUsage used;
};

FeaturesOptimizationOptions featuresOptions(uint32_t threads) {
    FeaturesOptimizationOptions options;
    options.worker = quiet(threads);
    return options;
}

// The page's defaults: population 500, survival 0.2, mutability 0.1, "Tracking quality" 95 %.
double pageFloor(const RigidEditorField& field, double trackingQuality) {
    // Four rotations for each cell: a 20 x 20 field gives 1,600, and log(0.95) times 1,600 is
    // about -82.07. The floor then lies 82.07 below the quality passed in.
    const double cells = static_cast<double>(static_cast<uint64_t>(field.width() * field.height() * 4));
    return std::log(95.0 / 100.0) * cells + trackingQuality;
}

void FeaturesGenerations(benchmark::State& state) {
    const uint32_t threads = static_cast<uint32_t>(state.range(0));
    const RigidEditorField field = randomField("yellow", 20, 60, 21);
    const auto tracking = metricCache<TrackingMetric::Cache>("yellow");
    const auto features = metricCache<FeaturesMetric::Cache>("yellow");
    // The floor comes from the starting field's own quality, so it has to be worked out again
    // whenever the field changes.
    const double floor = pageFloor(field, TrackingMetric(&field, tracking.get()).getQuality());
    std::size_t measured = 0, feasible = 0;
    double elapsed = 0;
    ProcessUsage used;
    for (auto _ : state) {
        TimedFeaturesWorker worker(tracking, features, field, floor, 500, 0.2, 0.1, featuresOptions(threads));
        worker.run();
        // Reports the worker's own interval as the iteration time, which leaves out construction,
        // the first population and the join. The rate counters below are divided by this time.
        state.SetIterationTime(worker.elapsed);
        elapsed = worker.elapsed;
        // Usage and elapsed time are overwritten by each iteration, while the genome counts add
        // up. The per-genome figure below therefore depends on the single iteration that is
        // registered.
        used = worker.used;
        measured += worker.measured;
        feasible += worker.feasible;
    }
    state.counters["genomes"] =
        benchmark::Counter(static_cast<double>(measured), benchmark::Counter::kIsRate);
    state.counters["waits"] = used.voluntarySwitches;
    state.counters["preempted"] = used.involuntarySwitches;
    // Processor time over wall time: how many cores the run had, on a machine shared with others.
    state.counters["cores"] = elapsed > 0 ? used.cpuSeconds / elapsed : 0;
    // Processor time per genome: flat across thread counts when the threads do not get in each
    // other's way, whatever the machine's load.
    state.counters["cpuPerGenome"] = measured > 0 ? used.cpuSeconds / static_cast<double>(measured) : 0;
    state.counters["feasible"] =
        benchmark::Counter(static_cast<double>(feasible), benchmark::Counter::kIsRate);
}
BENCHMARK(FeaturesGenerations)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Stop plus join on 100 x 100 with 1,000 bars, against one genome measurement there.
struct LargeSetup {
    RigidEditorField field = randomField("yellow", 100, 1000, 21);
    std::shared_ptr<const TrackingMetric::Cache> tracking = metricCache<TrackingMetric::Cache>("yellow");
    std::shared_ptr<const FeaturesMetric::Cache> features = metricCache<FeaturesMetric::Cache>("yellow");
};
// Built on first use and shared by the genome and stop benchmarks, so all of them work on the same
// bars and the ratios in main compare like with like.
const LargeSetup& large() {
    static const LargeSetup setup;
    return setup;
}

void MeasureOneGenome(benchmark::State& state) {
    const LargeSetup& setup = large();
    TimedFeaturesWorker worker(setup.tracking, setup.features, setup.field, -1e300, 0, 0.2, 0.1,
                               featuresOptions(1));
    worker.run(); // population 0: builds the options and ends by itself
    // One entry per option, so this has to follow run(), which builds the options.
    const std::vector<uint64_t> genome(worker.options().size(), 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(worker.measure(genome));
    }
}
BENCHMARK(MeasureOneGenome)->Unit(benchmark::kMillisecond)->UseRealTime();

// Brings a worker with eight threads into the wanted phase, then times only the stop and the wait
// for run() to return. Start-up and the approach to the phase stay out of the result because the
// time is set by hand.
void StopAndJoin(benchmark::State& state, bool inInitialisation) {
    const LargeSetup& setup = large();
    for (auto _ : state) {
        TimedFeaturesWorker worker(setup.tracking, setup.features, setup.field, -1e300,
                                   inInitialisation ? 500 : 16, 0.5, 0.5, featuresOptions(8));
        // Far more generations than the run should reach, so that the worker does not end by
        // itself before stop() is called.
        worker.stopAfter = 1000;
        // The async policy is needed: a deferred call would not begin until get(), and the wait
        // loop below would never see progress.
        auto run = std::async(std::launch::async, [&worker] { worker.run(); });
        // Until the phase is reached and its threads are busy measuring.
        while (inInitialisation ? !worker.progressReport(0).initializing ||
                                      worker.progressReport(0).initializationProgress == 0
                                : worker.generations < 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto start = Clock::now();
        worker.stop();
        // Returns only once run() has come back, which makes this the join half of the
        // measurement; an exception thrown in run() would surface here.
        run.get();
        state.SetIterationTime(secondsSince(start));
    }
}
void StopAndJoinInInitialisation(benchmark::State& state) {
    StopAndJoin(state, true);
}
void StopAndJoinInGenerations(benchmark::State& state) {
    StopAndJoin(state, false);
}
BENCHMARK(StopAndJoinInInitialisation)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(StopAndJoinInGenerations)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runWithRepeatedRatios(argc, argv, 3, [](const RatioReporter& reporter) {
        const unsigned cores = std::thread::hardware_concurrency();
        // Divides a counter at the given thread count by the same counter at one thread, over the
        // repetitions. The suffix must match what the registration adds to the name, such as the
        // iteration count and the kind of time. With a rate the result is a speed-up, with
        // processor time per unit it is a cost ratio.
        const auto speedUp = [&reporter](const char* benchmark, const char* suffix, const char* counter,
                                         const char* threads) {
            return ratioSpread(
                reporter.counterRepetitions(std::string(benchmark) + "/" + threads + suffix, counter),
                reporter.counterRepetitions(std::string(benchmark) + "/1" + suffix, counter));
        };
        const auto row = [](const char* what, const RatioSpread& tracking, const RatioSpread& features) {
            std::printf("%s, median [range] of %zu: tracking %.2f [%.2f-%.2f], features %.2f [%.2f-%.2f]\n",
                        what, std::max(tracking.pairs, features.pairs), tracking.median, tracking.low,
                        tracking.high, features.median, features.low, features.high);
        };
        for (const char* n : {"2", "4", "8"}) {
            // The target is 0.9 of the threads that can really run at once: 8 threads on 4 cores
            // give 0.9 x 4 = 3.6. At most 8 threads are used, so it never exceeds 7.2 and three
            // characters hold it. The core count may be reported as 0 when unknown, and the target
            // then reads 0.0.
            const double threads = std::atof(n);
            const std::string speedUpLabel =
                std::string("speed-up on ") + n + " threads (target " +
                std::to_string(0.9 * std::min<double>(threads, cores)).substr(0, 3) + ", " +
                std::to_string(cores) + " cores)";
            row(speedUpLabel.c_str(), speedUp("TrackingAttempts", "/iterations:1/real_time", "attempts", n),
                speedUp("FeaturesGenerations", "/iterations:1/manual_time", "genomes", n));
            // Processor time per unit of work over one thread's: above 1 the threads cost each
            // other time; at 1 a speed-up short of its target is the cores the machine gave.
            row("  processor time per unit over one thread's",
                speedUp("TrackingAttempts", "/iterations:1/real_time", "cpuPerAttempt", n),
                speedUp("FeaturesGenerations", "/iterations:1/manual_time", "cpuPerGenome", n));
        }
        reporter.printRatio("stop + join in initialisation over one genome measurement",
                            "StopAndJoinInInitialisation/iterations:3/manual_time",
                            "MeasureOneGenome/real_time");
        reporter.printRatio("stop + join in generations over one genome measurement",
                            "StopAndJoinInGenerations/iterations:3/manual_time",
                            "MeasureOneGenome/real_time");
    });
}
