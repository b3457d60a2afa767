// Start to first frame and idle resident memory of the program against a minimal three-tab
// Material window (AppMinimalTabsWindow, built beside this bench), in the same run: pairs of
// starts, the order alternating from pair to pair, every program start on the same prepared
// data folder (a user's second start). Prints each pair, then the median and spread (least and
// most) of both and of their ratios.
// Run in a real X window: bash cmake/RunOnXvfb.sh default <folder> build/bin/AppStartupBench
// (--benchmark_repetitions sets the number of pairs, 5 unless given).

#include "StartupReport.h"

#include "app/Startup.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kProgramChildFlag = "--program-child";
constexpr int kDefaultPairs = 5;
// A start that shows no frame by then is taken as failed.
constexpr int kChildTimeoutMs = 120000;

struct Sample {
    double frameMs = 0;
    double loadMs = 0;
    double cpuMs = 0;
    long rssKb = 0;
    long anonKb = 0;
};

struct Pair {
    Sample program;
    Sample window;
};

std::vector<Pair> pairs;
std::string benchFolder;

// The folder of this executable, where the minimal window is built too.
std::string ownFolder() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return ".";
    path[length] = '\0';
    std::string text(path);
    return text.substr(0, text.rfind('/'));
}

// Starts the executable with its arguments and the start moment, and reads its report line.
bool runChild(const std::string& executable, std::vector<std::string> arguments, Sample& sample) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    arguments.insert(arguments.begin(), executable);
    arguments.push_back(StartupReport::kStartFlag);
    const int64_t start = StartupReport::nowNs();
    arguments.push_back(std::to_string(start));
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, executable.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return false;
    }
    std::string text;
    char buffer[512];
    while (text.find("startup ") == std::string::npos || text.back() != '\n') {
        pollfd readable{out[0], POLLIN, 0};
        if (poll(&readable, 1, kChildTimeoutMs) <= 0)
            break;
        const ssize_t got = read(out[0], buffer, sizeof(buffer));
        if (got <= 0)
            break;
        text.append(buffer, size_t(got));
    }
    close(out[0]);
    const size_t at = text.find("startup ");
    const bool reported =
        at != std::string::npos &&
        std::sscanf(text.c_str() + at, "startup frame_ms=%lf load_ms=%lf cpu_ms=%lf rss_kb=%ld anon_kb=%ld",
                    &sample.frameMs, &sample.loadMs, &sample.cpuMs, &sample.rssKb, &sample.anonKb) == 5;
    if (!reported)
        kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    return reported;
}

bool startProgram(Sample& sample) {
    return runChild(ownFolder() + "/AppStartupBench", {kProgramChildFlag}, sample);
}

bool startWindow(Sample& sample) {
    return runChild(ownFolder() + "/AppMinimalTabsWindow", {}, sample);
}

// One pair per repetition; the pair's order alternates so neither start always runs warm.
void BM_StartupPair(benchmark::State& state) {
    for (auto _ : state) {
        Pair pair;
        const bool programFirst = pairs.size() % 2 == 0;
        const bool done = programFirst ? startProgram(pair.program) && startWindow(pair.window)
                                       : startWindow(pair.window) && startProgram(pair.program);
        if (!done) {
            state.SkipWithError("a start did not report its first frame");
            return;
        }
        state.SetIterationTime(pair.program.frameMs / 1000.0);
        state.counters["program_ms"] = pair.program.frameMs;
        state.counters["window_ms"] = pair.window.frameMs;
        state.counters["frame_ratio"] = pair.program.frameMs / pair.window.frameMs;
        state.counters["program_MB"] = double(pair.program.rssKb) / 1024.0;
        state.counters["window_MB"] = double(pair.window.rssKb) / 1024.0;
        state.counters["rss_ratio"] = double(pair.program.rssKb) / double(pair.window.rssKb);
        pairs.push_back(pair);
    }
}
BENCHMARK(BM_StartupPair)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

struct Spread {
    double median = 0;
    double least = 0;
    double most = 0;
};

Spread spreadOf(std::vector<double> values) {
    Spread spread;
    if (values.empty())
        return spread;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    spread.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    spread.least = values.front();
    spread.most = values.back();
    return spread;
}

template <class Field> void printSpread(const char* label, const char* unit, Field field) {
    std::vector<double> values;
    for (const Pair& pair : pairs)
        values.push_back(field(pair));
    const Spread s = spreadOf(values);
    std::printf("%-28s median %8.2f%s  (%.2f - %.2f)\n", label, s.median, unit, s.least, s.most);
}

void printSummary() {
    std::printf("\n%zu pairs, interleaved\n", pairs.size());
    printSpread("program start to frame", " ms", [](const Pair& p) { return p.program.frameMs; });
    printSpread("window start to frame", " ms", [](const Pair& p) { return p.window.frameMs; });
    printSpread("frame ratio", "   ", [](const Pair& p) { return p.program.frameMs / p.window.frameMs; });
    printSpread("program start to QML loaded", " ms", [](const Pair& p) { return p.program.loadMs; });
    printSpread("window start to QML loaded", " ms", [](const Pair& p) { return p.window.loadMs; });
    printSpread("program processor to frame", " ms", [](const Pair& p) { return p.program.cpuMs; });
    printSpread("window processor to frame", " ms", [](const Pair& p) { return p.window.cpuMs; });
    printSpread("processor ratio", "   ", [](const Pair& p) { return p.program.cpuMs / p.window.cpuMs; });
    printSpread("program idle resident", " MB", [](const Pair& p) { return p.program.rssKb / 1024.0; });
    printSpread("window idle resident", " MB", [](const Pair& p) { return p.window.rssKb / 1024.0; });
    printSpread("resident ratio", "   ",
                [](const Pair& p) { return double(p.program.rssKb) / p.window.rssKb; });
    printSpread("program anonymous", " MB", [](const Pair& p) { return p.program.anonKb / 1024.0; });
    printSpread("window anonymous", " MB", [](const Pair& p) { return p.window.anonKb / 1024.0; });
}

// Every start sees the same folders of this run: the program's data, preferences and caches.
bool prepareFolders() {
    char folder[] = "/tmp/ondrix-startup-bench.XXXXXX";
    if (!mkdtemp(folder))
        return false;
    benchFolder = folder;
    setenv("ONDRIX_LOCAL_FOLDER", (benchFolder + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (benchFolder + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (benchFolder + "/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (benchFolder + "/cache").c_str(), 1);
    // One start of each first: the data folder is seeded and the files are read once.
    Sample warm;
    return startProgram(warm) && startWindow(warm);
}

// The program started as main starts it, reporting its first frame and idle memory.
int runProgramChild(int argc, char** argv) {
    const int64_t start = StartupReport::startFromArguments(argc, argv);
    int programArgc = 1;
    char* programArgv[] = {argv[0], nullptr};
    OndrixService::LinuxStartupPlatform platform;
    OndrixService::StartupOptions options;
    options.beforeEventLoop = [start](QQmlApplicationEngine& engine) {
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
        if (window)
            StartupReport::watch(window, start,
                                 [window] { QMetaObject::invokeMethod(window, "closeApplication"); });
    };
    return OndrixService::runProgram(programArgc, programArgv, platform, options);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kProgramChildFlag) == 0)
        return runProgramChild(argc, argv);

    std::vector<char*> arguments(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=" + std::to_string(kDefaultPairs);
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i)
        repetitionsGiven = repetitionsGiven || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    if (!repetitionsGiven)
        arguments.push_back(repetitions.data());
    int benchArgc = int(arguments.size());
    benchmark::Initialize(&benchArgc, arguments.data());
    if (!prepareFolders()) {
        std::fprintf(stderr,
                     "the warm-up starts failed (an X server is needed: run under cmake/RunOnXvfb.sh)\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    std::string remove = "rm -rf '" + benchFolder + "'";
    return std::system(remove.c_str()) == 0 ? 0 : 1;
}
