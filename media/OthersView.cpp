/*
 * Lists the multimedia files a scan finds in the backup and previews the selection beside the
 * list. ScanMediaFiles fills the list control and m_rows together; the item data links a row to
 * its record, and the record's key leads to the backup entry. Selection events only set
 * m_previewDirty, and a 280 ms timer rebuilds the page. Deleting marks entries and drops their
 * rows, but the files leave the backup in SaveChanges, which a new scan runs first if anything was
 * marked.
 */
#include "media/OthersView.h"

#include "backup/BackupRecords.h"
#include "backup/Extraction.h"
#include "backup/TextHelpers.h"
#include "controls/ListColumns.h"

#include <wx/html/htmlwin.h>

namespace {
constexpr int PreviewTimerId = 2027;
}

COthersView::COthersView(wxWindow* parent) : MediaListView(parent), m_previewTimer(this, PreviewTimerId) {
    m_listCtrl->InsertColumn(0, _("Filename"), wxLIST_FORMAT_LEFT, 380);
    m_listCtrl->InsertColumn(1, _("Size"), wxLIST_FORMAT_RIGHT, 80);
    // Column 1 is also the size column named in the {1, false} styles below, so they must change
    // together.
    m_listCtrl->AddSizeColumn(1);
    // The preview beside the list keeps a readable share of a narrow page.
    ShareRowWidth(m_listCtrl, 0.6);
    SetYieldingColumn(m_listCtrl, 0);
    Bind(wxEVT_TIMER, &COthersView::ShowPreview, this, PreviewTimerId);
    m_htmlWindow->Bind(wxEVT_HTML_LINK_CLICKED, &COthersView::OnHtmlLinkClicked, this);
    m_previewTimer.Start(280);
}

// The timer and the handlers use members of this class, so they are detached before those members
// are destroyed.
COthersView::~COthersView() {
    m_previewTimer.Stop();
    Unbind(wxEVT_TIMER, &COthersView::ShowPreview, this, PreviewTimerId);
    m_htmlWindow->Unbind(wxEVT_HTML_LINK_CLICKED, &COthersView::OnHtmlLinkClicked, this);
}

bool COthersView::ScanMediaFiles(CBackupDeviceInfo* backup, const wxString& filter) {
    // Marked files go from the backup they were marked in, before another is attached.
    if (m_backup && m_modified) SaveChanges();
    m_backup = backup;
    m_loaded = false;
    // ChangeValue sends no text event, unlike SetValue, so showing the filter does not look like
    // typing.
    m_searchCtrl->ChangeValue(filter);
    ClearList();
    if (!backup) {
        SetPageNote(wxEmptyString);
        return true;
    }
    if (backup->IsLocked()) {
        // The retry reads m_backup when it runs and starts without a filter.
        NoteLocked([this] { ScanMediaFiles(m_backup, wxEmptyString); });
        return false;
    }
    long n = 0;
    for (const MediaListRow& row : ScanOtherMediaFiles(*backup, filter)) {
        const long item = m_listCtrl->InsertItem(n++, row.title, media::KindImage(row.kind));
        m_listCtrl->SetItem(item, 1, FormatSize(uint64_t(row.data.size)));
        // The item data stays with the item when the list is sorted, so it, and not the row
        // number, identifies the record.
        m_listCtrl->SetItemData(item, row.data.index);
        m_rows.push_back(std::make_unique<MediaRowData>(row.data));
    }
    media::SetMainStatus(wxString::Format("Total: %d Selected: 0 Selected Size: ", m_listCtrl->GetItemCount()) +
                         FormatSize(0));
    NoteFilled(filter);
    m_loaded = true;
    return true;
}

// Nothing is loaded here, as the rows come from ScanMediaFiles.
bool COthersView::Reload(CBackupDeviceInfo*, const wxString&) { return false; }

bool COthersView::SaveChanges() {
    if (m_modified && m_backup) m_backup->RemoveMarkedFiles(nullptr, nullptr, nullptr, nullptr);
    m_modified = false;
    return true;
}

void COthersView::ClearList() {
    m_listCtrl->DeleteAllItems();
    m_rows.clear();
    m_htmlWindow->SetPage(wxEmptyString);
    media::RemovePreviewFiles(Preview());
}

void COthersView::SelectAll() {
    MediaListView::SelectAll();
    m_previewDirty = true;
}

void COthersView::ShowStatus() {
    if (m_loaded) media::SetMainStatus(media::SelectionStatus({1, false}, m_listCtrl, m_rows));
}

void COthersView::ShowPreview(wxTimerEvent&) {
    if (!m_previewDirty) return;
    // Stopped during the rebuild so that no tick can start a second one inside it. The dirty flag
    // is not cleared here: UpdatePreview receives it by reference through Preview().
    m_previewTimer.Stop();
    media::UpdatePreview(Preview(), {1, false}, m_listCtrl, m_rows, m_backup, m_htmlWindow);
    m_previewTimer.Start(280);
}

void COthersView::OnHtmlLinkClicked(wxHtmlLinkEvent& event) { media::PreviewLinkClicked(Preview(), event, m_backup); }

// Looks the entry up by key, since the index stored at scan time may be out of date. The result is
// -1 without a backup, a record or a matching entry.
int64_t COthersView::EntryOfRow(long row) {
    if (!m_backup) return -1;
    const MediaRowData* record = media::FindRow(m_rows, long(m_listCtrl->GetItemData(row)));
    return record ? m_backup->FindEntry(record->key) : -1;
}

wxString COthersView::ExportNameOfRow(long row) {
    const MediaRowData* record = media::FindRow(m_rows, long(m_listCtrl->GetItemData(row)));
    return record ? MediaExportName(record->key) : wxString();
}

media::ExportTexts COthersView::ExportTexts() const {
    return {"Export selected file(s) to Folder", "Exporting multimedia files, please wait...", "%ld files exported."};
}

wxString COthersView::DeleteMenuText() const { return _("Delete selected file(s)"); }
wxString COthersView::ExportMenuText() const { return _("Export selected file(s)"); }

void COthersView::Search(const wxString& filter) { ScanMediaFiles(m_backup, filter); }

void COthersView::OpenSelected() {
    const std::vector<long> rows = SelectedRows();
    if (rows.empty() || !m_backup) return;
    const int64_t index = EntryOfRow(rows.front());
    if (index < 0) return;
    // OpenStoredFile replaces only m_previewFile, so the JPEG made from the old copy is deleted
    // here.
    media::RemoveQuietly(m_previewImageFile);
    media::OpenStoredFile(*m_backup, index, m_previewFile, LowerExtension(m_backup->m_files[size_t(index)]->RelativePath()));
}

void COthersView::OnDelete(wxCommandEvent&) {
    if (!m_backup || !CheckBackupWritable(*m_backup)) return;
    const std::vector<long> rows = SelectedRows();
    // Goes from the bottom up, which relies on ascending rows: with 2 and 5 selected, removing 2
    // first would turn 5 into 4. The entry is looked up before its row is deleted, as the item
    // data goes with the row.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const int64_t index = EntryOfRow(*it);
        if (index >= 0) m_backup->m_files[size_t(index)]->SetMarkedForRemoval(true);
        m_listCtrl->DeleteItem(*it);
    }
    if (!rows.empty()) m_modified = true;
}

void COthersView::OnSelectionChanged(wxListEvent&) { m_previewDirty = true; }

PanelBase::PageNotes COthersView::Notes() const {
    // The first and third texts concern a missing or unreadable database on the camera roll page;
    // this page reads none, so they are empty.
    return {wxString(), _("No other multimedia files."), wxString(),
            _("This backup is encrypted. Enter the backup password to show its multimedia files.")};
}
