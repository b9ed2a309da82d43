/*
 * Chooses what a restore sends to the device and prepares the folder it is sent from. The
 * selection flags on the backup's file entries are the state that links the steps:
 * MarkPartialRestore sets them from the user's choices, and CreateTempBackupInfo writes a
 * temporary backup of the flagged entries, so the marking has to come first. PlanRestoreRoute
 * touches no files; it works out from the options which folders are used and whether the built-in
 * engine or the helper does the work.
 */
#include "device/RestoreSelection.h"

#include "backup/BackupRecords.h"
#include "backup/Domains.h"
#include "backup/RestoreContent.h"
#include "device/ConnectedDevices.h"
#include "platform/ConfinedFiles.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <algorithm>
#include <memory>

// The same name is used below the backup root and below the program's temporary folder.
// PlanRestoreRoute refuses it as the name of a real backup, because CreateTempBackupInfo deletes
// the folder it is given.
const char RestoreTempName[] = "Morvath_Temp";

namespace {

// Shared by RestoreContentPaths and the withCameraRoll option of CreateTempBackupInfo, so both
// mark the same folders.
const char* const kCameraRollPaths[] = {"CameraRollDomain/Media/DCIM", "CameraRollDomain/Media/PhotoData",
                                        "MediaDomain/Media/DCIM", "MediaDomain/Media/PhotoData"};

// "/b" and "/b/" both give "/b/x" for the name "x".
wxString Join(const wxString& folder, const wxString& name) {
    return folder.EndsWith("/") ? folder + name : folder + "/" + name;
}

// A stored file of the backup into the temporary backup; nothing is read through a link.
bool CopyOne(const wxString& backupFolder, const wxString& source, const wxString& folder, const wxString& target) {
    return platform::CopyFileBelow(backupFolder, source, folder, target) == 0;
}

}  // namespace

bool IsDeviceConnected(const wxString& udid) {
    // Held for the whole loop: the entries are read through borrowed pointers, which must stay
    // valid until the comparison is done.
    wxCriticalSectionLocker hold(DeviceListLock);
    if (!ConnectedDevices) return false;
    for (int32_t i = 0; i < ConnectedDevices->m_count; ++i) {
        const auto* entry = static_cast<const DeviceEntry*>(ConnectedDevices->Get(i));
        if (entry && wxString::FromUTF8(entry->m_udid) == udid) return true;
    }
    return false;
}

bool IsRestoreAppDomain(const wxString& domain) {
    // The dash is part of each prefix, so "AppDomain-" doesn't cover "AppDomainGroup-" and the
    // others; each kind needs its own entry.
    for (const char* prefix : {"AppDomain-", "AppDomainPlaceholder-", "AppDomainPlugin-", "AppDomainGroup-"})
        if (domain.StartsWith(prefix)) return true;
    return false;
}

std::vector<wxString> RestoreContentPaths(int contentId, int iosMajor) {
    switch (contentId) {
    case RestoreContacts: return {"HomeDomain/Library/AddressBook"};
    case RestoreMessages: return {"HomeDomain/Library/SMS", "MediaDomain/Library/SMS"};
    case RestoreCallHistory: return {"WirelessDomain/Library/CallHistory"};
    case RestoreCalendar: return {"HomeDomain/Library/Calendar"};
    case RestoreNotes: return {"HomeDomain/Library/Notes"};
    // Up to iOS 5 the recent addresses of Mail lie in the address book.
    case RestoreRecentEmail: return {iosMajor > 5 ? "HomeDomain/Library/Mail" : "HomeDomain/Library/AddressBook"};
    case RestoreSafari: return {"HomeDomain/Library/Safari"};
    case RestoreCameraRoll: return std::vector<wxString>(std::begin(kCameraRollPaths), std::end(kCameraRollPaths));
    case RestoreVoiceMail: return {"HomeDomain/Library/Voicemail"};
    case RestoreVoiceMemo: return {"MediaDomain/Media/Recordings"};
    // An id without folders gives an empty list, so the callers' loops mark nothing for it.
    default: return {};
    }
}

// Works in two directions. Without the other system files it starts from nothing and adds the
// chosen contents; with them it marks everything outside the app domains and takes the contents
// that weren't chosen away again. Chosen apps are added at the end in both cases.
bool MarkPartialRestore(CBackupDeviceInfo& backup, const std::vector<int>& contents, const std::vector<int>& apps) {
    for (auto& entry : backup.m_files) entry->SetSelected(false);
    const bool otherSystemFiles =
        std::find(contents.begin(), contents.end(), int(RestoreOtherSystemFiles)) != contents.end();
    if (!otherSystemFiles) {
        for (int id : contents) {
            if (id == RestoreMessages) {
                // Unsent drafts stay on the device.
                backup.SelectFiles("HomeDomain/Library/SMS");
                // Must follow the line above, which marks the whole SMS folder and would mark the
                // drafts again.
                backup.DeselectFiles("HomeDomain/Library/SMS/Drafts");
                backup.SelectFiles("MediaDomain/Library/SMS");
                continue;
            }
            for (const wxString& path : RestoreContentPaths(id, backup.m_iosMajor)) backup.SelectFiles(path);
        }
        // Goes along with any choice of contents, even an empty one. The other branch has it
        // already, as HomeDomain is no app domain.
        backup.SelectFiles("HomeDomain/Library/com.apple.itunesstored");
    } else {
        for (auto& entry : backup.m_files)
            if (!IsRestoreAppDomain(entry->Domain())) entry->SetSelected(true);
        // Relies on the content ids lying between 0 and RestoreOtherSystemFiles. For a backup of
        // iOS 5 with contacts chosen and recent addresses not, the real version would yield the
        // address book and unmark the contacts; passing 6 yields Mail's folder instead.
        for (int id = 0; id < RestoreOtherSystemFiles; ++id) {
            if (std::find(contents.begin(), contents.end(), id) != contents.end()) continue;
            // Mail's folder whatever the version: the address book has its own id.
            for (const wxString& path : RestoreContentPaths(id, id == RestoreRecentEmail ? 6 : backup.m_iosMajor))
                backup.DeselectFiles(path);
        }
    }
    for (int index : apps) {
        // Indexes outside the list of apps are skipped, as are apps without a bundle ID, for which
        // the path would name no app.
        if (index < 0 || size_t(index) >= backup.m_apps.size()) continue;
        const wxString& bundleId = backup.m_apps[size_t(index)]->m_bundleId;
        if (bundleId.empty()) continue;
        // Just the app's Library and Documents are marked; its plug-in and group domains stay out.
        backup.SelectFiles("AppDomain-" + bundleId + "/Library");
        backup.SelectFiles("AppDomain-" + bundleId + "/Documents");
    }
    return otherSystemFiles;
}

RestoreRoute PlanRestoreRoute(bool selectedOnly, bool partial, bool otherSystemFiles, bool builtInEngine,
                              const wxString& backupFolder, const wxString& backupRoot, const wxString& tempBase) {
    RestoreRoute route;
    // backupRoot is expected to end with a slash, since the name is appended directly; tempBase
    // may come with or without one.
    const wxString rootTemp = backupRoot + RestoreTempName;
    const wxString programTemp = Join(tempBase, RestoreTempName);
    // A partial restore goes to the engine only when the other system files are wanted and the
    // engine is chosen. Contacts alone therefore take this branch even with builtInEngine set, and
    // the route's own flag is turned off to match.
    if (selectedOnly || (partial && !(otherSystemFiles && builtInEngine))) {
        route.kind = RestoreRouteKind::SelectedEntries;
        route.tempFolder = rootTemp;
        route.makeTempBackup = true;
        route.backupFolder = rootTemp;
        route.builtInEngine = false;
    } else if (partial) {
        route.kind = RestoreRouteKind::PartialEngine;
        route.tempFolder = programTemp;
        route.makeTempBackup = true;
        route.backupFolder = programTemp;
        route.builtInEngine = true;
    } else if (builtInEngine) {
        route.kind = RestoreRouteKind::FullEngine;
        route.tempFolder = programTemp;
        // A full restore by the engine reads the backup where it lies, so source and backupFolder
        // are the same and no temporary backup is asked for here.
        route.source = backupFolder;
        route.backupFolder = backupFolder;
        route.builtInEngine = true;
    } else {
        route.kind = RestoreRouteKind::FullHelper;
        route.tempFolder = rootTemp;
        route.builtInEngine = false;
        // The helper is told a folder name of the backup root; a backup elsewhere, or deeper
        // down, is first copied in.
        wxString name;
        // With the root "/b/", "/b/abc/" leaves "abc/" and then "abc", which is used as it is.
        // "/b/x/abc" leaves a name with a slash and "/other/abc" leaves none, so both are
        // imported. The length test keeps the root itself from counting as a backup.
        if (!backupRoot.empty() && backupFolder.length() > backupRoot.length() && backupFolder.StartsWith(backupRoot))
            name = backupFolder.Mid(backupRoot.length());
        if (name.EndsWith("/")) name.RemoveLast();
        if (name.empty() || name.Find('/') != wxNOT_FOUND || name == "." || name == ".." || name == RestoreTempName)
            route.import = true;
        else
            route.source = name;
    }
    return route;
}

bool DeleteFolderFiles(const wxString& folder) {
    wxLogNull quiet;
    wxDir dir(folder);
    if (!dir.IsOpened()) return false;
    wxArrayString names;
    wxString name;
    // The names are collected before anything is removed, so the listing isn't disturbed by its
    // own deletions. Sub-folders stay.
    for (bool more = dir.GetFirst(&name, "*", wxDIR_FILES); more; more = dir.GetNext(&name)) names.push_back(name);
    for (const wxString& file : names) wxRemoveFile(Join(folder, file));
    // True says that the folder could be opened, not that each file is gone.
    return true;
}

// Expects the entries to be marked already and adds to the marks itself: the keychain in any case,
// the camera roll on request. With forEngine just the lists are written; otherwise the stored
// files of the marked entries are copied too.
bool CreateTempBackupInfo(wxWindow* parent, CBackupDeviceInfo* backup, const wxString& folder, bool withCameraRoll,
                          bool forEngine) {
    if (!backup) return false;
    std::unique_ptr<ui::ProgressReporter> progress = ui::Ui().CreateProgress(
        _("Creating temporary backup information files..."),
        _("Creating temporary backup information files, please wait..."), 100, parent,
        ui::ProgressOption::HideWhenDone | ui::ProgressOption::Times);
    auto update = [&](int value) {
        // The reporter may be null, and values above 100 are cut off.
        if (progress) progress->Update(std::min(value, 100));
    };

    if (withCameraRoll)
        for (const char* path : kCameraRollPaths) backup->SelectFiles(path);
    backup->SelectFiles("KeychainDomain");
    // Counted after the last SelectFiles, so the camera roll and the keychain are part of the
    // total.
    uint64_t marked = 0;
    for (const auto& entry : backup->m_files)
        if (entry->Selected()) ++marked;
    // Five steps stand for the lists and one for each marked entry: 95 marked entries make 100
    // steps. The divisions below never meet a zero.
    uint64_t steps = forEngine ? 5 : 5 + marked;
    // The apps' marks are reset and then derived from the marked files, so a mark from an earlier
    // selection doesn't linger.
    for (auto& app : backup->m_apps) app->m_selected = false;
    for (uint64_t i = 0; i < backup->m_files.size(); ++i)
        if (backup->m_files[size_t(i)]->Selected()) backup->SelectAppOfFile(i);

    // Nothing of an earlier temporary backup may be sent along: the folder starts empty, its
    // sub-folders too (a stored file found there would be taken before the flat copy).
    {
        wxLogNull quiet;
        if (wxFileName::DirExists(folder)) platform::RemoveTree(folder);
        wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
    }
    // Ends a failed run: the progress window goes first, then the half-filled folder. It returns
    // false so that a caller can leave with its result.
    auto discard = [&]() {
        progress.reset();
        wxLogNull quiet;
        platform::RemoveTree(folder);
        return false;
    };
    auto listFailed = [&](const wxString& name) {
        ui::Ui().MessageBox(wxString::Format(_("Error occurred when exporting %s, please confirm you have enough disk "
                                               "space on "),
                                             name) +
                                folder,
                            "Message", wxOK, parent);
        return discard();
    };
    const wxString& source = backup->m_folder;
    if (!CopyOne(source, Join(source, "Info.plist"), folder, Join(folder, "Info.plist"))) return listFailed("Info.plist");
    update(0);
    // The per-file layout of iOS 3 may have no status list.
    if ((backup->m_indexed || wxFileName::FileExists(Join(source, "Status.plist"))) &&
        !CopyOne(source, Join(source, "Status.plist"), folder, Join(folder, "Status.plist")))
        return listFailed("Status.plist");
    update(int(100 / steps));
    // An indexed backup needs its Manifest.plist beside the reduced index; the older layout gets a
    // single reduced manifest instead.
    if (backup->m_indexed) {
        if (!CopyOne(source, Join(source, "Manifest.plist"), folder, Join(folder, "Manifest.plist"))) return listFailed("Manifest.plist");
        if (!backup->SaveSelectedMbdb(folder)) return false;
    } else if (!backup->SaveSelectedManifest(folder)) {
        return false;
    }
    update(int(200 / steps));
    // The engine's folder is complete with the lists; no stored file is copied into it.
    if (forEngine) {
        update(100);
        return true;
    }

    auto copyFailed = [&](const wxString& from, const wxString& to) {
        ui::Ui().MessageBox(_("Error occurred when exporting file: \n") + from + "\nTo:\n" + to, "Message", wxOK,
                            parent);
        return discard();
    };
    uint64_t done = 0;
    int shown = -1;
    for (const auto& entry : backup->m_files) {
        // The upper four bits of a Unix mode give the file type, and 0x8000 is a regular file:
        // 0x81A4 passes. Folders and links have no content to copy. They are counted in steps but
        // not in done, so the display can end below 100.
        if (!entry->Selected() || (entry->Mode() & 0xF000) != 0x8000) continue;
        const wxString id = entry->FileId();
        // The name comes from the backup's index: only a real file ID becomes a path.
        if (!IsValidFileId(id)) return copyFailed(entry->Domain() + "/" + entry->RelativePath(), folder);
        wxString names[2];
        if (backup->m_indexed) {
            // From iOS 10 on, a stored file lies in a sub-folder named after the first two
            // characters of its ID: "ab12..." is read from "ab/ab12...". The copy is placed flat
            // in the temporary folder for either version.
            const wxString from = backup->m_iosMajor <= 9 ? Join(source, id) : Join(Join(source, id.Left(2)), id);
            if (!CopyOne(source, from, folder, Join(folder, id))) return copyFailed(from, Join(folder, id));
        } else {
            if (entry->HasMdinfo()) {
                // In the per-file layout an entry has either two files or one. With one, names[1]
                // stays empty and the loop below passes over it.
                names[0] = id + ".mdinfo";
                names[1] = id + ".mddata";
            } else {
                names[0] = id + ".mdbackup";
            }
            for (const wxString& name : names) {
                if (name.empty()) continue;
                if (!CopyOne(source, Join(source, name), folder, Join(folder, name)))
                    return copyFailed(Join(source, name), Join(folder, name));
            }
        }
        ++done;
        // With 95 marked entries, 20 copied files give (5 + 20) * 100 / 100 = 25. The window is
        // updated when the whole percentage changes, not for each file.
        const int position = int((5 + done) * 100 / steps);
        if (position != shown) {
            shown = position;
            update(position);
        }
    }
    return true;
}
