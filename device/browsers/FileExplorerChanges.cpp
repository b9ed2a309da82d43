// The device file explorer's changes to the device: new folders, renames, deletes and imports.
#include "device/browsers/FileExplorer.h"

#include "backup/CompactText.h"
#include "device/records/DeviceRecords.h"
#include "device/AfcReplies.h"
#include "device/browsers/BrowserCommon.h"
#include "device/CiFuse.h"
#include "platform/UserInterface.h"

#include <wx/app.h>
#include <wx/busyinfo.h>
#include <wx/dnd.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/utils.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

wxWindow* TopWindow() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

// A local path without the one separator a folder dialog or a drop may end it with.
wxString WithoutTrailingSeparator(wxString path) {
    // The length test keeps a lone "/" whole, since removing it would leave no path. "/a/b/"
    // becomes "/a/b", so that AfterLast('/') in the callers gives "b" and not an empty name.
    if (path.length() > 1 && (path.EndsWith("/") || path.EndsWith("\\"))) path.RemoveLast();
    return path;
}

}  // namespace

// ---- new folder ----

void CFileExplorer::OnNewFolder(wxCommandEvent&) {
    DeviceUse use(*this);
    const wxTreeItemId item = m_treeCtrl->GetSelection();
    CDevFileNode* folder = ItemNode(item);
    if (!folder) return;
    // The first name no row shows, compared exactly: "New Folder", then "New Folder 1", 2 ...
    wxString name = "New Folder";
    int counter = 1;
    // Each new candidate sends the scan back to row 0, because a row already passed may hold it.
    // With "New Folder 1" in row 0 and "New Folder" in row 1, the clash at row 1 makes the
    // candidate "New Folder 1", row 0 then rejects that too, and "New Folder 2" is taken. An empty
    // list accepts the first name at once.
    for (long row = 0; row < m_listCtrl->GetItemCount();) {
        if (m_listCtrl->GetItemText(row) == name) {
            name = wxString::Format("New Folder %d", counter++);
            row = 0;
            continue;
        }
        ++row;
    }
    // The name was compared with the rows only, so creating it can still fail; a null child leaves
    // list and tree as they were.
    CDevFileNode* child = folder->CreateFolder(TargetFolderPath() + name);
    if (!child) {
        ui::ShowMessage("Can't create folder in current location.\n");
        return;
    }
    DevFileItem record{child, wxEmptyString};
    const long row = m_listCtrl->InsertItem(m_listCtrl->GetItemCount(), name, FileImageFolder);
    m_listCtrl->SetItem(row, 2, "Folder");
    m_listCtrl->SetItem(row, 3, BrowserTimeText(child->GetModifiedTime()));
    // The row's data is an index into m_items, so the record has to be appended before the index
    // is taken: with 5 records already there, the new one gets 5.
    m_listCtrl->m_items.push_back(CloneDevFileItem(record));
    m_listCtrl->SetItemData(row, long(m_listCtrl->m_items.size() - 1));
    // The tree is brought up to date by hand, because no ReloadTree follows here as it does after
    // a delete or an import.
    if (child->IsDirectory()) {
        // A folder never opened gets all its subfolders, the new one among them, when it is.
        if (m_treeCtrl->GetChildrenCount(item, false) == 0)
            m_treeCtrl->SetItemHasChildren(item, true);
        else
            m_treeCtrl->AppendItem(item, name, 1, -1, new CFileTreeData(child));
    }
    // Editing starts last, when row, record and tree item are in place: OnEndLabelEdit looks up
    // the row's node to carry out the rename.
    m_listCtrl->EditLabel(row);
}

// ---- rename ----

void CFileExplorer::OnEndLabelEdit(wxListEvent& event) {
    DeviceUse use(*this);
    if (event.IsEditCancelled()) return;
    const wxString label = event.GetLabel();
    if (label == m_oldLabel) return;
    CDevFileNode* node = RowNode(event.GetIndex());
    // The device decides which names it takes; the node refuses names that would leave the folder.
    if (!node || !node->Rename(label)) {
        ui::ShowMessage("Can't change file/folder name.\nPlease make ture the folder name is valid.");
        // The veto makes the list control drop the typed text, so the row doesn't show a name that
        // was not taken.
        event.Veto();
        return;
    }
    // A renamed file, or a folder whose parent was never opened in the tree, may have no item; an
    // invalid result is normal and leaves the tree alone.
    const wxTreeItemId item = FindTreeItem(m_treeCtrl->GetSelection(), node);
    if (item.IsOk()) m_treeCtrl->SetItemText(item, label);
    // Later edits are compared with the new name, so ending one with the same text sends no second
    // rename.
    m_oldLabel = label;
}

// ---- delete ----

namespace {
// Follows m_parent to the top, starting above the node, so a node in the set is not taken for its
// own ancestor. With /a and /a/b/c in the set, c reaches a by way of b and gives true, while a
// gives false.
bool HasAncestorIn(const CDevFileNode* node, const std::set<const CDevFileNode*>& nodes) {
    for (const CDevFileNode* above = node->m_parent; above; above = above->m_parent)
        if (nodes.count(above)) return true;
    return false;
}
}  // namespace

// Deletes the selected rows or the tree's selected folder, depending on the pane. A confirmed
// delete keeps one order in both branches: remove the rows and tree items that show the nodes,
// delete on the device, then reload the tree. Changing that order would leave controls pointing at
// freed nodes.
void CFileExplorer::OnDelete(wxCommandEvent&) {
    DeviceUse use(*this);
    // Settled before the question box appears, as the box can take the focus away from both panes.
    const Pane pane = FocusedPane();
    if (pane == Pane::List) {
        const int count = m_listCtrl->GetSelectedItemCount();
        if (count == 0) return;
        const wxString question = _("Warning: Deleting files from the device can not be undone! Please first make a "
                                    "backup of the files by copying them to the computer.\n\n") +
                                  wxString::Format(_("Do you really want to remove %d item(s) from the device?"), count);
        if (ui::Ui().MessageBox(question, _("Remove Files"), wxYES_NO, nullptr) != wxYES) return;

        // The nodes are gathered before ClearRows, which takes away the rows and the selection
        // they are read from.
        std::vector<CDevFileNode*> chosen;
        for (long row = FirstSelectedRow(); row != -1;
             row = m_listCtrl->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
            CDevFileNode* node = RowNode(row);
            if (node && node->m_name != "..") chosen.push_back(node);
        }
        // Search results may hold a folder and entries below it: removing the folder takes them
        // along (and frees their nodes), so only the outermost are deleted.
        const std::set<const CDevFileNode*> all(chosen.begin(), chosen.end());
        // Each node is judged against the full selection in all, which the erase doesn't change.
        // With /a, /a/b and /a/b/c chosen, b finds a and c finds b, so just /a is left.
        chosen.erase(std::remove_if(chosen.begin(), chosen.end(),
                                    [&all](const CDevFileNode* node) { return HasAncestorIn(node, all); }),
                     chosen.end());

        wxWindowDisabler disabled;
        wxBusyInfo busy("Deleting files, please wait...", TopWindow());
        // Nothing that shows a node may outlive it, not even while a failure is reported.
        ClearRows();
        if (m_treeCtrl->GetSelection().IsOk()) m_treeCtrl->DeleteChildren(m_treeCtrl->GetSelection());
        for (CDevFileNode* node : chosen) {
            if (DeviceGone()) return;
            // Copied out beforehand, because the step callback and the failure message need the
            // path while Delete works on the node or after it.
            const wxString path = node->GetPath();
            // A folder's entries are a step each: the user may stop there.
            if (!node->Delete([this, &path] { return EntryStep(path); })) {
                // A stop by the user also makes Delete return false, but it is no error: it ends
                // the whole batch without a message. After a real failure the remaining entries
                // are still tried.
                if (m_entriesStopped) break;
                ui::ShowMessage("Could not delete " + path);
            }
        }
        // This runs after a stop or a failure too, so whatever is left on the device is shown
        // again in place of the cleared rows.
        if (!DeviceGone()) ReloadTree();
        return;
    }
    if (pane != Pane::Tree) return;

    const wxTreeItemId item = m_treeCtrl->GetSelection();
    // The root is ruled out here as well as in OnUpdateDelete, which disables the command for it.
    if (!item.IsOk() || item == m_treeCtrl->GetRootItem()) return;
    // Fetched while the item still exists; after the delete it is the way back to a valid
    // selection.
    const wxTreeItemId parent = m_treeCtrl->GetItemParent(item);
    const wxString question = _("Warning: Deleting folder from the device can not be undone! Please first make a backup "
                                "of the folder by copying it to the computer.\n\n") +
                              _("Do you really want to remove the folder from the device?");
    if (ui::Ui().MessageBox(question, _("Remove Folder"), wxYES_NO, nullptr) == wxYES) {
        CDevFileNode* node = ItemNode(item);
        if (!node) return;
        wxWindowDisabler disabled;
        wxBusyInfo busy("Deleting folder, please wait...", TopWindow());
        ClearRows();
        // The items below go first, since their nodes are freed with the folder. The folder's own
        // item stays until the delete has succeeded, because after a failure the folder is listed
        // again.
        m_treeCtrl->DeleteChildren(item);
        const wxString path = node->GetPath();
        if (!node->Delete([this, &path] { return EntryStep(path); })) {
            // The device's answer (or the user's stop); what it did remove is listed again.
            if (!m_entriesStopped) ui::ShowMessage("Could not delete " + path);
            // The second argument tells whether the folder is the tree's root, which was ruled out
            // above.
            if (!DeviceGone()) FillList(node, false);
            return;
        }
        // The item's node is gone with the folder.
        m_treeCtrl->Delete(item);
    }
    if (DeviceGone()) return;
    m_treeCtrl->SelectItem(parent);
    ReloadTree();
}

// ---- import ----

void CFileExplorer::OnImport(wxCommandEvent&) {
    DeviceUse use(*this);
    FocusSwitchOff focus;
    CDevFileNode* folder = SelectedFolder();
    if (!folder) return;
    const wxString target = TargetFolderPath();
    wxArrayString chosen;
    // "*.*" would hide every file without a dot here.
    if (!ui::Ui().ChooseOpenFiles(_("Choose files to import"), "All Files (*.*)|*", this, chosen)) return;
    // The two arrays run in parallel: entry i of both describes one copy, and every later step
    // relies on that pairing.
    wxArrayString sources, targets;
    for (const wxString& path : chosen) {
        sources.Add(path);
        // The name is appended directly, so target has to end with "/": "/Docs/" and a chosen file
        // a.txt give "/Docs/a.txt".
        targets.Add(target + path.AfterLast(wxFILE_SEP_PATH));
    }
    RunImport(folder->m_fuse, sources, targets);
}

// Imports a local folder under its own name. CollectImportFolder makes the device folders and
// gathers the file pairs, then RunImport copies them as one batch: /home/u/Pics with the target
// /Docs/ ends up in /Docs/Pics/.
void CFileExplorer::ImportFolder(wxCommandEvent&) {
    DeviceUse use(*this);
    FocusSwitchOff focus;
    CDevFileNode* folder = SelectedFolder();
    if (!folder) return;
    const wxString chosen = WithoutTrailingSeparator(ui::Ui().ChooseFolder(_("Choose a folder to import"),
                                                                           wxEmptyString, this));
    const wxString name = chosen.AfterLast('/');
    // An empty path means that no folder was chosen. The name becomes part of a device path, so it
    // must pass IsSafeDeviceName before it is joined to the target.
    if (chosen.empty() || !IsSafeDeviceName(name)) return;
    // Needed before the walk, because CollectImportFolder creates folders at once, ahead of the
    // same check in RunImport.
    if (!folder->EnsureAppConnection()) return;
    wxArrayString sources, targets;
    CollectImportFolder(folder->m_fuse, chosen + "/", TargetFolderPath() + name + "/", sources, targets);
    RunImport(folder->m_fuse, sources, targets);
}

// Gathers a mixed drop into one batch: files are paired with the target folder directly, folders
// are walked first. RunImport then gets everything together, so the user sees one progress display
// for the whole drop.
void CFileExplorer::OnDropFiles(wxDropFilesEvent& event) {
    DeviceUse use(*this);
    FocusSwitchOff focus;
    CDevFileNode* folder = SelectedFolder();
    if (event.GetNumberOfFiles() <= 0 || !folder || !folder->EnsureAppConnection()) return;
    const wxString target = TargetFolderPath();
    wxArrayString sources, targets;
    const wxString* dropped = event.GetFiles();
    for (int i = 0; i < event.GetNumberOfFiles(); ++i) {
        const wxString path = dropped[i];
        if (wxFileName::FileExists(path)) {
            sources.Add(path);
            targets.Add(target + path.AfterLast('/'));
        } else if (wxFileName::DirExists(path)) {
            const wxString local = WithoutTrailingSeparator(path);
            const wxString name = local.AfterLast('/');
            // A folder whose name is refused is left out by itself; the rest of the drop is still
            // imported.
            if (IsSafeDeviceName(name)) CollectImportFolder(folder->m_fuse, local + "/", target + name + "/", sources, targets);
        }
    }
    RunImport(folder->m_fuse, sources, targets);
}

// Works from the top down: a device folder is made before its contents are gathered, so the copies
// that follow find their folders requested already. Both paths must end with "/", as names are
// appended directly; the slash is cut off just for MakeDir, so "/Docs/Pics/" is made as
// "/Docs/Pics". An empty folder is created but adds no pair.
void CFileExplorer::CollectImportFolder(CiFuse* fuse, const wxString& localFolder, const wxString& deviceFolder,
                                        wxArrayString& sources, wxArrayString& targets) {
    // A folder that is there already is simply used.
    fuse->MakeDir(compact::Utf8Of(deviceFolder.EndsWith("/") ? deviceFolder.Left(deviceFolder.length() - 1) : deviceFolder));
    const LocalFolderListing listing = ReadLocalFolder(localFolder);
    // An unreadable folder ends its own branch only: pairs gathered so far stay, and the caller
    // goes on with the next folder.
    if (!listing.opened) {
        ui::ShowMessage(_("Can't read folder:\n") + localFolder);
        return;
    }
    for (const wxString& name : listing.files) {
        sources.Add(localFolder + name);
        targets.Add(deviceFolder + name);
    }
    // Links to folders are not in the listing: a link cycle can't make the walk endless.
    for (const wxString& name : listing.folders)
        CollectImportFolder(fuse, localFolder + name + "/", deviceFolder + name + "/", sources, targets);
}

// The last step shared by the three ways to import. OnImport depends on the connection being made
// here, as it asks for none itself; the reload afterwards brings the copied files into view.
void CFileExplorer::RunImport(CiFuse* fuse, const wxArrayString& sources, const wxArrayString& targets) {
    if (sources.empty()) return;
    CDevFileNode* folder = SelectedFolder();
    if (!fuse || !folder || !folder->EnsureAppConnection()) return;
    ImportFiles(fuse, sources, targets);
    if (!DeviceGone()) ReloadTree();
}

// Describes the import to RunCopyBatch as a batch and a set of rules. The rules capture locals by
// reference, so they must not be kept beyond this call. Index i means the same file in sources,
// targets and sizesMB, which requires arrays of equal length.
void CFileExplorer::ImportFiles(CiFuse* fuse, const wxArrayString& sources, const wxArrayString& targets) {
    DeviceUse use(*this);
    if (sources.empty() || !fuse) return;
    std::unique_ptr<ui::ProgressReporter> progress =
        OpenBatchProgress(_("Importing files..."), _("Importing selected files to device, please wait..."));
    CopyBatch batch;
    batch.sources = sources;
    batch.targets = targets;
    std::vector<uint64_t> sizesMB;
    for (const wxString& source : sources) {
        const wxULongLong size = wxFileName::GetSize(source);
        // A file the system can't measure counts as empty; its copy says what is wrong with it.
        const uint64_t bytes = size == wxInvalidSize ? 0 : size.GetValue();
        batch.total += bytes;
        // Whole mebibytes, rounded down: 5,000,000 bytes give 4, and a file below 1,048,576 bytes
        // gives 0. The total above stays in exact bytes.
        sizesMB.push_back(bytes >> 20);
    }
    CopyBatchRules rules;
    rules.conflictTitle = _("Import File");
    rules.conflictParent = TopWindow();
    rules.retryQuestion = _("Error occurred when importing\n%s\nTo\n%s\n%sError code: %d\n\nDo you want to retry?\n\n"
                            "Yes to retry, No to ignore, Cancel to abort.\n\n");
    rules.reason = [&](size_t, int code) { return fuse->CopyFailureText(code); };
    rules.goneMessage = _("The device was disconnected. The import has stopped after %d files.");
    // Just the result of GetAttr counts, not the attributes: 0 means the target is there, and any
    // failure is taken as no conflict.
    rules.targetExists = [&](size_t i) {
        struct stat st {};
        return fuse->GetAttr(compact::Utf8Of(targets[i]), &st) == 0;
    };
    rules.progressText = [&](size_t i) { return _("Importing to: ") + targets[i] + "\n"; };
    rules.copy = [&](size_t i, ui::ProgressReporter* shown, uint64_t* done, const wxString& text, time_t start) {
        return fuse->CopyFileToDevice(nullptr, compact::Utf8Of(targets[i]), std::string(sources[i].fn_str()), sizesMB[i],
                                      batch.total, shown, done, text, start);
    };
    rules.aborted = [this] { return DeviceGone(); };
    const CopyBatchResult result = RunCopyBatch(batch, rules, progress.get());
    // The progress display goes away before the closing message, so the two don't stand on screen
    // together.
    progress.reset();
    if (result.completed && result.copied > 0)
        ui::ShowMessage(wxString::Format("%d files imported to device.", result.copied));
}
