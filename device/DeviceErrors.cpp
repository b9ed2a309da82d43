/*
 * Turns error codes and the backup engine's English texts into translated sentences that tell the
 * user what happened and, where possible, what to do. AfcErrorMessage and LockdownErrorMessage map
 * a numeric code to a sentence, with an empty string for success. EngineFailureMessage takes free
 * text: UserWords searches it for known fragments, and the engine's text follows the sentence as a
 * detail, or stands alone when no fragment matches. Nothing is remembered between calls, so their
 * order does not matter.
 */
#include "device/DeviceErrors.h"

#include <libimobiledevice/afc.h>
#include <libimobiledevice/lockdown.h>

#include <wx/intl.h>

#include <cstdlib>
#include <cstring>

namespace {

// A function and not a constant, so that the translation is looked up at each call, in the
// language active then.
wxString ConnectionLost() { return _("The connection to the device was lost."); }

wxString LocalDiskFailed(const std::string& text) {
    // strerror gives the system's own wording for a full disk, so this matches only when the
    // engine's text carries that same wording. Otherwise the general sentence is used.
    if (text.find(std::strerror(ENOSPC)) != std::string::npos) return _("The disk of this computer is full.");
    return _("The backup could not be written to the disk of this computer.");
}

// The number after "code" in an engine text ("error code %d", "error code: %d"), or 0.
int CodeIn(const std::string& text) {
    // The first "code" in the text counts. In "error code: 207" the pointer lands on ": 207", the
    // colon and the space are passed over and atoi reads 207. Without digits at that place the
    // result is 0, the same as for a text without "code".
    const size_t at = text.find("code");
    if (at == std::string::npos) return 0;
    const char* p = text.c_str() + at + 4;
    while (*p == ':' || *p == ' ' || *p == '[') ++p;
    return std::atoi(p);
}

// The user's words for one engine text; empty when the text isn't one the engine writes for a
// failure the user can act on.
wxString UserWords(const std::string& text) {
    // The first test that hits decides, so a text holding two fragments gets the sentence of the
    // earlier one; mind the order when adding a test. Matching is case-sensitive: "could not" and
    // "Could not" are different fragments. When the engine's wording changes, the fragment has to
    // change with it, or the text falls through to the empty result.
    auto has = [&text](const char* part) { return text.find(part) != std::string::npos; };
    // Different signs of a transfer that broke off. The user can do the same about each, so they
    // share one sentence.
    if (has("connection to the device was lost") || has("could not receive code") || has("could not read filename") ||
        has("too large filename length") || has("Could not send status response") || has("could not send message") ||
        has("could only send") || has("sent only") || has("Connection interrupted"))
        return ConnectionLost();
    if (has("No device found with udid"))
        return _("The device is not connected. Connect it, wait until it appears in the Devices window, and try again.");
    if (has("Handshake with device failed") || has("Could not connect to lockdownd"))
        return _("The device did not accept the connection. Unlock it, and tap 'Trust' when it asks whether to "
                 "trust this computer.");
    if (has("Could not start service"))
        return _("The device did not start the service this needs. Unlock the device and try again.");
    if (has("protocol version exchange") || has("backup protocol version mismatch"))
        return _("The device does not speak the backup protocol as expected. Unplug it, plug it in again and try "
                 "again.");
    if (has("could not lock file") || has("timeout while locking for sync"))
        return _("The device is busy with another sync. Wait until it has finished, or close the other program, "
                 "and try again.");
    if (has("Failed to generate Info.plist"))
        return _("The device's details could not be read. Unlock the device and try again.");
    if (has("device refused to start the backup")) return _("The device refused to start the backup.");
    if (has("device refused to start the restore")) return _("The device refused to start the restore.");
    if (has("Could not start backup process") || has("Could not start restore process") ||
        has("Could not start password change process"))
        return ConnectionLost();
    if (has("Device is not ready")) return _("The device stopped answering. Unlock it and try again.");
    // The two parts are tested separately, so a folder's path may stand between them. The next
    // test shares the first part and differs in the second.
    if (has("Backup directory") && has("does not exist")) return _("The backup folder does not exist.");
    if (has("Backup directory") && has("is invalid")) return _("The folder is not a complete backup.");
    if (has("Restore stopped: the backup's file \"")) {
        // The name may hold quotes itself; nothing after it does.
        const size_t start = text.find('"') + 1;
        // Searching from the end keeps quotes inside the name: from a text ending in file "my
        // "old" notes.txt" is damaged, the name comes out as my "old" notes.txt, because the last
        // quote followed by a space is the closing one.
        const size_t end = text.rfind("\" ");
        // Without a closing quote the name is empty. It is empty too when the only match is the
        // opening quote itself, followed by a space: end is then start - 1, and end - start would
        // wrap round to a huge length.
        const wxString name =
            wxString::FromUTF8(text.substr(start, end == std::string::npos || end < start ? 0 : end - start));
        return wxString::Format(_("The backup's file %s is missing, damaged or not the size its index gives, so "
                                  "the backup is not whole: the restore was stopped before anything was sent. Make "
                                  "a new backup of the device, then restore that one."),
                                name);
    }
    if (has("Could not read the index of the files to restore"))
        return _("The backup's file index can't be read, so its files can't be checked: the restore was stopped "
                 "before anything was sent. Make a new backup of the device, then restore that one.");
    if (has("The device cancelled the backup")) return _("The backup was cancelled on the device.");
    if (has("The device cancelled the restore")) return _("The restore was cancelled on the device.");
    if (has("The device refused the password change")) {
        // Only 207 is reported as a wrong password. Other numbers, and the 0 for a text without
        // one, get the general sentence.
        return CodeIn(text) == 207 ? _("The password is not the backup password of this device. Nothing was changed.")
                                   : _("The device did not change its backup encryption.");
    }
    if (has("Cannot ensure we restore from a successful backup"))
        return _("This backup did not finish, so it can't be restored. Restore a backup that finished.");
    // These fragments place the failure on this computer and not on the device. LocalDiskFailed
    // then tells a full disk from other write errors.
    if (has("for writing") || has("Error writing '") || has("Could not mark the backup") ||
        has("Could not store Status.plist") || has("Could not create a temporary folder"))
        return LocalDiskFailed(text);
    if (has("/iTunesRestore")) {
        const int code = CodeIn(text);
        // AFC error codes are positive, so a 0 from CodeIn means that no number was found and the
        // sentence goes out without a reason. With "error code 18", which is AFC_E_NO_SPACE_LEFT,
        // it ends in "The device is full."
        const wxString reason = code > 0 ? AfcErrorMessage(code) : wxString();
        return _("The list of apps to reinstall could not be put on the device.") +
               (reason.empty() ? wxString() : " " + reason);
    }
    if (has("Received an error message from device")) return _("The device could not send one of its files.");
    if (has("Backup encryption is already enabled")) return _("Backup encryption is on already.");
    if (has("Backup encryption is not enabled")) return _("Backup encryption is off already.");
    if (has("Failed to get crash reports") || has("Crash logs could not be moved"))
        return _("The device did not hand over its crash logs. Unlock it and try again.");
    // Empty means that no fragment matched; EngineFailureMessage then shows the engine's text
    // unchanged.
    return wxString();
}

}  // namespace

// Expects a code of the AFC service. Lockdown codes are a separate, negative range and would end
// in the default sentence here, so the caller has to pick the function that fits the source of the
// code.
wxString AfcErrorMessage(int code) {
    switch (code) {
        case AFC_E_SUCCESS: return wxString();
        case AFC_E_MUX_ERROR:
        case AFC_E_SERVICE_NOT_CONNECTED:
        case AFC_E_NOT_ENOUGH_DATA:
        case AFC_E_END_OF_DATA: return ConnectionLost();
        case AFC_E_OP_TIMEOUT: return _("The device stopped answering.");
        case AFC_E_OBJECT_NOT_FOUND: return _("The file or folder is not on the device.");
        case AFC_E_OBJECT_EXISTS: return _("A file or folder of that name is on the device already.");
        case AFC_E_OBJECT_IS_DIR: return _("That is a folder on the device, not a file.");
        case AFC_E_PERM_DENIED: return _("The device does not allow this in that place.");
        case AFC_E_NO_SPACE_LEFT: return _("The device is full.");
        case AFC_E_OBJECT_BUSY:
        case AFC_E_OP_WOULD_BLOCK: return _("The file is in use on the device.");
        case AFC_E_DIR_NOT_EMPTY: return _("The folder on the device is not empty.");
        case AFC_E_READ_ERROR:
        case AFC_E_WRITE_ERROR:
        case AFC_E_IO_ERROR: return _("The device could not read or write the file.");
        case AFC_E_NO_RESOURCES:
        case AFC_E_NO_MEM: return _("The device ran out of resources. Try again later.");
        // Codes without a sentence of their own still give a non-empty text, so an empty result
        // stands for success alone.
        default: return _("The device reported an error.");
    }
}

// AskHandshakeRetry puts this sentence below the number, so it has to make sense without further
// context. As with AFC codes, only success gives an empty string.
wxString LockdownErrorMessage(int code) {
    switch (code) {
        case LOCKDOWN_E_SUCCESS: return wxString();
        case LOCKDOWN_E_MUX_ERROR:
        case LOCKDOWN_E_RECEIVE_TIMEOUT: return ConnectionLost();
        // A device that was reset or unpaired refuses the old pair record's certificates here.
        case LOCKDOWN_E_SSL_ERROR:
            return _("The device refused the secure connection; it may no longer trust this computer.");
        // A locked device, an unanswered trust question and a refused one each have their own
        // sentence, because the user has to do something different about each.
        case LOCKDOWN_E_PASSWORD_PROTECTED: return _("The device is locked with its passcode. Unlock it and try again.");
        case LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING:
            return _("The device asks whether to trust this computer. Tap 'Trust' on the device.");
        case LOCKDOWN_E_USER_DENIED_PAIRING: return _("The device was told not to trust this computer.");
        // Four codes share this sentence, but AskHandshakeRetry adds its pairing steps for
        // LOCKDOWN_E_PAIRING_FAILED alone.
        case LOCKDOWN_E_PAIRING_FAILED:
        case LOCKDOWN_E_INVALID_HOST_ID:
        case LOCKDOWN_E_MISSING_PAIR_RECORD:
        case LOCKDOWN_E_INVALID_PAIR_RECORD: return _("The device is not paired with this computer.");
        default: return _("The device did not accept the connection.");
    }
}

wxString ErrorCodeLine(int code) { return wxString::Format(_("Error code: %d"), code); }

// rfind with position 0 can match only at the very start, so it works as a prefix test. The
// markers elsewhere in an engine text do not count.
wxString EngineFailureMessage(const std::string& engineText) {
    // The device's verdict (plain or as a page) was written for the user, and a description the
    // device chose must not be taken for one of the engine's texts.
    if (engineText.rfind("<html>", 0) == 0 || engineText.rfind("Error Occurred.", 0) == 0)
        return wxString::FromUTF8(engineText.c_str());
    const wxString words = UserWords(engineText);
    // An unknown text is passed on as it is, without the "Details:" line, which would only repeat
    // it.
    if (words.empty()) return wxString::FromUTF8(engineText.c_str());
    wxString detail = wxString::FromUTF8(engineText.c_str());
    // Engine texts may end in a line break. Trimming both ends keeps the detail right behind its
    // label and leaves the one line break added below. "Backup encryption is already enabled.\n"
    // becomes "Backup encryption is on already.", an empty line, and "Details: Backup encryption
    // is already enabled." with a single line break after it.
    detail.Trim(true).Trim(false);
    // A line of its own after the detail: the caller's advice follows it.
    return words + "\n\n" + _("Details: ") + detail + "\n";
}
