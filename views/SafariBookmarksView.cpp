/*
 * Shows Safari's bookmarks as a tree of folders and links, and opens, deletes and exports them.
 * Reload has ReadBookmarkTree build a tree of nodes, which AddItems copies into the control with a
 * CBookmarkData on each item. Exports go the other way: ShownTree rebuilds nodes from the items,
 * and the text and row builders work on those, so they write what is shown. OnDelete changes the
 * database first and then the control. The order indexes kept in the items must stay equal to
 * those in the database, because the next delete passes them on.
 */
#include "views/SafariBookmarksView.h"

#include "backup/BackupRecords.h"
#include "backup/Extraction.h"
#include "controls/ListColumns.h"
#include "platform/UserInterface.h"
#include "views/ViewExports.h"
#include "views/ViewMenus.h"
#include "views/WebPages.h"
#include "views/ViewRestore.h"

#include <wx/intl.h>

namespace {
// The headers stand from the start, also over a page that could not be filled.
void ShowColumns(xxTreeListCtrl& list) {
    // Three columns are taken to be the right ones. The rest of the code addresses them by number:
    // 0 holds a folder's name, 1 a bookmark's title, 2 its address. The headings also become the
    // title line of the CSV and Excel exports.
    if (list.GetColumnCount() == 3) return;
    while (list.GetColumnCount() > 0) list.RemoveColumn(0);
    list.AddColumn("Folder", 180);
    list.AddColumn("Title", 240);
    list.AddColumn("URL", 250);
}
}  // namespace

CSafariBookmarksView::CSafariBookmarksView(wxWindow* parent) : PanelSarariBookmarks(parent) {
    ShowColumns(*m_treeList);
    // Comes after ShowColumns so that the columns exist when they are fitted.
    FitColumnsToList(m_treeList);
    Bind(wxEVT_MENU, &CSafariBookmarksView::OnExportExcel, this, ViewExportExcel);
    Bind(wxEVT_MENU, &CSafariBookmarksView::OnExportHtml, this, ViewExportHtml);
    Bind(wxEVT_MENU, &CSafariBookmarksView::OnExportCsv, this, ViewExportCsv);
    Bind(wxEVT_MENU, &CSafariBookmarksView::OnSelectAll, this, ViewSelectAll);
}

CSafariBookmarksView::~CSafariBookmarksView() {
    // Each line repeats the id, handler and object of its Bind, by which wxWidgets finds the
    // binding to remove.
    Unbind(wxEVT_MENU, &CSafariBookmarksView::OnExportExcel, this, ViewExportExcel);
    Unbind(wxEVT_MENU, &CSafariBookmarksView::OnExportHtml, this, ViewExportHtml);
    Unbind(wxEVT_MENU, &CSafariBookmarksView::OnExportCsv, this, ViewExportCsv);
    Unbind(wxEVT_MENU, &CSafariBookmarksView::OnSelectAll, this, ViewSelectAll);
}

bool CSafariBookmarksView::Reload(CBackupDeviceInfo* /*backup*/, const wxString& filter) {
    // Stays false on every path that throws, so a page that couldn't be read doesn't count as
    // loaded.
    m_loaded = false;
    m_searchCtrl->ChangeValue(filter);
    ClearList();
    ShowColumns(*m_treeList);
    try {
        OpenDatabase();
        // Read in full before the root is added: if it throws, the control stays empty. The filter
        // applies to bookmarks only, so a search still shows the folders, including those without
        // a match.
        const BookmarkNode top = ReadBookmarkTree(m_db, filter);
        // This item stands for the database's top folder but carries no CBookmarkData, so DataOf
        // gives null for it.
        const wxTreeItemId root = m_treeList->AddRoot("Bookmarks");
        AddItems(root, top);
        m_treeList->Expand(root);
    } catch (const wxSQLite3Exception&) {
        return false;  // the page says it can't read the file
    }
    m_loaded = true;
    return true;
}

// Appends in the order of node.children, bookmarks before sub-folders, and goes down into each
// folder at once. The recursion is bounded because ReadBookmarkTree places no folder deeper than
// MaxBookmarkDepth.
void CSafariBookmarksView::AddItems(const wxTreeItemId& parent, const BookmarkNode& node) {
    for (const BookmarkNode& child : node.children) {
        // Handed to the control with AppendItem, which from then on owns it and frees it along
        // with the item.
        auto* data = new CBookmarkData;
        data->m_id = child.id;
        data->m_isFolder = child.isFolder;
        data->m_deletable = child.deletable;
        data->m_parentId = child.parentId;
        data->m_orderIndex = child.orderIndex;
        if (child.isFolder) {
            const wxTreeItemId item = m_treeList->AppendItem(parent, child.title, -1, -1, data);
            AddItems(item, child);
        } else {
            // Column 0 stays empty for a bookmark, and a folder has no text in columns 1 and 2.
            // ShownItems reads the texts back by the same split, and OnOpen relies on a folder
            // having no address.
            const wxTreeItemId item = m_treeList->AppendItem(parent, wxEmptyString, -1, -1, data);
            m_treeList->SetItemText(item, 1, child.title);
            m_treeList->SetItemText(item, 2, child.url);
        }
    }
}

void CSafariBookmarksView::ClearList() {
    m_treeList->DeleteRoot();
}

// Gives null for an invalid item, for one without data and for data of another type, so callers
// test the result alone.
CBookmarkData* CSafariBookmarksView::DataOf(const wxTreeItemId& item) const {
    return item.IsOk() ? dynamic_cast<CBookmarkData*>(m_treeList->GetItemData(item)) : nullptr;
}

// The reverse of AddItems: appends to node one entry for each child of item, with everything below
// it.
void CSafariBookmarksView::ShownItems(const wxTreeItemId& item, BookmarkNode& node) const {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_treeList->GetFirstChild(item, cookie); child.IsOk();
         child = m_treeList->GetNextChild(item, cookie)) {
        BookmarkNode shown;
        if (const CBookmarkData* data = DataOf(child)) {
            // The id matters to the exports as well: the bookmark file writes a folder as a
            // heading only if its id is above 0.
            shown.id = data->m_id;
            shown.isFolder = data->m_isFolder;
            shown.deletable = data->m_deletable;
            shown.parentId = data->m_parentId;
            shown.orderIndex = data->m_orderIndex;
        }
        shown.title = shown.isFolder ? m_treeList->GetItemText(child, 0) : m_treeList->GetItemText(child, 1);
        shown.url = shown.isFolder ? wxString() : m_treeList->GetItemText(child, 2);
        // Filled before the move below, since shown is no longer usable after it.
        ShownItems(child, shown);
        node.children.push_back(std::move(shown));
    }
}

// The root returned keeps the default id of -1, which does no harm to the exports as they look
// only at its children. An empty control gives a root without children, and so exports without
// bookmarks.
BookmarkNode CSafariBookmarksView::ShownTree() const {
    BookmarkNode root;
    root.isFolder = true;
    const wxTreeItemId item = m_treeList->GetRootItem();
    if (item.IsOk()) ShownItems(item, root);
    return root;
}

void CSafariBookmarksView::Export(int kind) {
    // Comes ahead of the choice of kind, so it runs for each export, even one cancelled in the
    // file dialog.
    SaveChanges();
    switch (kind) {
        case ExportOriginal: {
            const wxString path = view_export::AskPath(this, view_export::DatabaseFile("db"), "Bookmarks.db");
            // The one kind that copies the database file; the others are built from the tree shown
            // and so follow the search.
            if (!path.empty() && !CopyTempFile(path)) ui::ShowMessage(_("Error while exporting file."));
            break;
        }
        case ExportCsv: {
            const wxString path = view_export::AskPath(this, view_export::CsvFile(), "Bookmarks.csv");
            if (!path.empty()) WriteCsv(path);
            break;
        }
        case ExportXls: {
            const wxString path = view_export::AskPath(this, view_export::XlsFile(), "Bookmarks.xls");
            if (!path.empty()) WriteXls(path);
            break;
        }
        case ExportOwnFormat: {
            const wxString path = view_export::AskPath(this, view_export::HtmlFile(), "Bookmarks.html");
            if (!path.empty()) WriteBookmarkFile(path);
            break;
        }
        default: break;
    }
}

void CSafariBookmarksView::WriteCsv(const wxString& path) {
    const wxString titles[3] = {m_treeList->GetColumnText(0), m_treeList->GetColumnText(1),
                                m_treeList->GetColumnText(2)};
    long records = 0;
    // Nesting is flattened to the folder title met last. A folder News with bookmark A and a
    // sub-folder Sport with bookmark B gives the rows News, A and Sport, B; a bookmark directly
    // below the root comes before the folders and has an empty folder field.
    const wxString text = BookmarksCsvText(ShownTree(), titles, &records);
    view_export::WriteTextFile(path, text, records);
}

void CSafariBookmarksView::WriteXls(const wxString& path) {
    view_export::XlsExport book("Bookmarks");
    for (int c = 0; c < 3; ++c) book.Cell(0, uint32_t(c), m_treeList->GetColumnText(c));
    const std::vector<BookmarkRow> rows = BookmarkRows(ShownTree());
    // The loop and Finish both go by this count rather than by rows.size(), so the number passed
    // on is that of the rows really written.
    const long written = book.RowsToWrite(long(rows.size()));
    for (long r = 0; r < written; ++r) {
        const BookmarkRow& row = rows[size_t(r)];
        // Row 0 holds the headings, so bookmark r goes to sheet row r + 1.
        book.Cell(uint32_t(r + 1), 0, row.folder);
        book.Cell(uint32_t(r + 1), 1, row.title);
        book.Cell(uint32_t(r + 1), 2, row.url);
    }
    book.Finish(path, written);
}

// Keeps the folder levels that the CSV and Excel rows flatten.
void CSafariBookmarksView::WriteBookmarkFile(const wxString& path) {
    // The bookmark file reports only its failures.
    view_export::WriteTextFileQuietly(path, BookmarkFileText(ShownTree()));
}

ViewToolState CSafariBookmarksView::ToolState() const {
    ViewToolState state;
    state.loaded = m_loaded;
    const wxTreeItemId selected = m_treeList->GetSelection();
    // At most 1 here, whatever the number of highlighted items. The root is flagged separately
    // because it can be selected like the others but OnDelete refuses it.
    state.selected = selected.IsOk() ? 1 : 0;
    state.rootSelected = selected.IsOk() && selected == m_treeList->GetRootItem();
    return state;
}

void CSafariBookmarksView::OnOpen(wxCommandEvent& /*event*/) {
    const wxTreeItemId item = m_treeList->GetSelection();
    if (!item.IsOk()) return;
    // An empty address means a folder, the root or a bookmark stored without one; these are
    // expanded or collapsed instead of opened.
    const wxString url = m_treeList->GetItemText(item, 2);
    if (!url.empty())
        OpenWebPage(url);
    else
        m_treeList->Toggle(item);
}

void CSafariBookmarksView::OnTreeItemActivated(wxTreeEvent& /*event*/) {
    // OnOpen ignores its event and goes by the selection, so this one only satisfies the
    // signature.
    wxCommandEvent open(wxEVT_MENU, ViewOpen);
    OnOpen(open);
}

void CSafariBookmarksView::OnUpdateOpen(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::SafariBookmarks, ViewOpen, ToolState()));
}

// Checks and the question to the user come first, then the database, then the tree. Leaving at any
// point before the database call changes nothing.
void CSafariBookmarksView::OnDelete(wxCommandEvent& /*event*/) {
    if (m_backup && !CheckBackupWritable(*m_backup)) return;
    const wxTreeItemId item = m_treeList->GetSelection();
    if (!item.IsOk() || item == m_treeList->GetRootItem()) return;
    CBookmarkData* data = DataOf(item);
    if (!data) return;
    // A deletable column of 0 or NULL both arrive as false, and then only what lies below the item
    // is deleted.
    const bool keepItem = !data->m_deletable;
    if (keepItem &&
        ui::Ui().MessageBox(_("This folder name can't be delete, do you want to delete all bookmarks in this "
                              "folder and keep the folder name?"),
                            _("Delete Bookmarks"), wxYES_NO | wxCENTRE, nullptr) != wxYES)
        return;
    try {
        OpenDatabase();
        // Both branches need the connection opened just above, and both find what lies below
        // through the parent column. After a search they therefore also delete bookmarks the
        // filter has hidden.
        if (keepItem)
            DeleteBookmark(item);
        else
            DeleteBookmarkRow(m_db, data->m_id, data->m_parentId, data->m_orderIndex);
    } catch (const wxSQLite3Exception& e) {
        ui::ShowMessage(_("Database error:\n") + e.GetMessage());
        // The failed transaction was rolled back, so the tree must keep its items to match the
        // database.
        return;
    }
    m_modified = true;
    if (keepItem) {
        // The item keeps its place among its siblings, so no order index has to change.
        m_treeList->DeleteChildren(item);
        return;
    }
    // The siblings after it moved up one place in the database: the tree says so too, so that a
    // later delete closes the right gap.
    const int parentId = data->m_parentId, orderIndex = data->m_orderIndex;
    // The parent and the two numbers are fetched before Delete, which takes the item and its data
    // with it.
    const wxTreeItemId parent = m_treeList->GetItemParent(item);
    m_treeList->Delete(item);
    wxTreeItemIdValue cookie;
    for (wxTreeItemId sibling = m_treeList->GetFirstChild(parent, cookie); sibling.IsOk();
         sibling = m_treeList->GetNextChild(parent, cookie)) {
        CBookmarkData* other = DataOf(sibling);
        // Folders and bookmarks below one parent share a single numbering, so both kinds are
        // adjusted. With indexes 0 to 4, deleting 1 turns 2, 3, 4 into 1, 2, 3. Deleting the
        // former 3 next then passes 2, and the last one moves from 3 to 2; with the old value 3
        // passed, it would not be above it and a gap would remain.
        if (other && other->m_parentId == parentId && other->m_orderIndex > orderIndex) --other->m_orderIndex;
    }
}

// Deletes what is below the item, not its own row, which stays with num_children 0. The caller
// opens the database and handles the exception.
void CSafariBookmarksView::DeleteBookmark(const wxTreeItemId& item) {
    if (const CBookmarkData* data = DataOf(item)) DeleteBookmarkContents(m_db, data->m_id);
}

void CSafariBookmarksView::OnUpdateDelete(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::SafariBookmarks, ViewDelete, ToolState()));
}

void CSafariBookmarksView::OnExportDropDown(wxAuiToolBarEvent& event) {
    ShowExportDropDown(this, event, ExportMenuEntries(InfoView::SafariBookmarks));
}

void CSafariBookmarksView::OnExport(wxCommandEvent& /*event*/) { Export(ExportOriginal); }
void CSafariBookmarksView::OnExportExcel(wxCommandEvent& /*event*/) { Export(ExportXls); }
void CSafariBookmarksView::OnExportCsv(wxCommandEvent& /*event*/) { Export(ExportCsv); }
void CSafariBookmarksView::OnExportHtml(wxCommandEvent& /*event*/) { Export(ExportOwnFormat); }

void CSafariBookmarksView::OnUpdateExport(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::SafariBookmarks, ViewExport, ToolState()));
}

void CSafariBookmarksView::OnSelectAll(wxCommandEvent& /*event*/) {
    m_treeList->SelectAll();
}

void CSafariBookmarksView::OnRestore(wxCommandEvent& /*event*/) { views::RestoreViewToDevice(this, *this, InfoView::SafariBookmarks); }
void CSafariBookmarksView::OnUpdateRestore(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::SafariBookmarks, ViewRestore, ToolState()));
}

void CSafariBookmarksView::OnSearch(wxCommandEvent& /*event*/) {
    // Same order as in Export: changes first, then the new read.
    SaveChanges();
    ReloadRows(m_searchCtrl->GetValue());
}

void CSafariBookmarksView::OnSearchCancel(wxCommandEvent& /*event*/) {
    SaveChanges();
    // The empty filter matches every bookmark, so this brings back the full tree.
    ReloadRows(wxEmptyString);
}

void CSafariBookmarksView::OnUpdateSearch(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::SafariBookmarks, ViewSearchControl, ToolState()));
}

void CSafariBookmarksView::OnTreeRightDown(wxMouseEvent& event) {
    ShowListMenu(this, m_treeList, event, ListMenuEntries(InfoView::SafariBookmarks));
}

PanelBase::PageNotes CSafariBookmarksView::Notes() const {
    // Told apart by position alone: no database, no bookmarks, unreadable, encrypted.
    return {
        _("This backup has no Safari bookmarks database."), _("No bookmarks."),
        _("This backup's Safari bookmarks database can't be read: it is damaged or of a form this page doesn't know."),
        _("This backup is encrypted. Enter the backup password to show its Safari bookmarks.")};
}
