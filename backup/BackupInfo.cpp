/*
 * Keeps the list of loaded backups and deletes backups from disk. Loading goes through
 * BackgroundLoad: the list hands it folders and waits in Next for each LoadedFolder, Take turns
 * that result into a record, a message or a skipped folder, and Keep appends the record. One
 * preload, held in a static, can be started ahead of a reload and is used only when its folder
 * list equals the one the reload finds. Deletion first removes the files a record names, and falls
 * back to removing the whole folder tree only when the folder lies below m_rootFolder, which
 * ReloadBackups sets.
 */
#include "backup/BackupInfo.h"

#include "backup/BackgroundLoad.h"
#include "backup/BackupRecords.h"
#include "platform/ConfinedFiles.h"
#include "platform/Paths.h"
#include "platform/UserInterface.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {
const wxString kTempBackupFolder = "Morvath_Temp";

// The path with every link resolved, or empty when it doesn't exist.
std::string Canonical(const wxString& path) {
    const std::string native = path.ToStdString(wxConvFile);
    // With a null buffer realpath allocates the result itself, so it has to be released with free
    // once it is copied.
    char* resolved = ::realpath(native.c_str(), nullptr);
    if (!resolved) return std::string();
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// Splits at slashes and drops empty parts, so "/a//b/" gives "a" and "b", and doubled or trailing
// slashes don't change a comparison.
std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

wxString Joined(const wxString& folder, const char* name) {
    return folder + wxS("/") + wxString::FromUTF8(name);
}
}  // namespace

CBackupInfo::CBackupInfo() = default;
CBackupInfo::~CBackupInfo() = default;

wxString GetBackupRootFolder() {
    if (platform::ProfileFolder().empty() && platform::AppDataFolder().empty()) {
        ui::Ui().MessageBox("Can not get location of application data.", _("Error"), wxOK | wxCENTRE,
                            nullptr);
        return wxEmptyString;
    }
    return platform::BackupRootFolder();
}

namespace {

// The backup folders below root, in the order the folder lists them; false when it can't be read.
bool ListBackupFolders(const wxString& root, std::vector<wxString>& folders) {
    // Silences the library's own log message for a folder that can't be opened; the callers decide
    // whether the user hears of it.
    wxLogNull noLog;
    wxDir dir(root);
    if (!dir.IsOpened()) return false;
    wxString name;
    // Without wxDIR_HIDDEN in the flags, hidden folders are not listed. The name is appended
    // directly, so root must end with a separator.
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_DIRS); more; more = dir.GetNext(&name))
        if (name != kTempBackupFolder) folders.push_back(root + name);
    return true;
}

// The one preload of the run; user-interface thread only.
std::unique_ptr<BackgroundLoad>& Preload() {
    static std::unique_ptr<BackgroundLoad> preload;
    return preload;
}

}  // namespace

void CBackupInfo::PreloadBackups() {
    // Without the user's folders the reload has something to say; it is left to say it.
    if (Preload() || (platform::ProfileFolder().empty() && platform::AppDataFolder().empty())) return;
    const wxString root = platform::BackupRootFolder();
    std::vector<wxString> folders;
    // Each failure here is silent: no preload is made, and the next ReloadBackups reads the
    // folders itself and shows the message.
    if (!wxDirExists(root) || !ListBackupFolders(root, folders) || folders.empty()) return;
    Preload() = std::make_unique<BackgroundLoad>(folders);
}

void CBackupInfo::DropPreload() { Preload().reset(); }

void CBackupInfo::ReloadBackups() {
    m_backups.clear();
    m_skippedFolders.clear();
    const wxString root = GetBackupRootFolder();
    // The preload is taken out before the folder checks, so the early returns below destroy it and
    // a later reload can't pick up an outdated one.
    std::unique_ptr<BackgroundLoad> load = std::move(Preload());
    if (root.empty() || !wxDirExists(root)) {
        ui::ShowMessage(_("iTunes backup folder not found, you can backup your device with Tolvane or iTunes then open with Tolvane.\n") +
                        root);
        return;
    }
    // Set only once the root is known to exist. While it is empty, DeleteBackup removes no folder
    // tree.
    m_rootFolder = root;

    std::vector<wxString> folders;
    if (!ListBackupFolders(root, folders)) {
        ui::ShowMessage(_("Can't open iTunes backup folder:\n") + root);
        return;
    }
    // The lists are compared in order as well as by content; a folder added or removed since the
    // preload started makes the reload begin again from nothing.
    if (!load || load->Folders() != folders) load = std::make_unique<BackgroundLoad>(folders);
    // Makes the load reachable for CancelLoading. Declared after the load, it is destroyed first,
    // so m_running never points at a load that is already gone.
    Running running(*this, *load);
    while (std::unique_ptr<LoadedFolder> next = load->Next(m_progressDialog)) Accept(*next);
}

int32_t CBackupInfo::LoadBackupFolder(const wxString& folder, bool showNotice, wxString* failure) {
    return Keep(ReadBackupFolder(folder, showNotice, failure));
}

int32_t CBackupInfo::Keep(std::unique_ptr<CBackupDeviceInfo> record) {
    if (!record) return -1;
    m_backups.push_back(std::move(record));
    return int32_t(m_backups.size() - 1);
}

std::unique_ptr<CBackupDeviceInfo> CBackupInfo::ReadBackupFolder(const wxString& folder, bool showNotice,
                                                                 wxString* failure) {
    BackgroundLoad load({folder});
    // A load started while another runs takes over m_running, and the destructor puts the outer
    // load back.
    Running running(*this, load);
    std::unique_ptr<LoadedFolder> result = load.Next(m_progressDialog);
    return result ? Take(*result, showNotice, failure) : nullptr;
}

void CBackupInfo::CancelLoading() {
    if (m_running) m_running->CancelAll();
}

int32_t CBackupInfo::Accept(LoadedFolder& result, bool showNotice, wxString* failure) {
    return Keep(Take(result, showNotice, failure));
}

std::unique_ptr<CBackupDeviceInfo> CBackupInfo::Take(LoadedFolder& result, bool showNotice, wxString* failure) {
    // A backup the user stopped is left out without a message box; the window says it is missing.
    if (result.cancelled) m_skippedFolders.push_back(result.folder);
    // A folder that yielded no record at all is dropped without a message; only a record that
    // failed to load has a reason to show.
    if (result.cancelled || !result.record) return nullptr;
    std::unique_ptr<CBackupDeviceInfo> record = std::move(result.record);
    if (!result.loaded) {
        const wxString said = _("Can't load backup in:\n") + result.folder + "\n" + record->m_errorText;
        if (failure)
            *failure = said;
        else
            ui::ShowMessage(said);
        return nullptr;
    }
    // Here the load succeeded, so text in m_errorText is a warning about the backup and not a
    // failure.
    if (showNotice && !record->m_errorText.empty()) ui::ShowMessage(record->m_errorText);
    // The known apps are the window thread's: the worker left the apps it could not name to here.
    record->NameUnnamedApps();
    return record;
}

bool IsFolderBelow(const wxString& folder, const wxString& root) {
    const std::string canonicalFolder = Canonical(folder);
    const std::string canonicalRoot = Canonical(root);
    if (canonicalFolder.empty() || canonicalRoot.empty()) return false;
    const auto inner = Components(canonicalFolder);
    const auto outer = Components(canonicalRoot);
    // An equal count of components means the same folder or one beside it, so only a longer path
    // can be strictly below. Whole components are compared: "/a/bc" is not below "/a/b".
    if (inner.size() <= outer.size()) return false;
    for (size_t i = 0; i < outer.size(); ++i)
        if (inner[i] != outer[i]) return false;
    return true;
}

bool CBackupInfo::DeleteBackup(CBackupDeviceInfo* record, bool deleteFiles) {
    if (!record) return true;
    if (deleteFiles && !DeleteBackupFiles(*record)) {
        // The folder still holds files the index doesn't name. Only a folder that really lies
        // inside the backup root, links resolved, is removed as a whole.
        bool removed = false;
        if (!m_rootFolder.empty() && IsFolderBelow(record->m_folder, m_rootFolder)) {
            // The resolved path is removed, the same one IsFolderBelow has just checked, and not
            // the name that may lead through a link.
            const wxString canonical(Canonical(record->m_folder).c_str(), wxConvFile);
            removed = RemoveFolderTree(canonical + wxFILE_SEP_PATH);
        }
        if (!removed)
            ui::ShowMessage(wxString::Format(
                _("There are some other files in the backup folder:\n%s\n\nYou can delete the folder manully."),
                record->m_folder));
    }
    // Erasing destroys the record, so the caller's pointer is invalid afterwards. This comes last
    // because the steps above still read the record's folder and files.
    for (auto it = m_backups.begin(); it != m_backups.end(); ++it) {
        if (it->get() == record) {
            m_backups.erase(it);
            break;
        }
    }
    return true;
}

bool DeleteBackupFiles(CBackupDeviceInfo& record) {
    wxLogNull noLog;
    auto progress = ui::Ui().CreateProgress(
        _("Deleting backup files..."), _("Deleting backup files, please wait..."), 100, ui::MainWindow(),
        ui::CancellableTimedProgress);
    // The five property lists of the tail count as steps too. With 95 files there are 100 steps,
    // so each file is one percent and the last tail file shows 99.
    const uint64_t steps = record.m_files.size() + 5;
    uint64_t done = 0;
    int shown = 0;
    const wxString& folder = record.m_folder;
    for (const auto& entry : record.m_files) {
        // The top four bits of a Unix mode are the file type: 0x4000 is a directory and 0xA000 a
        // symbolic link. Entries of these kinds are passed over.
        const uint16_t kind = entry->Mode() & 0xF000;
        if (!entry->RelativePath().empty() && kind != 0x4000 && kind != 0xA000) {
            if (!record.m_indexed) {
                if (!entry->HasMdinfo()) {
                    ::unlink((folder + "/" + entry->FileId() + ".mdbackup").fn_str());
                } else {
                    ::unlink((folder + "/" + entry->FileId() + ".mdinfo").fn_str());
                    ::unlink((folder + "/" + entry->FileId() + ".mddata").fn_str());
                }
            } else if (!entry->DataPath().empty()) {
                // Through a linked two-digit folder nothing goes: only the backup's own files.
                platform::RemoveFileBelow(folder, entry->DataPath());
                platform::RemoveFileBelow(folder, entry->DataPath() + ".bak");
            }
        }
        ++done;
        const int percent = int(done * 100 / steps);
        // The display is touched only when the whole percentage changes, not once for each of
        // possibly very many files.
        if (percent != shown) {
            shown = percent;
            if (progress) progress->Update(shown);
        }
    }
    // Failed removals are ignored, so names that this backup's layout doesn't have do no harm.
    // Whether anything was left behind shows in the final rmdir.
    const char* tail[] = {"Info.plist", "Manifest.plist", "Manifest.mbdb", "Manifest.mbdx", "Status.plist"};
    for (int k = 0; k < 5; ++k) {
        const wxString path = Joined(folder, tail[k]);
        ::unlink(path.fn_str());
        ::unlink((path + ".bak").fn_str());
        if (progress) progress->Update(int((done + uint64_t(k)) * 100 / steps));
    }
    // The Manifest.db layout also holds its index and keeps its files in two-character folders;
    // only emptied folders go.
    if (record.m_indexed) {
        const wxString index = Joined(folder, "Manifest.db");
        ::unlink(index.fn_str());
        ::unlink((index + ".bak").fn_str());
        // Tries every name from "00" to "ff". rmdir refuses a folder that still has something in
        // it, so unknown files survive and keep the backup folder too.
        for (int i = 0; i < 256; ++i) {
            const wxString sub = folder + wxString::Format("/%02x", i);
            ::rmdir(sub.fn_str());
        }
    }
    return ::rmdir(folder.fn_str()) == 0;
}

bool RemoveFolderTree(const wxString& folder) {
    wxLogNull noLog;
    // Trailing separators are cut, such as the one DeleteBackup appends, but a lone "/" keeps its
    // only character.
    wxString path = folder;
    while (path.length() > 1 && path.EndsWith(wxFILE_SEP_PATH)) path.RemoveLast();
    // Hidden names are left where they are, as a listing without hidden files would; they keep
    // their folders, which callers must hear of.
    return platform::RemoveTreeNoFollow(path.ToStdString(wxConvFile), platform::TreeKeep::HiddenNames) == 0;
}
