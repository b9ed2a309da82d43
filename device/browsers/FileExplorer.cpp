// The device file explorer: construction, the folder tree (listed as it is opened), the list of
// a folder, the reload after a change, and letting go of a device that goes.
#include "device/browsers/FileExplorer.h"

#include "device/records/DeviceRecords.h"
#include "backup/TextHelpers.h"
#include "controls/ListColumns.h"
#include "device/AppCache.h"
#include "device/browsers/BrowserCommon.h"
#include "platform/UserInterface.h"

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/dnd.h>
#include <wx/imaglist.h>
#include <wx/intl.h>
#include <wx/utils.h>

namespace {

// The order fixes the image indexes that TreeImage names: folder 1, app 2, device 3. An image put
// in between would shift them; an app's own icon is added behind them, at index 4.
void AddTreeImages(wxImageList* images) {
    AddListImage(images, "lock16.png", ListImageMask::Black);
    AddListImage(images, "VSFolder_open.bmp", ListImageMask::Magenta);
    AddListImage(images, "app16.png", ListImageMask::Black);
    AddListImage(images, "device16.png", ListImageMask::Black);
}

enum TreeImage { TreeImageFolder = 1, TreeImageApp = 2, TreeImageDevice = 3 };

// A command's steps go without a display up to this many, or this long.
constexpr size_t kQuietEntrySteps = 300;
constexpr auto kQuietEntryTime = std::chrono::milliseconds(500);
// How often the display pulses: a pulse per entry would cost more than the request.
constexpr auto kEntryPulseInterval = std::chrono::milliseconds(100);
// The nodes a command's look-ahead keeps for the folders' openings; beyond, a listing read only
// for its expand button goes at once.
constexpr size_t kLookAheadKept = 20000;

// Whether a folder's listing holds anything besides "..": its tree item gets an expand button.
bool HasEntries(const CDevFileNode* node) {
    for (const CDevFileNode* child : node->m_children)
        if (child->m_name != "..") return true;
    return false;
}

}  // namespace

CFileExplorer::CFileExplorer(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : PanelFileExplorer(parent, id, pos, size, style) {
    m_statusTimer.SetOwner(this, 2027);

    wxAcceleratorEntry keys[6];
    keys[0].Set(wxACCEL_CTRL, 'R', wxID_REFRESH);
    keys[1].Set(wxACCEL_CTRL, 'N', wxID_NEW);
    keys[2].Set(wxACCEL_NORMAL, WXK_DELETE, wxID_DELETE);
    keys[3].Set(wxACCEL_CTRL, 'E', 1025);
    keys[4].Set(wxACCEL_CTRL, 'I', 1026);
    keys[5].Set(wxACCEL_CTRL, 'F', 2001);
    SetAcceleratorTable(wxAcceleratorTable(6, keys));

    auto* images = new wxImageList(16, 16, true, 4);
    AddTreeImages(images);
    // AssignImageList hands the list to the tree control, which deletes it. SetDevice later
    // fetches the same object again and refills it.
    m_treeCtrl->AssignImageList(images);

    // AddRow writes to these columns by number. Column 4, the folder, exists only while FillList
    // shows search results.
    m_listCtrl->InsertColumn(0, _("Name"), wxLIST_FORMAT_LEFT, 280);
    m_listCtrl->InsertColumn(1, _("Size"), wxLIST_FORMAT_RIGHT, 120);
    m_listCtrl->InsertColumn(2, _("Type"), wxLIST_FORMAT_LEFT, 120);
    m_listCtrl->InsertColumn(3, _("Date Modified"), wxLIST_FORMAT_LEFT, 120);
    FitDateColumn(m_listCtrl, 3);

    m_listCtrl->DragAcceptFiles(true);
    // Each of these bindings has its Unbind with the same arguments in the destructor; a new one
    // needs both.
    Bind(wxEVT_MENU, &CFileExplorer::OpenWithSystemEditor, this, 2000);
    Bind(wxEVT_UPDATE_UI, &CFileExplorer::OnUpdateOpenWith, this, 2000);
    Bind(wxEVT_MENU, &CFileExplorer::OnRename, this, wxID_EDIT);
    Bind(wxEVT_UPDATE_UI, &CFileExplorer::OnUpdateRename, this, wxID_EDIT);
    Bind(wxEVT_MENU, &CFileExplorer::SelectAll, this, wxID_SELECTALL);
    Bind(wxEVT_TIMER, &CFileExplorer::UpdateStatusText, this, 2027);
    Bind(wxEVT_MENU, &CFileExplorer::ImportFolder, this, 2001);
    Bind(wxEVT_MENU, &CFileExplorer::GotoFolderLocation, this, 2002);
    m_listCtrl->Bind(wxEVT_DROP_FILES, &CFileExplorer::OnDropFiles, this);

    m_statusTimer.Start(280);
}

CFileExplorer::~CFileExplorer() {
    // The timer stops first, so that no further tick is raised while the handlers are taken off.
    m_statusTimer.Stop();
    Unbind(wxEVT_MENU, &CFileExplorer::OpenWithSystemEditor, this, 2000);
    Unbind(wxEVT_UPDATE_UI, &CFileExplorer::OnUpdateOpenWith, this, 2000);
    Unbind(wxEVT_MENU, &CFileExplorer::OnRename, this, wxID_EDIT);
    Unbind(wxEVT_UPDATE_UI, &CFileExplorer::OnUpdateRename, this, wxID_EDIT);
    Unbind(wxEVT_MENU, &CFileExplorer::SelectAll, this, wxID_SELECTALL);
    Unbind(wxEVT_TIMER, &CFileExplorer::UpdateStatusText, this, 2027);
    Unbind(wxEVT_MENU, &CFileExplorer::ImportFolder, this, 2001);
    Unbind(wxEVT_MENU, &CFileExplorer::GotoFolderLocation, this, 2002);
    m_listCtrl->Unbind(wxEVT_DROP_FILES, &CFileExplorer::OnDropFiles, this);
    // The rows point into a tree the device tree owns: only the records go.
    ClearRows();
}

// ---- the device's lifetime ----

CFileExplorer::DeviceUse::DeviceUse(CFileExplorer& panel) : m_panel(panel) {
    // Uses nest, and only the outermost one starts the counters. ReloadTree takes the depth to 1
    // and its FillList to 2, so both share one step budget and one Cancel.
    if (m_panel.m_useDepth++ == 0) m_panel.BeginEntrySteps();
}

CFileExplorer::DeviceUse::~DeviceUse() {
    if (--m_panel.m_useDepth == 0) m_panel.EndEntrySteps();
    if (m_panel.m_useDepth > 0 || !m_panel.m_releasePending) return;
    // Let go from the event loop, outside every handler of the tree and list.
    CFileExplorer* panel = &m_panel;
    // The queued call runs after the current handlers have returned. A new command may begin in
    // between, so the conditions are tested again inside; that command's own end then queues the
    // release anew.
    panel->CallAfter([panel] {
        if (panel->m_useDepth > 0 || !panel->m_releasePending) return;  // a command took it up again
        panel->m_releasePending = false;
        panel->DropFileTree();
        // The callback is moved out and the member emptied before it is called, so a callback that
        // asks for another release finds clean state. It comes after DropFileTree because it may
        // free the nodes.
        std::function<void()> then = std::move(panel->m_whenReleased);
        panel->m_whenReleased = nullptr;
        if (then) then();
    });
}

bool CFileExplorer::ReleaseDevice(CiDevice* device, std::function<void()> whenReleased) {
    // With nothing shown, or another device's files, there is nothing to let go and the caller may
    // go on at once.
    if (!m_rootNode || m_rootNode->m_device != device) return true;
    // A depth of zero is not enough: after the last command has ended, the queued release may
    // still be waiting to run its callback.
    if (m_useDepth == 0 && !m_releasePending) {
        DropFileTree();
        return true;
    }
    // From here on DeviceGone is true, so the next EntryStep of the running command returns false.
    m_releasePending = true;
    m_whenReleased = std::move(whenReleased);
    return false;
}

void CFileExplorer::BeginEntrySteps() {
    // The pulse time is not reset: it is read only once a display exists, and an old value just
    // lets the next pulse through.
    m_entrySteps = 0;
    m_lookAheadKept = 0;
    m_entriesStopped = false;
    m_entriesStart = std::chrono::steady_clock::now();
}

void CFileExplorer::EndEntrySteps() { m_entryProgress.reset(); }

bool CFileExplorer::EntryStep(const wxString& folder) {
    // A stop is sticky: every later step of the same command fails too, until the next outermost
    // command resets the flag.
    if (m_entriesStopped || DeviceGone()) {
        m_entriesStopped = true;
        return false;
    }
    if (m_useDepth == 0) return true;  // no command to stop
    ++m_entrySteps;
    const auto now = std::chrono::steady_clock::now();
    const wxString text = wxString::Format(_("Reading the entries of %s from the device..."), folder);
    ui::ProgressReporter* shown = m_entryDisplay ? m_entryDisplay : m_entryProgress.get();
    if (!shown) {
        // Either limit ends the quiet phase: step 300 after 400 ms still shows nothing, while step
        // 301, or any step from 500 ms on, opens the display and pulses it at once.
        if (m_entrySteps <= kQuietEntrySteps && now - m_entriesStart < kQuietEntryTime) return true;
        m_entryProgress = ui::Ui().CreateProgress(_("Device Files"), text, 100,
                                                  wxTheApp ? wxTheApp->GetTopWindow() : nullptr,
                                                  ui::ProgressOption::Cancel);
        shown = m_entryProgress.get();
    } else if (now - m_entriesPulsed < kEntryPulseInterval) {
        // Between pulses only the Cancel state is asked for, so a press is noticed without waiting
        // for the next pulse.
        m_entriesStopped = shown->WasCancelled();
        return !m_entriesStopped;
    }
    m_entriesPulsed = now;
    // Pulsed: how many entries the device will still send is not known.
    m_entriesStopped = !shown->Pulse(text) || DeviceGone();
    return !m_entriesStopped;
}

bool CFileExplorer::ReadEntries(CDevFileNode* node) {
    if (!node->LoadChildren()) return false;
    const wxString folder = node->GetPath();
    for (CDevFileNode* child : node->m_children) {
        // Entries with a known status cost neither a step nor a request. A repeated call on a
        // folder read completely is therefore cheap, and one after a stop resumes with the entries
        // still missing.
        if (child->StatKnown()) continue;
        if (!EntryStep(folder)) return false;
        child->GetStat();
    }
    return true;
}

bool CFileExplorer::LookAhead(CDevFileNode* child, bool& entries) {
    entries = false;
    // Must be noted before LoadChildren: nodes listed earlier may already be used by tree items or
    // rows, so only a listing read by this very call may be freed below.
    const bool listedBefore = child->m_childrenLoaded;
    if (!child->LoadChildren()) return false;
    entries = HasEntries(child);
    if (listedBefore) return true;
    // A device may give every folder a huge listing: only so many are kept. Nothing shows the
    // nodes read just now.
    if (m_lookAheadKept + child->m_children.size() <= kLookAheadKept) {
        m_lookAheadKept += child->m_children.size();
    } else {
        // The folder is put back to its unlisted state, so opening it reads it again. The answer
        // for the expand button was taken before the nodes go.
        for (CDevFileNode* grandchild : child->m_children) DeleteDevFileTree(grandchild);
        child->m_children.clear();
        child->m_childrenLoaded = false;
    }
    return true;
}

void CFileExplorer::DropFileTree() {
    // Rows, tree items and the root pointer all refer to nodes the panel doesn't own, so all three
    // must go before the owner frees them.
    ClearRows();
    m_treeCtrl->DeleteAllItems();
    m_rootNode = nullptr;
    m_searchText.clear();
    // ChangeValue, unlike SetValue, sends no text event, so clearing the box doesn't set off a
    // search.
    m_searchCtrl->ChangeValue(wxEmptyString);
}

// ---- helpers ----

CDevFileNode* CFileExplorer::ItemNode(wxTreeItemId item) const {
    if (!item.IsOk()) return nullptr;
    const auto* data = dynamic_cast<const CFileTreeData*>(m_treeCtrl->GetItemData(item));
    return data ? data->m_node : nullptr;
}

CDevFileNode* CFileExplorer::RowNode(long row) const {
    // Takes -1 as well, so the result of FirstSelectedRow can be passed on without a check.
    if (row < 0 || row >= m_listCtrl->GetItemCount()) return nullptr;
    // The item data is the index into m_items, not the row's position, so a row finds its record
    // after sorting too. A negative value turns into a huge index and fails the range test.
    const auto index = static_cast<size_t>(m_listCtrl->GetItemData(row));
    if (index >= m_listCtrl->m_items.size() || !m_listCtrl->m_items[index]) return nullptr;
    return m_listCtrl->m_items[index]->node;
}

long CFileExplorer::FirstSelectedRow() const {
    return m_listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

CDevFileNode* CFileExplorer::SelectedFolder() const { return ItemNode(m_treeCtrl->GetSelection()); }

wxString CFileExplorer::TargetFolderPath() const {
    const CDevFileNode* node = SelectedFolder();
    if (!node) return wxEmptyString;
    wxString path = node->GetPath();
    // The slash is added only when missing, so the root "/" stays "/" and doesn't become "//".
    if (!path.EndsWith("/")) path += "/";
    return path;
}

void CFileExplorer::ClearRows() {
    m_listCtrl->DeleteAllItems();
    for (DevFileItem* item : m_listCtrl->m_items) DeleteDevFileItem(item);
    m_listCtrl->m_items.clear();
}

// ---- showing a file tree ----

bool CFileExplorer::SetDevice(CDevFileNode* root, const wxString& appVersion, const wxString& label) {
    DeviceUse use(*this);
    // The rows of the tree shown before go first: that tree may be on its way out.
    ClearRows();
    m_rootNode = root;
    m_treeCtrl->DeleteAllItems();
    wxImageList* images = m_treeCtrl->GetImageList();
    // Refilling the list drops the icon of the app shown before; otherwise one more would pile up
    // with every change of app.
    images->RemoveAll();
    AddTreeImages(images);
    if (!root) return false;

    int image = TreeImageDevice;
    if (!root->m_appId.empty()) {
        image = TreeImageApp;
        for (const auto& app : AppInfoCache) {
            // Identifier and version must both match, as the cache may hold the same app in
            // several versions.
            if (!app || app->m_bundleId != root->m_appId || app->m_version != appVersion) continue;
            const wxImage icon = AppIconImage(*app);
            // An entry without a usable icon doesn't end the search; when none has one, the
            // general app image stays.
            if (!icon.IsOk()) continue;
            image = images->Add(wxBitmap(icon.Scale(16, 16, wxIMAGE_QUALITY_HIGH)));
            break;
        }
    }
    const wxTreeItemId rootItem = m_treeCtrl->AddRoot(label, image, -1, new CFileTreeData(root));
    if (!root->GetStat()) {
        m_treeCtrl->Unselect();
        m_treeCtrl->SelectItem(rootItem);
        return false;
    }
    wxBusyCursor busy;
    const bool listed = ReadEntries(root);
    if (listed) {
        // The result is not used: a stop during the look-ahead leaves fewer subfolders in the
        // tree, but the root itself was listed and that is what SetDevice reports.
        AddFolderChildren(rootItem, root);
        m_treeCtrl->Expand(rootItem);
    }
    // A new root is current already: selecting it would change nothing and list nothing.
    m_treeCtrl->Unselect();
    m_treeCtrl->SelectItem(rootItem);
    return listed;
}

bool CFileExplorer::AddFolderChildren(wxTreeItemId item, CDevFileNode* node) {
    if (!ReadEntries(node)) return false;
    const wxString folder = node->GetPath();
    for (CDevFileNode* child : node->m_children) {
        if (child->m_name == ".." || !child->IsDirectory()) continue;
        const wxTreeItemId added = m_treeCtrl->AppendItem(item, child->m_name, TreeImageFolder, -1,
                                                          new CFileTreeData(child));
        bool entries = false;
        if (!EntryStep(folder) || !LookAhead(child, entries)) return false;
        // Only the button is set here; the items below it are added when the folder is expanded.
        if (entries) m_treeCtrl->SetItemHasChildren(added, true);
    }
    return true;
}

void CFileExplorer::OnTreeItemExpanding(wxTreeEvent& event) {
    DeviceUse use(*this);
    const wxTreeItemId item = event.GetItem();
    // Direct child items mean the folder was filled before, so nothing is read again and the
    // expansion goes ahead.
    if (m_treeCtrl->GetChildrenCount(item, false) > 0) {
        event.Skip();
        return;
    }
    CDevFileNode* node = ItemNode(item);
    if (!node || !ReadEntries(node)) return;
    const wxString folder = node->GetPath();
    int appended = 0;
    for (CDevFileNode* child : node->m_children) {
        if (child->m_name == ".." || !child->IsDirectory()) continue;
        const wxTreeItemId added = m_treeCtrl->AppendItem(item, child->m_name, TreeImageFolder, -1,
                                                          new CFileTreeData(child));
        ++appended;
        if (!EntryStep(folder)) break;
        bool entries = false;
        // A subfolder that can't be listed merely gets no expand button; its siblings are still
        // added.
        if (LookAhead(child, entries) && entries) m_treeCtrl->SetItemHasChildren(added, true);
    }
    if (appended > 0) {
        event.Skip();
    } else {
        // The folder holds no subfolders, for instance only files: the button promised too much,
        // so it is removed and the expansion refused.
        m_treeCtrl->SetItemHasChildren(item, false);
        event.Veto();
    }
}

bool CFileExplorer::ReloadFolderItem(wxTreeItemId& item) {
    // No row may point at a node this frees.
    ClearRows();
    for (;;) {
        CDevFileNode* node = ItemNode(item);
        if (!node) return false;
        // The tree items go before the nodes they point at. Clearing the loaded flag afterwards
        // makes the next LoadChildren ask the device again.
        m_treeCtrl->DeleteChildren(item);
        for (CDevFileNode* child : node->m_children) DeleteDevFileTree(child);
        node->m_children.clear();
        node->m_childrenLoaded = false;
        node->m_listRefused = false;  // asked for again, as everything else
        if (node->LoadChildren()) return AddFolderChildren(item, node);
        // The folder may be gone from the device, so its parent is tried: if "/a/b" was removed
        // while "/a/b/c" was selected, the loop ends at "/a". The root has no parent, which ends
        // the search.
        const wxTreeItemId parent = m_treeCtrl->GetItemParent(item);
        if (!parent.IsOk()) return false;
        item = parent;
    }
}

bool CFileExplorer::ReloadTree() {
    DeviceUse use(*this);
    wxTreeItemId item = m_treeCtrl->GetSelection();
    // Kept only for the comparison at the end, as the item itself may be deleted by the reload.
    const wxTreeItemId selected = item;
    // The order matters: ReloadFolderItem may move item upwards, and FillList must then show the
    // folder it arrived at.
    if (!item.IsOk() || !ReloadFolderItem(item) ||
        !FillList(ItemNode(item), item == m_treeCtrl->GetRootItem())) {
        if (m_entriesStopped) {
            // The user cancelled: nothing to tell, but the rows went.
            m_selectionChanged = true;
            return false;
        }
        ui::ShowMessage(_("Error occurred when reload file system structure."));
        return false;
    }
    // A changed selection fills the list once more through OnTreeSelChanged and ends a search. An
    // unchanged one would send no event, which is why FillList was called directly.
    if (item != selected) m_treeCtrl->SelectItem(item);
    return true;
}

void CFileExplorer::OnRefresh(wxCommandEvent&) { ReloadTree(); }

void CFileExplorer::OnTreeSelChanged(wxTreeEvent& event) {
    DeviceUse use(*this);
    CDevFileNode* node = ItemNode(event.GetItem());
    if (!node) return;
    // The search text is cleared before FillList, which decides by it between a folder's rows and
    // search results.
    m_searchText.clear();
    m_searchCtrl->ChangeValue(wxEmptyString);
    FillList(node, event.GetItem() == m_treeCtrl->GetRootItem());
}

wxTreeItemId CFileExplorer::FindTreeItem(wxTreeItemId start, CDevFileNode* node) {
    if (!start.IsOk()) return wxTreeItemId();
    // The cookie belongs to one level's enumeration, so each recursive call has its own. Folders
    // that were never expanded have no items below them and can't be found.
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_treeCtrl->GetFirstChild(start, cookie); child.IsOk();
         child = m_treeCtrl->GetNextChild(start, cookie)) {
        if (ItemNode(child) == node) return child;
        const wxTreeItemId below = FindTreeItem(child, node);
        if (below.IsOk()) return below;
    }
    return wxTreeItemId();
}

// ---- the list ----

bool CFileExplorer::FillList(CDevFileNode* node, bool isRoot) {
    DeviceUse use(*this);
    m_listCtrl->Freeze();
    ClearRows();
    wxBusyCursor busy;
    // The column is looked up by its title and is -1 when absent, so repeated fills in the same
    // mode neither add it twice nor remove another column.
    const int folderColumn = FindColumn(m_listCtrl, _("Folder"));
    bool built = false;
    if (m_searchText.empty()) {
        if (folderColumn >= 0) m_listCtrl->DeleteColumn(folderColumn);
        built = node && AddFolderRows(node, isRoot);
    } else {
        if (folderColumn < 0) m_listCtrl->InsertColumn(4, _("Folder"), wxLIST_FORMAT_LEFT, 280);
        built = node && AddSearchRows(node, 0, 0);
    }
    if (built) m_listCtrl->Resort();
    m_listCtrl->Thaw();
    // The rows went without deselection events: the summary of the old selection must go too.
    m_selectionChanged = true;
    return built;
}

void CFileExplorer::AddRow(long position, CDevFileNode* node, bool withFolderColumn) {
    DevFileItem record{node, wxEmptyString};
    long row;
    if (node->IsDirectory()) {
        row = m_listCtrl->InsertItem(position, node->m_name, FileImageFolder);
        m_listCtrl->SetItem(row, 2, "Folder");
    } else {
        record.typeText = BrowserFileTypeText(node->m_name);
        row = m_listCtrl->InsertItem(position, node->m_name,
                                     m_listCtrl->GetExtensionIconIndex(BrowserFileExtension(node->m_name)));
        m_listCtrl->SetItem(row, 1, FormatSize(node->GetSize()));
        m_listCtrl->SetItem(row, 2, record.typeText);
    }
    // ".." stands for the folder above, which has no time of its own here (its record says 1970).
    if (node->m_name != "..") m_listCtrl->SetItem(row, 3, BrowserTimeText(node->GetModifiedTime()));
    if (withFolderColumn) m_listCtrl->SetItem(row, 4, node->m_parentPath);
    // The list keeps a heap copy of the local record, which ClearRows frees. It is appended first,
    // so that its index is the last one when the item data is set.
    m_listCtrl->m_items.push_back(CloneDevFileItem(record));
    m_listCtrl->SetItemData(row, long(m_listCtrl->m_items.size() - 1));
}

bool CFileExplorer::AddFolderRows(CDevFileNode* node, bool isRoot) {
    // The statuses are read before any row is made, as the folder test and the size and time
    // columns use them.
    if (!ReadEntries(node)) return false;
    // Folders are inserted ahead of the files, each kind in the device's order. For file a, folder
    // b, file c, folder d the positions are 0, 0, 2 and 1, which gives b, d, a, c.
    long folders = 0, files = 0;
    for (CDevFileNode* child : node->m_children) {
        if (isRoot && child->m_name == "..") continue;
        if (child->IsDirectory())
            AddRow(folders++, child, false);
        else
            AddRow(folders + files++, child, false);
    }
    return true;
}

void CFileExplorer::OnItemSelected(wxListEvent& event) {
    // Only a flag is raised, so selecting a thousand rows at once costs no more than a thousand
    // assignments here.
    m_selectionChanged = true;
    event.Skip();
}

void CFileExplorer::OnItemDeselected(wxListEvent& event) {
    m_selectionChanged = true;
    event.Skip();
}

void CFileExplorer::OnBeginLabelEdit(wxListEvent& event) {
    // The name is saved before the user's typing replaces the text.
    m_oldLabel = m_listCtrl->GetItemText(event.GetIndex());
}

void CFileExplorer::SelectAll(wxCommandEvent&) { m_listCtrl->SelectAll(); }

// Skip passes the event on, so that the native control still does its own focus handling.
void CFileExplorer::OnTreeSetFocus(wxFocusEvent& event) { event.Skip(); }

void CFileExplorer::OnListSetFocus(wxFocusEvent& event) { event.Skip(); }
