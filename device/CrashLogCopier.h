#pragma once
// The crash-log copier: the device gathers its crash logs ("com.apple.crashreportmover"), then
// the crash-report area ("com.apple.crashreportcopymobile", AFC) is copied into a local folder
// and every file that arrived whole is removed from the device, so the next run copies only what
// is new. Both calls block the calling thread; a failure is a negative result with its text in
// EngineErrorText, in the style of the device library (and of the backup engine, which shares
// the buffer).
//
// The area is outside input: its folders are walked without recursion and only so deep, a file
// is read no further than the size the device gave for it, a copy appears under its name only
// once whole (never over another log: a different one of the same name gets a numbered name),
// and a device file goes only after its own copy is in place.

#include "device/CrashLogEntries.h"

#include <libimobiledevice/afc.h>
#include <libimobiledevice/service.h>

#include <cstdint>
#include <functional>
#include <string>

namespace ui {
class ProgressReporter;
}

// Folders deeper than this below the area's top stay on the device; real areas nest a few levels.
constexpr int kMaxCrashLogDepth = 32;

// What a copy shows while it runs and reports besides its result.
struct CrashLogCopyControl {
    // Updated with the file being copied; its Cancel stops the copy (a partial file goes).
    ui::ProgressReporter* progress = nullptr;
    int tooDeep = 0;         // folders left on the device because they lie too deep
    bool cancelled = false;  // the user stopped it: what was not yet copied stays on the device
};

// 0 when the device was reached and its area copied (or the user cancelled); -1 with the reason
// in EngineErrorText.
int CopyCrashLogs(const char* udid, const char* localFolder, CrashLogCopyControl* control = nullptr);

// Copies deviceFolder (relative to the area's root: "." is the top) into localFolder with
// everything below it and removes what it copied: 0, or -1 when the folder could not be read or,
// at a level that copied files, when the last thing it dealt with failed.
int CopyCrashLogTree(afc_client_t afc, const char* deviceFolder, const char* localFolder,
                     CrashLogCopyControl* control = nullptr);

// One wait for the mover's "ping" (a receive of at most timeoutMs); tests put in a quicker one.
using CrashMoverReceive =
    std::function<service_error_t(service_client_t client, char* data, uint32_t size, uint32_t* received,
                                  unsigned int timeoutMs)>;
CrashMoverReceive SetCrashMoverReceive(CrashMoverReceive receive);
