/*
 * Keeps the state through which a run is stopped and explains its failure. A stop by the program
 * and a cancel by the device both raise one counter, so the transfer loops test only that. The
 * program's request is also kept in a separate flag, from which the reset at a run's start
 * rebuilds the counter.
 */
#include "device/engine/EngineState.h"

#include "device/engine/DeviceReplies.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

char EngineErrorText[EngineErrorCapacity] = {};
std::atomic<int> EngineCancelCount{0};
std::atomic<bool> EngineDeviceCancelled{false};
double EngineProgress = 0;

void EngineSetErrorText(const std::string& text) {
    const std::string kept = CutUtf8(text, EngineErrorCapacity - 1);
    std::memcpy(EngineErrorText, kept.data(), kept.size());
    EngineErrorText[kept.size()] = '\0';
}

void EngineSetError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Measuring uses up an argument list, so the first pass gets a copy and the second the
    // original.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? size_t(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    EngineSetErrorText(text);
}

std::string EngineErrorString() { return EngineErrorText; }

namespace {
std::atomic<bool> g_stopRequested{false};
}

void EngineRequestStop(bool stop) {
    g_stopRequested = stop;
    if (stop) ++EngineCancelCount;
}

void EngineResetState() {
    // A stop asked before the run began still holds.
    EngineCancelCount = g_stopRequested ? 1 : 0;
    EngineDeviceCancelled = false;
    EngineProgress = 0;
    EngineErrorText[0] = '\0';
}

// Never yields 0, which the upload handler takes as no failure kept yet; EINVAL, for one, gives
// -1.
int mb2_device_error_code(int errnum) {
    switch (errnum) {
        case ENOENT: return -6;
        case EEXIST: return -7;
        case ENOTDIR: return -8;
        case EISDIR: return -9;
        case ELOOP: return -10;
        case EIO: return -11;
        case ENOSPC: return -15;
        default: return -1;
    }
}

void mb2_on_device_notification(const char* name, void*) {
    if (name && *name && std::strcmp(name, "com.apple.itunes-client.syncCancelRequest") == 0) {
        // Set before the count, so whoever sees this raise also finds the flag.
        EngineDeviceCancelled = true;
        ++EngineCancelCount;
    }
}
