#pragma once

#include <string>
#include <vector>

// The command line of a benchmark program with `repetitions` runs of each benchmark, interleaved
// at random, added unless the command line already says how many: on a machine shared with
// others a burst of load then falls on both sides of a ratio alike, and each figure comes with
// its spread. Holds the added arguments; argv() stays valid as long as the object.
class BenchRepetitions {
public:
    BenchRepetitions(int argc, char** argv, int repetitions)
        : m_extra{"--benchmark_repetitions=" + std::to_string(repetitions),
                  "--benchmark_enable_random_interleaving=true"},
          m_arguments(argv, argv + argc) {
        bool given = false;
        for (int i = 1; i < argc; ++i) {
            given = given || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
        }
        if (!given) {
            for (std::string& argument : m_extra) {
                m_arguments.push_back(argument.data());
            }
        }
        m_count = static_cast<int>(m_arguments.size());
        m_arguments.push_back(nullptr);
    }
    BenchRepetitions(const BenchRepetitions&) = delete;
    BenchRepetitions& operator=(const BenchRepetitions&) = delete;

    int& argc() { return m_count; }
    char** argv() { return m_arguments.data(); }

private:
    std::vector<std::string> m_extra;
    std::vector<char*> m_arguments;
    int m_count = 0;
};
