/*
 * Shows the calls as a two-level tree and drives search, deletion and export on it. Reload reads
 * and groups the calls with names from a short-lived address book copy, then makes each group's
 * first call a top-level item and the rest its children. Every item carries its call's id and the
 * group's plain name. The CSV and Excel exports and the partial deletes read the tree back instead
 * of querying again, so they cover what is listed. After a deletion the change is saved and the
 * tree is filled anew.
 */
#include "views/CallHistoryView.h"

#include "backup/BackupRecords.h"
#include "backup/DeviceDatabase.h"
#include "backup/Extraction.h"
#include "controls/ListColumns.h"
#include "platform/UserInterface.h"
#include "views/ViewExports.h"
#include "views/ViewMenus.h"
#include "views/ViewRestore.h"

#include <wx/intl.h>

namespace {

const char kAddressBookKey[] = "HomeDomain/Library/AddressBook/AddressBook.sqlitedb";

// The view's own copy of the backup's address book, open for the names of one reading and
// removed with it.
class AddressBookCopy {
public:
    // Each early return leaves m_open false, so Database gives null and the calls are listed
    // without names. The function object is registered by reference and must outlive the
    // connection, which is why Reload passes a member of the view.
    AddressBookCopy(CBackupDeviceInfo* backup, DbFormatNumFunction& formatNum) {
        if (!backup) return;
        const wxString stored = views::StoredPathOf(*backup, kAddressBookKey);
        if (stored.empty()) return;
        m_path = ExtractBackupDatabase(stored, kAddressBookKey, backup);
        if (m_path.empty()) return;
        try {
            OpenDeviceDatabase(m_db, m_path, WXSQLITE_OPEN_READWRITE);
            RegisterSchemaFunctionOrThrow(m_db, "FormatNum", 1, formatNum);
            // Set last, because the name query needs FormatNum: a book that opens but can't take
            // the function is not offered.
            m_open = true;
        } catch (const wxSQLite3Exception&) {
            // Not a database: the calls are listed without names.
        }
    }
    // The connection is closed before the file is removed, since Windows doesn't delete a file
    // that SQLite holds open. The exception is swallowed because one leaving a destructor would
    // end the program.
    ~AddressBookCopy() {
        try {
            // Asks the connection and not m_open, which is still false when the file opened but
            // the registration failed.
            if (m_db.IsOpen()) m_db.Close();
        } catch (const wxSQLite3Exception&) {
        }
        // The path is set before the opening is tried, so a copy that turned out unreadable is
        // removed too.
        if (!m_path.empty()) RemoveDatabaseCopy(m_path);
    }
    wxSQLite3Database* Database() { return m_open ? &m_db : nullptr; }

private:
    wxString m_path;
    wxSQLite3Database m_db;
    bool m_open = false;
};

// The headers stand from the start, also over a page that could not be filled.
void ShowColumns(xxTreeListCtrl& list) {
    // Reload comes here each time. With all four columns in place nothing is touched, so their
    // current widths stay; any other number is rebuilt from none.
    if (list.GetColumnCount() == 4) return;
    while (list.GetColumnCount() > 0) list.RemoveColumn(0);
    // The order fixes the column numbers 0 to 3 that Reload writes to and ShownGroups reads from.
    list.AddColumn("Address", 268);
    list.AddColumn("Date", 168);
    list.AddColumn("Type", 168);
    list.AddColumn("Duration", 168);
}

}  // namespace

CCallHistoryView::CCallHistoryView(wxWindow* parent) : PanelCallHistory(parent) {
    ShowColumns(*m_treeList);
    FitColumnsToList(m_treeList);
    // Each of these needs its counterpart in the destructor, with the same method and id.
    Bind(wxEVT_MENU, &CCallHistoryView::OnExportExcel, this, ViewExportExcel);
    Bind(wxEVT_MENU, &CCallHistoryView::OnExportCsv, this, ViewExportCsv);
    Bind(wxEVT_MENU, &CCallHistoryView::OnSelectAll, this, ViewSelectAll);
}

CCallHistoryView::~CCallHistoryView() {
    Unbind(wxEVT_MENU, &CCallHistoryView::OnExportExcel, this, ViewExportExcel);
    Unbind(wxEVT_MENU, &CCallHistoryView::OnExportCsv, this, ViewExportCsv);
    Unbind(wxEVT_MENU, &CCallHistoryView::OnSelectAll, this, ViewSelectAll);
}

// The calls are all read and grouped before the root is added, so a read error leaves an empty
// tree and not part of a list. The backup argument is unused; m_backup serves for the address
// book.
bool CCallHistoryView::Reload(CBackupDeviceInfo* /*backup*/, const wxString& filter) {
    m_loaded = false;
    m_searchCtrl->ChangeValue(filter);
    // Kept for OnDelete, because the search box may have been edited since without a search being
    // run.
    m_shownFilter = filter;
    ClearList();
    ShowColumns(*m_treeList);
    // The copy must outlive names, which holds a pointer to its connection. Both last until this
    // method returns, and then the copy is deleted.
    AddressBookCopy book(m_backup, m_formatNum);
    CallerNames names(book.Database());
    try {
        OpenDatabase();
        std::vector<CallRecord> calls;
        ReadCalls(m_db, NewSchema(), [&](const CallRecord& call) { calls.push_back(call); });
        const std::vector<CallGroup> groups = GroupCalls(calls, NewSchema(), &names, filter);
        const wxTreeItemId root = m_treeList->AddRoot("Call History");
        const wxColour red(255, 0, 0);
        for (const CallGroup& group : groups) {
            wxTreeItemId node;
            // The first call becomes the group's own item and later ones go below it: a group of
            // three is one top-level item with two children.
            for (const CallLine& call : group.calls) {
                auto* data = new CHistoryTreeData(call.id, group.name);
                const wxTreeItemId item = m_treeList->AppendItem(node.IsOk() ? node : root, group.name, -1, -1, data);
                if (!node.IsOk()) node = item;
                m_treeList->SetItemText(item, 1, call.texts.date);
                m_treeList->SetItemText(item, 2, call.texts.type);
                m_treeList->SetItemText(item, 3, call.texts.duration);
                if (call.texts.red) m_treeList->SetItemTextColour(item, red);
            }
            // Only the label gets the count, as in "N/A (3)". The item data keeps the bare name,
            // which ShownGroups reads so that exports don't show the count.
            if (group.calls.size() > 1)
                m_treeList->SetItemText(node, 0, wxString::Format("%s (%zu)", group.name, group.calls.size()));
        }
        m_treeList->Expand(root);
    } catch (const wxSQLite3Exception&) {
        return false;  // the page says it can't read the file
    }
    m_loaded = true;
    return true;
}

void CCallHistoryView::ClearList() {
    // With no root left, ShownGroups and ListedIds return empty lists.
    m_treeList->DeleteRoot();
}

// Rebuilds the groups from the tree's texts for the exports. The ids and the red mark keep their
// defaults, since neither file format uses them.
std::vector<CallGroup> CCallHistoryView::ShownGroups() const {
    std::vector<CallGroup> groups;
    const wxTreeItemId root = m_treeList->GetRootItem();
    if (!root.IsOk()) return groups;
    auto line = [&](const wxTreeItemId& item) {
        CallLine call;
        call.texts.date = m_treeList->GetItemText(item, 1);
        call.texts.type = m_treeList->GetItemText(item, 2);
        call.texts.duration = m_treeList->GetItemText(item, 3);
        return call;
    };
    // Each of the nested loops has its own cookie; a shared one would lose the outer loop's place.
    wxTreeItemIdValue cookie;
    for (wxTreeItemId node = m_treeList->GetFirstChild(root, cookie); node.IsOk();
         node = m_treeList->GetNextChild(root, cookie)) {
        CallGroup group;
        const auto* data = dynamic_cast<const CHistoryTreeData*>(m_treeList->GetItemData(node));
        group.name = data ? data->m_text : wxString();
        group.calls.push_back(line(node));
        wxTreeItemIdValue inner;
        for (wxTreeItemId child = m_treeList->GetFirstChild(node, inner); child.IsOk();
             child = m_treeList->GetNextChild(node, inner))
            group.calls.push_back(line(child));
        groups.push_back(std::move(group));
    }
    return groups;
}

// The caller's array must hold four titles. The constructor has already set up the four columns,
// so this works before any load as well.
void CCallHistoryView::ColumnTitles(wxString titles[4]) const {
    for (int c = 0; c < 4; ++c) titles[c] = m_treeList->GetColumnText(c);
}

void CCallHistoryView::WriteCsv(const wxString& path) {
    wxString titles[4];
    ColumnTitles(titles);
    long records = 0;
    const wxString text = CallHistoryCsv(titles, ShownGroups(), &records);
    view_export::WriteTextFile(path, text, records);
}

void CCallHistoryView::WriteXls(const wxString& path) {
    wxString titles[4];
    ColumnTitles(titles);
    WriteCallHistoryXls(path, titles, ShownGroups());
}

// This page has no format of its own, so ExportOwnFormat falls to the default and only the saving
// takes place.
void CCallHistoryView::Export(int kind) {
    SaveChanges();
    switch (kind) {
        // The file's name and extension follow the schema, so the copy is called what the device
        // calls that database.
        case ExportOriginal: {
            const wxString path =
                NewSchema() ? view_export::AskPath(this, view_export::DatabaseFile("storedata"), "CallHistory.storedata")
                            : view_export::AskPath(this, view_export::DatabaseFile("db"), "call_history.db");
            if (!path.empty() && !CopyTempFile(path)) ui::ShowMessage(_("Error while exporting file."));
            break;
        }
        case ExportCsv: {
            const wxString path = view_export::AskPath(this, view_export::CsvFile(), "call_history.csv");
            if (!path.empty()) WriteCsv(path);
            break;
        }
        case ExportXls: {
            const wxString path = view_export::AskPath(this, view_export::XlsFile(), "call_history.xls");
            if (!path.empty()) WriteXls(path);
            break;
        }
        default: break;
    }
}

// The walk starts after the root, which stands for no call, and takes in group items and their
// children alike.
std::vector<long> CCallHistoryView::ListedIds() const {
    std::vector<long> ids;
    const wxTreeItemId root = m_treeList->GetRootItem();
    if (!root.IsOk()) return ids;
    for (wxTreeItemId item = m_treeList->GetNext(root); item.IsOk(); item = m_treeList->GetNext(item))
        if (const auto* data = dynamic_cast<const CHistoryTreeData*>(m_treeList->GetItemData(item)))
            ids.push_back(data->m_id);
    return ids;
}

// An id can come twice: if a group of calls 9, 8 and 7 is selected along with its child 8, the
// result is 8, 7, 9, 8. That does no harm, as deleting an id again matches no row.
std::vector<long> CCallHistoryView::SelectedIds() const {
    std::vector<long> ids;
    wxArrayTreeItemIds selections;
    m_treeList->GetSelections(selections);
    const wxTreeItemId root = m_treeList->GetRootItem();
    for (const wxTreeItemId item : selections) {
        // The root adds nothing when it is selected with other items. Selected alone, it is dealt
        // with in OnDelete.
        if (item == root) continue;
        // A group goes with every call of it.
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = m_treeList->GetFirstChild(item, cookie); child.IsOk();
             child = m_treeList->GetNextChild(item, cookie))
            if (const auto* data = dynamic_cast<const CHistoryTreeData*>(m_treeList->GetItemData(child)))
                ids.push_back(data->m_id);
        if (const auto* data = dynamic_cast<const CHistoryTreeData*>(m_treeList->GetItemData(item)))
            ids.push_back(data->m_id);
    }
    return ids;
}

// There are three scopes: the whole table, all listed calls, or the selected ones. The scope is
// settled before the question is asked, so the text the user confirms fits what is deleted.
void CCallHistoryView::OnDelete(wxCommandEvent& /*event*/) {
    if (m_backup && !CheckBackupWritable(*m_backup)) return;
    wxArrayTreeItemIds selections;
    m_treeList->GetSelections(selections);
    if (selections.empty()) return;
    // Selecting only the root stands for everything the tree lists.
    const bool rootOnly = selections.size() == 1 && selections[0] == m_treeList->GetRootItem();
    // With a search shown, "all" is what the tree lists: the calls the search hid stay.
    const bool everything = rootOnly && m_shownFilter.empty();
    const wxString question = everything  ? _("Do you want delete all call history records?")
                              : rootOnly ? _("Do you want delete all listed call history records?")
                                         : _("Do you want delete selected call history records?");
    if (ui::Ui().MessageBox(question, _("Notice"), wxYES_NO | wxCENTRE, nullptr) != wxYES) return;
    try {
        OpenDatabase();
        if (everything)
            DeleteAllCalls(m_db, NewSchema());
        else
            DeleteCalls(m_db, NewSchema(), rootOnly ? ListedIds() : SelectedIds());
    } catch (const wxSQLite3Exception& e) {
        // The deletes were rolled back and the tree hasn't been touched yet, so the page still
        // matches the database.
        ui::ShowMessage(_("Database error:\n") + e.GetMessage());
        return;
    }
    // The change is marked before SaveChanges runs. The tree is rebuilt rather than patched
    // because a deletion can alter its neighbours: removing B from A, B, A on one day joins both A
    // calls in one group, with a new count.
    m_modified = true;
    m_treeList->DeleteRoot();
    SaveChanges();
    ReloadRows(m_searchCtrl->GetValue());
}

// The root counts as a selected item here, so a selection of the root alone is reported as 1.
ViewToolState CCallHistoryView::ToolState() const {
    ViewToolState state;
    state.loaded = m_loaded;
    wxArrayTreeItemIds selections;
    state.selected = int(m_treeList->GetSelections(selections));
    return state;
}

void CCallHistoryView::OnUpdateDelete(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::CallHistory, ViewDelete, ToolState()));
}

void CCallHistoryView::OnExportDropDown(wxAuiToolBarEvent& event) {
    ShowExportDropDown(this, event, ExportMenuEntries(InfoView::CallHistory));
}

void CCallHistoryView::OnExport(wxCommandEvent& /*event*/) { Export(ExportOriginal); }
void CCallHistoryView::OnExportExcel(wxCommandEvent& /*event*/) { Export(ExportXls); }
void CCallHistoryView::OnExportCsv(wxCommandEvent& /*event*/) { Export(ExportCsv); }

void CCallHistoryView::OnUpdateExport(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::CallHistory, ViewExport, ToolState()));
}

void CCallHistoryView::OnSelectAll(wxCommandEvent& /*event*/) {
    m_treeList->SelectAll();
}

void CCallHistoryView::OnRestore(wxCommandEvent& /*event*/) { views::RestoreViewToDevice(this, *this, InfoView::CallHistory); }
void CCallHistoryView::OnUpdateRestore(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::CallHistory, ViewRestore, ToolState()));
}

// Saving comes first because the reload discards the tree and reads the calls again.
void CCallHistoryView::OnSearch(wxCommandEvent& /*event*/) {
    SaveChanges();
    ReloadRows(m_searchCtrl->GetValue());
}

void CCallHistoryView::OnSearchCancel(wxCommandEvent& /*event*/) {
    SaveChanges();
    ReloadRows(wxEmptyString);
}

void CCallHistoryView::OnUpdateSearch(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::CallHistory, ViewSearchControl, ToolState()));
}

void CCallHistoryView::OnListRightDown(wxMouseEvent& event) {
    ShowListMenu(this, m_treeList, event, ListMenuEntries(InfoView::CallHistory));
}

// The texts stand in the order of the PageNotes fields: missing database, no calls, unreadable,
// encrypted.
PanelBase::PageNotes CCallHistoryView::Notes() const {
    return {_("This backup has no call history database."), _("No calls."),
            _("This backup's call history database can't be read: it is damaged or of a form this page doesn't know."),
            _("This backup is encrypted. Enter the backup password to show its call history.")};
}
