/*
 * Fills the voicemail and voice memo pages from a backup's databases and acts on the recordings
 * behind their rows. Reload comes first: it empties the page, reads the rows and sets m_loaded.
 * Opening and exporting then work from the list itself, turning a row's item data (voicemail) or
 * file name column (memos) into a backup key, which FindEntry turns into an entry index. The
 * played file's path stays in m_openedFile until ClearList removes the file, which also happens at
 * the start of each reload.
 */
#include "media/RecordingViews.h"

#include "backup/BackupRecords.h"
#include "backup/DeviceDatabase.h"
#include "backup/Extraction.h"
#include "media/MediaData.h"
#include "media/MediaPreview.h"
#include "platform/UserInterface.h"

namespace {

// Opens key's recording with its program; "File doesn't exist" when the backup lacks it.
void OpenRecording(CBackupDeviceInfo& backup, const wxString& key, wxString& opened, const wxString& ext) {
    // The caller passes its m_openedFile as opened, by reference, so that its ClearList can remove
    // the file later. A missing entry leaves opened as it was.
    const int64_t index = backup.FindEntry(key);
    if (index < 0) {
        ui::ShowMessage("File doesn't exist:\n" + key);
        return;
    }
    media::OpenStoredFile(backup, index, opened, ext);
}

}  // namespace

// --- voicemail ---

CVoicemailView::CVoicemailView(wxWindow* parent) : MediaListView(parent) {
    // Reload fills these columns by number and ExportNameOfRow reads 0 and 1 back, so moving a
    // column means changing all three places, and the date and numeric marks below.
    m_listCtrl->InsertColumn(0, _("Date"), wxLIST_FORMAT_LEFT, 120);
    m_listCtrl->InsertColumn(1, _("Sender"), wxLIST_FORMAT_LEFT, 100);
    m_listCtrl->InsertColumn(2, _("Call Back"), wxLIST_FORMAT_LEFT, 100);
    m_listCtrl->InsertColumn(3, _("Duration"), wxLIST_FORMAT_RIGHT, 90);
    m_listCtrl->InsertColumn(4, _("Expiration"), wxLIST_FORMAT_LEFT, 120);
    m_listCtrl->InsertColumn(5, _("Status"), wxLIST_FORMAT_LEFT, 120);
    m_listCtrl->AddDateColumn(0);
    m_listCtrl->AddDateColumn(4);
    m_listCtrl->AddNumericColumn(3);
}

CVoicemailView::~CVoicemailView() = default;

bool CVoicemailView::Reload(CBackupDeviceInfo* backup, const wxString& filter) {
    // Stays false through every early exit, and turns true only once the rows have been read.
    m_loaded = false;
    // ChangeValue, unlike SetValue, sends no text event, so showing the filter can't start another
    // search from inside this reload.
    m_searchCtrl->ChangeValue(filter);
    ClearList();
    if (!backup) return false;
    // The caller names come from the backup's own address book, through a copy of this reload.
    wxSQLite3Database contacts;
    wxString contactsCopy;
    const wxString bookKey = "HomeDomain/Library/AddressBook/AddressBook.sqlitedb";
    // Names are optional. With no address book, a failed extraction or a copy that won't open,
    // contacts stays closed and ReadVoicemails gets null in its place.
    const int64_t book = backup->FindEntry(bookKey);
    if (book >= 0) {
        contactsCopy = ExtractBackupDatabase(backup->m_files[size_t(book)]->DataPath(), bookKey, backup);
        if (!contactsCopy.empty()) {
            try {
                OpenDeviceDatabase(contacts, contactsCopy);
                RegisterSchemaFunctionOrThrow(contacts, "FormatNum", -1, m_formatNum, true);
            } catch (const wxSQLite3Exception&) {
                // The open may have worked and only the registration failed. Closing makes IsOpen
                // false, so a half-prepared address book isn't used below.
                contacts.Close();
            }
        }
    }
    bool ok = true;
    try {
        OpenDatabase();
        long n = 0;
        for (const VoicemailRow& row : ReadVoicemails(m_db, contacts.IsOpen() ? &contacts : nullptr, filter)) {
            // -1 stands for an invalid time.
            const long item = m_listCtrl->InsertItem(n++, row.date == -1 ? wxString() : media::FormatDate(row.date));
            m_listCtrl->SetItem(item, 1, row.display);
            m_listCtrl->SetItem(item, 2, row.callback);
            m_listCtrl->SetItem(item, 3, row.duration);
            m_listCtrl->SetItem(item, 4, row.expiration > 0 ? media::FormatDate(row.expiration) : wxString());
            m_listCtrl->SetItem(item, 5, row.status);
            // The key travels with the row, and the recording is found from it later, not from the
            // row's position.
            m_listCtrl->SetItemData(item, row.key);
        }
    } catch (const wxSQLite3Exception&) {
        // No return here: the address book copy still has to be closed and removed below.
        ok = false;  // the page says it can't read the file
    }
    // Close before removing, since Windows won't delete a file that is still open.
    if (contacts.IsOpen()) contacts.Close();
    if (!contactsCopy.empty()) RemoveDatabaseCopy(contactsCopy);
    m_loaded = ok;
    return ok;
}

void CVoicemailView::ClearList() {
    m_listCtrl->DeleteAllItems();
    media::RemoveQuietly(m_openedFile);
}

void CVoicemailView::OpenSelected() {
    const std::vector<long> rows = SelectedRows();
    // With several rows selected only the first one is opened.
    if (rows.empty() || !m_backup) return;
    OpenRecording(*m_backup, VoicemailRecordingKey(long(m_listCtrl->GetItemData(rows.front()))), m_openedFile, "amr");
}

int64_t CVoicemailView::EntryOfRow(long row) {
    // Without a backup the answer is -1, negative like FindEntry's own result for a missing key,
    // so one test covers both cases.
    return m_backup ? m_backup->FindEntry(VoicemailRecordingKey(long(m_listCtrl->GetItemData(row)))) : -1;
}

wxString CVoicemailView::ExportNameOfRow(long row) {
    return VoicemailExportName(m_listCtrl->GetItemText(row, 1), m_listCtrl->GetItemText(row, 0),
                               long(m_listCtrl->GetItemData(row)));
}

media::ExportTexts CVoicemailView::ExportTexts() const {
    return {"Export Selected Voice Mails to Folder", "Exporting voicemail(s), please wait...", "%ld records exported.",
            true};
}

wxString CVoicemailView::DeleteMenuText() const { return _("Delete selected voicemail(s)"); }
wxString CVoicemailView::ExportMenuText() const { return _("Export selected voicemail(s)"); }

void CVoicemailView::OnDelete(wxCommandEvent&) {
    // The null test guards the dereference beside it. Writability is checked before the selection,
    // so a backup that can't be written stops here even when no row is selected.
    if (!m_backup || !CheckBackupWritable(*m_backup)) return;
    const std::vector<long> rows = SelectedRows();
    if (!rows.empty()) DeleteRowsAndFiles(rows, {"delete from voicemail where ROWID=?"});
}

void CVoicemailView::OnRestore(wxCommandEvent&) {
    // Saved before the folder is restored; the other way round, the restore would start without
    // the pending edits.
    SaveChanges();
    if (m_backup) media::RestoreFoldersToDevice(*m_backup, {"HomeDomain/Library/Voicemail"});
}


// --- voice memos ---

CVoiceMemoView::CVoiceMemoView(wxWindow* parent) : MediaListView(parent) {
    // Column 3 is more than display: OpenSelected and EntryOfRow build the backup key from its
    // text, so it must hold the file name exactly as read.
    m_listCtrl->InsertColumn(0, _("Label"), wxLIST_FORMAT_LEFT, 150);
    m_listCtrl->InsertColumn(1, _("Date"), wxLIST_FORMAT_LEFT, 150);
    m_listCtrl->InsertColumn(2, _("Duration"), wxLIST_FORMAT_RIGHT, 80);
    m_listCtrl->InsertColumn(3, _("Filename"), wxLIST_FORMAT_LEFT, 150);
    m_listCtrl->AddDateColumn(1);
    m_listCtrl->AddNumericColumn(2);
}

CVoiceMemoView::~CVoiceMemoView() = default;

bool CVoiceMemoView::Reload(CBackupDeviceInfo* backup, const wxString& filter) {
    m_loaded = false;
    m_searchCtrl->ChangeValue(filter);
    ClearList();
    if (!backup) return false;
    // Only the page's own database is in use here, with no temporary copy to clean up, so the
    // handler can return at once and leave m_loaded false.
    try {
        OpenDatabase();
        long n = 0;
        for (const VoiceMemoRow& row : ReadVoiceMemos(m_db, filter)) {
            const long item = m_listCtrl->InsertItem(n++, row.label);
            m_listCtrl->SetItem(item, 1, media::FormatDate(row.date));
            // A negative duration shows as a blank cell, while 0 is printed as "0".
            m_listCtrl->SetItem(item, 2, row.duration < 0 ? wxString() : wxString::Format("%ld", row.duration));
            m_listCtrl->SetItem(item, 3, row.fileName);
            m_listCtrl->SetItemData(item, row.key);
        }
    } catch (const wxSQLite3Exception&) {
        return false;  // the page says it can't read the file
    }
    m_loaded = true;
    return true;
}

void CVoiceMemoView::ClearList() {
    m_listCtrl->DeleteAllItems();
    media::RemoveQuietly(m_openedFile);
}

void CVoiceMemoView::OpenSelected() {
    const std::vector<long> rows = SelectedRows();
    if (rows.empty() || !m_backup) return;
    OpenRecording(*m_backup, VoiceMemoFileKey(m_listCtrl->GetItemText(rows.front(), 3)), m_openedFile, "m4a");
}

int64_t CVoiceMemoView::EntryOfRow(long row) {
    // Looks the memo up by its file name cell, where the voicemail page uses the item data.
    return m_backup ? m_backup->FindEntry(VoiceMemoFileKey(m_listCtrl->GetItemText(row, 3))) : -1;
}

wxString CVoiceMemoView::ExportNameOfRow(long row) {
    return VoiceMemoExportName(m_listCtrl->GetItemText(row, 0), m_listCtrl->GetItemText(row, 3));
}

media::ExportTexts CVoiceMemoView::ExportTexts() const {
    return {"Export Selected Voice Memo(s) to Folder", "Exporting voicemail(s), please wait...", "%ld records exported."};
}

wxString CVoiceMemoView::DeleteMenuText() const { return _("Delete selected voice memo(s)"); }
wxString CVoiceMemoView::ExportMenuText() const { return _("Export selected voice memo(s)"); }

void CVoiceMemoView::OnDelete(wxCommandEvent&) {
    if (!m_backup || !CheckBackupWritable(*m_backup)) return;
    const std::vector<long> rows = SelectedRows();
    if (!rows.empty()) DeleteRowsAndFiles(rows, {"delete from ZRECORDING where Z_PK=?"});
}

void CVoiceMemoView::OnRestore(wxCommandEvent&) {
    SaveChanges();
    if (m_backup) media::RestoreFoldersToDevice(*m_backup, {"MediaDomain/Media/Recordings"});
}


// The texts are told apart by position alone: no database, no rows, unreadable, encrypted.
// CVoiceMemoView::Notes keeps the same order.
PanelBase::PageNotes CVoicemailView::Notes() const {
    return {_("This backup has no voicemail database."), _("No voicemail."),
            _("This backup's voicemail database can't be read: it is damaged or of a form this page doesn't know."),
            _("This backup is encrypted. Enter the backup password to show its voicemail.")};
}

PanelBase::PageNotes CVoiceMemoView::Notes() const {
    return {_("This backup has no voice memo database."), _("No voice memos."),
            _("This backup's voice memo database can't be read: it is damaged or of a form this page doesn't know."),
            _("This backup is encrypted. Enter the backup password to show its voice memos.")};
}
