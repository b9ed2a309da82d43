/*
 * Shows the camera roll as a list with a preview, filled from the photo database by Reload or from
 * a listing of the backup's files by ScanDcimFiles. Both pass through Fill, which keeps the list
 * items and m_rows in step and links them by item data. Selection changes and deletions only set
 * m_previewDirty, and a 280 ms timer rebuilds the page. Searching and deleting depend on
 * m_folderMode, because a folder listing has no database to query or update.
 */
#include "media/PhotosView.h"

#include "backup/BackupRecords.h"
#include "backup/Extraction.h"
#include "backup/TextHelpers.h"
#include "controls/ListColumns.h"
#include "platform/AppServices.h"
#include "platform/UserInterface.h"

#include <wx/app.h>
#include <wx/html/htmlwin.h>

namespace {
constexpr int PreviewTimerId = 2027;
}

CPhotosView::CPhotosView(wxWindow* parent) : MediaListView(parent), m_previewTimer(this, PreviewTimerId) {
    m_listCtrl->InsertColumn(0, _("Title"), wxLIST_FORMAT_LEFT, 155);
    m_listCtrl->InsertColumn(1, _("Date"), wxLIST_FORMAT_LEFT, 140);
    m_listCtrl->InsertColumn(2, _("Size"), wxLIST_FORMAT_RIGHT, 80);
    m_listCtrl->AddDateColumn(1);
    // Column 2 is repeated as the size column in the {2, true} styles for the status and the
    // preview, so they must change together.
    m_listCtrl->AddSizeColumn(2);
    // The preview beside the list keeps a readable share of a narrow page.
    ShareRowWidth(m_listCtrl, 0.6);
    SetYieldingColumn(m_listCtrl, 0);
    Bind(wxEVT_TIMER, &CPhotosView::ShowPreview, this, PreviewTimerId);
    m_htmlWindow->Bind(wxEVT_HTML_LINK_CLICKED, &CPhotosView::OnHtmlLinkClicked, this);
    m_previewTimer.Start(280);
}

CPhotosView::~CPhotosView() {
    // Stopped first, so that no tick reaches ShowPreview while the object is being taken apart.
    m_previewTimer.Stop();
    Unbind(wxEVT_TIMER, &CPhotosView::ShowPreview, this, PreviewTimerId);
    m_htmlWindow->Unbind(wxEVT_HTML_LINK_CLICKED, &CPhotosView::OnHtmlLinkClicked, this);
}

// Expects an empty list and empty m_rows, so callers run ClearList first. Numbering starts at 0,
// and new items would otherwise go in ahead of old ones.
void CPhotosView::Fill(const std::vector<MediaListRow>& rows) {
    long n = 0;
    for (const MediaListRow& row : rows) {
        const long item = m_listCtrl->InsertItem(n++, row.title, media::KindImage(row.kind));
        m_listCtrl->SetItem(item, 1, media::FormatDate(row.data.date));
        m_listCtrl->SetItem(item, 2, FormatSize(uint64_t(row.data.size)));
        // FindRow gets from this value back to the record, even after sorting has changed the row
        // numbers.
        m_listCtrl->SetItemData(item, row.data.index);
        m_rows.push_back(std::make_unique<MediaRowData>(row.data));
    }
}

namespace {
// The context is a pair of the reporter, which may be null, and the last percentage shown. The
// dialog is updated only when the percentage moves: 150 of 600 gives 25, and 151 gives 25 again
// and is passed over. The count must not be zero.
void LoadProgress(void* context, long done, long count) {
    auto* state = static_cast<std::pair<ui::ProgressReporter*, int>*>(context);
    const int p = int(done * 100 / count);
    if (state->first && p != state->second) {
        state->second = p;
        state->first->Update(p, wxEmptyString);
    }
}
}  // namespace

bool CPhotosView::Reload(CBackupDeviceInfo* backup, const wxString& filterText) {
    // Stays false until the list is complete, so ShowStatus reports nothing for a load that failed
    // or is still running.
    m_loaded = false;
    m_searchCtrl->ChangeValue(filterText);
    ClearList();
    if (!backup) return false;
    auto progress = ui::Ui().CreateProgress("Loading photos information...", "Loading photos information, please wait...",
                                            100, wxTheApp ? wxTheApp->GetTopWindow() : nullptr,
                                            ui::ProgressOption::HideWhenDone | ui::ProgressOption::Times);
    try {
        // Has to come before the read, which works on m_db.
        OpenDatabase();
        std::pair<ui::ProgressReporter*, int> state(progress.get(), 0);
        // The rows are read in full before Fill starts, so a database error while reading leaves
        // the list empty and not half filled.
        Fill(ReadCameraRoll(m_db, m_iosVersion, filterText, *backup, LoadProgress, &state));
    } catch (const wxSQLite3Exception&) {
        return false;  // the page says it can't read the file
    }
    media::SetMainStatus(wxString::Format("Total: %d Selected: 0 Selected Size: ", m_listCtrl->GetItemCount()) +
                         FormatSize(0));
    m_loaded = true;
    return true;
}

bool CPhotosView::ScanDcimFiles(CBackupDeviceInfo* backup, const wxString& filter) {
    // Runs while m_backup is still the old one, because pending changes belong to that backup.
    SaveChanges();
    // A database copy of another backup must never be written into this one.
    if (!m_tempPath.empty() || m_backup != backup) Unload();
    m_backup = backup;
    m_loaded = false;
    m_searchCtrl->ChangeValue(filter);
    ClearList();
    // A locked backup's files can't be read, or not even listed: the page says so.
    if (backup && backup->IsLocked()) {
        // Runs the scan again without a filter, on whichever backup is attached by then.
        NoteLocked([this] { ScanDcimFiles(m_backup, wxEmptyString); });
        return false;
    }
    // The leading :: is needed, as the member of the same name hides the free function that does
    // the listing. Without a backup the list stays empty and the scan still returns true.
    if (backup) Fill(::ScanDcimFiles(*backup, filter));
    NoteFilled(filter);
    m_loaded = true;
    return true;
}

void CPhotosView::ClearList() {
    m_listCtrl->DeleteAllItems();
    m_rows.clear();
    // The page is emptied before the private copies it may be showing are deleted.
    m_htmlWindow->SetPage(wxEmptyString);
    media::RemovePreviewFiles(Preview());
}

void CPhotosView::SelectAll() {
    MediaListView::SelectAll();
    // Set here as well, so the preview does not depend on selection events being sent for the
    // rows.
    m_previewDirty = true;
}

void CPhotosView::ShowStatus() {
    if (m_loaded) media::SetMainStatus(media::SelectionStatus({2, true}, m_listCtrl, m_rows));
}

void CPhotosView::ShowPreview(wxTimerEvent&) {
    if (!m_previewDirty) return;
    // The timer rests while the page is built, so a slow rebuild is not entered again. The next
    // tick comes 280 ms after it ends.
    m_previewTimer.Stop();
    media::UpdatePreview(Preview(), {2, true}, m_listCtrl, m_rows, m_backup, m_htmlWindow);
    m_previewTimer.Start(280);
}

void CPhotosView::OnHtmlLinkClicked(wxHtmlLinkEvent& event) { media::PreviewLinkClicked(Preview(), event, m_backup); }

int64_t CPhotosView::EntryOfRow(long row) {
    if (!m_backup) return -1;
    // By the key: positions in the file list move when files leave the backup.
    const MediaRowData* record = media::FindRow(m_rows, long(m_listCtrl->GetItemData(row)));
    return record ? m_backup->FindEntry(record->key) : -1;
}

wxString CPhotosView::ExportNameOfRow(long row) {
    const MediaRowData* record = media::FindRow(m_rows, long(m_listCtrl->GetItemData(row)));
    return record ? MediaExportName(record->key) : wxString();
}

media::ExportTexts CPhotosView::ExportTexts() const {
    return {"Export selected file(s) to Folder", "Exporting CameraRoll files, please wait...", "%ld files exported."};
}

wxString CPhotosView::DeleteMenuText() const { return _("Delete selected file(s)"); }
wxString CPhotosView::ExportMenuText() const { return _("Export selected file(s)"); }

void CPhotosView::Search(const wxString& filter) {
    // A folder listing is scanned again with the new filter, which also saves pending changes;
    // otherwise the rows are read again from the database.
    if (m_folderMode)
        ScanDcimFiles(m_backup, filter);
    else
        ReloadRows(filter);
}

void CPhotosView::OpenSelected() {
    const std::vector<long> rows = SelectedRows();
    if (rows.empty() || !m_backup) return;
    const int64_t index = EntryOfRow(rows.front());
    // The file may have left the backup although its row is still listed.
    if (index < 0) return;
    const MediaRowData* record = media::FindRow(m_rows, long(m_listCtrl->GetItemData(rows.front())));
    media::RemoveQuietly(m_previewImageFile);
    // The extension serves only the message shown when no program opens the file.
    media::OpenStoredFile(*m_backup, index, m_previewFile, LowerExtension(record ? record->key : wxString()));
}

void CPhotosView::OnDelete(wxCommandEvent&) {
    if (!m_backup || !CheckBackupWritable(*m_backup)) return;
    const std::vector<long> rows = SelectedRows();
    if (rows.empty()) return;
    // A folder listing has no database: only the files go.
    std::vector<const char*> statements;
    if (!m_folderMode) {
        const PhotoStatements& sql = PhotoStatementsFor(m_iosVersion);
        // The SQL depends on the iOS version of the backup. In folder mode the list stays empty,
        // and DeleteRowsAndFiles then has no statements to run.
        statements.assign(std::begin(sql.deletes), std::end(sql.deletes));
    }
    DeleteRowsAndFiles(rows, statements, _("Deleting file(s), please wait..."));
    m_previewDirty = true;
}

void CPhotosView::OnRestore(wxCommandEvent&) {
    // Saved first, so that the restore works from the backup with pending changes already in it.
    SaveChanges();
    if (!m_backup) return;
    media::RestoreFoldersToDevice(*m_backup, std::vector<wxString>(std::begin(CameraRollRestoreFolders),
                                                                   std::end(CameraRollRestoreFolders)));
}

void CPhotosView::OnSelectionChanged(wxListEvent&) { m_previewDirty = true; }

PanelBase::PageNotes CPhotosView::Notes() const {
    // The order is fixed: no database, no rows, unreadable database, locked backup.
    return {_("This backup has no camera roll database."), _("No photos or videos."),
            _("This backup's camera roll database can't be read: it is damaged or of a form this page doesn't know."),
            _("This backup is encrypted. Enter the backup password to show its camera roll.")};
}
