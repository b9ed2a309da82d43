// The crash report panel's delete, export and pop-up menus.
#include "device/browsers/CrashReporter.h"

#include "backup/BackupInfo.h"
#include "backup/TextHelpers.h"
#include "controls/MenuEntries.h"
#include "device/browsers/BrowserCommon.h"
#include "platform/UserInterface.h"

#include <wx/app.h>
#include <wx/busyinfo.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include <cstring>
#include <memory>

namespace {
// Gives the busy notices a parent; null when no application object exists, in which case they open
// without one.
wxWindow* TopWindow() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }
}  // namespace

// ---- delete ----

void CCrashReporter::OnDelete(wxCommandEvent&) {
    // The pane is read once, before the question opens: a dialog takes the keyboard focus, and the
    // focus decides which branch runs.
    const Pane pane = FocusedPane();
    if (pane == Pane::List) {
        const int count = m_listCtrl->GetSelectedItemCount();
        if (count == 0) return;
        if (ui::Ui().MessageBox(wxString::Format(_("Do you really want to remove %d item(s)?"), count),
                                _("Remove Files"), wxYES_NO, nullptr) != wxYES)
            return;
        // The other windows stay disabled until this branch returns, so the user can't change the
        // selection while the loop walks it.
        wxWindowDisabler disabled;
        wxBusyInfo busy("Deleting files, please wait...", TopWindow());
        // The loop deletes files, not rows, so the row number the search continues from stays
        // valid; the one Reload comes after the last deletion.
        for (long row = FirstSelectedRow(); row != -1;
             row = m_listCtrl->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
            const LocalFileItem* item = RowItem(row);
            // The ".." row must be skipped: "/r/sub/" plus ".." plus "/" names "/r/", so deleting
            // it would take the folder above with everything in it.
            if (!item || item->name == "..") continue;
            const wxString path = item->folder + item->name;
            // Links inside a folder go as links; what they point at stays.
            const bool removed = item->isFolder ? RemoveFolderTree(path + "/") : wxRemoveFile(path);
            // A failure is told for its own item and the loop goes on with the next one.
            if (!removed) ui::ShowMessage("Could not delete " + path);
        }
        Reload(false);
        return;
    }
    if (pane != Pane::Tree) return;

    const wxTreeItemId item = m_treeCtrl->GetSelection();
    // The root is refused here: it has no parent item that could take over the selection
    // afterwards.
    if (!item.IsOk() || item == m_treeCtrl->GetRootItem()) return;
    if (ui::Ui().MessageBox(_("Do you really want to remove the folder?"), _("Remove Folder"), wxYES_NO, nullptr) ==
        wxYES) {
        wxWindowDisabler disabled;
        wxBusyInfo busy("Deleting folder, please wait...", TopWindow());
        const wxString path = ItemPath(item);
        if (!RemoveFolderTree(path.EndsWith("/") ? path : path + "/")) {
            ui::ShowMessage("Could not delete " + path);
            return;
        }
    }
    m_treeCtrl->SelectItem(m_treeCtrl->GetItemParent(item));
    Reload(false);
}

// ---- export ----

void CCrashReporter::CollectExportFolder(const wxString& sourceFolder, const wxString& targetFolder,
                                         wxArrayString& sources, wxArrayString& targets, uint64_t& total) {
    // A folder that is there already is simply used.
    wxFileName::Mkdir(targetFolder, 0777);
    // The target folder is made before the source is listed, so an empty folder is exported too,
    // and a parent exists before its subfolders are made.
    const LocalFolderListing listing = ReadLocalFolder(sourceFolder);
    if (!listing.opened) {
        // Only this branch of the recursion ends; the caller goes on with the sibling folders, and
        // what was collected before stays in the lists.
        ui::ShowMessage(_("Can't read folder:\n") + sourceFolder);
        return;
    }
    // The two lists grow in step, because the copy pairs them by index. Both folder arguments must
    // end in "/", as names are appended directly: "/r/" and "a.ips" give "/r/a.ips".
    for (const wxString& name : listing.files) {
        sources.Add(sourceFolder + name);
        targets.Add(targetFolder + name);
        const wxULongLong size = wxFileName::GetSize(sourceFolder + name);
        // wxInvalidSize is a marker and not a length, so it must not be counted. The file stays in
        // the lists all the same; the total is then merely too low.
        if (size != wxInvalidSize) total = SaturatingAdd(total, size.GetValue());
    }
    for (const wxString& name : listing.folders)
        CollectExportFolder(sourceFolder + name + "/", targetFolder + name + "/", sources, targets, total);
}

void CCrashReporter::OnExport(wxCommandEvent&) {
    // Silences wx's own log messages until the method returns, such as the one Mkdir logs for a
    // folder that exists already.
    wxLogNull quiet;
    // Taken before the folder chooser opens, since the dialog moves the focus.
    const bool treeMode = FocusedPane() == Pane::Tree;
    FocusSwitchOff focus;
    const wxString folder = ChooseExportFolder(this);
    if (folder.empty()) return;
    std::unique_ptr<ui::ProgressReporter> progress = OpenExportProgress();
    CopyBatch batch;
    if (treeMode) {
        const wxString path = ItemPath(m_treeCtrl->GetSelection());
        if (!path.empty()) {
            // Relies on the path's closing slash: "/r/Sub/" becomes "/r/Sub" and then "Sub", the
            // name of the folder made below the chosen one.
            const wxString name = path.BeforeLast('/').AfterLast('/');
            CollectExportFolder(path, folder + name + "/", batch.sources, batch.targets, batch.total);
        }
    } else {
        for (long row = FirstSelectedRow(); row != -1;
             row = m_listCtrl->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
            const LocalFileItem* item = RowItem(row);
            // Exporting ".." would copy the whole folder above.
            if (!item || item->name == "..") continue;
            if (item->isFolder) {
                CollectExportFolder(item->folder + item->name + "/", folder + item->name + "/", batch.sources,
                                    batch.targets, batch.total);
            } else {
                batch.sources.Add(item->folder + item->name);
                batch.targets.Add(folder + item->name);
                const wxULongLong size = wxFileName::GetSize(item->folder + item->name);
                if (size != wxInvalidSize) batch.total = SaturatingAdd(batch.total, size.GetValue());
            }
        }
    }
    // The batch holds the paths as strings of its own by now, so rebuilding the rows can't disturb
    // the copy.
    Reload(false);
    ExportCopy how;
    // The batch is captured by reference and lives in this method, so the copy function must not
    // be called after the method returns.
    how.copy = [&batch](size_t i, ui::ProgressReporter* shown, uint64_t* done, const wxString& text, time_t start) {
        return CopyLocalFile(batch.targets[i], batch.sources[i], batch.total, shown, done, text, start);
    };
    // Failure codes arrive as negated errno values: -13 is turned into 13 before strerror looks up
    // its text.
    how.reason = [](size_t, int code) { return wxString(std::strerror(-code)); };
    FinishExport(this, folder, batch, how, std::move(progress));
}

// ---- menus ----

void CCrashReporter::OnListRightDown(wxMouseEvent& event) {
    SelectRowUnderPointer(m_listCtrl, event.GetPosition());
    // Delete and export choose their pane by the keyboard focus, so the list must have it before
    // the menu's commands run.
    m_listCtrl->SetFocus();
    static const MenuEntries entries{{wxID_SELECTALL, "Select all"},
                                     {0, nullptr},
                                     {wxID_DELETE, "Delete selected item(s)"},
                                     {0, nullptr},
                                     {1025, "Export selected item(s)"},
                                     {0, nullptr},
                                     {wxID_OPEN, "Open with Built-in Editor"},
                                     {2000, "Open with System Default Editor"}};
    wxMenu menu;
    AppendMenuEntries(menu, entries);
    // The Goto entry leads to one place, so it needs exactly one selected row, and it is offered
    // only during a search.
    if (m_listCtrl->GetSelectedItemCount() == 1 && !m_searchText.empty()) {
        const LocalFileItem* item = RowItem(FirstSelectedRow());
        menu.AppendSeparator();
        menu.Append(2002, item && item->isFolder ? _("Goto folder location") : _("Goto file location"));
    }
    ShowBrowserMenu(this, menu, ScreenToClient(wxGetMousePosition()));
}

void CCrashReporter::OnTreeItemMenu(wxTreeEvent& event) {
    // The commands read the tree's selection and not the clicked item, so the clicked item has to
    // be selected before the menu opens.
    m_treeCtrl->SelectItem(event.GetItem());
    m_treeCtrl->SetFocus();
    static const MenuEntries entries{{1025, "Export folder"}, {0, nullptr}, {wxID_DELETE, "Delete"}};
    wxMenu menu;
    AppendMenuEntries(menu, entries);
    // The event's point is relative to the tree, the menu's to the panel; screen coordinates link
    // the two.
    ShowBrowserMenu(this, menu, ScreenToClient(m_treeCtrl->ClientToScreen(event.GetPoint())));
}

void CCrashReporter::OnOpenDropDown(wxAuiToolBarEvent&) {
    static const MenuEntries entries{{wxID_OPEN, "With Built-In Editor"}, {2000, "With System Default Editor"}};
    wxMenu menu;
    AppendMenuEntries(menu, entries);
    ShowToolDropDown(this, m_toolBar, wxID_OPEN, menu);
}
