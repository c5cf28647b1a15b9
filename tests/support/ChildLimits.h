#pragma once
// Limits of a child process for the tests that run one (platform/ChildProcess.h).

#include <chrono>

#include "platform/ChildProcess.h"

namespace pondrel::test {

// Limits that a child which ends by itself never reaches on the wall clock, however busy the
// machine; small enough in memory, processor time and output for the cases that reach them.
inline ChildLimits testLimits()
{
    ChildLimits limits;
    limits.wallClock = std::chrono::minutes{10};
    limits.cpuSeconds = 1;
    limits.extraMemoryBytes = 64u << 20;
    limits.maxOutputBytes = 1u << 20;
    return limits;
}

// For a child that waits forever: it is killed when this runs out, however fast the machine is.
inline void shortWallClock(ChildLimits& limits) { limits.wallClock = std::chrono::milliseconds{300}; }

}  // namespace pondrel::test
