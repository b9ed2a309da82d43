/*
 * Runs one backup or restore on its own thread and reports the outcome as a single closing value
 * with a text. A backup, or a restore with m_builtInEngine set, goes to the built-in engine, whose
 * numeric result is turned into that value; other restores go to the helper program, which is
 * looked up first. The fields must be filled before the thread runs, as Entry reads them without a
 * lock.
 */
#include "device/BackupRestoreThread.h"

#include "backup/BackupDecrypter.h"
#include "device/AmsMessages.h"
#include "device/AppleMobileBackup.h"
#include "device/DeviceErrors.h"
#include "device/engine/BackupEngine.h"
#include "device/engine/EngineState.h"
#include "device/engine/JobProgress.h"
#include "platform/Paths.h"
#include "platform/UserInterface.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/utils.h>

#include <string>

CBackupRestoreThread::CBackupRestoreThread(MorvathFrame* frame) : wxThread(wxTHREAD_DETACHED), m_frame(frame) {}

CBackupRestoreThread::~CBackupRestoreThread() { WipeString(m_password); }

// A restore with result -5 ends as -2 with the engine's text, one with result 1 as -5 with the
// source; a backup with result 0 ends as -3 with the new folder.
JobEnd JobEndOfEngineResult(bool isBackup, int result, const wxString& source, const wxString& backupFolder,
                            const wxString& engineText) {
    if (result < 0) return {isBackup ? JobBackupFailed : JobRestoreFailed, engineText};
    if (result > 0) return {JobNothingToShow, source};
    return isBackup ? JobEnd{JobBackupDone, backupFolder} : JobEnd{JobRestoreDone, source};
}

wxString BackupHelperFolder() {
    wxString folder;
    if (wxGetEnv("MORVATH_HELPER_DIR", &folder) && !folder.empty()) return folder;
    return platform::ExecutableFolder();
}

wxString FindBackupHelper(const wxString& folder) {
    if (folder.empty()) return wxEmptyString;
    for (const char* name : {"/libexec/morvath-backup-helper", "/morvath-backup-helper"}) {
        const wxString path = folder + name;
        // A file that is there but not executable is passed over, and the next place is tried.
        if (wxFileName::FileExists(path) && wxFileName::IsFileExecutable(path)) return path;
    }
    return wxEmptyString;
}

wxThread::ExitCode CBackupRestoreThread::Entry() {
    // Stays like this when the helper is missing or its failure was already shown, so the post at
    // the end still closes the job.
    JobEnd end{JobNothingToShow, m_source};
    if (m_isBackup || m_builtInEngine) {
        const std::string udid = m_udid.utf8_string();
        const std::string source = m_source.utf8_string();
        const std::string folder = m_backupFolder.utf8_string();
        std::string password = m_password.utf8_string();
        const int result = RunBackupEngine(udid.c_str(), udid.c_str(), source.c_str(), folder.c_str(),
                                           m_isBackup ? 0 : 1, m_restoreFlags,
                                           password.empty() ? nullptr : password.c_str(), nullptr, true);
        // Wipes the local copy; m_password itself lives on until the destructor wipes it.
        WipeText(password);
        end = JobEndOfEngineResult(m_isBackup, result, m_source, m_backupFolder, EngineFailureMessage(EngineErrorText));
    } else {
        const wxString helper = FindBackupHelper(BackupHelperFolder());
        if (helper.empty()) {
            ui::MessageBoxFromAnyThread(_("iTunes backup module not found."), _("Error"), wxOK);
        } else {
            wxString errorText;
            if (RunAppleMobileBackup(helper, m_source, m_udid, m_restoreFlags, m_password, errorText))
                end = {JobRestoreDone, m_source};
            else if (!errorText.empty())
                end = {JobHelperError, errorText};
        }
    }
    PostJobProgress(true, end.text, end.value);
    return nullptr;
}
