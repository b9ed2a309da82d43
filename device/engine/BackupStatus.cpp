#include "device/engine/BackupStatus.h"

#include "device/engine/DeviceHandles.h"
#include "device/engine/BackupEngine.h"
#include "device/engine/EngineRun.h"
#include "device/engine/EngineState.h"
#include "device/engine/LocalFiles.h"
#include "backup/PlistLimits.h"
#include "platform/AtomicFile.h"

#include <wx/string.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using device_handles::Plist;

std::string mb2_pending_status_path(const std::string& dataFolder, const std::string& udid) {
    return dataFolder + "/." + udid + ".Status.plist.morvath-pending";
}

namespace {

const char kUnfinished[] = "uploading";
const char kFinished[] = "finished";
constexpr long long kSecondsFrom1970To2001 = 978307200LL;

enum class ReadResult { Read, Absent, Failed, TooLarge };

// The whole regular file at path, not through a link, when it is at most limit bytes; error
// says why a read failed.
ReadResult ReadWhole(const std::string& path, std::string& bytes, uint64_t limit, int* error = nullptr) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = errno;
        return errno == ENOENT ? ReadResult::Absent : ReadResult::Failed;
    }
    struct stat status;
    ReadResult result = ReadResult::Read;
    errno = 0;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        result = ReadResult::Failed;
    else if (uint64_t(status.st_size) > limit)
        result = ReadResult::TooLarge;
    char buffer[65536];
    while (result == ReadResult::Read) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) result = ReadResult::Failed;
        if (n <= 0) break;
        bytes.append(buffer, size_t(n));
        // Grown while read.
        if (bytes.size() > limit) result = ReadResult::TooLarge;
    }
    if (error) *error = result == ReadResult::Failed ? (errno ? errno : EIO) : 0;
    ::close(fd);
    if (result != ReadResult::Read) bytes.clear();
    return result;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
    return platform::WriteFileAtomically(wxString::FromUTF8(path), bytes.data(), bytes.size());
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

plist_t Parse(const std::string& bytes) {
    plist_t node = nullptr;
    // The folder's file is outside input: libplist recurses once per level of nesting.
    if (!bytes.empty() && bytes.size() < (1u << 24) && PlistWithinLimits(bytes.data(), bytes.size()))
        plist_from_memory(bytes.data(), uint32_t(bytes.size()), &node);
    return node;
}

std::string ToXml(plist_t node) {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    std::string text = xml ? std::string(xml, length) : std::string();
    free(xml);
    return text;
}

std::string RandomUuid() {
    std::random_device source;
    std::string text;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", unsigned(source() & 0xFF));
        text += pair;
    }
    return text;
}

void SetString(plist_t dict, const char* key, const char* value) {
    plist_dict_set_item(dict, key, plist_new_string(value));
}

}  // namespace

bool BackupFolderMark::Begin(EngineRun& run, bool fullBackup, unsigned deviceVersion, bool createdFolder) {
    m_active = false;
    const std::string statusPath = run.backupFolder + "/Status.plist";
    const std::string pending = mb2_pending_status_path(run.dataFolder, run.udid);
    // What the folder holds is put back should the run fail, so a file that can't be read whole
    // stops the run before anything changes.
    const std::string infoPath = run.backupFolder + "/Info.plist";
    int infoError = 0, statusError = 0;
    const ReadResult info = ReadWhole(infoPath, m_priorInfo, MaxPlistFileBytes(PlistKind::Info), &infoError);
    const ReadResult status =
        info == ReadResult::Read || info == ReadResult::Absent
            ? ReadWhole(statusPath, m_priorStatus, MaxPlistFileBytes(PlistKind::Status), &statusError)
            : ReadResult::Absent;
    const struct {
        ReadResult result;
        const std::string* path;
        int error;
    } reads[] = {{info, &infoPath, infoError}, {status, &statusPath, statusError}};
    for (const auto& [result, path, error] : reads) {
        if (result == ReadResult::TooLarge) {
            EngineSetError("ERROR: \"%s\" is larger than any device writes; the backup folder was left as it is.\n",
                           path->c_str());
            return false;
        }
        if (result == ReadResult::Failed) {
            EngineSetError("ERROR: Could not read \"%s\": %s; the backup folder was left as it is.\n", path->c_str(),
                           std::strerror(error ? error : EIO));
            return false;
        }
    }
    m_hadInfo = info == ReadResult::Read;
    m_hadStatus = status == ReadResult::Read;
    m_createdFolder = createdFolder;

    // The folder's own status with its state changed, so that the rest of what it says stays.
    Plist prior;
    if (m_hadStatus) prior.reset(Parse(m_priorStatus));
    Plist marker;
    if (prior && plist_get_node_type(prior.get()) == PLIST_DICT) {
        marker.reset(plist_copy(prior.get()));
    } else {
        marker.reset(plist_new_dict());
        SetString(marker.get(), "BackupState", "new");
    }
    plist_dict_set_item(marker.get(), "Date",
                        plist_new_date(int32_t(std::time(nullptr) - kSecondsFrom1970To2001), 0));
    // Without a status of the last backup no device backs up incrementally: the backup is full.
    plist_dict_set_item(marker.get(), "IsFullBackup", plist_new_bool(fullBackup || !m_hadStatus));
    SetString(marker.get(), "SnapshotState", kUnfinished);
    if (!plist_dict_get_item(marker.get(), "UUID")) SetString(marker.get(), "UUID", RandomUuid().c_str());
    if (!plist_dict_get_item(marker.get(), "Version"))
        SetString(marker.get(), "Version", deviceVersion >= 0x0A0000 ? "3.3" : "2.4");
    m_marker = ToXml(marker.get());

    // The device reads the status the folder had before the mark.
    errno = 0;
    const bool ok = (m_hadStatus ? WriteWhole(pending, m_priorStatus) : RemoveFile(pending)) && !m_marker.empty() &&
                    WriteWhole(statusPath, m_marker);
    if (!ok) {
        const int error = errno ? errno : EIO;
        RemoveFile(pending);
        EngineSetError("ERROR: Could not mark the backup in \"%s\" as in progress: %s\n", run.backupFolder.c_str(),
                       std::strerror(error));
        return false;
    }
    run.statusPath = statusPath;
    run.pendingStatusPath = pending;
    run.statusFromDevice = false;
    run.folderChanged = false;
    m_active = true;
    return true;
}

int BackupFolderMark::End(EngineRun& run, int result) {
    if (!m_active) return result;
    m_active = false;
    const std::string statusPath = run.statusPath;
    const std::string pending = run.pendingStatusPath;
    run.statusPath.clear();
    run.pendingStatusPath.clear();

    if (result == 0) {
        errno = 0;
        bool stored = run.statusFromDevice && ::rename(pending.c_str(), statusPath.c_str()) == 0;
        const bool lost = run.statusFromDevice && !stored && errno == ENOENT;
        if (!stored && (!run.statusFromDevice || lost)) {
            // The device reported success without a status of its own there: the mark, finished
            // now. When the device had replaced the earlier status, its identity is stale too: a
            // new one, so that no device takes this folder for its last backup and the next one
            // here is full.
            Plist marker;
            marker.reset(Parse(m_marker));
            if (marker) {
                SetString(marker.get(), "SnapshotState", kFinished);
                plist_dict_set_item(marker.get(), "Date",
                                    plist_new_date(int32_t(std::time(nullptr) - kSecondsFrom1970To2001), 0));
                if (lost) SetString(marker.get(), "UUID", RandomUuid().c_str());
            }
            errno = 0;
            stored = marker && WriteWhole(statusPath, ToXml(marker.get()));
        }
        RemoveFile(pending);
        if (!stored) {
            EngineSetError("ERROR: Could not store Status.plist in \"%s\": %s\n", run.backupFolder.c_str(),
                           std::strerror(errno ? errno : EIO));
            return EngineFailed;
        }
        return 0;
    }

    RemoveFile(pending);
    if (run.folderChanged) return result;
    // Nothing of the device's reached the folder: it is put back as it was.
    const std::string infoPath = run.backupFolder + "/Info.plist";
    // Info.plist first: should the status fail to go back, the mark stays and says so.
    if (m_hadInfo) WriteWhole(infoPath, m_priorInfo);
    else RemoveFile(infoPath);
    if (m_hadStatus) WriteWhole(statusPath, m_priorStatus);
    else RemoveFile(statusPath);
    if (m_createdFolder) ::rmdir(run.backupFolder.c_str());  // only when nothing else came in
    return result;
}

bool mb2_backup_status_for_read(const EngineRun& run, std::string& local) {
    if (run.statusPath.empty() || local != run.statusPath) return false;
    local = run.pendingStatusPath;
    return true;
}

bool mb2_backup_status_for_change(EngineRun& run, std::string& local) {
    if (!mb2_backup_status_for_read(run, local)) return false;
    run.statusFromDevice = true;
    return true;
}

bool mb2_backup_marked_unfinished(const std::string& folder) {
    std::string bytes;
    if (ReadWhole(folder + "/Status.plist", bytes, MaxPlistFileBytes(PlistKind::Status)) != ReadResult::Read)
        return false;
    Plist status;
    status.reset(Parse(bytes));
    plist_t state = status && plist_get_node_type(status.get()) == PLIST_DICT
                        ? plist_dict_get_item(status.get(), "SnapshotState")
                        : nullptr;
    if (!state || plist_get_node_type(state) != PLIST_STRING) return true;
    const char* text = plist_get_string_ptr(state, nullptr);
    return !text || std::strcmp(text, kFinished) != 0;
}
