#pragma once
// One run of the built-in engine as its message loop and handlers share it.

#include <wx/string.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class DeviceLink;
class RestoreIndex;

// What a run does; a run whose preparation failed or was refused becomes EngineModeLeave.
enum EngineMode {
    EngineModeBackup = 0,
    EngineModeRestore = 1,
    EngineModeChangeEncryption = 5,
    EngineModeLeave = 6,
};

// How long the engine waits for a device that sends nothing.
struct EngineTimings {
    // Pause after a receive that brought no message.
    std::chrono::milliseconds emptyWait{2000};
    // A run ends as "not ready" at the empty receive after this many.
    int maxEmptyReceives = 100;
    // ... or once its empty receives have taken this long in all: the count alone lets a silent
    // device hold the run for most of an hour (the library waits 30 s per receive).
    std::chrono::seconds silenceLimit{15 * 60};
    // A file transfer gives up when its stream has been silent this long in all.
    std::chrono::seconds transferSilenceLimit{120};
};

struct EngineRun {
    int mode = EngineModeBackup;
    std::string udid;
    // Where the device's paths are read: a backup's parent folder, or the restored backup.
    std::string dataFolder;
    // The folder whose Info.plist, Status.plist and manifests are used.
    std::string backupFolder;
    // Where the device's writes land: a backup's parent folder; for a restore a scratch folder
    // of the run, so that nothing the device asks changes the backup being restored; empty for
    // the encryption change, which refuses every file message.
    std::string writeFolder;
    // A partial restore: its lists lie in a folder apart from the backup, and it sends only the
    // stored files its reduced index (restoreIndex) names.
    bool partialRestore = false;
    // A restore's backup is encrypted (its Manifest.plist says so).
    bool backupEncrypted = false;
    // When set, every path must lie in this first element (a backup: the device's own folder),
    // and a write strictly below it.
    std::string ownRoot;
    // Progress goes to status when set, else to PostJobProgress when postEvents.
    bool postEvents = false;
    std::function<void(const wxString& text, int value)> status;
    DeviceLink* link = nullptr;
    EngineTimings timings;

    // A backup's Status.plist while the run marks the folder unfinished (BackupStatus.h), and
    // where the device's copy of it waits; empty when it isn't marked. statusFromDevice: the
    // device stored, moved or removed the Status.plist it sees.
    std::string statusPath;
    std::string pendingStatusPath;
    bool statusFromDevice = false;
    // The device uploaded, moved, removed or copied something in the folder.
    bool folderChanged = false;
    // A restore's index of the backup (RestoreIndex.h), null when it can't be read; set when a
    // requested file didn't match it, which ends the run.
    std::shared_ptr<const RestoreIndex> restoreIndex;
    bool restoreStopped = false;
    // Set by the message loop.
    int result = -1;
    bool operationOk = false;
    int emptyReceives = 0;
    std::chrono::steady_clock::duration silentTime{};
    // Set by a file transfer whose stream broke (lost, silent too long, out of step): nothing
    // more can be understood on the link, so the loop ends.
    bool linkBroken = false;
    std::chrono::steady_clock::duration transferSilence{};
};
