/*
 * Drives one job with a connected device through libimobiledevice: a backup, a restore, or a
 * change of the backup encryption. RunBackupEngineWithStatus checks its arguments and folders,
 * connects, starts the services, prepares the job, sends one request and hands the run to
 * mb2_message_loop, whose result the closing steps may still overrule. EngineSession holds the
 * connections and the sync lock, while EngineRun carries the mode, folders and link that the
 * helpers and the loop share. Once setup is done, a failing step sets run.mode to EngineModeLeave
 * instead of returning, so that the later steps are skipped but the common ending still runs.
 * Error texts go out through EngineSetError, and cancels arrive through the shared engine state.
 */
#include "device/engine/BackupEngine.h"

#include "device/engine/DeviceHandles.h"
#include "device/engine/DeviceReplies.h"
#include "device/engine/DeviceUdid.h"
#include "device/engine/BackupFlags.h"
#include "device/engine/BackupStatus.h"
#include "device/engine/DeviceLink.h"
#include "device/engine/DeviceNotifications.h"
#include "device/engine/EngineRun.h"
#include "device/engine/RestoreIndex.h"
#include "device/engine/EngineState.h"
#include "device/engine/InfoPlist.h"
#include "device/engine/JobProgress.h"
#include "device/engine/LocalFiles.h"
#include "device/engine/MessageLoop.h"
#include "platform/AppServices.h"
#include "platform/AtomicFile.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"

#include <libimobiledevice/afc.h>
#include <libimobiledevice/diagnostics_relay.h>
#include <libimobiledevice/lockdown.h>
#include <libimobiledevice/mobilebackup2.h>
#include <libimobiledevice/notification_proxy.h>

#include <wx/intl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <sys/stat.h>

using namespace device_handles;

namespace {

const char kLabel[] = "Tolvane";
// The sync notices in the order a run posts them: will start, lock request, did start once the
// lock is held, did finish at the end.
const char kSyncWillStart[] = "com.apple.itunes-mobdev.syncWillStart";
const char kSyncLockRequest[] = "com.apple.itunes-mobdev.syncLockRequest";
const char kSyncDidStart[] = "com.apple.itunes-mobdev.syncDidStart";
const char kSyncDidFinish[] = "com.apple.itunes-mobdev.syncDidFinish";
const char kLockFile[] = "/com.apple.itunes.lock_sync";
const char kIncrementalNotice[] =
    "A backup of this device already exists in this folder, therefore incremental backup mode will be used. "
    "Contents in the existing backup will be overwritten.\n\nDo you want to continue?";

// 50 tries with a pause of 200 ms after each busy one: a lock that stays busy is given up after
// about 10 seconds.
constexpr int kLockTries = 50;
constexpr auto kLockPause = std::chrono::milliseconds(200);

using Device = Owned<idevice_t, idevice_free>;
using Afc = Owned<afc_client_t, afc_client_free>;
using Backup2 = Owned<mobilebackup2_client_t, mobilebackup2_client_free>;

// stat follows symbolic links, so a link to a folder counts as a folder. A null path is answered
// with false, which lets callers pass their arguments on unchecked.
bool IsFolder(const char* path) {
    struct stat status;
    return path && ::stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Compares device and inode numbers rather than spelling: "/data/b" and "/data/./b" are the same
// folder here. If either path can't be looked up, the text itself decides.
bool SameFolder(const std::string& a, const std::string& b) {
    struct stat first, second;
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return a == b;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// A started service's descriptor, or null when it didn't start or gave no port.
Descriptor Start(lockdownd_client_t lockdown, const char* name, bool escrowBag = false) {
    // With escrowBag the request also carries the escrow bag of the pairing record; the backup
    // service is started that way, the others without it.
    Descriptor service;
    const lockdownd_error_t rc = escrowBag ? lockdownd_start_service_with_escrow_bag(lockdown, name, Fill(service))
                                           : lockdownd_start_service(lockdown, name, Fill(service));
    if (rc != LOCKDOWN_E_SUCCESS || !service || service->port == 0) service.reset();
    return service;
}

// The dictionary takes ownership of the new node, so the caller frees the dictionary alone. The
// value must not be null; callers test optional passwords first.
void SetStringItem(plist_t dict, const char* key, const char* value) {
    plist_dict_set_item(dict, key, plist_new_string(value));
}

// One run: what it opened, released in reverse on every path.
class EngineSession {
public:
    // Covers the early returns. A run that reaches its end has called Release already, and then
    // this second call finds the handles empty.
    ~EngineSession() { Release(); }

    // The order matters: the clients were opened on the device handle, so the device goes last.
    // The lock file must be closed before this, because its handle is of no use once afc is gone.
    void Release() {
        lockdown.reset();
        backup.reset();
        afc.reset();
        notifications.Stop();
        device.reset();
    }

    Device device;
    Lockdown lockdown;
    DeviceNotifications notifications;
    Afc afc;
    Backup2 backup;
    // Handle of the open lock file on the device. Zero means that no lock is held, and the end of
    // the run then has nothing to unlock.
    uint64_t lockHandle = 0;
};

// Says a sync will start and takes the sync lock (backups and restores alike, so that nothing else
// syncs the device meanwhile): 0 held (or no lock file to hold), -1 failed with the text written.
int TakeSyncLock(EngineSession& session) {
    // Each of these notices opens a lockdown session of its own, since the run's own session is
    // closed by the time the lock is taken.
    mb2_post_device_notification(session.device.get(), kSyncWillStart);
    // Without the file service or the lock file the run goes ahead unlocked. The handle is set
    // back to zero so that the end of the run doesn't try to unlock it.
    if (!session.afc ||
        afc_file_open(session.afc.get(), kLockFile, AFC_FOPEN_RW, &session.lockHandle) != AFC_E_SUCCESS ||
        session.lockHandle == 0) {
        session.lockHandle = 0;
        return 0;
    }
    mb2_post_device_notification(session.device.get(), kSyncLockRequest);
    for (int attempt = 0; attempt < kLockTries; ++attempt) {
        // The exclusive lock is asked for without waiting: a busy lock comes back as
        // AFC_E_OP_WOULD_BLOCK and is tried again after the pause, while any other error ends the
        // attempt at once.
        const afc_error_t rc = afc_file_lock(session.afc.get(), session.lockHandle, AFC_LOCK_EX);
        if (rc == AFC_E_SUCCESS) {
            mb2_post_device_notification(session.device.get(), kSyncDidStart);
            return 0;
        }
        if (rc != AFC_E_OP_WOULD_BLOCK) {
            EngineSetError("ERROR: could not lock file! error code: %d\n", int(rc));
            afc_file_close(session.afc.get(), session.lockHandle);
            session.lockHandle = 0;
            return -1;
        }
        std::this_thread::sleep_for(kLockPause);
    }
    EngineSetError("ERROR: timeout while locking for sync\n");
    // Closed and zeroed as in the error case above, so that a nonzero handle after this function
    // means a lock that is held.
    afc_file_close(session.afc.get(), session.lockHandle);
    session.lockHandle = 0;
    return -1;
}

// RestoreApplications.plist on the device, from Info.plist's "Applications".
bool WriteRestoreApplications(plist_t info, afc_client_t afc) {
    // Borrowed from info, so it isn't freed here. A restore whose Info.plist couldn't be read
    // passes null and takes the same way as one without applications: a text is written, but the
    // restore goes on.
    plist_t applications = info ? plist_dict_get_item(info, "Applications") : nullptr;
    if (!applications) {
        EngineSetError("No Applications in Info.plist, skipping creation of RestoreApplications.plist\n");
        return true;
    }
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(applications, &xml, &length);
    if (!xml || length == 0) {
        free(xml);
        EngineSetError("Error preparing RestoreApplications.plist\n");
        return false;
    }
    // Copied so that the library's buffer can be freed here once, instead of on each of the
    // returns below.
    const std::string text(xml, length);
    free(xml);
    // An earlier restore leaves the folder: it is used again.
    afc_error_t rc = afc_make_directory(afc, "/iTunesRestore");
    if (rc != AFC_E_SUCCESS && rc != AFC_E_OBJECT_EXISTS) {
        EngineSetError("Error creating directory /iTunesRestore, error code %d\n", int(rc));
        return false;
    }
    uint64_t handle = 0;
    // This open mode creates the file or empties an existing one, so a longer list from an earlier
    // restore leaves no tail behind.
    rc = afc_file_open(afc, "/iTunesRestore/RestoreApplications.plist", AFC_FOPEN_WR, &handle);
    if (rc != AFC_E_SUCCESS || handle == 0) {
        EngineSetError("Error creating /iTunesRestore/RestoreApplications.plist, error code %d\n", int(rc));
        return false;
    }
    uint32_t written = 0;
    rc = afc_file_write(afc, handle, text.data(), uint32_t(text.size()), &written);
    // A short write counts as a failure even when the call reports success: 3000 of 4096 bytes
    // would leave a property list cut off in the middle.
    if (rc != AFC_E_SUCCESS || written != text.size()) {
        EngineSetError("Error writing /iTunesRestore/RestoreApplications.plist, error code %d, wrote %u of %u bytes\n",
                       int(rc), written, unsigned(text.size()));
        afc_file_close(afc, handle);
        return false;
    }
    afc_file_close(afc, handle);
    return true;
}

// The restore options the flags ask for, in the device's order.
plist_t RestoreOptions(int flags, const char* password) {
    // The caller owns the result and must wipe it, as it may hold the password. With flags 0 and
    // no password it reads RestoreSystemFiles false, RestoreShouldReboot false,
    // RestoreDontCopyBackup true and RestorePreserveSettings true.
    plist_t options = plist_new_dict();
    plist_dict_set_item(options, "RestoreSystemFiles", plist_new_bool((flags & RESTORE_FLAG_SYSTEM_FILES) != 0));
    // For the reboot and the copy, a set flag leaves the key out, and the device's own default
    // then applies; the key is sent just to turn the behaviour off.
    if (!(flags & RESTORE_FLAG_REBOOT)) plist_dict_set_item(options, "RestoreShouldReboot", plist_new_bool(false));
    if (!(flags & RESTORE_FLAG_COPY_BACKUP)) plist_dict_set_item(options, "RestoreDontCopyBackup", plist_new_bool(true));
    // The sense is turned round: setting RESTORE_FLAG_SETTINGS sends false, so the device's
    // present settings are not preserved.
    plist_dict_set_item(options, "RestorePreserveSettings", plist_new_bool((flags & RESTORE_FLAG_SETTINGS) == 0));
    if (flags & RESTORE_FLAG_REMOVE_ITEMS) plist_dict_set_item(options, "RemoveItemsNotRestored", plist_new_bool(true));
    if (password) SetStringItem(options, "Password", password);
    return options;
}

// The engine's error text for a request the device did not start: which request, and why.
void RequestFailed(const char* what, mobilebackup2_error_t rc) {
    if (rc == MOBILEBACKUP2_E_BAD_VERSION)
        EngineSetError("ERROR: Could not start %s process: backup protocol version mismatch!\n", what);
    else if (rc == MOBILEBACKUP2_E_REPLY_NOT_OK)
        EngineSetError("ERROR: Could not start %s process: device refused to start the %s process.\n", what, what);
    else
        EngineSetError("ERROR: Could not start %s process: unspecified error occurred\n", what);
}

// The device asks for its passcode before it changes the encryption (iOS 13 and later).
bool DeviceHasPasscode(idevice_t device, unsigned version) {
    // Versions are packed one byte per part, so 13.0 is 0x0D0000 and 12.5.7 is 0x0C0507, which
    // falls below. An unknown version is 0 and ends here too.
    if (version < 0x0D0000) return false;
    Diagnostics relay;
    // The answer decides no more than whether the user is told to look at the device. Every
    // failure here therefore counts as "no passcode" and doesn't stop the change.
    if (diagnostics_relay_client_start_service(device, Fill(relay), kLabel) != DIAGNOSTICS_RELAY_E_SUCCESS) return false;
    plist_t keys = plist_new_array();
    plist_array_append_item(keys, plist_new_string("PasswordConfigured"));
    Plist answer;
    const bool asked = diagnostics_relay_query_mobilegestalt(relay.get(), keys, Fill(answer)) == DIAGNOSTICS_RELAY_E_SUCCESS;
    // The query leaves the array with the caller, so it is freed whether or not an answer came.
    plist_free(keys);
    diagnostics_relay_goodbye(relay.get());
    if (!asked || !answer || plist_get_node_type(answer.get()) != PLIST_DICT) return false;
    // Both items are borrowed from the answer, which frees them with itself. Each type is checked
    // before use, as the content comes from the device.
    plist_t gestalt = plist_dict_get_item(answer.get(), "MobileGestalt");
    plist_t configured = gestalt && plist_get_node_type(gestalt) == PLIST_DICT
                             ? plist_dict_get_item(gestalt, "PasswordConfigured")
                             : nullptr;
    uint8_t value = 0;
    if (!configured || plist_get_node_type(configured) != PLIST_BOOLEAN) return false;
    plist_get_bool_val(configured, &value);
    return value != 0;
}

// A cancel on the device writes no verdict: the text says who stopped the run.
void SayDeviceCancelled(int mode) {
    // A cancelled change of the encryption gets no text here; its outcome is posted after the
    // message loop.
    if (mode == EngineModeBackup) EngineSetError("ERROR: The device cancelled the backup.\n");
    else if (mode == EngineModeRestore) EngineSetError("ERROR: The device cancelled the restore.\n");
}

}  // namespace

unsigned mb2_device_version(const char* productVersion) {
    // Packs major, minor and patch into one byte each so that versions compare as plain numbers:
    // "15.4.1" gives 0x0F0401, and "13.1" gives 0x0D0100 because a missing patch stays 0. Null, or
    // text with fewer than two numbers, gives 0, which sorts below every real version.
    int major = 0, minor = 0, patch = 0;
    if (!productVersion || std::sscanf(productVersion, "%d.%d.%d", &major, &minor, &patch) < 2) return 0;
    return unsigned(major & 0xFF) << 16 | unsigned(minor & 0xFF) << 8 | unsigned(patch & 0xFF);
}

// Overwrites the text of every string value in the tree with zeros, walking down through
// dictionaries and arrays. Keys, numbers and data nodes keep their content. The nodes stay
// allocated with their old lengths, so the tree must still be freed, and it must not be sent after
// this.
void mb2_wipe_strings(plist_t node) {
    if (!node) return;
    switch (plist_get_node_type(node)) {
        case PLIST_STRING: {
            uint64_t length = 0;
            // The node's own buffer: overwritten in place, so no copy of the secret is left.
            if (const char* text = plist_get_string_ptr(node, &length))
                explicit_bzero(const_cast<char*>(text), size_t(length));
            break;
        }
        case PLIST_DICT: {
            plist_dict_iter iter = nullptr;
            plist_dict_new_iter(node, &iter);
            // The library allocates each key, which is freed here, while the value is borrowed
            // from the dictionary. A null key marks the end, so key is set back to null before the
            // next step.
            for (char* key = nullptr; iter;) {
                plist_t value = nullptr;
                plist_dict_next_item(node, iter, &key, &value);
                if (!key) break;
                free(key);
                key = nullptr;
                mb2_wipe_strings(value);
            }
            free(iter);
            break;
        }
        case PLIST_ARRAY:
            for (uint32_t i = 0; i < plist_array_get_size(node); ++i) mb2_wipe_strings(plist_array_get_item(node, i));
            break;
        default:
            break;
    }
}

void mb2_post_device_notification(idevice_t device, const char* name) {
    // Opens a session and a client for this one notice and closes them on return, so it works
    // whatever state the run's own connections are in. Nothing is returned to the caller: a run
    // goes on even if the notice was not delivered.
    Lockdown lockdown;
    if (lockdownd_client_new_with_handshake(device, Fill(lockdown), kLabel) != LOCKDOWN_E_SUCCESS) return;
    Descriptor service = Start(lockdown.get(), NP_SERVICE_NAME);
    if (!service) {
        EngineSetError("Could not start %s\n", NP_SERVICE_NAME);
        return;
    }
    Notifications client;
    // client is declared after service, so it is destroyed first, while the descriptor it was made
    // from still exists.
    if (np_client_new(device, service.get(), Fill(client)) == NP_E_SUCCESS) np_post_notification(client.get(), name);
}

bool mb2_status_check_snapshot_state(const char* backupFolder) {
    // A restore is allowed just when SnapshotState is the string "finished". A missing file, a
    // missing key, another type or another word all give false, so a backup that was cut short
    // isn't restored.
    const std::string path = std::string(backupFolder ? backupFolder : "") + "/Status.plist";
    Plist status;
    status.reset(mb2_read_plist_file(path.c_str(), PlistKind::Status));
    bool finished = false;
    if (!status) {
        EngineSetError("Could not read Status.plist!\n");
    } else {
        plist_t state = plist_get_node_type(status.get()) == PLIST_DICT ? plist_dict_get_item(status.get(), "SnapshotState")
                                                                       : nullptr;
        if (!state || plist_get_node_type(state) != PLIST_STRING || PlistHoldsNul(state))
            EngineSetError("%s: ERROR could not get SnapshotState key from Status.plist!\n",
                           "mb2_status_check_snapshot_state");
        else
            finished = PlistStringValue(state) == "finished";
    }
    if (!finished) EngineSetError("ERROR: Cannot ensure we restore from a successful backup. Aborting.\n");
    return finished;
}

int RunBackupEngine(const char* udid, const char* sourceUdid, const char* dataFolder, const char* backupFolder,
                    int mode, int flags, const char* password, const char* newPassword, bool postEvents) {
    // Same run, with status going to PostJobProgress; postEvents is copied into the callback,
    // which passes it along with each text.
    return RunBackupEngineWithStatus(udid, sourceUdid, dataFolder, backupFolder, mode, flags, password, newPassword,
                                     [postEvents](const wxString& text, int value) {
                                         PostJobProgress(postEvents, text, value);
                                     });
}

int RunBackupEngineWithStatus(const char* udid, const char* sourceUdid, const char* dataFolder,
                              const char* backupFolder, int mode, int flags, const char* password,
                              const char* newPassword, const EngineStatus& status) {
    EngineResetState();
    // Status may be empty, so each text passes this check first. The lambda refers to the caller's
    // status object, which outlives the run.
    auto post = [&](const wxString& text, int value) {
        if (status) status(text, value);
    };
    if (!udid || (mode != EngineModeBackup && mode != EngineModeRestore && mode != EngineModeChangeEncryption))
        return EngineFailed;
    // The UDID names the device's folder of a backup: "../.." must never become one.
    if (!IsUsableUdid(udid)) {
        EngineSetError("ERROR: The device's UDID is not one that devices use; it can't name a backup folder.\n");
        return EngineFailed;
    }

    // Shared with the message loop and the helpers. Its mode starts as the requested one and may
    // turn into EngineModeLeave, while the parameter mode keeps what the caller asked for.
    EngineRun run;
    run.mode = mode;
    run.udid = udid;
    run.status = post;
    if (mode != EngineModeChangeEncryption) {
        // The encryption change gets no folder at all: its file messages are all refused.
        if (!IsFolder(dataFolder)) {
            EngineSetError("ERROR: Backup directory \"%s\" does not exist!\n", dataFolder ? dataFolder : "");
            return EngineFailed;
        }
        run.dataFolder = dataFolder;
        run.backupFolder = backupFolder ? backupFolder : "";
        // Info.plist and Status.plist of a backup cut short by the end of an earlier run.
        if (mode == EngineModeBackup) platform::RemoveAtomicLeftovers(wxString::FromUTF8(run.backupFolder));
    }

    EngineSession session;
    device_handles::IgnoreBrokenPipes();
    // This lookup option finds devices attached by USB; one that is reachable over the network
    // alone counts as not found.
    if (idevice_new_with_options(session.device.Out(), udid, IDEVICE_LOOKUP_USBMUX) != IDEVICE_E_SUCCESS ||
        !session.device) {
        EngineSetError("No device found with udid [%s], is it plugged in?\n", udid);
        return EngineFailed;
    }
    const std::string infoPath = run.backupFolder + "/Info.plist";
    if (mode == EngineModeRestore) {
        // These checks come before the handshake, so a folder that can't be restored from is
        // turned down before any service is started.
        if (!IsFile(infoPath)) {
            EngineSetError("ERROR: Backup directory \"%s\" is invalid. No Info.plist found for UDID %s.\n",
                           run.backupFolder.c_str(), sourceUdid ? sourceUdid : "");
            return EngineFailed;
        }
        Plist manifest;
        manifest.reset(mb2_read_plist_file((run.backupFolder + "/Manifest.plist").c_str(), PlistKind::Manifest));
        if (!manifest) {
            EngineSetError("ERROR: Backup directory \"%s\" is invalid. No Manifest.plist found for UDID %s.\n",
                           run.backupFolder.c_str(), sourceUdid ? sourceUdid : "");
            return EngineFailed;
        }
        plist_t encrypted = plist_get_node_type(manifest.get()) == PLIST_DICT
                                ? plist_dict_get_item(manifest.get(), "IsEncrypted")
                                : nullptr;
        uint8_t flag = 0;
        // A missing or non-boolean IsEncrypted leaves the flag at 0, and the backup is then
        // treated as not encrypted.
        if (encrypted && plist_get_node_type(encrypted) == PLIST_BOOLEAN) plist_get_bool_val(encrypted, &flag);
        run.backupEncrypted = flag != 0;
    }

    // ---- connection ----
    if (lockdownd_client_new_with_handshake(session.device.get(), Fill(session.lockdown), kLabel) != LOCKDOWN_E_SUCCESS) {
        session.lockdown.reset();
        EngineSetError("ERROR: Handshake with device failed.\n");
        return EngineFailed;
    }
    // Stays false if the device gives no usable answer. Just the encryption change uses it, to
    // turn down a request for the state the device is already in.
    bool willEncrypt = false;
    {
        Plist value;
        if (lockdownd_get_value(session.lockdown.get(), "com.apple.mobile.backup", "WillEncrypt", Fill(value)) ==
                LOCKDOWN_E_SUCCESS &&
            value && plist_get_node_type(value.get()) == PLIST_BOOLEAN) {
            uint8_t flag = 0;
            plist_get_bool_val(value.get(), &flag);
            willEncrypt = flag != 0;
        }
    }
    // Stays 0 when the version can't be read. It goes into the mark of a backup run and decides
    // whether the passcode is asked about.
    unsigned deviceVersion = 0;
    {
        Plist value;
        if (lockdownd_get_value(session.lockdown.get(), nullptr, "ProductVersion", Fill(value)) == LOCKDOWN_E_SUCCESS &&
            value && plist_get_node_type(value.get()) == PLIST_STRING)
            deviceVersion = mb2_device_version(PlistStringValue(value.get()).c_str());
    }
    {
        // Started before the backup service, so that a cancel on the device is heard during the
        // rest of the setup. Unlike the file service below, this one is required.
        Descriptor service = Start(session.lockdown.get(), NP_SERVICE_NAME);
        if (!service ||
            !session.notifications.Start(session.device.get(), service.get(),
                                         {"com.apple.itunes-client.syncCancelRequest",
                                          "com.apple.itunes-client.syncSuspendRequest",
                                          "com.apple.itunes-client.syncResumeRequest",
                                          "com.apple.mobile.backup.domain_changed"},
                                         [](const std::string& name) { mb2_on_device_notification(name.c_str(), nullptr); })) {
            EngineSetError("ERROR: Could not start service %s.\n", NP_SERVICE_NAME);
            return EngineFailed;
        }
    }
    if (mode != EngineModeChangeEncryption) {
        Descriptor service = Start(session.lockdown.get(), AFC_SERVICE_NAME);
        if (!service || afc_client_new(session.device.get(), service.get(), Fill(session.afc)) != AFC_E_SUCCESS)
            session.afc.reset();  // the run goes on without the file service
    }
    // The backup client's own socket, so that a stop is seen while the device is silent.
    int backupSocket = -1;
    {
        Descriptor service = Start(session.lockdown.get(), MOBILEBACKUP2_SERVICE_NAME, true);
        // The last service has been started, so lockdown is closed here; later helpers open
        // sessions of their own.
        session.lockdown.reset();
        // The open sockets are listed just before the client is created, so that the one that
        // appears afterwards can be told apart as the client's. Listing them later would include
        // it and hide the difference.
        const std::set<uint64_t> socketsBefore = OpenSocketInodes();
        if (!service ||
            mobilebackup2_client_new(session.device.get(), service.get(), Fill(session.backup)) != MOBILEBACKUP2_E_SUCCESS) {
            session.backup.reset();
            EngineSetError("ERROR: Could not start service %s.\n", MOBILEBACKUP2_SERVICE_NAME);
            return EngineFailed;
        }
        // Through TLS, bytes may wait decrypted in the library while the socket is idle.
        if (!service.get()->ssl_enabled) backupSocket = SocketOpenedSince(socketsBefore);
    }
    // The protocol versions offered to the device; the count in the call below must match the
    // length of this array.
    double versions[] = {2.0, 2.1};
    double remoteVersion = 0;
    const mobilebackup2_error_t exchanged = mobilebackup2_version_exchange(session.backup.get(), versions, 2, &remoteVersion);
    if (exchanged != MOBILEBACKUP2_E_SUCCESS) {
        EngineSetError("Could not perform backup protocol version exchange, error code %d\n", int(exchanged));
        return EngineFailed;
    }
    // Catches a cancel that came in while the services were starting, before a folder is made, a
    // lock taken or a request sent.
    if (EngineCancelCount > 0) {
        if (EngineDeviceCancelled) SayDeviceCancelled(mode);
        return EngineFailed;
    }

    Plist info;
    // True until a readable Info.plist shows that there is a backup to build on. A damaged one
    // therefore leads to a full backup without the question, while a restore goes on without its
    // application list.
    bool fullBackup = true;
    if (mode != EngineModeChangeEncryption) {
        if (IsFile(infoPath)) {
            info.reset(mb2_read_plist_file(infoPath.c_str(), PlistKind::Info));
            if (info && (plist_get_node_type(info.get()) != PLIST_DICT || PlistHoldsNul(info.get()))) info.reset();
            if (!info) EngineSetError("Could not read Info.plist\n");
            fullBackup = !info;
        } else if (mode == EngineModeRestore) {
            EngineSetError("Aborting restore. Info.plist is missing.\n");
            return EngineFailed;
        }
    }

    // The link borrows the backup client and the socket, which is -1 when there is none to watch.
    // The last argument lets it ask whether the run has been cancelled.
    Mobilebackup2Link link(session.backup.get(), backupSocket, [] { return EngineCancelCount > 0; });
    run.link = &link;
    // Starts as a failure, so each path that never reaches the message loop ends as one without
    // setting it.
    int result = EngineFailed;
    std::unique_ptr<platform::PrivateTempFolder> scratch;

    // Active after a successful Begin, and the ending then passes the result through End. A
    // declined or unlocked run doesn't call Begin.
    BackupFolderMark mark;
    bool createdFolder = false;
    if (mode == EngineModeBackup) {
        run.writeFolder = run.dataFolder;
        run.ownRoot = udid;
        if (TakeSyncLock(session) != 0) {
            run.mode = EngineModeLeave;
        } else {
            post(wxGetTranslation("Starting backup, please wait...\n"), 0);
            // Has to be asked before the folder is made in the next step, after which the answer
            // could no longer show whether this run created it.
            createdFolder = !IsFolder(run.backupFolder.c_str());
            mb2_make_folder_path((run.dataFolder + "/" + udid).c_str());
            // Asked before anything is written or requested: No leaves the backup as it was.
            if (!fullBackup && ui::MessageBoxFromAnyThread(wxString::FromUTF8(kIncrementalNotice), "Notice",
                                                           wxYES_NO, nullptr) != wxYES) {
                // Kept apart from a failure: the last line of the function lets this value through
                // although the mode is EngineModeLeave.
                result = EngineDeclined;
                run.mode = EngineModeLeave;
            }
        }
        // Nothing is written before the folder says that a run is under way.
        if (run.mode == EngineModeBackup && !mark.Begin(run, fullBackup, deviceVersion, createdFolder))
            run.mode = EngineModeLeave;
        if (run.mode == EngineModeBackup) {
            Plist newInfo;
            newInfo.reset(mb2_build_info_plist(udid, session.device.get(), session.afc.get()));
            char* xml = nullptr;
            uint32_t length = 0;
            // If no Info.plist could be built, xml stays null, and the check below ends the run
            // the same way as a failed write.
            if (newInfo) plist_to_xml(newInfo.get(), &xml, &length);
            // Replaced in one step: a failed write leaves the old Info.plist whole.
            if (!xml || !platform::WriteFileAtomically(wxString::FromUTF8(infoPath), xml, length)) {
                EngineSetError("ERROR: Failed to generate Info.plist\n");
                run.mode = EngineModeLeave;
            }
            free(xml);
        }
        if (run.mode == EngineModeBackup) {
            // The device sees the request after the mark and the new Info.plist are in place,
            // since it may start sending files as soon as it accepts.
            const mobilebackup2_error_t sent =
                mobilebackup2_send_request(session.backup.get(), "Backup", udid, sourceUdid, nullptr);
            if (sent != MOBILEBACKUP2_E_SUCCESS) {
                RequestFailed("backup", sent);
                run.mode = EngineModeLeave;
            } else {
                result = mb2_message_loop(run);
            }
        }
    } else if (mode == EngineModeRestore) {
        // Whatever the device writes during a restore lands in a scratch folder of the run, never
        // in the backup being restored.
        // In the program's temporary folder, where a killed run's scratch is swept at the next start.
        scratch = std::make_unique<platform::PrivateTempFolder>();
        // An empty path means that the folder couldn't be created. The run then stops, as it would
        // have nowhere to put what the device writes.
        run.writeFolder = scratch->Create(wxGetApp().TempFolderBase()).ToStdString();
        // A partial restore's lists lie in a folder of their own: it sends only what they name.
        run.partialRestore = !SameFolder(run.backupFolder, run.dataFolder);
        if (run.writeFolder.empty()) {
            EngineSetError("ERROR: Could not create a temporary folder.\n");
            run.mode = EngineModeLeave;
        } else if (!mb2_status_check_snapshot_state(run.backupFolder.c_str())) {
            run.mode = EngineModeLeave;
        } else if (!mb2_load_restore_index(run) || !mb2_check_restore_files(run) || TakeSyncLock(session) != 0) {
            // A restore that can't be whole sends the device nothing.
            run.mode = EngineModeLeave;
        } else {
            // The conditions above run from left to right: the index is loaded, the files are
            // checked against it, and the sync lock comes last. A backup that fails a check thus
            // costs the device neither a lock nor a sync notice.
            post(wxGetTranslation("Starting restore, please wait...\n"), 0);
            Plist options;
            options.reset(RestoreOptions(flags, password));
            // The application list has to be on the device before the restore request, so a failed
            // write stops the run while nothing has been requested.
            if (!WriteRestoreApplications(info.get(), session.afc.get())) {
                run.mode = EngineModeLeave;
            } else {
                const mobilebackup2_error_t sent =
                    mobilebackup2_send_request(session.backup.get(), "Restore", udid, sourceUdid, options.get());
                // Wiped as soon as the request is out, so the password doesn't stay in memory
                // through the message loop, which may run long.
                mb2_wipe_strings(options.get());
                if (sent != MOBILEBACKUP2_E_SUCCESS) {
                    RequestFailed("restore", sent);
                    run.mode = EngineModeLeave;
                } else {
                    result = mb2_message_loop(run);
                }
            }
            // Covers the path where the application list failed and the options were never sent;
            // after a sent request it finds zeros already.
            mb2_wipe_strings(options.get());
        }
    } else {
        // Switching on wins if both flags are set. With neither, the run leaves without sending a
        // request.
        const bool on = (flags & BACKUP_FLAG_ENCRYPTION_ON) != 0;
        const bool off = !on && (flags & BACKUP_FLAG_ENCRYPTION_OFF) != 0;
        Plist request;
        request.reset(plist_new_dict());
        SetStringItem(request.get(), "TargetIdentifier", udid);
        if (on) {
            if (willEncrypt) {
                EngineSetError("ERROR: Backup encryption is already enabled. Aborting.\n");
                run.mode = EngineModeLeave;
            } else if (!newPassword) {
                EngineSetError("No backup password given. Aborting.\n");
                run.mode = EngineModeLeave;
            } else {
                // The new password is required to switch encryption on, and an old one is sent
                // along if the caller gave it.
                SetStringItem(request.get(), "NewPassword", newPassword);
                if (password) SetStringItem(request.get(), "OldPassword", password);
            }
        } else if (off) {
            if (!willEncrypt) {
                EngineSetError("ERROR: Backup encryption is not enabled. Aborting.\n");
                run.mode = EngineModeLeave;
            } else if (!newPassword && !password) {
                run.mode = EngineModeLeave;
            } else {
                // To switch encryption off, either password is enough to go on, and each is sent
                // under its own key.
                if (newPassword) SetStringItem(request.get(), "NewPassword", newPassword);
                if (password) SetStringItem(request.get(), "OldPassword", password);
            }
        } else {
            run.mode = EngineModeLeave;
        }
        if (run.mode == EngineModeChangeEncryption) {
            const mobilebackup2_error_t sent = mobilebackup2_send_message(session.backup.get(), "ChangePassword", request.get());
            mb2_wipe_strings(request.get());
            if (sent != MOBILEBACKUP2_E_SUCCESS) {
                RequestFailed("password change", sent);
                run.mode = EngineModeLeave;
            } else {
                // Asked after the request is out, when the device may already be showing its
                // passcode screen; the text tells the user why nothing moves.
                if (DeviceHasPasscode(session.device.get(), deviceVersion))
                    post(on ? "Please confirm enabling the backup encryption by entering the passcode on the device.\n"
                            : "Please confirm disabling the backup encryption by entering the passcode on the device.\n",
                         0);
                result = mb2_message_loop(run);
                // The texts follow operationOk, which belongs to the run, while the function
                // returns the loop's result.
                if (run.operationOk)
                    post(wxGetTranslation(on ? "Backup encryption has been enabled successfully.\n"
                                             : "Backup encryption has been disabled successfully.\n"),
                         100);
                else
                    post(wxGetTranslation(on ? "Could not enable backup encryption.\n"
                                             : "Could not disable backup encryption.\n"),
                         100);
            }
        }
    }

    // ---- end of the run ----
    if (EngineDeviceCancelled && result != 0) SayDeviceCancelled(mode);
    // The device's final status decides, before the device hears that the sync is over.
    if (mark.Active()) result = mark.End(run, run.mode == EngineModeLeave ? EngineFailed : result);
    // A nonzero handle means that the lock is held. It is released while afc is still open, and
    // therefore before Release.
    if (session.lockHandle) {
        afc_file_lock(session.afc.get(), session.lockHandle, AFC_LOCK_UN);
        afc_file_close(session.afc.get(), session.lockHandle);
        session.lockHandle = 0;
        // Runs that left early give the lock back but post no finish notice.
        if (run.mode == EngineModeBackup || run.mode == EngineModeRestore)
            mb2_post_device_notification(session.device.get(), kSyncDidFinish);
    }
    session.Release();
    // The scratch folder goes after the connections are closed, when the message loop no longer
    // writes to it.
    if (scratch) scratch->Remove();
    // A run that left counts as failed whatever result holds, except when the user answered No,
    // which the caller can tell apart by EngineDeclined.
    return run.mode == EngineModeLeave && result != EngineDeclined ? EngineFailed : result;
}
