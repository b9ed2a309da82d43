/*
 * Takes a page's file from the backup to a temporary copy, has the view fill its rows from that
 * copy, and carries edits back. Open and Close follow the same order: save, rescue what could not
 * be saved, clear the rows, then delete the copy. m_modified ties these steps together, since it
 * tells whether the copy still holds an edit that the backup lacks. m_loaded is set only after the
 * rows were read, so a page that failed halfway is opened afresh next time. Failures to find,
 * unlock or read the file end as a note in the page's list.
 */
#include "views/PanelBase.h"

#include "backup/BackupRecords.h"
#include "backup/DeviceDatabase.h"
#include "backup/Extraction.h"
#include "controls/EmptyNote.h"
#include "platform/AppServices.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace views {

// The key is looked up as a position in m_files; a negative or out-of-range position gives an
// empty path, which Open takes as "not in this backup".
wxString StoredPathOf(CBackupDeviceInfo& backup, const wxString& key) {
    const int64_t position = backup.FindEntry(key);
    if (position < 0 || size_t(position) >= backup.m_files.size()) return wxEmptyString;
    return backup.m_files[size_t(position)]->DataPath();
}

}  // namespace views

PanelBase::PanelBase() = default;
PanelBase::~PanelBase() = default;

bool PanelBase::Open(CBackupDeviceInfo* backup, const wxString& filter, const wxString& fileKey) {
    // On this path the rows stay as they are and filter isn't applied.
    if (CopyIsCurrent(backup, fileKey)) return true;
    // The result isn't tested because false also means there was nothing to save; m_modified still
    // being set is what shows a failed write.
    SaveChanges();
    if (m_modified) {
        // The changed copy is the only place the edit lives: never open another file over it.
        if (backup) {
            ui::ShowMessage(_("The changes could not be written into the backup, so this page stays as it "
                              "is.\nFree some disk space, then select the page again or export the data."));
            return false;
        }
        // With no backup to go to, the page has to detach, so it can't keep the copy as above. The
        // rescue clears m_modified, and the copy may then be deleted.
        RescueUnsavedCopy();
    }
    ClearList();
    m_loaded = false;
    RemoveTempCopy();
    m_backup = backup;
    SetPageNote(wxEmptyString);
    if (!backup) return true;

    // Set before Reload runs, because views choose their database schema by it.
    m_iosVersion = backup->m_iosMajor;
    // Stored before the lock check: the password link made by NoteLocked reads it to know which
    // file to reopen.
    m_fileKey = fileKey;
    // Asked once: a Cancel locks the backup, and every page says so until the user gives it. A
    // locked iOS 3 backup lists no files at all, so this comes before the look-up.
    if (backup->IsLocked()) {
        NoteLocked();
        return false;
    }
    const wxString stored = views::StoredPathOf(*backup, fileKey);
    if (stored.empty()) {
        SetPageNote(Notes().missing);
        return false;
    }
    m_storedPath = stored;
    // The stamp is taken before the copy is made. If the stored file changes during extraction,
    // the stamp no longer matches on the next visit and the file is copied again.
    m_copyStamp = StampStoredDatabase(*backup, m_storedPath, m_fileKey);
    m_tempPath = ExtractBackupDatabase(m_storedPath, m_fileKey, backup);
    if (m_tempPath.empty()) {
        // The lock is tested a second time because the backup can turn out to be locked during
        // extraction, although the check above passed.
        if (backup->IsLocked())
            NoteLocked();
        else
            SetPageNote(Notes().unreadable);
        return false;
    }
    if (!ReloadRows(filter)) return false;
    m_loaded = true;
    return true;
}

// The cheap tests come first and guard the later ones: backup is known to be non-null before it is
// dereferenced, and the stored file is stamped only when all else matches. An edited copy never
// counts as current, so Open goes on to save it.
bool PanelBase::CopyIsCurrent(CBackupDeviceInfo* backup, const wxString& fileKey) {
    return backup && m_loaded && !m_modified && backup == m_backup && fileKey == m_fileKey && !m_tempPath.empty() &&
           wxFileName::FileExists(m_tempPath) && views::StoredPathOf(*backup, fileKey) == m_storedPath &&
           StampStoredDatabase(*backup, m_storedPath, fileKey) == m_copyStamp;
}

void PanelBase::NoteLocked(std::function<void()> reopen) {
    // No password opens a backup whose contents are refused: its reason, and nothing to click.
    if (m_backup && m_backup->m_contentsRefused) {
        SetEmptyNote(RowsWindow(), m_backup->m_lockReason);
        return;
    }
    const wxString text = Notes().locked;
    // A view may leave its locked text empty; the qualified call then skips the override and takes
    // the base class's text. The link's action runs later, on a click, and so keeps its own copy
    // of reopen.
    SetEmptyNote(RowsWindow(), text.empty() ? PanelBase::Notes().locked : text, EnterPasswordLink(), [this, reopen] {
        // Backup and key are read before the password is asked for, so the same file is reopened
        // even if the members change meanwhile.
        CBackupDeviceInfo* backup = m_backup;
        const wxString key = m_fileKey;
        if (!EnterBackupPassword(backup)) return;
        if (reopen)
            reopen();
        else
            Open(backup, wxEmptyString, key);
    });
}

bool PanelBase::ReloadRows(const wxString& filter) {
    const bool read = Reload(m_backup, filter);
    if (read)
        NoteFilled(filter);
    else
        SetPageNote(Notes().unreadable);
    return read;
}

// An empty list means two things: without a filter the file holds no rows, with one the search
// found none.
void PanelBase::NoteFilled(const wxString& filter) {
    SetPageNote(filter.empty() ? Notes().none : _("Nothing matches the search."));
}

PanelBase::PageNotes PanelBase::Notes() const {
    return {_("This backup doesn't hold the file of this page."), _("Nothing to show."),
            _("This page can't read the file of this backup: it is damaged or of a form the page doesn't know."),
            _("This backup is encrypted. Enter the backup password to show this page.")};
}

void PanelBase::SetPageNote(const wxString& text) { SetEmptyNote(RowsWindow(), text); }

void PanelBase::Unload() {
    m_backup = nullptr;
    RemoveTempCopy();
}

void PanelBase::Close() {
    // A detached page has nothing to save or clear, so a second Close does nothing.
    if (!m_loaded && !m_backup) return;
    // A view whose Reload failed holds no change unless an edit came before: then it saves too.
    if (m_loaded || m_modified) SaveChanges();
    if (m_modified) RescueUnsavedCopy();
    ClearList();
    SetPageNote(wxEmptyString);
    Unload();
    m_loaded = false;
}

bool PanelBase::CopyTempFile(const wxString& target) {
    return !m_tempPath.empty() && ReplaceFileAtomically(m_tempPath, target);
}

void PanelBase::RescueUnsavedCopy() {
    // "HomeDomain/Library/SMS/sms.db" gives "sms.db", used in the question and as the suggested
    // file name.
    const wxString name = m_fileKey.AfterLast('/');
    const int answer = ui::Ui().MessageBox(
        wxString::Format(_("The changes to %s could not be written into the backup.\nDo you want to save the "
                           "changed file on your computer?"),
                         name),
        "Message", wxYES_NO | wxCENTRE, nullptr);
    if (answer == wxYES) {
        const wxString path = ui::Ui().ChooseSaveFile(_("Save changed file"), wxEmptyString,
                                                      platform::FitFileName(name), "All Files (*)|*", nullptr);
        if (!path.empty() && !CopyTempFile(path)) ui::ShowMessage(_("Error while exporting file."));
    }
    // Cleared whatever the answer was, so that the caller can go on to drop the copy.
    m_modified = false;
}

void PanelBase::RemoveTempCopy() {
    RemoveDatabaseCopy(m_tempPath);
}

DbPanelBase::DbPanelBase() = default;

DbPanelBase::~DbPanelBase() {
    // An exception leaving a destructor would end the program, so a failed close is ignored here.
    // Nothing is written back at this point; saving belongs to Close.
    try {
        if (m_db.IsOpen()) m_db.Close();
    } catch (const wxSQLite3Exception&) {
    }
}

bool DbPanelBase::SaveChanges() {
    try {
        // Closed even when nothing was edited, so the copy can be written back or deleted without
        // an open handle on it. Later database work has to call OpenDatabase again.
        if (m_db.IsOpen()) m_db.Close();
        if (!m_modified) return false;
        if (!m_backup || !UpdateBackupDatabase(*m_backup, m_tempPath, m_storedPath, m_fileKey)) return false;
        m_modified = false;
        return true;
    } catch (const wxSQLite3Exception& e) {
        ui::ShowMessage(_("Database error:\n") + e.GetMessage());
        return false;
    }
}

void DbPanelBase::OpenDatabase() {
    if (m_db.IsOpen()) return;
    // SQLite would open an empty private database for an empty name.
    if (m_tempPath.empty()) throw wxSQLite3Exception(WXSQLITE_ERROR, _("No file is open."));
    OpenDeviceDatabase(m_db, m_tempPath, WXSQLITE_OPEN_READWRITE | WXSQLITE_OPEN_CREATE);
}
