// The device file explorer's search, the ways a folder is brought into the tree (a row, a search
// result, a bookmark's path), opening a file, the selection summary and the enabling rules.
#include "device/browsers/FileExplorer.h"

#include "device/records/DeviceRecords.h"
#include "backup/TextHelpers.h"
#include "device/browsers/BrowserCommon.h"
#include "platform/AppServices.h"
#include "platform/UserInterface.h"

#include <wx/app.h>
#include <wx/busyinfo.h>
#include <wx/datetime.h>
#include <wx/intl.h>
#include <wx/utils.h>

#include <utility>
#include <vector>

namespace {

// The folder a row leads to: its own, or for ".." the folder above the one listed.
CDevFileNode* FolderOfRow(CDevFileNode* node) {
    if (node->m_name != "..") return node;
    // The ".." entry is itself a child of the listed folder, so the folder above is two steps up:
    // in /a/b it leads to /a. With nothing above, the result is null, which SelectFolderNode
    // accepts.
    return node->m_parent ? node->m_parent->m_parent : nullptr;
}

}  // namespace

// ---- search ----

void CFileExplorer::OnSearch(wxCommandEvent&) {
    DeviceUse use(*this);
    const wxString keyword = m_searchCtrl->GetValue();
    if (keyword.empty()) {
        ui::ShowMessage("Please enter a keyword for search.");
        return;
    }
    // Kept in lower case because AddSearchRows lowers each name before comparing: "IMG" finds
    // "img_1.png". The text stays set after the search, and the list's context menu goes by it to
    // offer the way to a result's folder.
    m_searchText = keyword.Lower();
    const wxTreeItemId item = m_treeCtrl->GetSelection();
    if (CDevFileNode* node = ItemNode(item)) FillList(node, item == m_treeCtrl->GetRootItem());
}

// Adds a row for each match below node, going down into subfolders whether or not their own names
// match. files and folders are the counts that row positions start from. False means that node
// itself couldn't be listed; a walk stopped midway still gives true.
bool CFileExplorer::AddSearchRows(CDevFileNode* node, int files, int folders) {
    if (!node->LoadChildren()) return false;
    // The counts of each level on the way down; a folder's own search starts from its parent's.
    std::vector<std::pair<int, int>> counts{{files, folders}};
    WalkDevFileTree(node, [&](CDevFileNode* child, size_t depth) {
        if (child->m_name == "..") return DevWalkStep::Skip;
        // Each entry is a request, and a device decides how many there are.
        if (!child->StatKnown() && !EntryStep(child->m_parentPath)) return DevWalkStep::Stop;
        // Coming back up from a subfolder, this drops the counts of the deeper levels. On the way
        // down the size already fits, because the entry was pushed before the folder was entered.
        counts.resize(depth + 1);
        // These refer into counts, so they must not be used after the push_back below, which may
        // move the elements.
        auto& [levelFiles, levelFolders] = counts[depth];
        const bool match = child->m_name.Lower().Contains(m_searchText);
        if (child->IsDirectory()) {
            // Folders are placed ahead of files. With 2 folders and 3 files counted, a matching
            // folder goes to position 2, and a matching file after it to 3 + 3 = 6.
            if (match) AddRow(levelFolders++, child, true);
            // A folder below that can't be listed is passed over.
            if (!EntryStep(child->GetPath()) || !child->LoadChildren()) return DevWalkStep::Skip;
            // Copied after the folder's own match was counted, so the entries below it are placed
            // past its row.
            counts.push_back(counts[depth]);
            return DevWalkStep::Enter;
        }
        if (match) AddRow(levelFolders + levelFiles++, child, true);
        return DevWalkStep::Skip;
    });
    return true;
}

void CFileExplorer::OnSearchCancel(wxCommandEvent&) {
    DeviceUse use(*this);
    // Cleared before FillList, so that the folder is listed without a search in force.
    m_searchText.clear();
    // ChangeValue sends no text event, which SetValue would.
    m_searchCtrl->ChangeValue(wxEmptyString);
    const wxTreeItemId item = m_treeCtrl->GetSelection();
    if (CDevFileNode* node = ItemNode(item)) FillList(node, item == m_treeCtrl->GetRootItem());
}

// ---- bringing a folder into the tree ----

void CFileExplorer::SelectFolderNode(CDevFileNode* target) {
    const wxTreeItemId root = m_treeCtrl->GetRootItem();
    if (!target || !root.IsOk()) return;
    // The root is compared on its own, here and in the ancestor search below, so neither depends
    // on FindTreeItem reporting the item it starts from.
    if (ItemNode(root) == target) {
        m_treeCtrl->SelectItem(root);
        return;
    }
    wxTreeItemId found = FindTreeItem(root, target);
    wxTreeItemId previous;
    // A node can be known before the tree has an item for it, as with a search result. Each pass
    // fills in the nearest ancestor that has an item and looks again. For /a/b/c with only /a in
    // the tree, the first pass adds b and the second c.
    while (!found.IsOk()) {
        // The nearest ancestor that is in the tree.
        CDevFileNode* ancestor = target->m_parent;
        wxTreeItemId ancestorItem;
        for (; ancestor; ancestor = ancestor->m_parent) {
            ancestorItem = ItemNode(root) == ancestor ? root : FindTreeItem(root, ancestor);
            if (ancestorItem.IsOk()) break;
        }
        // Nothing to add below it any more: the target is not a folder of this tree.
        if (!ancestorItem.IsOk() || ancestorItem == previous || !ancestor->LoadChildren()) return;
        previous = ancestorItem;
        // Subfolders are added only where there are none yet, or they would appear twice.
        if (m_treeCtrl->GetChildrenCount(ancestorItem, false) == 0) AddFolderChildren(ancestorItem, ancestor);
        m_treeCtrl->Expand(ancestorItem);
        found = FindTreeItem(root, target);
    }
    m_treeCtrl->SelectItem(found);
}

void CFileExplorer::GotoFolderLocation(wxCommandEvent&) {
    DeviceUse use(*this);
    if (m_listCtrl->GetSelectedItemCount() != 1) return;
    CDevFileNode* node = RowNode(FirstSelectedRow());
    if (!node) return;
    // A folder is opened itself, a file leads to the folder that holds it.
    SelectFolderNode(node->IsDirectory() ? FolderOfRow(node) : node->m_parent);
}

// Goes down from the root one path component at a time, and selects and returns the item whose
// node has exactly this path. From a root of "/", the path "/a/b" is matched as "/", "/a" and
// "/a/b". An invalid item means that a component wasn't found; the folders expanded on the way
// stay open and the selection is not moved here.
wxTreeItemId CFileExplorer::LocatePath(const wxString& path) {
    DeviceUse use(*this);
    wxWindowDisabler disabled;
    wxBusyInfo busy(_("Locating to ") + path + _(" please wait..."), wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    wxTreeItemId item = m_treeCtrl->GetRootItem();
    CDevFileNode* root = ItemNode(item);
    if (!root) return wxTreeItemId();
    wxString current = root->GetPath();
    for (;;) {
        if (path == current) {
            m_treeCtrl->SelectItem(item);
            return item;
        }
        // Expanding comes before the children are read, because a folder may get its items only
        // when it is opened.
        m_treeCtrl->Expand(item);
        if (!current.EndsWith("/")) current += "/";
        // Nothing is left to look for. A path with a closing slash ends here too: "/a/" doesn't
        // equal "/a" and has no further component, so it counts as not found.
        if (path.length() <= current.length()) return wxTreeItemId();
        const wxString rest = path.Right(path.length() - current.length());
        // With "/a/b/c" and current at "/a/", rest is "b/c" and current becomes "/a/b", the path
        // the next item must have.
        current += rest.BeforeFirst('/');
        wxTreeItemId next;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = m_treeCtrl->GetFirstChild(item, cookie); child.IsOk();
             child = m_treeCtrl->GetNextChild(item, cookie)) {
            const CDevFileNode* node = ItemNode(child);
            if (node && node->GetPath() == current) {
                next = child;
                break;
            }
        }
        if (!next.IsOk()) return wxTreeItemId();
        item = next;
    }
}

wxString CFileExplorer::GetCurrentPath() const {
    const CDevFileNode* node = SelectedFolder();
    return node ? node->GetPath() : wxString();
}

// ---- opening ----

void CFileExplorer::OpenItem(long row, EditorOpenMode mode) {
    DeviceUse use(*this);
    FocusSwitchOff focus;
    CDevFileNode* node = RowNode(row);
    if (!node) return;
    if (node->IsDirectory()) {
        SelectFolderNode(FolderOfRow(node));
        return;
    }
    if (!node->EnsureAppConnection()) return;
    CEditorBase editor;
    uint64_t size = 0;
    // The editor reports the size through the last argument. If it fails, or the device has gone
    // meanwhile, neither the row nor the node is touched.
    if (!editor.EditDeviceFile(node->GetPath(), this, 0, mode, node->m_fuse, &size) || DeviceGone()) return;
    // Only this row's size and time are updated, without listing the folder again; the time shown
    // is the computer's clock, not the device's.
    m_listCtrl->SetItem(row, 1, FormatSize(size));
    m_listCtrl->SetItem(row, 3, wxDateTime::Now().Format(DateTimeFormat));
    node->GetStat(true);
}

void CFileExplorer::OnItemActivated(wxListEvent& event) { OpenItem(event.GetIndex(), EditorOpenAutomatic); }

void CFileExplorer::OnOpen(wxCommandEvent&) {
    // The command can arrive with no row selected, in which case the result is -1.
    // OpenWithSystemEditor and OnRename have the same guard.
    const long row = FirstSelectedRow();
    if (row >= 0) OpenItem(row, EditorOpenBuiltIn);
}

void CFileExplorer::OpenWithSystemEditor(wxCommandEvent&) {
    const long row = FirstSelectedRow();
    if (row >= 0) OpenItem(row, EditorOpenSystem);
}

void CFileExplorer::OnRename(wxCommandEvent&) {
    const long row = FirstSelectedRow();
    // This opens the label editor and nothing more; the device is asked in OnEndLabelEdit.
    if (row >= 0) m_listCtrl->EditLabel(row);
}

// ---- the selection summary ----

void CFileExplorer::UpdateStatusText(wxTimerEvent&) {
    // The sizes are summed on a timer tick and only after a change, so selecting many rows in one
    // go doesn't cost a pass for each row.
    if (!m_selectionChanged) return;
    // Stopped during the pass and started again at its end, so the 280 ms to the next tick count
    // from when the summary is done.
    m_statusTimer.Stop();
    int count = 0;
    bool folder = false;
    uint64_t size = 0;
    for (long row = FirstSelectedRow(); row != -1;
         row = m_listCtrl->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        ++count;
        CDevFileNode* node = RowNode(row);
        // A row without a node is still part of the count but adds no size.
        if (!node) continue;
        if (node->IsDirectory())
            folder = true;
        else
            size = SaturatingAdd(size, node->GetSize());
    }
    ShowBrowserStatus(SelectionStatusText(count, folder, size));
    m_selectionChanged = false;
    m_statusTimer.Start(280);
}

// ---- enabling ----

CFileExplorer::Pane CFileExplorer::FocusedPane() const {
    // A hit is stored as well as returned, so when the focus is in neither control the last pane
    // used still answers. The assignment in a const method requires m_lastPane to be mutable.
    if (FocusIsIn(m_listCtrl)) return m_lastPane = Pane::List;
    if (FocusIsIn(m_treeCtrl)) return m_lastPane = Pane::Tree;
    return m_lastPane;
}

bool CFileExplorer::SelectionInAppBundle() const {
    const CDevFileNode* node = SelectedFolder();
    if (!node) return false;
    // The path's first component: after its first "/" up to the next one.
    const wxString component = node->GetPath().AfterFirst('/').BeforeFirst('/');
    // "/Foo.app/Data" gives "Foo.app" and counts, as does "/Foo.app" itself; "/x/Foo.app" gives
    // "x" and doesn't. The length test keeps out a folder named just ".app".
    return component.length() > 4 && component.EndsWith(".app");
}

namespace {
// Null is accepted, because RowNode can come back without a node.
bool IsParentRow(CDevFileNode* node) { return node && node->m_name == ".."; }
}  // namespace

void CFileExplorer::OnUpdateRefresh(wxUpdateUIEvent& event) { event.Enable(m_treeCtrl->GetSelection().IsOk()); }

void CFileExplorer::OnUpdateNewFolder(wxUpdateUIEvent& event) {
    event.Enable(SelectedFolder() && !SelectionInAppBundle());
}

void CFileExplorer::OnUpdateImport(wxUpdateUIEvent& event) { OnUpdateNewFolder(event); }

void CFileExplorer::OnUpdateOpen(wxUpdateUIEvent& event) {
    CDevFileNode* node = m_listCtrl->GetSelectedItemCount() == 1 ? RowNode(FirstSelectedRow()) : nullptr;
    // Folders are excluded for the Open commands, although activating a folder's row does open it
    // through OpenItem.
    event.Enable(node && !node->IsDirectory());
}

void CFileExplorer::OnUpdateOpenWith(wxUpdateUIEvent& event) { OnUpdateOpen(event); }

void CFileExplorer::OnUpdateDelete(wxUpdateUIEvent& event) {
    const int count = m_listCtrl->GetSelectedItemCount();
    switch (FocusedPane()) {
    case Pane::List:
        // A single ".." row disables the command, while a larger selection that includes it is
        // allowed, because OnDelete leaves that row out.
        event.Enable(count > 0 && SelectedFolder() && !SelectionInAppBundle() &&
                     (count != 1 || !IsParentRow(RowNode(FirstSelectedRow()))));
        break;
    case Pane::Tree: {
        const wxTreeItemId selected = m_treeCtrl->GetSelection();
        event.Enable(selected.IsOk() && selected != m_treeCtrl->GetRootItem());
        break;
    }
    case Pane::Other: event.Enable(false); break;
    }
}

void CFileExplorer::OnUpdateExport(wxUpdateUIEvent& event) {
    const int count = m_listCtrl->GetSelectedItemCount();
    switch (FocusedPane()) {
    // Two or more rows are enough without a look at their names, as OnExport passes over "..".
    // Exporting changes nothing on the device, so the app bundle test used for deleting is absent,
    // and the tree's root is allowed below.
    case Pane::List: event.Enable(count > 1 || (count == 1 && !IsParentRow(RowNode(FirstSelectedRow())))); break;
    case Pane::Tree: event.Enable(m_treeCtrl->GetSelection().IsOk()); break;
    case Pane::Other: event.Enable(false); break;
    }
}

void CFileExplorer::OnUpdateRename(wxUpdateUIEvent& event) {
    // One label is edited at a time, so exactly one row must be selected, and ".." is refused
    // because it stands for the folder above, not for an entry of this one.
    event.Enable(m_listCtrl->GetSelectedItemCount() == 1 && SelectedFolder() && !SelectionInAppBundle() &&
                 !IsParentRow(RowNode(FirstSelectedRow())));
}
