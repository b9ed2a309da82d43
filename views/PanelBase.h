#pragma once
// The interface of every data view of a loaded backup. A view is its generated panel form (the
// window) with PanelBase, or DbPanelBase for an SQLite file, as its second base:
//
//     class CNotesView : public PanelNotes, public DbPanelBase { ... };
//
// PanelBase owns the life of the view's temporary copy: Open finds the view's file in the
// backup, has the store extract it (decrypted, with a database's write-ahead log merged in) to a
// copy of its own in the run's private folder, and calls the view's Reload; SaveChanges writes
// the copy back when the view set m_modified; Close saves, clears and deletes the copy. The
// notebooks and the main frame drive a view only through these operations.

#include "backup/DatabaseCopies.h"

#include <wx/string.h>
#include <wx/wxsqlite3.h>

#include <cstdint>
#include <functional>

class CBackupDeviceInfo;
class wxWindow;

// What PanelBase::Export writes.
enum ExportKind {
    ExportOriginal = 0,  // the view's file itself
    ExportCsv = 1,
    ExportXls = 2,
    ExportOwnFormat = 3,  // HTML, vCard or iCalendar, by view
    ExportVCards = 4,     // one vCard file per contact
};

class PanelBase {
public:
    PanelBase();
    virtual ~PanelBase();
    PanelBase(const PanelBase&) = delete;
    PanelBase& operator=(const PanelBase&) = delete;

    // Attaches the view to backup and opens the file of fileKey ("domain/relative path") in it,
    // showing the rows that match filter (empty: all); saves the file open so far first. With a
    // null backup it only saves, clears and detaches, and returns true. False when the backup
    // doesn't hold the file, is locked (its password was not given), the copy can't be made or
    // Reload fails (the list stays empty), and when the changes to the file open so far could
    // not be written back: that file then stays open, with its changed copy, and the user is
    // told. The file open already, unedited and with its stored file unchanged since it was
    // copied, stays as it is shown: a large database is not copied again on every visit.
    virtual bool Open(CBackupDeviceInfo* backup, const wxString& filter, const wxString& fileKey);
    // Writes the copy back into the backup when it was modified; true when it was written.
    virtual bool SaveChanges() = 0;
    // Empties the view's list or tree and its detail pane.
    virtual void ClearList() = 0;
    // Asks for a file and exports in that kind (an ExportKind); nothing for kinds the view lacks.
    virtual void Export(int kind) = 0;
    // Forgets the backup and deletes the temporary copy, without saving or clearing.
    virtual void Unload();
    // Saves, clears and unloads the view, leaving it detached.
    virtual void Close();
    // Reads m_tempPath and fills the list with the rows that match filter; true when it could.
    virtual bool Reload(CBackupDeviceInfo* backup, const wxString& filter) = 0;
    // Writes the page's own text into the main window's status field, where it has one (the media
    // pages' selection): the window asks each time it shows the page, having put its version there.
    virtual void ShowStatus() {}

    // What the page says in its list while the list is empty.
    struct PageNotes {
        wxString missing;     // the backup doesn't hold the page's file
        wxString none;        // the file holds no rows
        wxString unreadable;  // the file is damaged or of a form the page doesn't read
        wxString locked;      // the backup's password was not given ("Enter the backup password …")
    };

    int32_t m_iosVersion = 0;            // iOS major version of the open backup
    CBackupDeviceInfo* m_backup = nullptr;  // not owned; null when detached
    bool m_modified = false;             // the copy changed and must go back into the backup
    bool m_loaded = false;               // a file is open and Reload succeeded
    wxString m_tempPath;                 // the temporary copy
    wxString m_storedPath;               // the file's stored data file in the backup folder
    wxString m_fileKey;                  // "HomeDomain/Library/SMS/sms.db"

protected:
    // Copies the temporary copy to target (replacing it through a temporary file beside it);
    // false on failure. The original-file export and the rescue of an unsaved copy use it.
    virtual bool CopyTempFile(const wxString& target);
    // The view must let go of a copy whose changes could not be written back: offers to save the
    // changed file elsewhere, then forgets the change.
    void RescueUnsavedCopy();
    // Deletes the temporary copy with its database companions, logging off.
    void RemoveTempCopy();

    // Fills the rows again for filter (a search), saying in the page why it stays empty.
    bool ReloadRows(const wxString& filter);
    // The note of a page whose rows were filled for filter.
    void NoteFilled(const wxString& filter);
    // The page's texts for an empty list.
    virtual PageNotes Notes() const;
    // The list that shows the page's rows, where its note is drawn; null: the page has none.
    virtual wxWindow* RowsWindow() const { return nullptr; }
    // Shows text in the page's empty list (empty: nothing).
    void SetPageNote(const wxString& text);
    // Says that the backup is locked, with the way to enter its password; reopen shows the page
    // once the backup is unlocked (none: the page's file opens again).
    void NoteLocked(std::function<void()> reopen = {});

private:
    // Whether the copy open now is still that of the file of fileKey in backup.
    bool CopyIsCurrent(CBackupDeviceInfo* backup, const wxString& fileKey);

    StoredFileStamp m_copyStamp;  // the stored file as it stood when the copy was made
};

// The PanelBase of views whose file is an SQLite database: the view reads and edits the copy
// through m_db, which it opens with OpenDatabase (never m_db.Open: the file is outside input).
class DbPanelBase : public PanelBase {
public:
    DbPanelBase();
    ~DbPanelBase() override;

    // Closes m_db, then writes the copy back when it was modified (the stored write-ahead log,
    // if any, emptied with it). A database error is shown as "Database error:\n" and the
    // wrapper's message; m_modified stays set after any failure, so the next save tries again.
    bool SaveChanges() override;

    // Opens m_db on the copy (read-write) with the program's safe settings for device
    // databases, unless it is open already. Throws wxSQLite3Exception.
    void OpenDatabase();

    wxSQLite3Database m_db;
};

namespace views {
// The stored data file of the backup's entry with key; empty when the backup doesn't hold it.
wxString StoredPathOf(CBackupDeviceInfo& backup, const wxString& key);
}  // namespace views
