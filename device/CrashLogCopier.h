#pragma once
// The crash-log copier: the device gathers its crash logs ("com.apple.crashreportmover"), then
// the crash-report area ("com.apple.crashreportcopymobile", AFC) is copied into a local folder
// and every file that arrived whole is removed from the device, so the next run copies only what
// is new. Both calls block the calling thread; a failure is a negative result with its text in
// EngineErrorText, in the style of the device library (and of the backup engine, which shares
// the buffer).

#include "device/CrashLogEntries.h"

#include <libimobiledevice/afc.h>
#include <libimobiledevice/service.h>

#include <cstdint>
#include <functional>
#include <string>

// 0 when the device was reached and its area copied; -1 with the reason in EngineErrorText.
int CopyCrashLogs(const char* udid, const char* localFolder);

// Copies deviceFolder (relative to the area's root: "." is the top) into localFolder recursively
// and removes what it copied: 0, or -1 when the folder could not be read or, at a level that
// copied files, when the last thing it dealt with failed.
int CopyCrashLogTree(afc_client_t afc, const char* deviceFolder, const char* localFolder);

// One wait for the mover's "ping" (a receive of at most timeoutMs); tests put in a quicker one.
using CrashMoverReceive =
    std::function<service_error_t(service_client_t client, char* data, uint32_t size, uint32_t* received,
                                  unsigned int timeoutMs)>;
CrashMoverReceive SetCrashMoverReceive(CrashMoverReceive receive);
