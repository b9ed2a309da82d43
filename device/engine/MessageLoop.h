#pragma once
// The DeviceLink message loop: once a backup, restore or encryption change was requested, the
// device leads. The loop receives its messages, dispatches them by name to the handlers (file
// transfer, local folders, free space), keeps the progress, watches for a cancel and turns the
// device's verdict into the run's result and error text.

#include <plist/plist.h>

#include <string>

struct EngineRun;

// Takes the overall progress of a message that carries one (item 3, or item 2 for uploads):
// a value above 0 becomes EngineProgress.
void mb2_take_progress(plist_t message, const std::string& name);

// Runs one message through its handler. True when it ends the loop (the device's verdict or its
// disconnect message).
bool mb2_dispatch_message(EngineRun& run, plist_t message, const std::string& name);

// Serves the device until its verdict, its disconnect message, a cancel, a lost connection or a
// device that stays silent; returns run.result (0 success, -code the device's error code, -1,
// -1000 not ready).
int mb2_message_loop(EngineRun& run);

// Sends a status response (value may be null; it stays the caller's); a failure to send leaves
// its text in EngineErrorText. False when it could not be sent.
bool mb2_send_status(EngineRun& run, int code, const char* text, plist_t value);
