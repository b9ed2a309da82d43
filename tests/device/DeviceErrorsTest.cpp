// The user's words for what went wrong with a device, with the code kept below them.
#include "device/DeviceErrors.h"

#include <gtest/gtest.h>

#include <libimobiledevice/afc.h>
#include <libimobiledevice/lockdown.h>

// Checks how failures turn into text for the user. EngineFailureMessage takes a whole line from
// the engine, picks a plain sentence for it and puts the original below as a detail line, while a
// line it doesn't recognise passes through unchanged. The functions for library codes work from a
// number instead and give a sentence without the detail. Both ways share wording, such as the one
// for a lost connection.
TEST(DeviceErrors, EngineFailuresSpeakTheUsersLanguageAndKeepTheirText) {
    // Several engine lines may lead to one sentence: error code 17 and the lock timeout both say
    // that another sync is running. The reverse holds for the refused password change, where code
    // 207 means a wrong password and code 1 gets the general sentence. File names are taken out of
    // the quotes and may hold quotes themselves: for a "b".jpg, stopping at the first inner quote
    // would leave just the letter a.
    const struct {
        const char* engine;
        const char* words;  // the first line the user reads
    } cases[] = {
        {"ERROR: mb2_handle_receive_files: could not receive code length!\n", "The connection to the device was lost."},
        {"ERROR: The connection to the device was lost.\n", "The connection to the device was lost."},
        {"Could not send status response, error -4\n", "The connection to the device was lost."},
        {"No device found with udid [0000-1], is it plugged in?\n", "The device is not connected. Connect it, wait"},
        {"ERROR: Handshake with device failed.\n", "The device did not accept the connection."},
        {"ERROR: could not lock file! error code: 17\n", "The device is busy with another sync."},
        {"ERROR: timeout while locking for sync\n", "The device is busy with another sync."},
        {"Device is not ready.\n\n", "The device stopped answering."},
        {"Error opening 'x/ab/cd' for writing: No space left on device\n", "The disk of this computer is full."},
        {"Error writing 'x/ab/cd': Input/output error\n", "The backup could not be written to the disk"},
        {"ERROR: Cannot ensure we restore from a successful backup. Aborting.\n", "This backup did not finish"},
        {"Error creating /iTunesRestore/RestoreApplications.plist, error code 18\n",
         "The list of apps to reinstall could not be put on the device. The device is full."},
        {"ERROR: Restore stopped: the backup's file \"HomeDomain/Library/SMS/sms.db\" has 3 bytes, its index says 9.\n",
         "The backup's file HomeDomain/Library/SMS/sms.db is missing, damaged or not the size its index gives, so the "
         "backup is not whole: the restore was stopped before anything was sent. Make a new backup of the device, then "
         "restore that one."},
        {"ERROR: Restore stopped: the backup's file \"CameraRollDomain/Media/DCIM/a \"b\".jpg\" is missing.\n",
         "The backup's file CameraRollDomain/Media/DCIM/a \"b\".jpg is missing, damaged"},
        {"ERROR: Restore stopped: the backup's file \"3f/3f00aa\" has 1000 bytes, not whole AES blocks.\n",
         "The backup's file 3f/3f00aa is missing, damaged"},
        {"ERROR: Could not read the index of the files to restore: Cannot open manifest database file.\n",
         "The backup's file index can't be read"},
        {"ERROR: The device cancelled the backup.\n", "The backup was cancelled on the device."},
        {"ERROR: The device cancelled the restore.\n", "The restore was cancelled on the device."},
        {"ERROR: The device refused the password change, error code 207: Incorrect password (MBErrorDomain/207)\n",
         "The password is not the backup password of this device. Nothing was changed."},
        {"ERROR: The device refused the password change, error code 1: \n",
         "The device did not change its backup encryption."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine);
        const wxString shown = EngineFailureMessage(c.engine);
        // A prefix check, so an entry may give the beginning of a long sentence and leave the rest
        // open.
        EXPECT_TRUE(shown.StartsWith(wxString::FromUTF8(c.words))) << shown;
        // The engine's own text, codes and all, is the detail line.
        wxString detail = wxString::FromUTF8(c.engine);
        // Trim changes detail in place and cuts white space at its right end. "Device is not
        // ready.\n\n" thus has to end as "Details: Device is not ready." with exactly one line
        // break, however many the engine wrote.
        EXPECT_TRUE(shown.EndsWith("\n\nDetails: " + detail.Trim() + "\n")) << shown;
    }
    // Texts written for the user already, texts nobody knows and no text at all stay as they are.
    for (const char* text : {"Error Occurred.\n Error Code: 208\nError Message: Could not send status response\n",
                             "<html><body><br><br><strong>Error Occurred.<br> Error Code: -36", "Something new.\n",
                             ""})
        EXPECT_EQ(EngineFailureMessage(text), wxString::FromUTF8(text));
}

TEST(DeviceErrors, LibraryCodesHaveWordsOfTheirOwn) {
    EXPECT_EQ(AfcErrorMessage(AFC_E_MUX_ERROR), "The connection to the device was lost.");
    EXPECT_EQ(AfcErrorMessage(AFC_E_NO_SPACE_LEFT), "The device is full.");
    // Success has no words, so the result can be empty and a caller must not count on a sentence.
    EXPECT_EQ(AfcErrorMessage(AFC_E_SUCCESS), "");
    // A number that is no AFC code still gets a general sentence, never an empty text.
    EXPECT_EQ(AfcErrorMessage(999), "The device reported an error.");
    EXPECT_EQ(LockdownErrorMessage(LOCKDOWN_E_MUX_ERROR), "The connection to the device was lost.");
    // This is code -17, the one whose sentence appears in the handshake question when apps are
    // listed from a locked device.
    EXPECT_EQ(LockdownErrorMessage(LOCKDOWN_E_PASSWORD_PROTECTED),
              "The device is locked with its passcode. Unlock it and try again.");
    EXPECT_EQ(ErrorCodeLine(-30), "Error code: -30");
}
