// The main window's commands on whole backups: open a folder, duplicate, delete, clean, and the
// backups tree's context menu.
#include "BackupTree.h"
#include "MorvathFrame.h"
#include "backup/BackupRecords.h"
#include "backup/Domains.h"
#include "backup/TextHelpers.h"
#include "platform/AppServices.h"
#include "platform/ConfinedFiles.h"
#include "platform/UserInterface.h"
#include "tools/BackupClean.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/menu.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace {

void Tell(const wxString& text, wxWindow* parent) {
    ui::Ui().MessageBox(text, "Message", wxOK | wxCENTRE, parent);
}

// A folder as the file system knows it (links resolved, no trailing separator), so that two
// spellings of one folder compare equal; the plain text when it can't be resolved.
wxString CanonicalFolder(const wxString& folder) {
    // When realpath succeeds, links and dot segments are gone, so "/a/link/" and "/a/real" give
    // the same text if link points to real. It needs the folder to exist; a path that is gone
    // falls through to the textual form.
    const wxString name = folder;
    const wxCharBuffer path = name.fn_str();
    char resolved[PATH_MAX];
    if (::realpath(path.data(), resolved)) return wxString(resolved, wxConvFile);
    // Trailing separators are cut one at a time, so "/a/b//" becomes "/a/b"; the length test keeps
    // the root "/" from turning into an empty string.
    wxString text = folder;
    while (text.length() > 1 && text.EndsWith("/")) text.RemoveLast();
    return text;
}

// Both sides are resolved on disk at each call, so the answer depends on the folders being there:
// two spellings of a missing folder match only if they differ in trailing separators alone.
bool SameFolder(const wxString& a, const wxString& b) {
    return CanonicalFolder(a) == CanonicalFolder(b);
}

// One file of the backup into the copy; nothing is read or written through a link.
bool CopyOne(const wxString& sourceRoot, const wxString& source, const wxString& targetRoot, const wxString& target) {
    // CopyFileBelow reports success as 0; the two roots go along so that it can confine each path
    // to its own side.
    return platform::CopyFileBelow(sourceRoot, source, targetRoot, target) == 0;
}

// Upper-case digits don't count, and the length must match exactly.
bool IsHexName(const std::string& name, size_t length) {
    return name.size() == length &&
           std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The stored files of a backup whose index can't be read, as its folders of two digits hold them
// ("ab/ab…", regular files only), sorted.
std::vector<std::string> StoredFilesInFolders(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that can't be opened gives an empty list, which the caller can't tell from a folder
    // without stored files.
    DIR* top = ::opendir(folder.c_str());
    if (!top) return names;
    while (const dirent* entry = ::readdir(top)) {
        const std::string sub = entry->d_name;
        struct stat status;
        // "." fails on length and ".." on its characters, so neither is entered. lstat looks at
        // the entry itself, so a link to a folder is skipped too.
        if (!IsHexName(sub, 2) || ::lstat((folder + "/" + sub).c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            continue;
        DIR* inner = ::opendir((folder + "/" + sub).c_str());
        // An inner folder that can't be opened is passed over, and the scan goes on with the next
        // one.
        if (!inner) continue;
        while (const dirent* stored = ::readdir(inner)) {
            const std::string name = stored->d_name;
            // The name must begin with the digits of the folder it lies in: a file starting with
            // "cd" inside "ab" is left out.
            if (IsHexName(name, 40) && name.compare(0, 2, sub) == 0 &&
                ::lstat((folder + "/" + sub + "/" + name).c_str(), &status) == 0 && S_ISREG(status.st_mode))
                names.push_back(sub + "/" + name);
        }
        ::closedir(inner);
    }
    ::closedir(top);
    // readdir promises no order; sorting makes the copy run in the same order each time.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

void MorvathFrame::OnOpen(wxCommandEvent& /*event*/) {
    const wxString folder = ui::Ui().ChooseFolder(_("Select folder that contain backup"),
                                                  wxEmptyString, this);
    if (folder.empty()) return;
    // A folder already in the tree is selected, not loaded a second time.
    const wxTreeItemId loaded =
        FindBackupChild(m_backupsRoot, [&folder](const CMyBakTreeData& data) {
            return data.m_backup && SameFolder(data.m_backup->m_folder, folder);
        });
    if (loaded.IsOk()) {
        m_backupTree->SelectItem(loaded);
        return;
    }
    // The invalid item means that no existing node is given for the backup. Only a folder that did
    // load is remembered in m_openedFolders; OnDelete takes it out again.
    if (LoadBackupIntoTree(folder, wxTreeItemId())) m_openedFolders.Add(folder);
}

void MorvathFrame::OnDuplicate(wxCommandEvent& /*event*/) {
    if (!m_currentBackup) return;
    const wxString chosen = ui::Ui().ChooseFolder(_("Select target folder"), wxEmptyString, this);
    if (chosen.empty()) return;
    const wxString target =
        chosen + PathSeparator + MakeValidFileName(BackupNodeLabel(*m_currentBackup));
    const wxString targetName = target;
    // mkdir also fails when the folder exists, so a duplicate starts in a new, empty folder and
    // isn't mixed with files already there.
    if (::mkdir(targetName.fn_str(), 0755) != 0) {
        Tell(_("Can't write to below folder, Please select another folder:") + chosen, this);
        return;
    }
    if (CopyBackupFolder(m_currentBackup, target, "Making a copy of backup...",
                         "Making a copy of selected backup, please wait..."))
        Tell(_("Done!\nYou can load the copy of backup by select [Open] from [File] menu."), this);
}

// Returns true only after the last file is copied. It stops at the first failure and leaves what
// was copied so far in the target. Failures are told to the user here, so a caller only needs to
// report success.
bool MorvathFrame::CopyBackupFolder(CBackupDeviceInfo* backup, const wxString& target,
                                    const wxString& title, const wxString& message) {
    if (!backup) return false;
    if (!wxFileName::DirExists(target)) {
        Tell(_("Path not exists, please select an exist path."), this);
        return false;
    }
    if (!wxFileName::IsDirWritable(target)) {
        Tell(_("Have no write permission on this folder, please select another one."), this);
        return false;
    }
    const wxString source = backup->m_folder;
    auto join = [](const wxString& folder, const wxString& name) {
        return folder.EndsWith("/") ? folder + name : folder + "/" + name;
    };
    // One step for each record plus five for the entries of indexFiles; the two have to change
    // together, or the percentage no longer ends at 100.
    const uint64_t steps = backup->m_files.size() + 5;

    if (wxFileName::FileExists(join(target, "Info.plist")) &&
        ui::Ui().MessageBox(_("A backup already exist in this folder, do you want to overwrite it?"),
                            _("Overwrite Prompt"), wxYES_NO | wxCENTRE, this) != wxYES)
        return false;

    std::unique_ptr<ui::ProgressReporter> progress;
    // Shared by the failure exits below. It captures progress by reference, so it also works
    // before the dialog exists, when the reset does nothing.
    auto failed = [&]() {
        Tell(_("Error occurred when exporting file, please confirm you have enough disk space on target folder."),
             this);
        progress.reset();
        return false;
    };
    // Info.plist is copied before the progress dialog opens and isn't counted in steps.
    if (!CopyOne(source, join(source, "Info.plist"), target, join(target, "Info.plist"))) return failed();

    progress = ui::Ui().CreateProgress(title, message, 100, this,
                                       ui::ProgressOption::HideWhenDone | ui::ProgressOption::Times);
    if (progress) progress->Update(0);

    struct IndexFile {
        const char* name;
        bool required;
    };
    // A required file is copied without looking for it first, so a failed copy ends the job; an
    // optional one is skipped when the source doesn't have it.
    static const IndexFile indexFiles[] = {{"Manifest.plist", true},
                                           {"Manifest.mbdb", false},
                                           {"Manifest.db", false},
                                           {"Manifest.mbdx", false},
                                           {"Status.plist", true}};
    int k = 0;
    for (const IndexFile& file : indexFiles) {
        ++k;
        const wxString from = join(source, file.name);
        if (file.required || wxFileName::FileExists(from)) {
            if (!CopyOne(source, from, target, join(target, file.name))) return failed();
        }
        if (progress) progress->Update(int(uint64_t(k) * 100 / steps));
    }

    // No index to go by: the copy takes every stored file its folders of two digits hold.
    if (backup->m_contentsRefused) {
        const std::vector<std::string> stored = StoredFilesInFolders(source.utf8_string());
        for (size_t n = 0; n < stored.size(); ++n) {
            const wxString name = wxString::FromUTF8(stored[n]);
            const wxString subFolder = join(target, name.Left(2));
            if (!wxFileName::DirExists(subFolder) && !wxFileName::Mkdir(subFolder, 0755)) return failed();
            if (!CopyOne(source, join(source, name), target, join(target, name))) return failed();
            // The stored files share the range above 5: with 10 files the first gives 5 + 95 / 10
            // = 14 and the last 5 + 95 = 100. An empty list never reaches the division.
            if (progress) progress->Update(int(5 + (n + 1) * 95 / stored.size()));
        }
        progress.reset();
        return true;
    }

    // No percentage equals -1, so the first entry always updates the dialog; after that only a
    // changed percentage does.
    int shown = -1;
    uint64_t i = 0;
    for (const auto& entry : backup->m_files) {
        // Entries that have no file to copy are counted too, so that the last one reaches steps.
        ++i;
        // The top four bits of the mode hold the file type, and 0x8000 is a regular file: 0x81A4
        // passes, while a directory such as 0x41ED has no stored content to copy.
        if ((entry->Mode() & 0xF000) == 0x8000) {
            const wxString& id = entry->FileId();
            // The stored name comes from the backup's index: only a real file ID may become a path.
            if (!IsValidFileId(id)) {
                // One bad ID ends the whole copy, with a message naming the entry, rather than
                // leaving a copy that silently lacks a file.
                Tell(wxString::Format(_("The backup names a stored file that can't be copied: %s"),
                                      entry->Domain() + "/" + entry->RelativePath()),
                     this);
                progress.reset();
                return false;
            }
            // The storage layout is chosen here: without an index, a single .mdbackup file, or an
            // .mdinfo and .mddata pair if the entry has mdinfo; with an index, files directly in
            // the folder up to major version 9, and in folders of two digits above that.
            if (!backup->m_indexed && !entry->HasMdinfo()) {
                if (!CopyOne(source, join(source, id + ".mdbackup"), target, join(target, id + ".mdbackup")))
                    return failed();
            } else if (backup->m_indexed && backup->m_iosMajor <= 9) {
                if (!CopyOne(source, join(source, id), target, join(target, id))) return failed();
            } else if (backup->m_indexed) {
                // An ID starting with "ab" goes to "ab/ab…"; the folder is made when the first
                // file needs it.
                const wxString sub = id.Left(2);
                const wxString subFolder = join(target, sub);
                if (!wxFileName::DirExists(subFolder) && !wxFileName::Mkdir(subFolder, 0755))
                    return failed();
                if (!CopyOne(source, join(join(source, sub), id), target, join(subFolder, id))) return failed();
            } else {
                // Both halves of the pair must be copied; one alone counts as a failure.
                if (!CopyOne(source, join(source, id + ".mdinfo"), target, join(target, id + ".mdinfo")) ||
                    !CopyOne(source, join(source, id + ".mddata"), target, join(target, id + ".mddata")))
                    return failed();
            }
        }
        // With 195 records steps is 200: the first entry gives 600 / 200 = 3, and the second 700 /
        // 200 = 3 again, so the dialog isn't touched.
        const int position = int((5 + i) * 100 / steps);
        if (position != shown) {
            shown = position;
            if (progress) progress->Update(position);
        }
    }
    progress.reset();
    return true;
}

void MorvathFrame::OnDelete(wxCommandEvent& /*event*/) {
    const wxTreeItemId node = m_backupTree->GetSelection();
    const CMyBakTreeData* data = BackupTreeData(node);
    if (!data || data->m_nodeType != BackupNode || !data->m_backup) return;
    // The record's pointer is taken out of the node's data now, because deleting the node further
    // down destroys that data.
    CBackupDeviceInfo* record = data->m_backup;
    const int answer = ui::Ui().MessageBox(
        _("Prepare to delete below backup, Do you really want to delete this backup?\n\n") +
            BackupNodeLabel(*record),
        _("Delete Backup"), wxYES_NO | wxICON_INFORMATION, this);
    if (answer != wxYES) return;

    // Nothing may hold the record when it goes: the views, the current backup, the node.
    ReleaseBackupViews();
    // A copy, since the record is gone before this function ends. The folder comparisons below
    // come before DeleteBackup, while the path can still be resolved on disk.
    const wxString folder = record->m_folder;
    // Runs from the end, so that RemoveAt doesn't shift entries still to be checked; the decrement
    // inside the test lets the unsigned index stop after 0.
    for (size_t i = m_openedFolders.size(); i-- > 0;) {
        if (SameFolder(m_openedFolders[i], folder)) m_openedFolders.RemoveAt(i);
    }
    // A bookmark into the deleted backup could only ever say that it is not loaded.
    ForgetBackupBookmarks([&folder](const wxString& bookmarked) { return SameFolder(bookmarked, folder); });
    // Every node of the record goes before the record (the same folder may be listed twice).
    for (wxTreeItemId item = FindBackupNodeOf(record); item.IsOk(); item = FindBackupNodeOf(record))
        m_backupTree->Delete(item);
    // The record must not be used from here on.
    m_backupInfo.DeleteBackup(record, true);
    BackupListChanged();
    // The selection is asked for again, because the node chosen at the start no longer exists.
    BuildBackupSummary(m_backupTree->GetSelection());
}

void MorvathFrame::OnClean(wxCommandEvent& /*event*/) {
    const wxTreeItemId node = m_backupTree->GetSelection();
    const CMyBakTreeData* data = BackupTreeData(node);
    if (!data || data->m_nodeType != BackupNode || !data->m_backup) return;
    // The views write back what they changed and let go of their copies first, so that the
    // analysis reads the databases as the user sees them.
    ReleaseBackupViews();
    CBackupClean dialog(this);
    const int found = dialog.FindJunkFiles(data->m_backup);
    // A count above zero opens the dialog, zero gets the message below, and a negative result
    // shows no box here. Only OK reloads the node; otherwise the summary is built again, since the
    // views were released above.
    if (found > 0 && dialog.ShowModal() == wxID_OK) {
        ReloadBackupNode(node);
        return;
    }
    if (found == 0) Tell(_("The backup is clean, no need clean again."), this);
    BuildBackupSummary(node);
}

// The caller owns the returned menu and must delete it; null means that this node has no context
// menu.
wxMenu* MorvathFrame::MakeBackupTreeMenu(wxTreeItemId item) {
    const CMyBakTreeData* data = BackupTreeData(item);
    if (!data) return nullptr;
    auto* menu = new wxMenu;
    switch (data->m_nodeType) {
    case BackupNode:
        menu->Append(wxID_COPY, _("Duplicate"));
        menu->AppendSeparator();
        menu->Append(wxID_DELETE, _("Delete"));
        menu->AppendSeparator();
        menu->Append(ID_CLEAN, _("Clean"));
        menu->AppendSeparator();
        menu->Append(ID_RESTORE, _("Restore to device"));
        return menu;
    case SystemFilesNode:
    case UserAppFilesNode:
    case AppGroupFilesNode:
    case AppPlaceholderFilesNode:
    case AppPluginFilesNode:
        menu->Append(ID_RESTORE, _("Restore to device"));
        return menu;
    default:
        // The menu was created before the node type was looked at, so it has to be freed here.
        delete menu;
        return nullptr;
    }
}

void MorvathFrame::PopupBackupTreeMenu(wxMenu* menu, const wxPoint& position) {
    PopupMenu(menu, position);
}

void MorvathFrame::OnBackupTreeItemMenu(wxTreeEvent& event) {
    const wxTreeItemId item = event.GetItem();
    if (!item.IsOk()) return;
    wxMenu* menu = MakeBackupTreeMenu(item);
    if (!menu) return;
    // The commands act on the selection: the clicked node becomes it first.
    if (m_backupTree->GetSelection() != item) m_backupTree->SelectItem(item);
    if (wxWindow::FindFocus() != m_backupTree) m_backupTree->SetFocus();
    // The flag is true just while the menu is up: PopupMenu returns only once the menu is closed.
    m_backupTreeMenuShown = true;
    // The event's point is relative to the tree, while the menu is popped up by the frame, so the
    // panel's position is added.
    PopupBackupTreeMenu(menu, event.GetPoint() + m_panelBackups->GetPosition());
    m_backupTreeMenuShown = false;
    // PopupMenu doesn't take ownership, and the chosen command has been handled by now.
    delete menu;
}
