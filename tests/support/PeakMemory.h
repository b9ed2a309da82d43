#pragma once
// The memory and time one piece of work takes, measured in a child process so that what other
// tests of the same runner took before doesn't count.

#include <chrono>
#include <cstdint>
#include <functional>

namespace testing_support {

struct WorkCost {
    bool ran = false;            // the child finished the work and reported
    uint64_t peakBytes = 0;      // resident memory at its highest, above what the child began with
    std::chrono::milliseconds time{0};
    int result = 0;              // what the work returned
};

// The same within this process, for work that needs its threads or windows: ResetPeakMemory, the
// work, then PeakMemoryBytes is the most this process held meanwhile.
void ResetPeakMemory();
uint64_t PeakMemoryBytes();

// Runs work in a forked child (no threads of the parent survive into it: keep work to one thread
// or ones it starts itself).
WorkCost MeasureInChild(const std::function<int()>& work);

}  // namespace testing_support
