// The crash report panel: the device's local crash-log folder, its fetch, its folder tree, the
// list of a folder and the search, the selection summary, the enabling rules and opening.
#include "device/browsers/CrashReporter.h"

#include "backup/TextHelpers.h"
#include "controls/ListColumns.h"
#include "device/browsers/BrowserCommon.h"
#include "device/CiDevice.h"
#include "device/CrashLogCopier.h"
#include "device/DeviceErrors.h"
#include "device/engine/EngineState.h"
#include "platform/AppServices.h"
#include "platform/Paths.h"
#include "platform/UserInterface.h"

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/imaglist.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <memory>

namespace {

// Folders made here hold the user's crash logs: only the user reads them.
bool MakePrivateFolder(const wxString& path) {
    // Keeps wxWidgets' own error pop-ups away: the caller shows its message when this returns
    // false.
    wxLogNull quiet;
    // The full flag creates missing parent folders too, so a first run needs no "CrashLogs" folder
    // beforehand. Mode 0700 applies to folders created here; one that already exists is accepted
    // with the permissions it has.
    return wxFileName::DirExists(path) || wxFileName::Mkdir(path, 0700, wxPATH_MKDIR_FULL);
}

}  // namespace

wxString CrashLogFolderOf(const wxString& udid) {
    // MakeValidFileName never gives "", "." or "..".
    return platform::ProgramFolder() + "/CrashLogs/" + MakeValidFileName(udid);
}

CCrashReporter::CCrashReporter(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : PanelLocalFileExplorer(parent, id, pos, size, style, wxEmptyString) {
    // The id ties the timer to the wxEVT_TIMER binding below; both must use the same number.
    m_statusTimer.SetOwner(this, 2027);
    wxAcceleratorEntry keys[3];
    keys[0].Set(wxACCEL_CTRL, 'R', wxID_REFRESH);
    keys[1].Set(wxACCEL_NORMAL, WXK_DELETE, wxID_DELETE);
    keys[2].Set(wxACCEL_CTRL, 'E', 1025);
    SetAcceleratorTable(wxAcceleratorTable(3, keys));

    // The order fixes the indexes the tree uses: 0 for the root in SetDevice, 1 for the folders in
    // AddFolderChildren.
    auto* images = new wxImageList(16, 16, true, 2);
    AddListImage(images, "crash16.png", ListImageMask::Black);
    AddListImage(images, "VSFolder_open.bmp", ListImageMask::Magenta);
    // The tree takes ownership of the list and deletes it, so nothing here does.
    m_treeCtrl->AssignImageList(images);

    // AddRow fills these columns by number: 1 size, 2 type, 3 date. Number 4 is left for the
    // "Folder" column that FillList adds during a search.
    m_listCtrl->InsertColumn(0, _("Name"), wxLIST_FORMAT_LEFT, 280);
    m_listCtrl->InsertColumn(1, _("Size"), wxLIST_FORMAT_RIGHT, 120);
    m_listCtrl->InsertColumn(2, _("Type"), wxLIST_FORMAT_LEFT, 120);
    m_listCtrl->InsertColumn(3, _("Date Modified"), wxLIST_FORMAT_LEFT, 120);
    FitDateColumn(m_listCtrl, 3);

    Bind(wxEVT_MENU, &CCrashReporter::OpenWithSystemEditor, this, 2000);
    Bind(wxEVT_UPDATE_UI, &CCrashReporter::OnUpdateOpenWith, this, 2000);
    Bind(wxEVT_MENU, &CCrashReporter::SelectAll, this, wxID_SELECTALL);
    Bind(wxEVT_TIMER, &CCrashReporter::UpdateStatusText, this, 2027);
    Bind(wxEVT_MENU, &CCrashReporter::GotoFolderLocation, this, 2002);
    // Every 280 ms UpdateStatusText looks at m_selectionChanged, so a burst of selection events
    // costs one summary instead of one per row.
    m_statusTimer.Start(280);
}

CCrashReporter::~CCrashReporter() {
    m_statusTimer.Stop();
    Unbind(wxEVT_MENU, &CCrashReporter::OpenWithSystemEditor, this, 2000);
    Unbind(wxEVT_UPDATE_UI, &CCrashReporter::OnUpdateOpenWith, this, 2000);
    Unbind(wxEVT_MENU, &CCrashReporter::SelectAll, this, wxID_SELECTALL);
    Unbind(wxEVT_TIMER, &CCrashReporter::UpdateStatusText, this, 2027);
    Unbind(wxEVT_MENU, &CCrashReporter::GotoFolderLocation, this, 2002);
}

// ---- the device's folder ----

bool CCrashReporter::SetDevice(CiDevice* device) {
    // The tree is emptied before the device is checked. Without a device only a bare root stays,
    // and since it has no item data ItemPath gives "" for it.
    m_treeCtrl->DeleteAllItems();
    const wxTreeItemId root = m_treeCtrl->AddRoot(_("Crash Report"), 0);
    if (!device) return false;
    const wxString udid = wxString::FromUTF8(device->m_udid);
    const wxString folder = CrashLogFolderOf(udid);
    m_folder = folder;
    if (!MakePrivateFolder(folder)) {
        ui::ShowMessage(_("Can't create directory for store crash report files:\n") + folder);
        return false;
    }
    m_udid = udid;
    // The result is not looked at: after a failed or cancelled fetch the folder is still shown
    // with what it already holds.
    FetchCrashLogs(m_udid, m_folder);
    // Measured without the trailing "/", so the "Folder" column starts with one: for the root
    // "/a/CrashLogs/X" the length is 14, and "/a/CrashLogs/X/Sub/" shows as "/Sub/".
    m_rootPathLength = int(m_folder.length());
    // The data must be in place before the root is selected below, because the selection handler
    // reads the path from it. The "/" at the end is needed wherever a name is appended directly to
    // a folder's path.
    m_treeCtrl->SetItemData(root, new CLocalFileTreeData(m_folder + "/"));
    AddFolderChildren(root, m_folder + "/");
    m_treeCtrl->Expand(root);
    // A new root is current already: selecting it would list nothing.
    m_treeCtrl->Unselect();
    // Sends the selection event; OnTreeSelChanged then fills the list.
    m_treeCtrl->SelectItem(root);
    return true;
}

bool CCrashReporter::FetchCrashLogs(const wxString& udid, const wxString& folder) {
    wxLogNull quiet;
    // Disables the windows that exist at this moment, so the user can't start another command
    // during the copy. The progress window is created afterwards and keeps its Cancel button
    // usable.
    wxWindowDisabler disabled;
    // A device decides how much its crash-report area holds: the copy shows its files and can be
    // cancelled, as the other long copies from a device can.
    CrashLogCopyControl control;
    std::unique_ptr<ui::ProgressReporter> progress =
        // Laid out for the lines the copy shows: the text, the file, its bytes.
        ui::Ui().CreateProgress(_("Crash Report"), "Retrieving new crash report from device, please wait...\n\n", 100,
                                wxTheApp ? wxTheApp->GetTopWindow() : nullptr,
                                ui::ProgressOption::Cancel);
    // Only borrowed: the progress window has to live until CopyCrashLogs returns.
    control.progress = progress.get();
    // Both buffers are named variables because the pointers passed to the copier point into them
    // and must stay valid for the whole call.
    const wxScopedCharBuffer id = udid.utf8_str();
    const wxScopedCharBuffer path = folder.utf8_str();
    const int result = CopyCrashLogs(id.data(), path.data(), &control);
    // Closes the progress window before a message can appear. Of the two messages a failure comes
    // first, so the count of folders that were too deep is shown only when the copy didn't fail.
    progress.reset();
    if (result < 0)
        ui::Ui().MessageBox(EngineFailureMessage(EngineErrorText), "Message", wxOK, nullptr);
    else if (control.tooDeep > 0)
        ui::ShowMessage(wxString::Format(_("%d folders of the device's crash reports lie more than %d levels deep. "
                                           "They were left on the device."),
                                         control.tooDeep, kMaxCrashLogDepth));
    return true;
}

bool CCrashReporter::Reload(bool fetch) {
    if (fetch) FetchCrashLogs(m_udid, m_folder);
    const wxTreeItemId item = m_treeCtrl->GetSelection();
    // Empty when nothing is selected or the item has no data; there is then no folder to read
    // again.
    const wxString path = ItemPath(item);
    if (path.empty()) {
        ui::ShowMessage(_("Error occurred when reload crash report."));
        return false;
    }
    // Without this the folders would be added a second time below the item. The item itself stays
    // selected, so no handler is relied on to refresh the list and FillList is called directly. It
    // keeps m_searchText, so a running search is repeated.
    m_treeCtrl->DeleteChildren(item);
    AddFolderChildren(item, path);
    FillList(path);
    return true;
}

void CCrashReporter::OnRefresh(wxCommandEvent&) { Reload(true); }

// ---- the tree ----

wxString CCrashReporter::ItemPath(wxTreeItemId item) const {
    if (!item.IsOk()) return wxEmptyString;
    const auto* data = dynamic_cast<const CLocalFileTreeData*>(m_treeCtrl->GetItemData(item));
    // An empty path is the sign for "no folder" that the callers test for.
    return data ? data->m_path : wxString();
}

void CCrashReporter::AddFolderChildren(wxTreeItemId item, const wxString& folder) {
    wxArrayString names;
    // Links to folders are not listed: a link cycle can't make the tree endless.
    ListLocalFolder(folder, wxEmptyString, wxDIR_DIRS, names);
    for (const wxString& name : names) {
        const wxString path = folder + name + "/";
        // The tree owns the item data and deletes it with the item. Image -1 for the selected
        // state means the normal image is used.
        const wxTreeItemId child = m_treeCtrl->AppendItem(item, name, 1, -1, new CLocalFileTreeData(path));
        AddFolderChildren(child, path);
    }
}

wxTreeItemId CCrashReporter::FindTreeItem(wxTreeItemId item, const wxString& path) {
    if (!item.IsOk()) return wxTreeItemId();
    // Each level of the recursion has its own cookie, so searching below a child doesn't disturb
    // the walk over its siblings.
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_treeCtrl->GetFirstChild(item, cookie); child.IsOk();
         child = m_treeCtrl->GetNextChild(item, cookie)) {
        // An exact text comparison: the path must end in "/" as the item data does.
        if (ItemPath(child) == path) return child;
        const wxTreeItemId below = FindTreeItem(child, path);
        if (below.IsOk()) return below;
    }
    return wxTreeItemId();
}

void CCrashReporter::SelectFolder(const wxString& path) {
    const wxTreeItemId root = m_treeCtrl->GetRootItem();
    // The root is compared here because FindTreeItem looks only below the item it is given.
    const wxTreeItemId item = ItemPath(root) == path ? root : FindTreeItem(root, path);
    // The path may be a string inside a row's record, and the selection handler frees those
    // records when it refills the list. Don't use path after this call.
    if (item.IsOk()) m_treeCtrl->SelectItem(item);
}

void CCrashReporter::OnTreeSelChanged(wxTreeEvent& event) {
    const wxString path = ItemPath(event.GetItem());
    if (path.empty()) return;
    // Cleared before FillList, which decides by this text between a folder's entries and search
    // results. Choosing a folder thus ends a search. ChangeValue empties the box without sending a
    // text event.
    m_searchText.clear();
    m_searchCtrl->ChangeValue(wxEmptyString);
    FillList(path);
}

// ---- the list ----

LocalFileItem* CCrashReporter::RowItem(long row) const {
    if (row < 0 || row >= m_listCtrl->GetItemCount()) return nullptr;
    // The row's data is an index into m_items, not the row number, since sorting moves rows but
    // not records. With a.txt as record 0 and b.txt as record 1, a descending sort puts b.txt in
    // row 0, whose data is still 1.
    const auto index = static_cast<size_t>(m_listCtrl->GetItemData(row));
    return index < m_listCtrl->m_items.size() ? m_listCtrl->m_items[index] : nullptr;
}

long CCrashReporter::FirstSelectedRow() const {
    return m_listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

void CCrashReporter::ClearRows() {
    // The rows go first, so no row is left pointing at a record that has been deleted. The records
    // are the clones AddRow made, and the list's m_items holds them until here.
    m_listCtrl->DeleteAllItems();
    for (LocalFileItem* item : m_listCtrl->m_items) DeleteLocalFileItem(item);
    m_listCtrl->m_items.clear();
}

bool CCrashReporter::FillList(const wxString& folder) {
    m_listCtrl->Freeze();
    ClearRows();
    wxBusyCursor busy;
    // Found by its title, and negative when absent, so the column is neither inserted twice nor
    // deleted when it isn't there.
    const int folderColumn = FindColumn(m_listCtrl, _("Folder"));
    if (!m_searchText.empty()) {
        // Has to exist before the rows are added, as AddRow writes the folder into column 4.
        if (folderColumn < 0) m_listCtrl->InsertColumn(4, _("Folder"), wxLIST_FORMAT_LEFT, 280);
        AddSearchRows(folder, 0, 0);
    } else {
        if (folderColumn >= 0) m_listCtrl->DeleteColumn(folderColumn);
        AddFolderRows(folder);
    }
    m_listCtrl->Resort();
    m_listCtrl->Thaw();
    // The rows went without deselection events: the summary of the old selection must go too.
    m_selectionChanged = true;
    return true;
}

void CCrashReporter::AddRow(long position, const wxString& folder, const wxString& name, bool isFolder,
                            bool withFolderColumn) {
    LocalFileItem record;
    record.folder = folder;
    record.name = name;
    record.isFolder = isFolder;
    long row;
    if (isFolder) {
        record.typeText = _("Folder");
        // The row that InsertItem returns is used for the other columns, not the position asked
        // for.
        row = m_listCtrl->InsertItem(position, name, FileImageFolder);
        m_listCtrl->SetItem(row, 2, withFolderColumn ? wxString("Folder") : record.typeText);
    } else {
        record.typeText = BrowserFileTypeText(name);
        row = m_listCtrl->InsertItem(position, name, m_listCtrl->GetExtensionIconIndex(BrowserFileExtension(name)));
        m_listCtrl->SetItem(row, 2, record.typeText);
        const wxFileName file(folder + name);
        const wxULongLong size = file.GetSize();
        // A size that can't be read counts as 0, which keeps wxInvalidSize out of the column and
        // the selection's sum.
        record.size = size == wxInvalidSize ? 0 : size.GetValue();
        m_listCtrl->SetItem(row, 1, FormatSize(record.size));
        const wxDateTime modified = file.GetModificationTime();
        if (modified.IsValid()) {
            // Milliseconds since 1970. When the time can't be read, the column stays blank.
            record.modificationTime = modified.GetValue().GetValue();
            m_listCtrl->SetItem(row, 3, modified.Format(DateTimeFormat));
        }
    }
    if (withFolderColumn) m_listCtrl->SetItem(row, 4, folder.Mid(size_t(m_rootPathLength)));
    m_listCtrl->m_items.push_back(CloneLocalFileItem(record));
    // The record was just appended, so its index is the last one. This is the link RowItem
    // follows.
    m_listCtrl->SetItemData(row, long(m_listCtrl->m_items.size() - 1));
}

void CCrashReporter::AddFolderRows(const wxString& folder) {
    wxArrayString names;
    ListLocalFolder(folder, wxEmptyString, wxDIR_FILES | wxDIR_DIRS, names);
    // Folders are inserted above files whatever the listing's order. For a.txt, Sub, b.txt: a.txt
    // goes to 0, Sub to 0 and pushes a.txt to 1, then b.txt to 1 + 1 = 2.
    long folders = 0, files = 0;
    for (const wxString& name : names) {
        if (wxFileName::DirExists(folder + name))
            AddRow(folders++, folder, name, true, false);
        else
            AddRow(folders + files++, folder, name, false, false);
    }
}

bool CCrashReporter::AddSearchRows(const wxString& folder, int files, int folders) {
    wxArrayString names;
    ListLocalFolder(folder, wxEmptyString, wxDIR_FILES | wxDIR_DIRS, names);
    for (const wxString& name : names) {
        // A plain substring test, with no wildcards. m_searchText is already in lower case, so
        // only the name is converted.
        const bool match = name.Lower().Contains(m_searchText);
        if (wxFileName::DirExists(folder + name)) {
            if (match) AddRow(folders++, folder, name, true, true);
            // Searched whether or not the folder's own name matches, since entries below it may.
            AddSearchRows(folder + name + "/", files, folders);
        } else if (match) {
            AddRow(folders + files++, folder, name, false, true);
        }
    }
    return true;
}

// ---- search ----

void CCrashReporter::OnSearch(wxCommandEvent&) {
    const wxString keyword = m_searchCtrl->GetValue();
    if (keyword.empty()) {
        ui::ShowMessage("Please enter a keyword for search.");
        return;
    }
    // A non-empty m_searchText is what turns FillList into a search; it covers the selected folder
    // and everything below it.
    m_searchText = keyword.Lower();
    const wxString path = ItemPath(m_treeCtrl->GetSelection());
    if (!path.empty()) FillList(path);
}

void CCrashReporter::OnSearchCancel(wxCommandEvent&) {
    // Must be empty before FillList, or the search would run again instead of listing the folder.
    m_searchText.clear();
    m_searchCtrl->ChangeValue(wxEmptyString);
    const wxString path = ItemPath(m_treeCtrl->GetSelection());
    if (!path.empty()) FillList(path);
}

// ---- the selection ----

void CCrashReporter::OnItemSelected(wxListEvent& event) {
    m_selectionChanged = true;
    event.Skip();
}

void CCrashReporter::OnItemDeselected(wxListEvent& event) {
    m_selectionChanged = true;
    event.Skip();
}

void CCrashReporter::UpdateStatusText(wxTimerEvent&) {
    if (!m_selectionChanged) return;
    // Paused while the rows are summed, and started again once the summary is shown.
    m_statusTimer.Stop();
    int count = 0;
    bool folder = false;
    uint64_t size = 0;
    for (long row = FirstSelectedRow(); row != -1;
         row = m_listCtrl->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        ++count;
        const LocalFileItem* item = RowItem(row);
        if (!item) continue;
        if (item->isFolder) folder = true;
        // Once a folder is seen the sum no longer matters, because the text for a selection with a
        // folder shows no size. The addition saturates rather than wrapping round.
        if (!folder) size = SaturatingAdd(size, item->size);
    }
    ShowBrowserStatus(SelectionStatusText(count, folder, size));
    m_selectionChanged = false;
    m_statusTimer.Start(280);
}

void CCrashReporter::SelectAll(wxCommandEvent&) { m_listCtrl->SelectAll(); }

// Skip passes the event on, so the control still does its own focus handling.
void CCrashReporter::OnTreeSetFocus(wxFocusEvent& event) { event.Skip(); }

void CCrashReporter::OnListSetFocus(wxFocusEvent& event) { event.Skip(); }

// ---- enabling ----

CCrashReporter::Pane CCrashReporter::FocusedPane() const {
    // Remembers the pane while returning it; m_lastPane is mutable for this, as the method is
    // const.
    if (FocusIsIn(m_listCtrl)) return m_lastPane = Pane::List;
    if (FocusIsIn(m_treeCtrl)) return m_lastPane = Pane::Tree;
    return m_lastPane;
}

void CCrashReporter::OnUpdateRefresh(wxUpdateUIEvent& event) { event.Enable(m_treeCtrl->GetSelection().IsOk()); }

void CCrashReporter::OnUpdateOpen(wxUpdateUIEvent& event) {
    const LocalFileItem* item = m_listCtrl->GetSelectedItemCount() == 1 ? RowItem(FirstSelectedRow()) : nullptr;
    event.Enable(item && !item->isFolder);
}

void CCrashReporter::OnUpdateOpenWith(wxUpdateUIEvent& event) { OnUpdateOpen(event); }

void CCrashReporter::OnUpdateDelete(wxUpdateUIEvent& event) {
    switch (FocusedPane()) {
    case Pane::List: event.Enable(m_listCtrl->GetSelectedItemCount() > 0); break;
    case Pane::Tree: event.Enable(m_treeCtrl->GetSelection() != m_treeCtrl->GetRootItem()); break;
    case Pane::Other: event.Enable(false); break;
    }
}

void CCrashReporter::OnUpdateExport(wxUpdateUIEvent& event) {
    const int count = m_listCtrl->GetSelectedItemCount();
    switch (FocusedPane()) {
    // A single row needs a record behind it; with several rows the count alone decides.
    case Pane::List: event.Enable(count > 1 || (count == 1 && RowItem(FirstSelectedRow()))); break;
    case Pane::Tree: event.Enable(m_treeCtrl->GetSelection().IsOk()); break;
    case Pane::Other: event.Enable(false); break;
    }
}

// ---- opening ----

void CCrashReporter::OpenItem(long row, EditorOpenMode mode) {
    FocusSwitchOff focus;
    LocalFileItem* item = RowItem(row);
    if (!item) return;
    if (item->isFolder) {
        // The "/" makes the path equal to the one in the tree's item data. Selecting the folder
        // refills the list and frees item, so nothing may touch it afterwards.
        SelectFolder(item->folder + item->name + "/");
        return;
    }
    const wxString path = item->folder + item->name;
    CEditorBase editor;
    editor.OpenFile(path, path, this, mode);
    // Read again because the editor may have saved the file; the record and the row are updated
    // together, so the selection's sum agrees with the column.
    const wxULongLong size = wxFileName::GetSize(path);
    item->size = size == wxInvalidSize ? 0 : size.GetValue();
    m_listCtrl->SetItem(row, 1, FormatSize(item->size));
    const wxDateTime now = wxDateTime::Now();
    item->modificationTime = now.GetValue().GetValue();
    m_listCtrl->SetItem(row, 3, now.Format(DateTimeFormat));
}

void CCrashReporter::OnItemActivated(wxListEvent& event) { OpenItem(event.GetIndex(), EditorOpenAutomatic); }

void CCrashReporter::OnOpen(wxCommandEvent&) {
    const long row = FirstSelectedRow();
    if (row >= 0) OpenItem(row, EditorOpenBuiltIn);
}

void CCrashReporter::OpenWithSystemEditor(wxCommandEvent&) {
    const long row = FirstSelectedRow();
    if (row >= 0) OpenItem(row, EditorOpenSystem);
}

void CCrashReporter::GotoFolderLocation(wxCommandEvent&) {
    if (m_listCtrl->GetSelectedItemCount() != 1) return;
    // The record's folder already ends in "/", as the tree's paths do. After a search this leads
    // from a result to its folder.
    if (const LocalFileItem* item = RowItem(FirstSelectedRow())) SelectFolder(item->folder);
}
