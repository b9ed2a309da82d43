// What the browser does with the selected rows: export them to a local folder, import local files
// and folders into the folder shown, delete them from the backup, restore them to a device; and
// the two menus that offer these commands.

#include "editors/SysBrowser.h"

#include "backup/BackupRecords.h"
#include "backup/CopyFile.h"
#include "backup/Import.h"
#include "backup/TextHelpers.h"
#include "controls/MenuEntries.h"
#include "editors/SysBrowserFiles.h"
#include "platform/AppServices.h"
#include "platform/UserInterface.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include <unistd.h>

namespace {

using namespace sys_browser_ids;

// Unit of the progress figures and of the margin kept in the free-space check.
constexpr uint64_t kMiB = 1048576;
constexpr ui::ProgressOption kProgressOptions = ui::CancellableTimedProgress;

// Null when no application object exists; the progress dialogs then get no parent.
wxWindow* TopWindow() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

// Trailing slashes go first, since AfterLast on "a/b/" would give an empty name instead of "b". A
// path without a slash comes back whole.
wxString LastName(const wxString& path) {
    wxString trimmed = path;
    while (trimmed.length() > 1 && trimmed.EndsWith("/")) trimmed.RemoveLast();
    return trimmed.AfterLast('/');
}

// One export: where it goes, how far it got, and the answers given for all.
struct ExportRun {
    // A reference, and entries are addressed by index, so m_files must keep its order while a run
    // lasts.
    CBackupDeviceInfo& backup;
    wxString target;
    // Not owned; it must outlive every ExportFile call.
    ui::ProgressReporter* progress;
    unsigned int totalMB;
    // Counts the sizes of skipped and failed files too, so that the progress keeps moving towards
    // totalMB.
    uint64_t bytesDone = 0;
    int exported = 0;
    int skipped = 0;
    int failed = 0;
    // At most one of skipAll and replaceAll gets set, because no question about existing files is
    // asked once either holds.
    bool skipAll = false;
    bool replaceAll = false;
    bool foldersAll = false;

    // One stored file to destination; false when the export ends here.
    bool ExportFile(size_t index, const wxString& destination) {
        CBackupFileInfo& entry = *backup.m_files[index];
        // The parents are made here as well as in ExportFolder, so a file does not depend on its
        // folder's entry coming earlier in m_files.
        if (destination.empty() || !MakeExportFolders(target, wxFileName(destination).GetPath())) {
            // A link or a file stands where a folder should be: it is not followed.
            ui::ShowMessage(_("Could not write to file:\n") + (destination.empty() ? entry.EntryKey() : destination));
            // A file that can't be placed is counted and the export goes on; false is kept for
            // ending the whole run.
            ++failed;
            bytesDone = SaturatingAdd(bytesDone, entry.Size());
            return true;
        }
        // With replaceAll the whole block is passed over and the file is written without a
        // question; with skipAll the block is entered but nothing is asked.
        if (ExportPathExists(destination) && !replaceAll) {
            bool skip = skipAll;
            if (!skip) {
                bool forAll = false;
                const int answer = ui::Ui().AskConflict(ui::ConflictKind::FileExists, destination, wxEmptyString,
                                                        wxGetApp().m_frame, forAll);
                if (answer == ui::ConflictYes) {
                    // Without the "for all" tick this stays false, so the next existing file is
                    // asked about again.
                    replaceAll = forAll;
                    skipAll = false;
                } else if (answer == ui::ConflictNo) {
                    skipAll = forAll;
                    skip = true;
                } else {
                    // Any answer but yes or no ends the whole export, not just this file.
                    return false;
                }
            }
            if (skip) {
                ++skipped;
                bytesDone = SaturatingAdd(bytesDone, entry.Size());
                return true;
            }
        }
        ExportOutcome outcome = ExportOutcome::Aborted;
        // The position is clamped before the cast, as a huge stored size would not fit an int.
        // With 5242880 bytes done, 5 is passed on.
        if (!ExportBackupFile(backup, index, destination, progress, int(std::min<uint64_t>(bytesDone / kMiB, INT_MAX)), totalMB,
                              false, &outcome))
            return false;
        // The call can return true without having exported the file; only the outcome tells the
        // two apart.
        if (outcome == ExportOutcome::Exported)
            ++exported;
        else
            ++failed;
        bytesDone = SaturatingAdd(bytesDone, entry.Size());
        return true;
    }

    // One stored folder to destination; false when the export ends here.
    bool ExportFolder(const wxString& destination) {
        // No usable name is left for this folder, so there is nothing to make. The files below it
        // get their own destinations and checks.
        if (destination.empty()) return true;
        // An existing folder is merged into, never replaced; any answer but OK ends the export.
        if (ExportPathExists(destination) && !foldersAll) {
            bool forAll = false;
            const int answer = ui::Ui().AskConflict(ui::ConflictKind::FolderExists, destination, wxEmptyString,
                                                    wxGetApp().m_frame, forAll);
            if (answer != ui::ConflictOk) return false;
            foldersAll = forAll;
        }
        // A retry starts again from the target and passes through the levels already made. A link
        // or file in the way also ends up here, so the user can move it and answer yes.
        while (!MakeExportFolders(target, destination)) {
            const int answer = ui::Ui().MessageBox(
                wxString::Format(_("Error occurred when create folder:\n%s\nDo you want to retry?\n\nYes to retry, "
                                   "No to abort export.\n\n"),
                                 destination),
                _("Error"), wxYES_NO | wxICON_ERROR, nullptr);
            if (answer != wxYES) return false;
        }
        return true;
    }

    // A selected row's entry; false when the export ends here.
    bool ExportEntry(size_t index) {
        const CBackupFileInfo& entry = *backup.m_files[index];
        // A file selected by itself lands directly in the target: "a/b/c.txt" becomes "c.txt",
        // without its stored folders.
        if (entry.Kind() == 0x8000) return ExportFile(index, ExportDestination(target, LastName(entry.RelativePath())));
        if (!entry.IsFolder()) return true;  // links are never exported
        const wxString folder = entry.EntryKey();
        const int slash = folder.Find('/', true);
        // Cutting after the last slash keeps the selected folder's own name as the top of the
        // exported tree. For "D/a/b" the cut is 4, so "D/a/b/c.txt" goes to "b/c.txt" below the
        // target. A key without a slash is kept whole.
        const size_t cut = slash == wxNOT_FOUND ? 0 : size_t(slash) + 1;
        // The slash keeps siblings out: "D/a/bc" begins with "D/a/b" but not with "D/a/b/".
        const wxString below = folder + "/";
        // Goes through the entire list, so the entries of one folder need not stand together or in
        // any order.
        for (size_t i = 0; i < backup.m_files.size(); ++i) {
            const CBackupFileInfo& inside = *backup.m_files[i];
            const wxString full = inside.EntryKey();
            if (full != folder && !full.StartsWith(below)) continue;
            const wxString destination = ExportDestination(target, full.Mid(cut));
            if (inside.Kind() == 0x8000) {
                if (!ExportFile(i, destination)) return false;
            } else if (inside.IsFolder()) {
                if (!ExportFolder(destination)) return false;
            }
        }
        return true;
    }
};

}  // namespace

// --- export ---

void CSysBrowser::OnExport(wxCommandEvent&) {
    if (!m_backup) return;
    // Silences wxWidgets' own log messages until the function returns; problems are reported by
    // the message boxes here.
    wxLogNull quiet;
    // Entry positions are collected before any dialog opens, so a later change of the selection
    // does not alter what is exported.
    std::vector<size_t> indexes;
    uint64_t total = 0;
    for (long row : SelectedRows()) {
        CBackupFileInfo* entry = RowEntry(row);
        if (!entry) continue;
        const size_t index = size_t(m_listCtrl->RowEntryIndex(row));
        indexes.push_back(index);
        // Sizes are the backup's word: a huge one saturates rather than wrap to a small total.
        const uint64_t size = entry->IsFolder() && entry->Size() == 0 ? m_backup->ComputeFolderStats(index) : entry->Size();
        // This total serves both the free-space check and the end point of the progress.
        total = SaturatingAdd(total, size);
    }
    if (indexes.empty()) return;

    wxString target = ui::ChooseExportFolder(_("Select target folder"), this);
    if (target.empty()) return;
    if (!wxFileName::DirExists(target)) {
        ui::ShowMessage(_("Folder not exists, please select an exist folder."));
        return;
    }
    if (!wxFileName::IsDirWritable(target)) {
        ui::ShowMessage(_("Have no write permission on this folder, please select another one."));
        return;
    }
    wxDiskspaceSize_t freeBytes = 0;
    if (!wxGetDiskSpace(target, nullptr, &freeBytes)) {
        ui::ShowMessage(_("Can't get disk free space, please select a folder on another drive."));
        return;
    }
    // Asks for almost 1 MiB more than the files' sizes. Even a total of 0 gives 1048575, so at
    // least 1048576 free bytes are required. Files that would be replaced are not deducted.
    const uint64_t needed = SaturatingAdd(total, kMiB - 1);
    // A negative figure counts as 0; cast directly to unsigned it would look like an enormous
    // amount of free space.
    if (needed >= uint64_t(std::max<wxLongLong_t>(freeBytes.GetValue(), 0))) {
        ui::ShowMessage(_("Disk free space not enough, please select a folder on another drive."));
        return;
    }

    std::unique_ptr<ui::ProgressReporter> progress = ui::Ui().CreateProgress(
        _("Exporting files..."), _("Exporting backup files, please wait..."), 100, TopWindow(), kProgressOptions);
    while (target.length() > 1 && target.EndsWith("/")) target.RemoveLast();
    ExportFolderSync sync(target);
    // The size in MiB is rounded down, so a total below 1 MiB gives totalMB 0. ExportRun gets the
    // target without trailing slashes.
    ExportRun run{*m_backup, target, progress.get(), unsigned(std::min<uint64_t>(total / kMiB, UINT_MAX))};
    for (size_t index : indexes) {
        // The indexes date from before the dialogs; one beyond the present end of the list is
        // passed over.
        if (index >= m_backup->m_files.size()) continue;
        if (!run.ExportEntry(index)) return;  // cancelled: no summary
    }
    sync.Sync();  // before the summary says the files are there
    // Closes the progress window before the message box opens. The run still holds the raw
    // pointer, so only its counters may be used from here on.
    progress.reset();
    wxString summary = wxString::Format(_("%d file(s) exported to:\n"), run.exported) + target;
    if (run.skipped) summary += "\n\n" + wxString::Format(_("%d existing file(s) skipped."), run.skipped);
    if (run.failed) summary += "\n\n" + wxString::Format(_("%d file(s) could not be exported."), run.failed);
    ui::ShowMessage(summary);
}

// --- import ---

void CSysBrowser::ImportFiles(const std::vector<wxString>& paths) {
    // At the top level there is no domain to import into, so the call ends without a message.
    if (!m_backup || m_currentFolder.empty() || RefusesImport()) return;
    // The two lists run in parallel: the same index names one item's local source and its stored
    // path. An empty local path marks a folder.
    std::vector<wxString> localPaths;
    std::vector<wxString> storedPaths;
    for (const wxString& path : paths) {
        if (wxFileName::DirExists(path)) {
            // Unreadable input ends the import while the backup is still untouched, so nothing has
            // to be undone.
            if (!wxIsReadable(path)) {
                ui::ShowMessage(_("Can't read from folder:\n") + path);
                return;
            }
            // The folder's own entry is added here because ScanLocalFolder appends only what lies
            // below it. With m_currentFolder "D/a/", "/tmp/x" is stored as "D/a/x/".
            localPaths.push_back(wxEmptyString);
            storedPaths.push_back(m_currentFolder + LastName(path) + "/");
            if (!ScanLocalFolder(m_currentFolder, path, localPaths, storedPaths)) return;
        } else {
            if (!wxFileName::FileExists(path) || !wxIsReadable(path)) {
                ui::ShowMessage(_("Can't read from file:\n") + path);
                return;
            }
            localPaths.push_back(path);
            storedPaths.push_back(m_currentFolder + LastName(path));
        }
    }

    std::unique_ptr<ui::ProgressReporter> progress = ui::Ui().CreateProgress(
        _("Importing files..."), _("Importing files to backup, please wait..."), 100, TopWindow(), kProgressOptions);
    // CheckImportKeys works on a copy, since the full list is needed afterwards to pair the kept
    // keys with their local files.
    std::vector<wxString> kept = storedPaths;
    if (!CheckImportKeys(kept, wxGetApp().m_frame)) return;
    // The kept keys are the lists' stored paths in their order, less the ones left out.
    std::vector<wxString> keptLocal;
    // Walks both lists once: with stored paths A, B, C and kept A, C, the index i passes over B
    // while k waits at C. This needs kept to stay in order; otherwise keptLocal ends up shorter
    // than kept, and the import loop below indexes both by k.
    for (size_t i = 0, k = 0; i < storedPaths.size() && k < kept.size(); ++i) {
        if (storedPaths[i] != kept[k]) continue;
        keptLocal.push_back(localPaths[i]);
        ++k;
    }

    CBackupDeviceInfo& backup = *m_backup;
    // Cleared for each run, so that values left by an earlier import do not carry over.
    backup.m_importSkipAll = false;
    backup.m_importReplaceAll = false;
    const size_t n = kept.size();
    int imported = 0;
    int shown = 0;
    for (size_t k = 0; k < n; ++k) {
        if (keptLocal[k].empty()) {
            backup.AddFolderEntry(kept[k]);
        } else if (!backup.ImportFile(keptLocal[k], kept[k])) {
            // One failed file ends the whole import. The undo comes before Relist, because rows
            // name entries by position.
            backup.UndoImport();
            Relist();
            return;
        } else {
            // Folders are not counted, so the closing message speaks of files only.
            ++imported;
        }
        // With 250 items the figure stays 0 up to k = 2 and becomes 1 at k = 3. It never reaches
        // 100, as k stays below n; with n = 0 the loop body, and so the division, is not reached.
        const int percent = int(k * 100 / n);
        // The window is updated only when the figure changes, and a cancel is noticed only then.
        if (percent != shown) {
            shown = percent;
            if (!progress->Update(percent, wxEmptyString)) {
                backup.UndoImport();
                Relist();
                return;
            }
        }
    }
    // The records are saved once, after all items are in; a failure here is undone like a failed
    // file.
    if (!backup.SaveImportedRecords()) {
        backup.UndoImport();
        Relist();
        return;
    }
    // Comes only after a successful save, since every failure path above still relies on
    // UndoImport.
    backup.AcceptImport();
    progress.reset();
    // The tree is touched only once the import stands, so an undone one leaves no nodes behind.
    if (m_host)
        for (size_t k = 0; k < n; ++k)
            if (keptLocal[k].empty()) m_host->AddBackupPathNodes(kept[k], &backup);
    // Precedes the listing, so that the rows are built after the folder figures were brought up to
    // date.
    backup.UpdateFolderStats(m_currentFolder);
    ListFolder(m_currentFolder, m_folderKind);
    ui::ShowMessage(wxString::Format(_("%d files imported to backup."), imported));
}

// Without a backup it returns false and stays silent; ImportFiles makes its own null check. The
// import commands ask before opening a chooser, and ImportFiles asks again for callers that come
// with paths directly.
bool CSysBrowser::RefusesImport() const {
    if (!m_backup || !m_backup->m_encrypted) return false;
    ui::ShowMessage(_("Can't import file to an encrypted backup."));
    return true;
}

void CSysBrowser::OnImportFiles(wxCommandEvent&) {
    if (RefusesImport()) return;
    wxArrayString chosen;
    if (!ui::Ui().ChooseOpenFiles(_("Import Files"), "All Files (*.*)|*.*", this, chosen)) return;
    ImportFiles(std::vector<wxString>(chosen.begin(), chosen.end()));
}

void CSysBrowser::OnImportFolder(wxCommandEvent&) {
    if (RefusesImport()) return;
    const wxString folder = ui::Ui().ChooseFolder(_("Choose a folder to import"), wxEmptyString, this);
    // An empty result means that no folder was chosen.
    if (!folder.empty()) ImportFiles({folder});
}

void CSysBrowser::OnImportDropDown(wxAuiToolBarEvent& event) {
    // The button itself imports files at once; only its arrow opens the menu with the folder
    // choice.
    if (!event.IsDropDownClicked()) {
        wxCommandEvent command(wxEVT_MENU, Import);
        OnImportFiles(command);
        return;
    }
    static const MenuEntries entries{{Import, "Import File(s)"}, {ImportFolder, "Import Folder"}};
    wxMenu menu;
    AppendMenuEntries(menu, entries);
    DropDownMenu(Import, menu);
}

// --- delete ---

void CSysBrowser::OnDelete(wxCommandEvent&) {
    if (!m_backup) return;
    const std::vector<long> rows = SelectedRows();
    if (rows.empty()) return;
    const int answer = ui::Ui().MessageBox(
        _("Notice: Delete some files from backup may cause your device works incorrectly after restore.\n\n") +
            wxString::Format(_("Do you really want delete %d item(s) that you selected?"), int(rows.size())),
        _("Delete Files"), wxYES_NO | wxICON_QUESTION, nullptr);
    if (answer != wxYES) return;
    wxBusyCursor busy;
    // The keys are copied out because the entries are gone after the removal, while the tree and
    // the history still need them.
    std::vector<wxString> folders;
    for (long row : rows) {
        CBackupFileInfo* entry = RowEntry(row);
        if (!entry) continue;
        if (entry->IsFolder()) {
            folders.push_back(entry->EntryKey());
            // Marks by key rather than by row, as a folder's contents have no rows in this
            // listing.
            m_backup->MarkFilesForRemoval(folders.back());
        } else {
            entry->SetMarkedForRemoval(true);
        }
    }
    m_listCtrl->Freeze();
    const bool removed = m_backup->RemoveMarkedFiles(nullptr, nullptr, nullptr, nullptr);
    m_listCtrl->Thaw();
    if (!removed) {
        // Nothing went; a later removal must not take these along.
        for (auto& entry : m_backup->m_files) entry->SetMarkedForRemoval(false);
    } else {
        if (m_host)
            for (const wxString& folder : folders) m_host->DeleteBackupTreeChild(folder);
        // Otherwise Back and Forward could lead to a folder that no longer exists.
        ForgetFolders(folders);
    }
    m_backup->UpdateFolderStats(m_currentFolder);
    // The removal moved the entries the rows name by position.
    Relist();
}

// --- restore ---

void CSysBrowser::OnRestore(wxCommandEvent&) {
    if (!m_backup) return;
    // Flags left from an earlier restore would otherwise send entries that are not selected now.
    for (auto& entry : m_backup->m_files) entry->SetSelected(false);
    for (long row : SelectedRows()) {
        CBackupFileInfo* entry = RowEntry(row);
        if (!entry) continue;
        if (entry->IsFolder())
            m_backup->SelectFiles(entry->EntryKey());
        else
            entry->SetSelected(true);
    }
    if (!m_host) return;
    // The workflow takes its texts by non-const reference, so it gets a copy and can't change the
    // backup's own folder.
    wxString folder = m_backup->m_folder;
    wxString udid;
    wxString version;
    m_host->RestoreToDevice(folder, m_backup, udid, version, 1);
}

// --- the list's menu ---

void CSysBrowser::OnListRightDown(wxMouseEvent& event) {
    // Consumed: the press does not change the selection the commands act on.
    static const MenuEntries entries{{SelectAll, "Select all"},
                                     {0, nullptr},
                                     {Delete, "Delete selected item(s)"},
                                     {0, nullptr},
                                     {Export, "Export selected item(s)"},
                                     {0, nullptr},
                                     {Open, "Open with Built-in Editor"},
                                     {OpenWithSystem, "Open with System Default Editor"},
                                     {0, nullptr},
                                     {Restore, "Restore selected item(s) to device"}};
    wxMenu menu;
    AppendMenuEntries(menu, entries);
    // The press comes in the coordinates of the list's inner window; the menu goes where the
    // pointer is.
    const wxPoint at = IsShownOnScreen() ? ScreenToClient(wxGetMousePosition()) : event.GetPosition();
    // The menu lives on this stack frame, so ShowPopupMenu must be done with it when it returns.
    ShowPopupMenu(menu, at);
}
