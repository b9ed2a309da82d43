#pragma once
// The built-in backup engine's one blocking call: it backs a device up into a folder, restores a
// backup folder onto a device, or switches the device's backup encryption on or off, speaking
// the device's backup service itself. One run at a time (the process-wide state of
// EngineState.h is shared). The reason of a failure is left in EngineErrorText.

#include <libimobiledevice/libimobiledevice.h>
#include <plist/plist.h>
#include <wx/string.h>

#include <functional>

class wxWindow;

// Results besides 0 (the device reported success) and -code (the device's error code).
constexpr int EngineDeclined = 1;       // the user declined the incremental-backup notice
constexpr int EngineFailed = -1;        // preparation failed or refused, disconnect, cancel, no verdict
constexpr int EngineNotReady = -1000;   // the device didn't answer

// udid: the device. sourceUdid: the backup's device (null for the encryption change).
// dataFolder: a backup's parent folder (the device writes below dataFolder/UDID), or the folder
// of the backup restored. backupFolder: the folder whose Info.plist, Status.plist and manifests
// are used. mode: 0 backup, 1 restore, 5 encryption change. flags: the restore bits, or
// BACKUP_FLAG_ENCRYPTION_ON / _OFF. postEvents: progress goes to PostJobProgress.
int RunBackupEngine(const char* udid, const char* sourceUdid, const char* dataFolder, const char* backupFolder,
                    int mode, int flags, const char* password, const char* newPassword, bool postEvents);

// The same run with its status texts and progress handed to status (on the engine's thread)
// instead of PostJobProgress.
using EngineStatus = std::function<void(const wxString& text, int value)>;
int RunBackupEngineWithStatus(const char* udid, const char* sourceUdid, const char* dataFolder,
                              const char* backupFolder, int mode, int flags, const char* password,
                              const char* newPassword, const EngineStatus& status);

// Switches backup encryption on (newPassword) or off (password) for the device, from the
// user-interface thread: the engine runs on a worker thread while a progress window (parent)
// shows its status, the device's passcode request included, and keeps the program answering.
// The engine's result; after a result other than 0 the caller shows EngineErrorText.
int ChangeBackupEncryption(const char* udid, bool switchOn, const char* password, const char* newPassword,
                           wxWindow* parent);

// Posts a notification to the device through a notification-proxy session of its own; a service
// that doesn't start leaves "Could not start %s\n" in EngineErrorText.
void mb2_post_device_notification(idevice_t device, const char* name);

// The restored backup's Status.plist says its snapshot finished; false with the texts otherwise.
bool mb2_status_check_snapshot_state(const char* backupFolder);

// The device's version number from a "ProductVersion" text: major << 16 | minor << 8 | patch
// (the low 8 bits of each), 0 when fewer than two numbers are there.
unsigned mb2_device_version(const char* productVersion);

// Overwrites every string of the tree (passwords on their way to the device) before it is freed.
void mb2_wipe_strings(plist_t node);
