/*
 * Fills a list with the recently used addresses of a device database, deletes the selected ones
 * and exports them. Reload gathers the rows from ReadRecentEmails in a local vector and passes
 * them to the list together, each carrying its database ROWID as row data. OnDelete works from
 * those ids, changing the database first and the list only once that has succeeded. The CSV and
 * Excel exports write the list as it stands, so a search narrows them too. The update handlers
 * judge their commands by ToolState, which combines m_loaded with the current selection.
 */
#include "views/RecentEmailView.h"

#include "backup/BackupRecords.h"
#include "backup/Extraction.h"
#include "platform/UserInterface.h"
#include "views/RecentEmailData.h"
#include "views/ViewExports.h"
#include "views/ViewMenus.h"
#include "views/ViewRestore.h"

#include <wx/intl.h>

#include <set>
#include <vector>

CRecentEmailView::CRecentEmailView(wxWindow* parent) : PanelRecentEmail(parent) {
    Bind(wxEVT_MENU, &CRecentEmailView::OnExportExcel, this, ViewExportExcel);
    Bind(wxEVT_MENU, &CRecentEmailView::OnExportCsv, this, ViewExportCsv);
    Bind(wxEVT_MENU, &CRecentEmailView::OnSelectAll, this, ViewSelectAll);
    m_listCtrl->InsertColumn(0, _("Name"), wxLIST_FORMAT_LEFT, 168);
    m_listCtrl->InsertColumn(1, _("Property"), wxLIST_FORMAT_LEFT, 80);
    m_listCtrl->InsertColumn(2, _("Address"), wxLIST_FORMAT_LEFT, 168);
    m_listCtrl->InsertColumn(3, _("Date"), wxLIST_FORMAT_LEFT, 168);
    // The index must match the column that Reload gives a sort key: the list then has an instant
    // to sort by, not just the date's text.
    m_listCtrl->AddDateColumn(3);
}

CRecentEmailView::~CRecentEmailView() {
    // Unbind finds a binding by event type, handler, object and id, so each line has to mirror its
    // Bind in the constructor.
    Unbind(wxEVT_MENU, &CRecentEmailView::OnExportExcel, this, ViewExportExcel);
    Unbind(wxEVT_MENU, &CRecentEmailView::OnExportCsv, this, ViewExportCsv);
    Unbind(wxEVT_MENU, &CRecentEmailView::OnSelectAll, this, ViewSelectAll);
}

bool CRecentEmailView::Reload(CBackupDeviceInfo* /*backup*/, const wxString& filter) {
    // Cleared before anything can throw, so a failed read leaves the page marked as not loaded.
    m_loaded = false;
    // ChangeValue, unlike SetValue, sends no text event, so showing the filter here doesn't look
    // like typing.
    m_searchCtrl->ChangeValue(filter);
    ClearList();
    try {
        OpenDatabase();
        // Given to the list at once: it draws only the rows in view.
        std::vector<CSortListCtrlBase::Row> rows;
        ReadRecentEmails(m_db, m_iosVersion, filter, [&](const RecentEmailRow& row) {
            // The ROWID travels as row data and is the sole link from a list row back to its
            // record. It isn't unique in the list: a record with several names gives several rows
            // with one id.
            CSortListCtrlBase::Row listed({row.name, row.property, row.address, row.date}, wxUIntPtr(row.rowId));
            listed.KeepSortKey(3, CCommonSortListCtrl::DateSortKey(row.when));
            rows.push_back(std::move(listed));
        });
        // Reached only when the whole read succeeded. If ReadRecentEmails throws halfway, the rows
        // gathered so far go away with the vector and the list stays empty.
        m_listCtrl->AppendRows(std::move(rows));
    } catch (const wxSQLite3Exception&) {
        return false;  // the page says it can't read the file
    }
    m_loaded = true;
    return true;
}

void CRecentEmailView::ClearList() { m_listCtrl->DeleteAllRows(); }

void CRecentEmailView::Export(int kind) {
    // Runs before the kind is looked at, and so also when the user then cancels the file dialog.
    // An empty path means no file was chosen and ends the export without a message.
    SaveChanges();
    switch (kind) {
        case ExportOriginal: {
            const wxString path = view_export::AskPath(this, view_export::DatabaseFile("sqlitedb"),
                                                       m_iosVersion <= 5 ? "AddressBook.sqlitedb" : "Recents");
            if (!path.empty() && !CopyTempFile(path)) ui::ShowMessage(_("Error while exporting file."));
            break;
        }
        case ExportCsv: {
            const wxString path = view_export::AskPath(this, view_export::CsvFile(), "Recents.csv");
            if (!path.empty()) WriteCsv(path);
            break;
        }
        case ExportXls: {
            const wxString path = view_export::AskPath(this, view_export::XlsFile(), "Recents.xls");
            if (!path.empty()) WriteXls(path);
            break;
        }
        default: break;
    }
}

void CRecentEmailView::WriteCsv(const wxString& path) {
    view_export::WriteListCsv(m_listCtrl, path);
}

void CRecentEmailView::WriteXls(const wxString& path) {
    view_export::WriteListXls(m_listCtrl, path, "Recents");
}

void CRecentEmailView::OnDelete(wxCommandEvent& /*event*/) {
    if (m_backup && !CheckBackupWritable(*m_backup)) return;
    std::vector<long> rowIds;
    // Two selected rows of one record put its id in here twice; the set built further down folds
    // them into one.
    for (const long row : m_listCtrl->SelectedRows()) rowIds.push_back(long(m_listCtrl->RowData(row)));
    // With nothing selected the database isn't even opened.
    if (rowIds.empty()) return;
    try {
        OpenDatabase();
        // Works in one transaction, so after an exception no record is gone, and the early return
        // leaves the list and m_modified as they were.
        DeleteRecentEmails(m_db, m_iosVersion, rowIds);
    } catch (const wxSQLite3Exception& e) {
        ui::ShowMessage(_("Database error:\n") + e.GetMessage());
        return;
    }
    // An address used under several names is listed once per name: every row of a deleted
    // record goes, not only the selected one.
    const std::set<long> deleted(rowIds.begin(), rowIds.end());
    // Row numbers are collected first and removed in one call, since deleting inside the loop
    // would shift the rows still to be checked. If rows 2 and 5 both carry id 7 and only row 2 was
    // selected, gone becomes {2, 5}.
    std::vector<long> gone;
    for (long row = 0; row < m_listCtrl->GetItemCount(); ++row)
        if (deleted.count(long(m_listCtrl->RowData(row)))) gone.push_back(row);
    m_listCtrl->DeleteRows(std::move(gone));
    m_modified = true;
}

ViewToolState CRecentEmailView::ToolState() const {
    ViewToolState state;
    state.loaded = m_loaded;
    state.selected = m_listCtrl->GetSelectedItemCount();
    return state;
}

void CRecentEmailView::OnUpdateDelete(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::RecentEmail, ViewDelete, ToolState()));
}

void CRecentEmailView::OnExportDropDown(wxAuiToolBarEvent& event) {
    ShowExportDropDown(this, event, ExportMenuEntries(InfoView::RecentEmail));
}

void CRecentEmailView::OnExport(wxCommandEvent& /*event*/) { Export(ExportOriginal); }
void CRecentEmailView::OnExportExcel(wxCommandEvent& /*event*/) { Export(ExportXls); }
void CRecentEmailView::OnExportCsv(wxCommandEvent& /*event*/) { Export(ExportCsv); }

void CRecentEmailView::OnUpdateExport(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::RecentEmail, ViewExport, ToolState()));
}

void CRecentEmailView::OnSelectAll(wxCommandEvent& /*event*/) {
    view_export::SelectAllRows(m_listCtrl);
}

void CRecentEmailView::OnRestore(wxCommandEvent& /*event*/) { views::RestoreViewToDevice(this, *this, InfoView::RecentEmail); }
void CRecentEmailView::OnUpdateRestore(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::RecentEmail, ViewRestore, ToolState()));
}

void CRecentEmailView::OnSearch(wxCommandEvent& /*event*/) {
    // Changes are dealt with before the rows are read anew, the same order as in Export.
    SaveChanges();
    ReloadRows(m_searchCtrl->GetValue());
}

void CRecentEmailView::OnSearchCancel(wxCommandEvent& /*event*/) {
    SaveChanges();
    ReloadRows(wxEmptyString);
}

void CRecentEmailView::OnUpdateSearch(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::RecentEmail, ViewSearchControl, ToolState()));
}

void CRecentEmailView::OnListRightDown(wxMouseEvent& event) {
    ShowListMenu(this, m_listCtrl, event, ListMenuEntries(InfoView::RecentEmail));
}

PanelBase::PageNotes CRecentEmailView::Notes() const {
    // The notes are told apart by position: no database, no rows, unreadable, encrypted. A swap
    // would compile and show the wrong text.
    return {_("This backup has no recent e-mail addresses."), _("No recent e-mail addresses."),
            _("This backup's recent e-mail addresses can't be read: the file is damaged or of a form this page doesn't "
              "know."),
            _("This backup is encrypted. Enter the backup password to show its recent e-mail addresses.")};
}
