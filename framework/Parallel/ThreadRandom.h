#pragma once

#include <cstdint>

namespace OndrixFramework {

// A small pseudo-random generator of integers 0..32767, seeded like srand (seed 1 by default).
// Each thread draws from its own (threadRandom), so threads never share generator state.
class RandomGenerator {
public:
    static constexpr int kMax = 32767;

    explicit RandomGenerator(uint32_t seed = 1) : m_state(seed) {}

    void seed(uint32_t seed) { m_state = seed; }
    int next() {
        m_state = m_state * 1103515245u + 12345u;
        return static_cast<int>((m_state / 65536u) % 32768u);
    }

private:
    uint32_t m_state;
};

// This thread's generator; a new thread starts from seed 1.
RandomGenerator& threadRandom();

} // namespace OndrixFramework
