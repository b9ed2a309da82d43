/*
 * Reads this process's memory counters from /proc/self/status and uses them, in a forked child, to
 * find what one piece of work costs. The child resets its peak, runs the work and writes one
 * Report to a pipe. The parent reads it and fills a WorkCost, whose ran stays false if a step
 * fails.
 */
#include "tests/support/PeakMemory.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {
namespace {
// A "Vm...:  123 kB" line of /proc/self/status, in bytes.
uint64_t StatusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    // field includes its colon; n + 1 steps over the tab after it and stoull stops at the unit, so
    // a VmHWM line of 2048 kB gives 2097152.
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0) return std::stoull(line.substr(n + 1)) * 1024;
    return 0;
}

struct Report {
    uint64_t peak;
    int64_t milliseconds;
    int result;
};
}  // namespace

void ResetPeakMemory() {
    if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
        // On Linux, writing 5 sets the peak back to the present resident size.
        std::fputs("5", clear);
        std::fclose(clear);
    }
}

uint64_t PeakMemoryBytes() { return StatusBytes("VmHWM:"); }

WorkCost MeasureInChild(const std::function<int()>& work) {
    WorkCost cost;
    int fds[2];
    if (::pipe(fds) != 0) return cost;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return cost;
    }
    if (child == 0) {
        ::close(fds[0]);
        ResetPeakMemory();
        const uint64_t start = StatusBytes("VmRSS:");
        const auto began = std::chrono::steady_clock::now();
        Report report{};
        report.result = work();
        report.milliseconds =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
        const uint64_t peak = StatusBytes("VmHWM:");
        // The values are unsigned, so a peak below start must become 0 rather than wrap to a huge
        // number.
        report.peak = peak > start ? peak - start : 0;
        const ssize_t written = ::write(fds[1], &report, sizeof report);
        ::_exit(written == ssize_t(sizeof report) ? 0 : 1);
    }
    ::close(fds[1]);
    Report report{};
    // Read before waiting: as the parent's write end is closed, a child that dies early gives end
    // of file here, not a hang.
    const ssize_t got = ::read(fds[0], &report, sizeof report);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (got == ssize_t(sizeof report) && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        cost.ran = true;
        cost.peakBytes = report.peak;
        cost.time = std::chrono::milliseconds(report.milliseconds);
        cost.result = report.result;
    }
    return cost;
}

}  // namespace testing_support
