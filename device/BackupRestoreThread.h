#pragma once
// The job thread of one backup or restore: it runs the built-in engine or drives the desktop
// backup helper, and ends every job by posting exactly one end value (PostJobProgress):
// -1 backup failed, -2 restore failed, -3 backup done, -4 restore done, -5 nothing further to
// show, -6 the helper's error page. Detached: the toolkit deletes it when Entry returns.

#include <wx/string.h>
#include <wx/thread.h>

class MorvathFrame;

// End values of a job.
constexpr int JobBackupFailed = -1;
constexpr int JobRestoreFailed = -2;
constexpr int JobBackupDone = -3;
constexpr int JobRestoreDone = -4;
constexpr int JobNothingToShow = -5;
constexpr int JobHelperError = -6;

class CBackupRestoreThread : public wxThread {
public:
    explicit CBackupRestoreThread(MorvathFrame* frame);
    // Wipes the password.
    ~CBackupRestoreThread() override;

    MorvathFrame* m_frame;
    wxString m_udid;
    // A backup: the parent folder of the new backup. A restore: the source of the route (the
    // backup's folder name for the helper, the folder whose stored files are sent for the engine).
    wxString m_source;
    // A backup: the new backup's folder. A restore: the folder of the restored backup's lists.
    wxString m_backupFolder;
    bool m_isBackup = false;
    int m_restoreFlags = 0;
    wxString m_password;
    bool m_builtInEngine = false;

protected:
    ExitCode Entry() override;
    void OnExit() override {}
};

struct JobEnd {
    int value;
    wxString text;
};
// The end value of an engine run's result (0 done, above 0 declined, below 0 failed with text).
JobEnd JobEndOfEngineResult(bool isBackup, int result, const wxString& source, const wxString& backupFolder,
                            const wxString& engineText);

// The folder where the desktop backup helper is looked for: $MORVATH_HELPER_DIR, else the
// folder of the running program. Empty when neither is known.
wxString BackupHelperFolder();
// The helper program in that folder ("libexec/morvath-backup-helper", then
// "morvath-backup-helper"); empty when neither is there.
wxString FindBackupHelper(const wxString& folder);
