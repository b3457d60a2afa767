/*
 * Gives each thread its own generator, built on that thread's first call.
 */
#include "ThreadRandom.h"

namespace OndrixFramework {

RandomGenerator& threadRandom() {
    thread_local RandomGenerator generator;
    return generator;
}

} // namespace OndrixFramework
