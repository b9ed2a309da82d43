/*
 * Shows the Safari history as a sortable list and lets the user search, open, delete and export
 * it. Reload picks the property list or the database by the iOS version, fills m_items and then
 * the list, where a row's item data is its record's m_index; that number leads from a row back to
 * its record whatever the sorting or filter. A delete changes the XML document in memory or the
 * temporary database, and sets m_modified. SaveChanges then brings the change into the backup, and
 * both exports and searches call it first. m_records, m_plistDoc and m_datesArray are references
 * to m_items, m_xmlDoc and m_historyArray, so either name reaches the same object.
 */
#include "views/SafariHistoryView.h"

#include "backup/BackupRecords.h"
#include "backup/DeviceDatabase.h"
#include "backup/Extraction.h"
#include "backup/PlistXml.h"
#include "platform/UserInterface.h"
#include "views/DeviceDate.h"
#include "views/ViewExports.h"
#include "views/ViewMenus.h"
#include "views/WebPages.h"
#include "views/ViewRestore.h"

#include <wx/filename.h>
#include <wx/intl.h>

#include <algorithm>
#include <limits>
#include <unordered_set>

// The column numbers set here are used again by ShowItems, which fills the cells in this order,
// and by WriteHtml, which reads them back. The four menu bindings are undone in the destructor
// with the same arguments.
CSafariHistoryView::CSafariHistoryView(wxWindow* parent) : PanelSafariHistory(parent) {
    Bind(wxEVT_MENU, &CSafariHistoryView::OnExportExcel, this, ViewExportExcel);
    Bind(wxEVT_MENU, &CSafariHistoryView::OnExportHtml, this, ViewExportHtml);
    Bind(wxEVT_MENU, &CSafariHistoryView::OnExportCsv, this, ViewExportCsv);
    Bind(wxEVT_MENU, &CSafariHistoryView::OnSelectAll, this, ViewSelectAll);
    m_listCtrl->InsertColumn(0, _("Title"), wxLIST_FORMAT_LEFT, 200);
    m_listCtrl->InsertColumn(1, _("URL"), wxLIST_FORMAT_LEFT, 240);
    m_listCtrl->InsertColumn(2, _("Count"), wxLIST_FORMAT_RIGHT, 50);
    m_listCtrl->InsertColumn(3, _("Last Visit"), wxLIST_FORMAT_LEFT, 160);
    // Without these two the columns would not be known as a number and a date for sorting; as
    // text, "10" comes before "9".
    m_listCtrl->AddNumericColumn(2);
    m_listCtrl->AddDateColumn(3);
}

CSafariHistoryView::~CSafariHistoryView() {
    Unbind(wxEVT_MENU, &CSafariHistoryView::OnExportExcel, this, ViewExportExcel);
    Unbind(wxEVT_MENU, &CSafariHistoryView::OnExportHtml, this, ViewExportHtml);
    Unbind(wxEVT_MENU, &CSafariHistoryView::OnExportCsv, this, ViewExportCsv);
    Unbind(wxEVT_MENU, &CSafariHistoryView::OnSelectAll, this, ViewSelectAll);
    // An exception that leaves a destructor ends the program, so a failing close is swallowed.
    try {
        CloseHistoryDatabase();
    } catch (const wxSQLite3Exception&) {
    }
}

bool CSafariHistoryView::Reload(CBackupDeviceInfo* /*backup*/, const wxString& filter) {
    m_loaded = false;
    // ChangeValue sends no text event, unlike SetValue, so putting the filter back in the box does
    // not start another search.
    m_searchCtrl->ChangeValue(filter);
    ClearList();
    if (!(IsDatabase() ? ReloadDatabase(filter) : ReloadPlist(filter))) return false;
    // Set only after a successful read. After a failure the page stays empty and ToolState reports
    // it as not loaded.
    m_loaded = true;
    return true;
}

bool CSafariHistoryView::ReloadPlist(const wxString& filter) {
    if (m_tempPath.empty() || wxFileName::GetSize(m_tempPath) == 0) return false;
    // The array belongs to the document about to be replaced, so the pointer is dropped first. The
    // records, which point into it as well, were cleared by Reload.
    m_historyArray = nullptr;
    CPlistXml plist;
    // m_plistFormat receives the form the file was stored in, and SaveChanges hands it back to
    // SavePlistFile.
    const char* xml = plist.LoadPlistAsXml(m_tempPath, &m_plistFormat);
    if (!xml) return true;  // the reader said why
    m_xmlDoc = wxXmlDocument();
    if (!LoadHistoryXml(m_xmlDoc, xml)) return false;
    wxString version;
    switch (ReadHistoryPlist(m_xmlDoc, &m_historyArray, m_items, &version)) {
        case HistoryPlistStatus::NotValid:
            ui::ShowMessage(_("Not a valid plist file."));
            return false;
        case HistoryPlistStatus::UnknownVersion:
            ui::ShowMessage(_("Unknown file version:") + version);
            return false;
        case HistoryPlistStatus::Read: break;
    }
    // The filter works on the display alone here: m_items keeps the hidden entries too, unlike the
    // database path, where they are never added.
    ShowItems(filter);
    return true;
}

bool CSafariHistoryView::ReloadDatabase(const wxString& filter) {
    try {
        // A connection left from the last load or delete is closed before the file is opened
        // again.
        CloseHistoryDatabase();
        OpenDeviceDatabase(m_historyDb, m_tempPath);
        ReadHistoryDatabase(m_historyDb, filter, m_items);
    } catch (const wxSQLite3Exception&) {
        return false;  // the page says it can't read the file
    }
    ShowItems(wxEmptyString);  // the database kept only the matches
    return true;
}

void CSafariHistoryView::ShowItems(const wxString& filter) {
    std::vector<CSortListCtrlBase::Row> rows;
    rows.reserve(m_items.size());
    for (const auto& item : m_items) {
        if (!HistoryPlistItemShown(*item, filter)) continue;
        // The row carries m_index as its item data. The row number is no substitute, since a
        // filter or a sort breaks the match with m_items.
        CSortListCtrlBase::Row row({item->m_title, item->m_url, wxString::Format("%d", item->m_visitCount),
                                    FormatDateTime(item->m_lastVisit)},
                                   wxUIntPtr(long(item->m_index)));
        // Gives the date column a key made from the date itself, since the formatted text need not
        // sort in time order.
        row.KeepSortKey(3, CCommonSortListCtrl::DateSortKey(item->m_lastVisit));
        rows.push_back(std::move(row));
    }
    m_listCtrl->AppendRows(std::move(rows));
}

// Empties the rows and the records together, so no row is left with an id that finds nothing. The
// XML document stays as it is.
void CSafariHistoryView::ClearList() {
    m_listCtrl->DeleteAllRows();
    m_items.clear();
}

// Does nothing on a closed database, so the many callers need not know its state.
void CSafariHistoryView::CloseHistoryDatabase() {
    if (m_historyDb.IsOpen()) m_historyDb.Close();
}

void CSafariHistoryView::Unload() {
    try {
        CloseHistoryDatabase();
    } catch (const wxSQLite3Exception&) {
    }
    PanelBase::Unload();
}

// False means either that saving failed or that there was nothing to save, so the result alone
// doesn't tell an error. The database is closed in both cases, even without a change, and
// DeleteDatabaseRows opens it again when needed.
bool CSafariHistoryView::SaveChanges() {
    if (IsDatabase()) {
        try {
            CloseHistoryDatabase();
        } catch (const wxSQLite3Exception& e) {
            ui::ShowMessage(_("Database error:\n") + e.GetMessage());
            return false;
        }
    }
    // m_modified is cleared only at the very end, so after a failed save the next call tries
    // again.
    if (!m_modified || !m_backup) return false;
    if (IsDatabase()) {
        if (!UpdateBackupDatabase(*m_backup, m_tempPath, m_storedPath, m_fileKey)) return false;
    } else {
        const std::string xml = HistoryPlistXml(m_plistDoc);
        // SavePlistFile takes a 32-bit length, and a larger size would not survive the cast.
        if (xml.size() > size_t(std::numeric_limits<int32_t>::max())) return false;
        // The temporary file is written first because UpdateBackupFile takes the new content from
        // it.
        if (!CPlistXml::SavePlistFile(m_tempPath, xml.data(), int32_t(xml.size()), m_plistFormat)) return false;
        if (!UpdateBackupFile(*m_backup, m_tempPath, m_storedPath, m_fileKey)) return false;
    }
    m_modified = false;
    return true;
}

// Saving comes first because the original-file export copies the temporary file, and property-list
// deletes are not in that file until SaveChanges writes it. The other kinds are made from the
// list's rows. An empty path means that no file was chosen, and nothing is written.
void CSafariHistoryView::Export(int kind) {
    SaveChanges();
    switch (kind) {
        case ExportOriginal: {
            const wxString path = view_export::AskPath(this, view_export::PlistFile(), "History");
            if (!path.empty() && !CopyTempFile(path)) ui::ShowMessage(_("Error while exporting file."));
            break;
        }
        case ExportCsv: {
            const wxString path = view_export::AskPath(this, view_export::CsvFile(), "History.csv");
            if (!path.empty()) WriteCsv(path);
            break;
        }
        case ExportXls: {
            const wxString path = view_export::AskPath(this, view_export::XlsFile(), "History.xls");
            if (!path.empty()) WriteXls(path);
            break;
        }
        case ExportOwnFormat: {
            const wxString path = view_export::AskPath(this, view_export::HtmlFile(), "History.html");
            if (!path.empty()) WriteHtml(path);
            break;
        }
        default: break;
    }
}

void CSafariHistoryView::WriteCsv(const wxString& path) {
    view_export::WriteListCsv(m_listCtrl, path);
}

void CSafariHistoryView::WriteXls(const wxString& path) {
    view_export::WriteListXls(m_listCtrl, path, "History");
}

// Takes the cells from the list and not from m_items, so the page holds the rows as they are
// filtered and sorted on screen.
void CSafariHistoryView::WriteHtml(const wxString& path) {
    std::vector<HistoryRow> rows;
    const long count = m_listCtrl->GetItemCount();
    for (long r = 0; r < count; ++r)
        rows.push_back({m_listCtrl->GetCellText(r, 0), m_listCtrl->GetCellText(r, 1), m_listCtrl->GetCellText(r, 2),
                        m_listCtrl->GetCellText(r, 3)});
    view_export::WriteTextFile(path, SafariHistoryHtml(rows), count);
}

ViewToolState CSafariHistoryView::ToolState() const {
    ViewToolState state;
    state.loaded = m_loaded;
    state.selected = m_listCtrl->GetSelectedItemCount();
    return state;
}

// Goes from the row to its id and then searches the records for it: under a filter, row 0 may well
// hold record 7. The range check also covers the -1 that OnOpen passes when nothing is selected.
void CSafariHistoryView::OpenRow(long row) {
    if (row < 0 || row >= m_listCtrl->GetItemCount()) return;
    const int id = int(m_listCtrl->RowData(row));
    for (const auto& item : m_records) {
        if (item->m_index != id) continue;
        OpenWebPage(item->m_url);
        return;
    }
}

void CSafariHistoryView::OnOpen(wxCommandEvent& /*event*/) {
    OpenRow(m_listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

void CSafariHistoryView::OnItemActivated(wxListEvent& event) {
    OpenRow(event.GetIndex());
}

void CSafariHistoryView::OnUpdateOpen(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::SafariHistory, ViewOpen, ToolState()));
}

// The check comes before anything is changed, so a backup that can't be written keeps its rows on
// the page.
void CSafariHistoryView::OnDelete(wxCommandEvent& /*event*/) {
    if (m_backup && !CheckBackupWritable(*m_backup)) return;
    if (IsDatabase())
        DeleteDatabaseRows();
    else
        DeletePlistRows();
}

// Removes the dict elements from the document, then the records, then the rows. The row numbers in
// rows hold only while the list is untouched, so the ids are gathered at the start and the list is
// changed last.
void CSafariHistoryView::DeletePlistRows() {
    const std::vector<long> rows = m_listCtrl->SelectedRows();
    if (rows.empty()) return;
    std::unordered_set<int> ids;
    for (long row : rows) ids.insert(int(m_listCtrl->RowData(row)));
    // One pass over the records, whatever the number of rows.
    auto kept = m_records.begin();
    // Compacts the records in place. Deleting id 1 out of 0, 1, 2, 3 leaves kept at the second
    // slot, moves 2 and 3 one place forward, and the erase below drops the last slot.
    for (auto item = m_records.begin(); item != m_records.end(); ++item) {
        if (!ids.count((*item)->m_index)) {
            // Until the first removal both iterators are equal, and nothing needs moving.
            if (kept != item) *kept = std::move(*item);
            ++kept;
            continue;
        }
        ids.erase((*item)->m_index);
        if (!m_datesArray)
            ui::ShowMessage("assert: XML parser error.");
        else if (!RemoveHistoryPlistEntry(m_datesArray, (*item)->m_node))
            ui::ShowMessage("assert: can't remove node.");
        m_modified = true;
    }
    m_records.erase(kept, m_records.end());
    m_listCtrl->DeleteRows(rows);
}

// The database is changed before the page: if the delete throws, the rows and m_modified stay as
// they were. The records themselves stay in m_records until the next load, but with their rows
// gone OpenRow no longer reaches them.
void CSafariHistoryView::DeleteDatabaseRows() {
    const std::vector<long> rows = m_listCtrl->SelectedRows();
    std::vector<long> ids;
    for (long row : rows) ids.push_back(long(m_listCtrl->RowData(row)));
    if (ids.empty()) return;
    try {
        // An export goes through SaveChanges, which closes the connection, so it may be shut by
        // now.
        if (!m_historyDb.IsOpen()) OpenDeviceDatabase(m_historyDb, m_tempPath);
        DeleteHistoryDatabaseItems(m_historyDb, ids);
    } catch (const wxSQLite3Exception& e) {
        ui::ShowMessage(_("Database error:\n") + e.GetMessage());
        return;
    }
    m_modified = true;
    m_listCtrl->DeleteRows(rows);
}

void CSafariHistoryView::OnUpdateDelete(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::SafariHistory, ViewDelete, ToolState()));
}

void CSafariHistoryView::OnExportDropDown(wxAuiToolBarEvent& event) {
    ShowExportDropDown(this, event, ExportMenuEntries(InfoView::SafariHistory));
}

void CSafariHistoryView::OnExport(wxCommandEvent& /*event*/) { Export(ExportOriginal); }
void CSafariHistoryView::OnExportExcel(wxCommandEvent& /*event*/) { Export(ExportXls); }
void CSafariHistoryView::OnExportCsv(wxCommandEvent& /*event*/) { Export(ExportCsv); }
void CSafariHistoryView::OnExportHtml(wxCommandEvent& /*event*/) { Export(ExportOwnFormat); }

void CSafariHistoryView::OnUpdateExport(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::SafariHistory, ViewExport, ToolState()));
}

void CSafariHistoryView::OnSelectAll(wxCommandEvent& /*event*/) {
    view_export::SelectAllRows(m_listCtrl);
}

void CSafariHistoryView::OnRestore(wxCommandEvent& /*event*/) { views::RestoreViewToDevice(this, *this, InfoView::SafariHistory); }
void CSafariHistoryView::OnUpdateRestore(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::SafariHistory, ViewRestore, ToolState()));
}

// Saves before reloading because a load reads the temporary file again: property-list entries
// deleted only in memory would otherwise come back.
void CSafariHistoryView::OnSearch(wxCommandEvent& /*event*/) {
    SaveChanges();
    ReloadRows(m_searchCtrl->GetValue());
}

void CSafariHistoryView::OnSearchCancel(wxCommandEvent& /*event*/) {
    SaveChanges();
    ReloadRows(wxEmptyString);
}

void CSafariHistoryView::OnUpdateSearch(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::SafariHistory, ViewSearchControl, ToolState()));
}

void CSafariHistoryView::OnListRightDown(wxMouseEvent& event) {
    ShowListMenu(this, m_listCtrl, event, ListMenuEntries(InfoView::SafariHistory));
}

// The texts are matched to the fields of PageNotes by position, so their order matters: no file,
// no entries, unreadable, encrypted.
PanelBase::PageNotes CSafariHistoryView::Notes() const {
    return {_("This backup has no Safari history."), _("No history."),
            _("This backup's Safari history can't be read: the file is damaged or of a form this page doesn't know."),
            _("This backup is encrypted. Enter the backup password to show its Safari history.")};
}
