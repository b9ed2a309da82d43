// The app list's imports: an app's data files from a loaded backup or from the same app on
// another connected device, copied into the app's container on the shown device.
#include "device/panels/AppList.h"

#include "backup/BackupRecords.h"
#include "backup/TextHelpers.h"
#include "device/records/DeviceRecords.h"
#include "backup/Extraction.h"
#include "device/CiDevice.h"
#include "device/CiFuse.h"
#include "device/ConnectedDevices.h"
#include "device/panels/DevicePanelHost.h"
#include "platform/AppServices.h"
#include "platform/ConfinedFiles.h"
#include "platform/UserInterface.h"

#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/intl.h>

#include <algorithm>
#include <ctime>
#include <set>

namespace {

// Used while files are only being searched; the copy takes the timed set below, since it knows its
// total size and start time.
constexpr ui::ProgressOption kSearchProgress = ui::ProgressOption::Cancel | ui::ProgressOption::HideWhenDone | ui::ProgressOption::Smooth;
constexpr ui::ProgressOption kCopyProgress = ui::CancellableTimedProgress | ui::ProgressOption::Smooth;

wxWindow* MainWindow() { return wxGetApp().m_frame; }

wxString ForceQuestion() { return _("Do you want force import data files of this App (may cause the App not works)?"); }

// Callers compare the answer with wxYES, so whatever else comes back counts as a refusal.
int AskYesNo(const wxString& text, const wxString& caption) {
    return ui::Ui().MessageBox(text, caption, wxYES_NO | wxCENTRE, MainWindow());
}

void Tell(const wxString& text) { ui::Ui().MessageBox(text, "Message", wxOK | wxCENTRE, nullptr); }

// Keeps device entries from being freed while an import runs nested dialogs: their detach waits
// until the import lets go.
class DeviceHold {
public:
    // Without a host or an entry nothing is recorded, so m_entries lists just what was really held
    // and m_host is never null when the other methods use it.
    void Add(DeviceEntry* entry) {
        if (!entry || !m_host) return;
        m_host->HoldDevice(entry);
        m_entries.push_back(entry);
    }
    // The entry leaves the list before it is let go, so the destructor can't release it a second
    // time.
    void Release(DeviceEntry* entry) {
        const auto it = std::find(m_entries.begin(), m_entries.end(), entry);
        if (it == m_entries.end()) return;
        m_entries.erase(it);
        m_host->ReleaseDevice(entry);
    }
    bool AnyGone() const {
        for (DeviceEntry* entry : m_entries)
            if (m_host->DeviceGone(entry)) return true;
        return false;
    }
    // Covers every early return of the import handlers. Both declare the hold after their
    // ImportRun, so the devices are let go before the importing flag is cleared.
    ~DeviceHold() {
        for (DeviceEntry* entry : m_entries) m_host->ReleaseDevice(entry);
    }

private:
    DevicePanelHost* m_host = FindDevicePanelHost();
    std::vector<DeviceEntry*> m_entries;
};

void TellDeviceGone() { Tell(_("The device was disconnected. The import has stopped.")); }

// Marks an import under way for as long as it lives.
class ImportRun {
public:
    // There is no nesting count: a second run on the same flag would clear it for the first one
    // too. The handlers therefore test the flag before they create a run.
    explicit ImportRun(bool& flag) : m_flag(flag) { m_flag = true; }
    ~ImportRun() { m_flag = false; }

private:
    bool& m_flag;
};

}  // namespace

// ---- the pure parts ----

namespace app_import {

// Turns a backup's relative path into one from the container's root, or returns an empty string
// for a path that must not be imported. "Documents/a.txt" gives "/Documents/a.txt"; "a//b",
// "Documents/" and "../a" are refused.
wxString ContainerPathOf(const wxString& relativePath, int mode) {
    const wxString path = relativePath.StartsWith("/") ? relativePath.Mid(1) : relativePath;
    // Split by hand: the tokenizer would merge empty components, which are refused here.
    wxArrayString parts;
    size_t start = 0;
    // The last component is added before the loop ends, so an empty path yields one empty part and
    // is refused below.
    while (true) {
        const size_t slash = path.find('/', start);
        parts.Add(path.substr(start, slash == wxString::npos ? wxString::npos : slash - start));
        if (slash == wxString::npos) break;
        start = slash + 1;
    }
    // A ".." could climb out of the app's container on the device, so the whole path is dropped
    // rather than cleaned up.
    for (const wxString& part : parts)
        if (part.empty() || part == "." || part == "..") return wxEmptyString;
    // In mode 1 only what lies below Documents is taken: "Documents/a.txt" passes, while
    // "Documents" alone and "Library/a.txt" don't.
    if (mode == 1 && (parts.size() < 2 || parts[0] != "Documents")) return wxEmptyString;
    return "/" + path;
}

// Lowers the identifier and cuts at most two trailing digits or signs: "com.x.Notes12" gives
// "com.x.notes", but "com.x.notes123" gives "com.x.notes1". The result can be empty, which the
// caller must skip because an empty stem would fit any app.
wxString SimilarIdStem(const wxString& bundleId) {
    wxString stem = bundleId.Lower();
    for (int i = 0; i < 2 && !stem.empty(); ++i) {
        const wxUniChar last = stem.Last();
        if ((last >= '0' && last <= '9') || last == '+' || last == '-') stem.RemoveLast();
    }
    return stem;
}

// Appends the domain's importable files to files and returns how many it added, or -1 on a cancel.
// Entries added before the cancel stay in files, so the caller has to give up the whole list. A 0
// makes the caller try another identifier.
int CollectBackupDomainFiles(CBackupDeviceInfo& backup, const wxString& domain, const wxString& targetAppId,
                             const wxString& appName, int mode, std::vector<AppImportFile>& files,
                             ui::ProgressReporter* progress) {
    const size_t count = backup.m_files.size();
    int shown = 0, added = 0;
    if (progress) progress->Update(0);
    for (size_t j = 0; j < count; ++j) {
        const int percent = int(j * 100 / count);
        // The dialog is touched only when the whole percentage changes. Since j stays below count,
        // the value ends at 99 (entry 199 of 200), so a dialog that hides when done isn't driven
        // to its end while more apps are to be searched.
        if (progress && percent != shown && percent != 100) {
            shown = percent;
            if (!progress->Update(percent)) return -1;
        }
        // Looked at for each entry, as the update above may be far apart: with 100,000 files it
        // comes once in 1,000.
        if (progress && progress->WasCancelled()) return -1;
        const CBackupFileInfo& entry = *backup.m_files[j];
        // Folders aren't collected; the copy loop creates them when a file turns out to need them.
        if (entry.Domain() != domain || entry.IsFolder()) continue;
        const wxString dataPath = entry.DataPath();
        // Only the backup's own files go to the device, never what a link there points to.
        if (dataPath.empty() || !platform::RegularFileBelow(backup.m_folder, dataPath)) continue;
        const wxString container = ContainerPathOf(entry.RelativePath(), mode);
        if (container.empty()) continue;
        AppImportFile file;
        // The app on the device, which differs from the domain's app when the user agreed to
        // import from another identifier.
        file.targetAppId = targetAppId;
        file.appName = appName;
        file.source = dataPath;
        // Later finds the entry again for its size and for decrypting it.
        file.key = entry.FileIndexKey();
        file.containerPath = container;
        files.push_back(file);
        ++added;
    }
    return added;
}

}  // namespace app_import

// ---- from a backup ----

void CAppList::OnImportDataFiles(wxCommandEvent& /*event*/) {
    DevicePanelHost* host = FindDevicePanelHost();
    // The dialogs below run nested event loops, so the command could arrive again during an
    // import; m_importing turns it away.
    if (!host || !m_device || !m_apps || m_importing) return;
    const std::vector<CBackupDeviceInfo*> backups = host->LoadedBackups();
    if (backups.empty()) return;
    CBackupDeviceInfo* backup = backups.front();
    if (backups.size() > 1) {
        wxArrayString labels;
        for (const CBackupDeviceInfo* b : backups)
            labels.Add(b->m_displayName + " (" +
                       (b->m_lastBackupDate.IsValid() ? b->m_lastBackupDate.Format(DateTimeFormat) : wxString()) + ")");
        int chosen = -1;
        if (!ui::Ui().ChooseOne(_("Please select the backup that you want to import data files from:"),
                                _("Import data files from backup"), labels, MainWindow(), chosen) ||
            chosen < 0 || size_t(chosen) >= backups.size())
            return;
        backup = backups[size_t(chosen)];
    }
    ImportRun run(m_importing);
    DeviceHold hold;
    hold.Add(ShownEntry());
    const std::vector<long> rows = SelectedRows();
    std::vector<AppImportFile> files;
    wxArrayString noFiles;
    bool cancelled = false;
    {
        // Lives in a scope of its own, so the search dialog is gone before the questions and the
        // copy's dialog appear.
        auto progress = ui::Ui().CreateProgress(_("Importing files..."), _("Searching files for import, please wait..."),
                                                100, MainWindow(), kSearchProgress);
        for (long row : rows) {
            const DeviceAppInfo* app = RowApp(row);
            if (!app || cancelled) continue;
            // These are copies: the rest of the row's work, with its questions to the user, no
            // longer reads app.
            const wxString id = app->bundleId, name = app->name;
            // First try: the app's own domain, for example "AppDomain-com.x.notes" for
            // com.x.notes.
            int found = app_import::CollectBackupDomainFiles(*backup, "AppDomain-" + id, id, name, m_mode, files,
                                                             progress.get());
            if (found < 0) {
                cancelled = true;
                break;
            }
            // Each fallback runs only while nothing was found. Declining this question leaves
            // found at 0, so a similar identifier may still be offered below.
            if (found == 0) {
                // The same app under another identifier: the first backup app of the same name.
                const auto named = std::find_if(backup->m_apps.begin(), backup->m_apps.end(),
                                                [&name](const auto& b) { return b->m_displayName == name; });
                // An app with the same identifier is passed over, as its domain was just searched
                // without result.
                if (named != backup->m_apps.end() && (*named)->m_bundleId != id) {
                    const wxString other = (*named)->m_bundleId;
                    const wxString question = _("Found an App with same name in backup, but with different unique ID:\nApp Name: ") +
                                              name + _("\nApp ID in Device: ") + id + _("\nApp ID in Backup: ") + other +
                                              "\n\n" + ForceQuestion();
                    if (AskYesNo(question, _("Importing files...")) == wxYES) {
                        // Reads the other app's domain but keeps id as the target, so the files
                        // land in the container of the app on the device.
                        found = app_import::CollectBackupDomainFiles(*backup, "AppDomain-" + other, id, name, m_mode,
                                                                     files, progress.get());
                        if (found < 0) {
                            cancelled = true;
                            break;
                        }
                    }
                }
            }
            if (found == 0) {
                // A similar identifier: the same but for a trailing number or sign (com.x.notes2).
                for (const auto& b : backup->m_apps) {
                    // Only the backup's identifier is shortened; the device's merely has to begin
                    // with the stem, in any case. "com.x.notes2" gives "com.x.notes", which fits
                    // com.x.notes and com.x.Notes5 but also com.x.notespro, so the user is asked
                    // first.
                    const wxString stem = app_import::SimilarIdStem(b->m_bundleId);
                    if (stem.empty() || b->m_bundleId == id || id.Left(stem.size()).Lower() != stem) continue;
                    const wxString question = _("Found an App with similar unique ID in backup:\n") + b->m_bundleId +
                                              _("\nApp ID in Device: \n") + id + "\n\n" + ForceQuestion();
                    if (AskYesNo(question, _("Importing files...")) == wxYES) {
                        found = app_import::CollectBackupDomainFiles(*backup, "AppDomain-" + b->m_bundleId, id, name,
                                                                     m_mode, files, progress.get());
                        if (found < 0) cancelled = true;
                    }
                    // Only the first similar app is offered, whatever the answer was.
                    break;
                }
            }
            // The break above leaves just the loop over the backup's apps; this one ends the rows.
            if (cancelled) break;
            if (found == 0) noFiles.Add(name);
        }
    }
    // Nothing was written to the device yet, so leaving here needs no cleanup. A cancel is the
    // user's own act and gets no message.
    if (cancelled || hold.AnyGone()) {
        if (!cancelled) TellDeviceGone();
        return;
    }
    if (!noFiles.empty()) {
        wxString text = _("No files found in backup of below App(s):\n");
        for (const wxString& name : noFiles) text += name + "\n";
        // With a single app there is nothing left to import; with several the others can still go
        // on.
        if (rows.size() < 2) {
            Tell(text);
            return;
        }
        text += _("Do you want to continue?");
        if (AskYesNo(text, _("Importing files...")) != wxYES) return;
    }
    CancelThread();
    // The connection is closed and pointed at the shown device here; the copy loop opens each
    // app's container on it.
    if (m_fuse) {
        m_fuse->Close();
        m_fuse->m_device = m_device;
    }
    // The callback refers to hold, which outlives the call, and lets the copy notice a disconnect
    // between files.
    CopyFilesToDevice(m_fuse, files, m_mode, backup, [&hold] { return hold.AnyGone(); });
    if (!hold.AnyGone()) LoadApps(false);
}

// Works out the sizes before copying, so the progress can run over all files together. An
// encrypted backup's size comes from its index entry, because the stored file is padded cipher
// text; a key without an entry counts as 0.
void CAppList::CopyFilesToDevice(CiFuse* target, std::vector<AppImportFile>& files, int mode,
                                 CBackupDeviceInfo* backup, const std::function<bool()>& gone) {
    uint64_t total = 0;
    for (AppImportFile& file : files) {
        const uint64_t size = backup && backup->m_encrypted
                                  ? [&] {
                                        const int64_t at = backup->FindEntry(file.key);
                                        return at >= 0 ? backup->m_files[size_t(at)]->Size() : 0;
                                    }()
                                  : uint64_t(wxFileName::GetSize(file.source).GetValue());
        total = SaturatingAdd(total, size);
        // Whole megabytes, rounded down: 3,500,000 bytes give 3, and anything below 1,048,576
        // gives 0.
        file.sizeMB = size >> 20;
    }
    CopyImportFiles(target, nullptr, files, total, mode, backup, gone);
}

// ---- from another device ----

void CAppList::OnImportFromDevice(wxCommandEvent& /*event*/) {
    DevicePanelHost* host = FindDevicePanelHost();
    if (!host || !m_device || !m_apps || m_importing) return;
    std::vector<DeviceEntry*> others;
    int32_t connected = 0;
    {
        // The list is shared, so it is walked only under its lock, and the lock is gone before any
        // dialog opens.
        wxCriticalSectionLocker lock(DeviceListLock);
        if (ConnectedDevices) {
            connected = ConnectedDevices->m_count;
            for (int32_t i = 0; i < connected; ++i) {
                auto* entry = static_cast<DeviceEntry*>(ConnectedDevices->Get(i));
                // Leaves out the shown device itself and entries that have no device or no usable
                // identifier yet.
                if (entry && entry->m_device && entry->m_device != m_device && entry->m_udidUsable) others.push_back(entry);
            }
        }
    }
    // The second test covers a further device that is listed but was left out above.
    if (connected < 2 || others.empty()) {
        Tell(_("No other device connected. Please connect the device that you want to import data file from to computer."));
        return;
    }
    ImportRun run(m_importing);
    DeviceHold hold;
    hold.Add(ShownEntry());
    // Every candidate is held while the user chooses: the choice runs its own event loop.
    for (DeviceEntry* entry : others) hold.Add(entry);
    DeviceEntry* source = others.front();
    if (others.size() > 1) {
        wxArrayString labels;
        for (DeviceEntry* entry : others) labels.Add(entry->m_device->GetDeviceName());
        int chosen = -1;
        if (!ui::Ui().ChooseOne(_("Please select the device that you want to import data files from:"),
                                _("Import data files from device"), labels, MainWindow(), chosen) ||
            chosen < 0 || size_t(chosen) >= others.size())
            return;
        source = others[size_t(chosen)];
    }
    // From here only the shown and the chosen device matter; a candidate still held would stop the
    // import through AnyGone when it is unplugged.
    for (DeviceEntry* entry : others)
        if (entry != source) hold.Release(entry);
    // A device may have gone while the choice was open, so this comes before source is used.
    if (hold.AnyGone()) {
        TellDeviceGone();
        return;
    }
    CancelThread();
    const wxString sourceUdid = source->m_device->Udid();
    const wxString targetUdid = m_device->Udid();

    const std::vector<long> rows = SelectedRows();
    // Parallel arrays: the same index in each describes one file. They are joined into
    // AppImportFile entries before the copy.
    wxArrayString appIds, appNames, targetIds, paths, noFiles;
    wxArrayInt sizes;
    uint64_t total = 0;
    {
        auto progress = ui::Ui().CreateProgress(_("Importing files..."), _("Searching files for import, please wait..."),
                                                100, MainWindow(), kSearchProgress);
        for (long row : rows) {
            const DeviceAppInfo* app = RowApp(row);
            if (!app) continue;
            CDevFileNode* node = host->ImportAppDataFromDevice(sourceUdid, app->bundleId, app->name, app->version, m_mode == 1);
            // Asked before node is looked at, since fetching the app's data takes time in which a
            // device can go.
            if (hold.AnyGone()) break;
            if (!node) {
                noFiles.Add(app->name);
                continue;
            }
            const int found =
                node->CollectAppDataFiles(appIds, appNames, app->bundleId, targetIds, paths, sizes, progress.get(), total);
            if (found < 0) {
                // Closes the search dialog before the list is loaded again.
                progress.reset();
                if (!hold.AnyGone()) LoadApps(false);
                return;
            }
            if (found == 0) noFiles.Add(app->name);
        }
    }
    if (hold.AnyGone()) {
        TellDeviceGone();
        return;
    }
    if (!noFiles.empty()) {
        wxString text = _("No files found in source device of below App(s):\n");
        for (const wxString& name : noFiles) text += name + "\n";
        // Stays true for a single app, which has nothing left to copy; only a Yes with several
        // apps clears it.
        bool stop = true;
        if (rows.size() < 2) {
            Tell(text);
        } else {
            text += _("Do you want to continue?");
            stop = AskYesNo(text, _("Importing files...")) != wxYES;
        }
        if (stop) {
            LoadApps(false);
            return;
        }
    }
    if (m_fuse) {
        m_fuse->Close();
        m_fuse->m_device = m_device;
    }
    std::vector<AppImportFile> files;
    for (size_t i = 0; i < paths.size(); ++i) {
        AppImportFile file;
        file.sourceAppId = appIds[i];
        file.appName = appNames[i];
        file.targetAppId = targetIds[i];
        file.source = paths[i];
        // The file goes to the same place in the target's container as it has in the source's.
        file.containerPath = paths[i];
        // Already in megabytes here, unlike the byte sizes of a backup import.
        file.sizeMB = uint64_t(sizes[i]);
        files.push_back(file);
    }
    {
        // A second connection, to the source device, which lasts only for the copy; m_fuse serves
        // the target.
        CiFuse sourceFuse(source->m_device);
        CopyDeviceFilesToDevice(m_fuse, &sourceFuse, files, total, m_mode, [&hold] { return hold.AnyGone(); });
    }
    if (hold.AnyGone()) return;
    // The file explorer shows the imported files when it lists the app again.
    std::set<wxString> refreshed;
    for (const AppImportFile& file : files) {
        // Reloads each app once, however many of its files were in the list.
        if (!refreshed.insert(file.targetAppId).second) continue;
        CDevFileNode* node = host->FindDeviceAppGroupNode(targetUdid, file.targetAppId, m_mode == 1);
        if (!node) continue;
        // The old children are freed and their pointers dropped before LoadChildren fills the node
        // again; in another order the tree would keep freed nodes.
        node->m_childrenLoaded = false;
        for (CDevFileNode* child : node->m_children) DeleteDevFileTree(child);
        node->m_children.clear();
        node->LoadChildren();
    }
    LoadApps(false);
}

void CAppList::CopyDeviceFilesToDevice(CiFuse* target, CiFuse* source, std::vector<AppImportFile>& files,
                                       uint64_t total, int mode, const std::function<bool()>& gone) {
    CopyImportFiles(target, source, files, total, mode, nullptr, gone);
}

// ---- the copy loop ----

void CAppList::CopyImportFiles(CiFuse* target, CiFuse* source, std::vector<AppImportFile>& files, uint64_t total,
                               int mode, CBackupDeviceInfo* backup, const std::function<bool()>& gone) {
    // Comes before the test of target, so an empty list is reported even without a connection.
    if (files.empty()) {
        Tell(_("0 files imported to device."));
        return;
    }
    if (!target) return;
    auto progress = ui::Ui().CreateProgress(_("Importing files..."), _("Importing files to device, please wait..."), 100,
                                            MainWindow(), kCopyProgress);
    // The start time, done and total go into every copy call, so that progress covers the whole
    // import and not one file.
    const time_t start = std::time(nullptr);
    // Stays false between two devices, where backup is null.
    const bool decrypt = backup && backup->m_encrypted;
    uint64_t done = 0;
    int copied = 0;
    bool yesToAll = false, noToAll = false;
    wxString lastTarget, lastSource;
    // An empty std::function throws when called, so a missing callback counts as a device still
    // there.
    const auto deviceGone = [&gone] { return gone && gone(); };
    for (AppImportFile& file : files) {
        if (deviceGone()) {
            TellDeviceGone();
            return;
        }
        // The files of one app follow each other, so each container is opened once per app and not
        // once per file. With a source device its app sets the title, otherwise the target's does.
        if (source && file.sourceAppId != lastSource) {
            source->Open(file.sourceAppId.utf8_string().c_str(), mode == 1);
            lastSource = file.sourceAppId;
            if (progress) progress->SetTitle(_("Importing files of ") + file.appName);
        }
        if (file.targetAppId != lastTarget) {
            target->Open(file.targetAppId.utf8_string().c_str(), mode == 1);
            lastTarget = file.targetAppId;
            if (!source && progress) progress->SetTitle(_("Importing files of ") + file.appName);
        }
        const std::string containerPath = file.containerPath.utf8_string();
        struct stat st;
        // A result of 0 means the file already exists, and only then is the user asked. Yes for
        // all overwrites the later ones silently, No for all skips them.
        if (target->GetAttr(containerPath, &st) == 0) {
            if (noToAll) continue;
            if (!yesToAll) {
                bool forAll = false;
                const int answer =
                    ui::Ui().AskConflict(ui::ConflictKind::FileExists, file.containerPath, _("Import File"), MainWindow(), forAll);
                // Ends the import without a count; files copied so far stay on the device.
                if (answer == ui::ConflictCancel) return;
                if (answer == ui::ConflictYes) {
                    yesToAll = forAll;
                    noToAll = false;
                } else if (answer == ui::ConflictNo) {
                    noToAll = forAll;
                    continue;
                } else {
                    noToAll = false;
                }
            }
        }
        // An encrypted backup's file is copied from its plain copy, made by the store.
        wxString plainCopy;
        if (decrypt) {
            plainCopy = ExtractBackupFile(file.source, file.key, backup);
            if (plainCopy.empty()) return;  // the store said why
        }
        const std::string sourcePath = (decrypt ? plainCopy : file.source).utf8_string();
        const wxString prefix = _("Importing to: ") + file.containerPath + "\n";
        bool foldersMade = false;
        bool stop = false;
        // Repeats one file until it is copied, ignored or the import ends: 0 is done, 1 ends it
        // without a further question, -8 creates the folders once, and any other failure is put to
        // the user.
        while (true) {
            const int result = target->CopyFileToDevice(source, containerPath, sourcePath, file.sizeMB, total,
                                                        progress.get(), &done, prefix, start);
            if (result == 0) {
                ++copied;
                break;
            }
            if (result == 1) {
                stop = true;
                break;
            }
            // For "/Documents/a/b.txt" this makes "/Documents/a/" and tries again. foldersMade
            // limits it to one attempt, so a second -8 reaches the question below instead of
            // looping forever.
            if (result == -8 && !foldersMade) {
                target->MakeDirs((file.containerPath.BeforeLast('/') + "/").utf8_string());
                foldersMade = true;
                continue;
            }
            // A lost device also shows up as a failed copy; retrying would be pointless, so the
            // user is told that instead.
            if (deviceGone()) {
                TellDeviceGone();
                stop = true;
                break;
            }
            // Names the backup's stored file, not the temporary plain copy the user has never
            // seen.
            const wxString from = source ? file.containerPath : file.source;
            const int answer = ui::Ui().MessageBox(
                wxString::Format(_("Error occurred when importing\n%s\nTo\n%s\n%sError code: %d\n\nDo you want to retry?\n\n"
                                   "Yes to retry, No to ignore, Cancel to abort.\n\n"),
                                 from, file.containerPath, target->CopyFailureText(result) + "\n", result),
                _("Error"), wxYES_NO | wxCANCEL | wxICON_ERROR, nullptr);
            if (answer == wxYES) continue;
            // No leaves stop false and goes on with the next file; Cancel, or any other answer,
            // ends the import.
            if (answer != wxNO) stop = true;
            break;
        }
        // Every way out of the retry loop passes here, so no decrypted copy is left by it.
        // plainCopy is set only when decrypting, so the backup's own file is never removed.
        if (!plainCopy.empty()) wxRemoveFile(plainCopy);
        if (stop) return;
    }
    progress.reset();
    // Counts only files really copied, not those skipped as existing or ignored after an error.
    Tell(wxString::Format("%d files imported to device.", copied));
}
