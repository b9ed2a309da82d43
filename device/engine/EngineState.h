#pragma once
// What every run of the built-in backup engine shares. Runs never overlap (a job holds the
// application-modal progress dialog, the encryption switch blocks the user-interface thread), so
// only the cancel count, which the device library's notification thread raises, is atomic.
// The engine keeps the style of the device library it drives: operations return an int (0
// success, negative failure) and leave their reason as UTF-8 text in EngineErrorText.

#include <atomic>
#include <cstddef>
#include <string>

constexpr size_t EngineErrorCapacity = 512;

// The last failure text of the engine (or of the crash-log copier), NUL-terminated UTF-8.
extern char EngineErrorText[EngineErrorCapacity];
// Raised by the device's cancel notification; a value above 0 stops the run.
extern std::atomic<int> EngineCancelCount;
// Set, with the count, when the cancel came from the device (not from the program's stop).
extern std::atomic<bool> EngineDeviceCancelled;
// The device's last overall progress in percent.
extern double EngineProgress;

// Replaces EngineErrorText by the formatted text, cut to 511 bytes at a character boundary.
void EngineSetError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void EngineSetErrorText(const std::string& text);
// The text as a std::string (tests, callers that show it).
std::string EngineErrorString();

// Resets the three values at the start of a run.
void EngineResetState();

// The program is ending: the run in progress stops at its next step, as at the device's cancel,
// and so does any run that starts afterwards (until called with false). Any thread.
void EngineRequestStop(bool stop = true);

// The device's code for a C error number, in status responses and file error entries.
int mb2_device_error_code(int errnum);

// The notification-proxy callback of a run (the device library's notification thread): the
// device's "com.apple.itunes-client.syncCancelRequest" raises EngineCancelCount and sets
// EngineDeviceCancelled; every other
// name is ignored.
void mb2_on_device_notification(const char* name, void* userData);
