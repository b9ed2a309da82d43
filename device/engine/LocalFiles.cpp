/*
 * Does the file work that a device asks for in a backup or restore, on the computer's disk. A
 * handler takes device paths from its message, mb2_local_path turns them into paths below the
 * run's data or write folder or refuses them, a helper does the work, and the outcome goes back as
 * a status response. Helpers report C error numbers, which the handlers translate into the
 * device's codes when they answer. Resolved paths pass through the mb2_backup_status functions
 * before files are listed, copied, moved or removed. Copies go through BesideFile, so that a
 * target keeps its old content until the new one is complete.
 */
#include "device/engine/LocalFiles.h"

#include "backup/CompactText.h"
#include "backup/PlistLimits.h"
#include "device/engine/DeviceReplies.h"
#include "device/engine/BackupStatus.h"
#include "device/engine/EngineRun.h"
#include "device/engine/EngineState.h"
#include "device/engine/MessageLoop.h"
#include "platform/ConfinedFiles.h"

#include <wx/string.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Seconds between 1970 and 2001, the epoch of property-list dates.
constexpr long kPlistEpoch = 978307200;

// Byte by byte: the toolkit's decoder also takes overlong forms and values past U+10FFFF.
bool IsUtf8(const char* text) {
    return text && compact::IsUtf8(text);
}

// The removal result for a C error number.
int RemovalResult(int errnum) {
    // Folds error numbers into four results: EACCES and ENOTDIR, for example, both become EFAULT.
    // ENOENT is kept apart because mb2_handle_remove_items takes a missing path as already
    // removed.
    switch (errnum) {
        case 0: return 0;
        case ENOENT: return ENOENT;
        case EEXIST: return EEXIST;
        default: return EFAULT;
    }
}

// Owns one descriptor. Copying is ruled out because two owners would close the same number twice,
// and the second close could hit a file opened in between.
struct Fd {
    int fd = -1;
    explicit Fd(int value) : fd(value) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // Closes now, reporting the result (a failed close can mean lost data).
    int Close() {
        const int rc = fd >= 0 ? ::close(fd) : 0;
        // Keeps the destructor from closing the number again; a second Close reports 0.
        fd = -1;
        return rc;
    }
};

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

// A folder opened for listing without following a link at its last element.
Dir OpenFolder(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Dir();
    DIR* dir = ::fdopendir(fd);
    // On success the DIR has taken over the descriptor and closedir releases it; on failure it is
    // still this function's to close.
    if (!dir) ::close(fd);
    return Dir(dir);
}

bool IsDotOrDotDot(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}


// Items count from 0, so index 1 needs an array of at least 2.
bool IsStringItem(plist_t message, uint32_t index) {
    return message && plist_get_node_type(message) == PLIST_ARRAY && plist_array_get_size(message) > index &&
           plist_get_node_type(plist_array_get_item(message, index)) == PLIST_STRING;
}

// The status answer for a failure of errnum: the device's code and the C library's text.
void SendFailure(EngineRun& run, int errnum, plist_t value = nullptr) {
    mb2_send_status(run, mb2_device_error_code(errnum), std::strerror(errnum), value);
}

std::string Join(const std::string& folder, const std::string& name) { return folder + "/" + name; }

// A name beside path that nothing uses yet, for a folder that is moved aside.
std::string AsideName(const std::string& path) {
    // For "a/b" in process 4321 the first try is "a/b.morvath-aside-4321-0". A name counts as free
    // when lstat reports ENOENT; other failures, such as a lack of permission, count as taken.
    // After 1000 tries the result is empty, which MoveOnto reports as EEXIST.
    for (int i = 0; i < 1000; ++i) {
        const std::string candidate = path + ".morvath-aside-" + std::to_string(::getpid()) + "-" + std::to_string(i);
        struct stat status;
        if (::lstat(candidate.c_str(), &status) != 0 && errno == ENOENT) return candidate;
    }
    return std::string();
}

// Removes whatever is at path: a folder with its contents, else the file or link itself.
int RemovePath(const std::string& path) {
    // The status is that of the path itself, so a link to a folder is removed as a link and the
    // folder behind it stays. A missing path falls through to DeleteFileUtf8, which gives ENOENT.
    struct stat status;
    if (mb2_stat_utf8(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return mb2_remove_tree(path.c_str());
    return DeleteFileUtf8(path.c_str());
}

// Moves old onto target. A file (or link) target is replaced by the rename itself, atomically;
// a folder target, or any target of a folder, is first renamed aside and put back when the move
// fails, so that a failed move never loses it. 0 or the C error number.
int MoveOnto(const std::string& from, const std::string& target) {
    struct stat targetStatus, fromStatus;
    const bool targetExists = ::lstat(target.c_str(), &targetStatus) == 0;
    const bool fromIsFolder = ::lstat(from.c_str(), &fromStatus) == 0 && S_ISDIR(fromStatus.st_mode);
    // A plain rename does for a free target and for a file onto a file. The rest need the detour,
    // since rename refuses a folder onto a file, a file onto a folder and a folder onto a folder
    // that isn't empty.
    if (!targetExists || (!S_ISDIR(targetStatus.st_mode) && !fromIsFolder))
        return ::rename(from.c_str(), target.c_str()) == 0 ? 0 : errno;
    const std::string aside = AsideName(target);
    if (aside.empty()) return EEXIST;
    if (::rename(target.c_str(), aside.c_str()) != 0) return errno;
    if (::rename(from.c_str(), target.c_str()) != 0) {
        // Saved first, because the rename that puts the target back may change errno. With a
        // missing source and a folder as target, the folder goes aside, the move fails with
        // ENOENT, and the folder returns to its name.
        const int error = errno;
        ::rename(aside.c_str(), target.c_str());
        return error;
    }
    // The move is done by now, so the outcome of this removal does not change the result.
    RemovePath(aside);
    return 0;
}

}  // namespace

// write may take fewer bytes than asked: if 60 of 100 go out, the next call sends the other 40. On
// failure errno holds the reason, and part of the data may have been written.
bool mb2_write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;  // nothing more fits
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

// The arguments must end with a null const char*, which is what stops the loop. Separators are
// added without a look at what is there: "a/" and "b" give "a//b". The result comes from strdup,
// so the caller releases it with free.
char* mb2_join_path(const char* first, ...) {
    if (!first) return nullptr;
    std::string joined = first;
    va_list args;
    va_start(args, first);
    while (const char* next = va_arg(args, const char*)) {
        joined += '/';
        joined += next;
    }
    va_end(args);
    return ::strdup(joined.c_str());
}

// Describes a link itself and not what it points to, which is what lets callers tell links apart.
// Sets errno on failure, to EINVAL for a null path or one that is not UTF-8.
int mb2_stat_utf8(const char* path, struct stat* status) {
    if (!path || !IsUtf8(path)) {
        errno = EINVAL;
        return -1;
    }
    return ::lstat(path, status) == 0 ? 0 : -1;
}

int DeleteFileUtf8(const char* path) {
    if (!path || !*path || !IsUtf8(path)) return EFAULT;
    // unlink never follows a link and refuses a folder.
    return ::unlink(path) == 0 ? 0 : RemovalResult(errno);
}

// Collects what lies below folder, not folder itself. A folder that can't be opened adds nothing
// and reports no error.
void mb2_list_tree(const char* folder, std::deque<std::string>& files, std::deque<std::string>& folders) {
    Dir dir = OpenFolder(folder);
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (IsDotOrDotDot(entry->d_name)) continue;
        const std::string path = Join(folder, entry->d_name);
        struct stat status;
        if (::fstatat(dirfd(dir.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return;
        if (S_ISDIR(status.st_mode)) {
            // Pushed to the front before the descent, so deeper folders land ahead of their
            // parents: "t/a" holding "t/a/b" gives "t/a/b", "t/a". Removing folders in that order
            // finds each one already rid of its sub-folders.
            folders.push_front(path);
            mb2_list_tree(path.c_str(), files, folders);
        } else {
            files.push_front(path);
        }
    }
}

// Takes real folders alone: a file or a link at the path gives ENOTDIR, which RemovalResult
// reports as EFAULT.
int mb2_remove_tree(const char* folder) {
    if (!folder || !IsUtf8(folder)) return EFAULT;
    struct stat status;
    if (::lstat(folder, &status) != 0) return RemovalResult(errno);
    if (!S_ISDIR(status.st_mode)) return RemovalResult(ENOTDIR);
    // By descriptors: a device's moves can nest a tree past the longest path the system takes.
    return RemovalResult(platform::RemoveTreeNoFollow(folder));
}

// Tries the path itself first and climbs when its parent is missing. With just "a" present,
// "a/b/c" fails with ENOENT, the inner call makes "a/b", and the mkdir near the end makes "c".
// Returns 0, or -1 with errno set.
int mb2_make_folder_path(const char* path) {
    if (!path || !*path) {
        errno = EINVAL;
        return -1;
    }
    if (::mkdir(path, 0755) == 0 || errno == EEXIST) {
        struct stat status;
        // EEXIST says that the name is taken, not by what. A real folder is a success; a file or a
        // link, even one to a folder, is a failure.
        if (::lstat(path, &status) == 0 && S_ISDIR(status.st_mode)) return 0;
        errno = EEXIST;
        return -1;
    }
    if (errno != ENOENT) return -1;
    std::string parent = path;
    while (parent.size() > 1 && (parent.back() == '/' || parent.back() == '\\')) parent.pop_back();
    // The recursion ends here: "x" and "/x" have no parent left to make. Both slashes count as
    // separators.
    const size_t cut = parent.find_last_of("/\\");
    if (cut == std::string::npos || cut == 0) {
        errno = ENOENT;
        return -1;
    }
    parent.resize(cut);
    if (mb2_make_folder_path(parent.c_str()) != 0) return -1;
    if (::mkdir(path, 0755) == 0) return 0;
    struct stat status;
    // The folder may have been made by someone else since the first try, so one that is there now
    // is a success too.
    return ::lstat(path, &status) == 0 && S_ISDIR(status.st_mode) ? 0 : -1;
}

// Content goes to "<target>.morvath-part" until Finish renames it over the target. The order is
// Open, Write as often as needed, then Finish or Abandon; an unfinished earlier file is dropped
// first. Returns 0 or the C error number.
int BesideFile::Open(const std::string& target) {
    Abandon();
    m_target = target;
    m_part = target + ".morvath-part";
    // Made anew: a name left by an earlier run may itself be a link to another file.
    if (::unlink(m_part.c_str()) != 0 && errno != ENOENT) return errno;
    // O_EXCL makes the open fail when the name has come back since the unlink, so what is written
    // goes to a new file.
    m_fd = ::open(m_part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    return m_fd < 0 ? errno : 0;
}

// A failed write drops the part file and closes the descriptor. Calls after that return 0 and
// write nothing, so the caller has to keep the first error.
int BesideFile::Write(const char* data, size_t size) {
    if (m_fd < 0 || mb2_write_all(m_fd, data, size)) return 0;
    const int error = errno;
    Abandon();
    return error;
}

int BesideFile::Finish() {
    if (m_fd < 0) return 0;
    const int fd = m_fd;
    // Cleared first, so that a later Abandon does nothing and can't close the number again.
    m_fd = -1;
    // The close comes before the rename because it can still report lost data; the target is then
    // left as it was and the part file goes.
    if (::close(fd) != 0 || ::rename(m_part.c_str(), m_target.c_str()) != 0) {
        const int error = errno;
        ::unlink(m_part.c_str());
        return error;
    }
    return 0;
}

void BesideFile::Abandon() {
    if (m_fd < 0) return;
    ::close(m_fd);
    m_fd = -1;
    ::unlink(m_part.c_str());
}

int mb2_copy_local_file(const char* source, const char* target) {
    // Not blocking: a pipe put where a file was must not hang the run.
    Fd in(::open(source, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    if (in.fd >= 0 && (::fstat(in.fd, &status) != 0 || !S_ISREG(status.st_mode))) {
        // Sets in.fd to -1, so the test below handles a failed open and a wrong file type alike.
        // errno is set after the close, which could change it.
        in.Close();
        errno = EINVAL;
    }
    if (in.fd < 0) {
        const int error = errno;
        EngineSetError("Cannot open source path '%s'.\n", source);
        return error;
    }
    // A link where the copy should go is refused, as a write through it would be.
    BesideFile out;
    const int opened = ::lstat(target, &status) == 0 && S_ISLNK(status.st_mode) ? ELOOP : out.Open(target);
    if (opened) {
        EngineSetError("Cannot open destination file '%s'.\n", target);
        return opened;
    }
    std::vector<char> buffer(1 << 16);
    int error = 0;
    while (true) {
        const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = errno;
            EngineSetError("Cannot read source path '%s'.\n", source);
            break;
        }
        if (got == 0) break;
        if ((error = out.Write(buffer.data(), size_t(got))) != 0) {
            EngineSetError("Cannot write destination file '%s'.\n", target);
            break;
        }
    }
    if (in.Close() != 0) {
        EngineSetError("Error closing source file.\n");
        if (!error) error = errno;
    }
    // A half-written copy is no copy: the target stays as it was.
    if (error) {
        out.Abandon();
        return error;
    }
    if ((error = out.Finish()) != 0) EngineSetError("Error closing destination file.\n");
    return error;
}

int mb2_copy_local_folder(const char* source, const char* target) {
    if (!source || !target) return EINVAL;
    struct stat status;
    if (mb2_stat_utf8(source, &status) != 0 || !S_ISDIR(status.st_mode)) {
        const int error = errno ? errno : ENOTDIR;
        EngineSetError("ERROR: Source directory does not exist '%s': %s (%d)\n", source, std::strerror(error), error);
        return error;
    }
    if (mb2_stat_utf8(target, &status) != 0 || !S_ISDIR(status.st_mode)) {
        if (mb2_make_folder_path(target) != 0) {
            const int error = errno;
            EngineSetError("ERROR: Unable to create destination directory '%s': %s (%d)\n", target,
                           std::strerror(error), error);
            return error;
        }
    }
    Dir dir = OpenFolder(source);
    if (!dir) return errno;
    int result = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (IsDotOrDotDot(entry->d_name)) continue;
        struct stat entryStatus;
        // Only the folder's own files: sub-folders are not descended into, links not followed.
        if (::fstatat(dirfd(dir.get()), entry->d_name, &entryStatus, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(entryStatus.st_mode))
            continue;
        const int error = mb2_copy_local_file(Join(source, entry->d_name).c_str(), Join(target, entry->d_name).c_str());
        // A failed file does not stop the copy: the others are still tried, and the first error is
        // what the caller gets.
        if (error && !result) result = error;
    }
    return result;
}

// Returns null on failure, else a plist the caller frees. The size is checked before the buffer is
// made, so a huge file costs no memory.
plist_t mb2_read_plist_file(const char* path, PlistKind kind) {
    if (!path) return nullptr;
    // Never through a link, nor waiting on a pipe planted in its place.
    Fd in(::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    if (in.fd < 0 || ::fstat(in.fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0 ||
        uint64_t(status.st_size) > MaxPlistFileBytes(kind))
        return nullptr;
    std::vector<char> bytes(size_t(status.st_size));
    size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t got = ::read(in.fd, bytes.data() + have, bytes.size() - have);
        if (got < 0 && errno == EINTR) continue;
        // A read of 0 bytes here means that the file has shrunk since fstat; it is refused rather
        // than parsed in part.
        if (got <= 0) return nullptr;
        have += size_t(got);
    }
    plist_t plist = nullptr;
    const bool binary = have > 8 && std::memcmp(bytes.data(), "bplist00", 8) == 0;
    if (binary) {
        // The limits are tested on the raw bytes, before the parser builds nodes from them. A file
        // beyond them leaves plist null.
        if (BinaryPlistWithinLimits(bytes.data(), have, MaxPlistNodes(kind))) plist_from_bin(bytes.data(), uint32_t(have), &plist);
    } else if (TextPlistWithinLimits(bytes.data(), have)) {
        plist_from_xml(bytes.data(), uint32_t(have), &plist);
    }
    return plist;
}

// ---- device paths ----

bool mb2_split_device_path(const std::string& devicePath, std::vector<std::string>& elements) {
    elements.clear();
    std::string path = devicePath;
    // One slash at the end is allowed: "a/b/" gives "a" and "b". "a/b//" keeps an empty last
    // element, which is refused below, and a lone "/" fails the test for a leading slash.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    // The search for a NUL has to come before c_str() is relied on, since the UTF-8 test would
    // stop at the NUL and miss what follows it.
    if (path.empty() || path.find('\0') != std::string::npos || !IsUtf8(path.c_str())) return false;
    if (path[0] == '/' || path[0] == '\\') return false;
    // Refuses a drive letter, as in "C:x". A one-letter name followed by a colon is refused with
    // it.
    if (path.size() > 1 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) return false;
    size_t start = 0;
    while (true) {
        const size_t slash = path.find('/', start);
        elements.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    for (const auto& element : elements) {
        if (element.empty() || element == "." || element == "..") return false;
        // Another system takes a backslash for a separator: "a\..\b" is refused as well.
        size_t from = 0;
        // Goes through the pieces between backslashes and refuses one that is exactly "..". A name
        // such as "a\b" or "x..y" passes and stays a single element.
        while (true) {
            const size_t cut = element.find('\\', from);
            if (element.compare(from, cut == std::string::npos ? std::string::npos : cut - from, "..") == 0)
                return false;
            if (cut == std::string::npos) break;
            from = cut + 1;
        }
    }
    return true;
}

// Appends the elements from first on to base. Base "/d", elements "r", "x", "f" and first 1 give
// "/d/x/f", with "/d/x" checked on the way. An empty base gives EPERM, and no element left gives
// EINVAL; local is then empty.
bool mb2_path_below(const std::string& base, const std::vector<std::string>& elements, size_t first,
                    std::string& local, int& errnum) {
    local.clear();
    if (base.empty()) {
        errnum = EPERM;
        return false;
    }
    if (first >= elements.size()) {
        errnum = EINVAL;
        return false;
    }
    // No folder on the way may be a link: the device's names stay below the base.
    std::string walked = base;
    for (size_t i = first; i < elements.size(); ++i) {
        walked += "/" + elements[i];
        // The last element is not examined. Whether a link is acceptable there is for the code
        // that uses the path, by lstat or O_NOFOLLOW.
        if (i + 1 == elements.size()) break;
        struct stat status;
        if (::lstat(walked.c_str(), &status) != 0) continue;  // made later, as a real folder
        if (S_ISLNK(status.st_mode)) {
            errnum = ELOOP;
            return false;
        }
        if (!S_ISDIR(status.st_mode)) {
            errnum = ENOTDIR;
            return false;
        }
    }
    local = walked;
    errnum = 0;
    return true;
}

// Reads resolve below the data folder, the other uses below the write folder. On success errnum is
// 0; on refusal local is empty and errnum says why.
bool mb2_local_path(const EngineRun& run, const std::string& devicePath, DevicePathUse use, std::string& local,
                    int& errnum) {
    local.clear();
    const std::string& base = use == DevicePathUse::Read ? run.dataFolder : run.writeFolder;
    // The encryption change has no folder at all: every file message is answered with an error.
    if (base.empty()) {
        errnum = EPERM;
        return false;
    }
    // Set ahead for the refusals below, which return without a reason of their own; mb2_path_below
    // overwrites it.
    errnum = EINVAL;
    std::vector<std::string> elements;
    if (!mb2_split_device_path(devicePath, elements)) return false;
    // With ownRoot "U", "V/x" is refused for each use. "U" alone is refused for Write, so that a
    // move or removal can't take the whole folder, but accepted for Read and Create. An empty
    // ownRoot lifts both rules.
    if (!run.ownRoot.empty()) {
        if (elements[0] != run.ownRoot) return false;
        if (use == DevicePathUse::Write && elements.size() < 2) return false;
    }
    return mb2_path_below(base, elements, 0, local, errnum);
}

bool mb2_local_path(const EngineRun& run, plist_t devicePath, DevicePathUse use, std::string& local, int& errnum) {
    if (!devicePath || plist_get_node_type(devicePath) != PLIST_STRING) {
        local.clear();
        errnum = EINVAL;
        return false;
    }
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(devicePath, &length);
    // Built with its length, so a NUL inside the text reaches the test in mb2_split_device_path
    // and does not cut the path short unseen.
    return mb2_local_path(run, std::string(text ? text : "", text ? size_t(length) : 0), use, local, errnum);
}

// ---- handlers ----

void mb2_handle_list_directory(EngineRun& run, plist_t message) {
    if (plist_get_node_type(message) != PLIST_ARRAY || plist_array_get_size(message) < 2) return;
    if (!IsStringItem(message, 1)) {
        EngineSetError("ERROR: Malformed DLContentsOfDirectory message\n");
        return;
    }
    std::string folder;
    int errnum = 0;
    // Made before the path is checked because a refusal sends it too, as an empty dictionary.
    plist_t listing = plist_new_dict();
    if (!mb2_local_path(run, plist_array_get_item(message, 1), DevicePathUse::Read, folder, errnum)) {
        SendFailure(run, errnum, listing);
        plist_free(listing);
        return;
    }
    // A folder that can't be opened, such as one not made yet, is answered with an empty listing
    // and code 0.
    if (Dir dir = OpenFolder(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir.get())) {
            if (IsDotOrDotDot(entry->d_name)) continue;
            struct stat status;
            const char* type = "DLFileTypeUnknown";
            uint64_t size = 0;
            long when = 0;
            // During a backup the device sees its own Status.plist, or none yet.
            std::string path = Join(folder, entry->d_name);
            const bool statusRedirected = mb2_backup_status_for_read(run, path);
            // Links are not followed, so a link is listed as unknown with its own size. An entry
            // that can't be examined, such as a name that isn't UTF-8, is listed as unknown too,
            // with size 0 and the date 0 - 978307200, the start of 1970.
            const bool found = mb2_stat_utf8(path.c_str(), &status) == 0;
            if (statusRedirected && !found) continue;
            if (found) {
                if (S_ISDIR(status.st_mode))
                    type = "DLFileTypeDirectory";
                else if (S_ISREG(status.st_mode))
                    type = "DLFileTypeRegular";
                size = uint64_t(status.st_size);
                // The time of last access stands in for a modification time of zero or less.
                when = status.st_mtime > 0 ? long(status.st_mtime) : long(status.st_atime);
            }
            plist_t item = plist_new_dict();
            plist_dict_set_item(item, "DLFileType", plist_new_string(type));
            plist_dict_set_item(item, "DLFileSize", plist_new_uint(size));
            plist_dict_set_item(item, "DLFileModificationDate", plist_new_date(int32_t(when - kPlistEpoch), 0));
            plist_dict_set_item(listing, entry->d_name, item);
        }
    }
    mb2_send_status(run, 0, nullptr, listing);
    plist_free(listing);
}

void mb2_handle_make_directory(EngineRun& run, plist_t message) {
    if (plist_get_node_type(message) != PLIST_ARRAY || plist_array_get_size(message) < 2) return;
    std::string folder;
    int errnum = 0;
    // The Create use lets the device make its own root folder, a path of one element that Write
    // would refuse.
    if (!mb2_local_path(run, plist_array_get_item(message, 1), DevicePathUse::Create, folder, errnum)) {
        SendFailure(run, errnum);
        return;
    }
    if (mb2_make_folder_path(folder.c_str()) == 0) {
        mb2_send_status(run, 0, nullptr, nullptr);
        return;
    }
    // Saved before the calls below can change it. EEXIST means that something other than a folder
    // holds the name, as an existing folder was a success; it is sent as a failure but not
    // recorded as an engine error.
    errnum = errno;
    if (errnum != EEXIST) EngineSetError("mkdir: %s (%d)\n", std::strerror(errnum), errnum);
    SendFailure(run, errnum);
}

// The message maps old paths to new ones. The moves run one by one and stop at the first failure,
// whose code is sent; moves made before it stay in place.
void mb2_handle_move_items(EngineRun& run, plist_t message) {
    plist_t moves = plist_get_node_type(message) == PLIST_ARRAY && plist_array_get_size(message) > 1
                        ? plist_array_get_item(message, 1)
                        : nullptr;
    plist_t empty = plist_new_dict();
    if (!moves || plist_get_node_type(moves) != PLIST_DICT) {
        EngineSetError("Could not create dict iterator\n");
        mb2_send_status(run, -1, "Could not create dict iterator", empty);
        plist_free(empty);
        return;
    }
    int code = 0;
    std::string text;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(moves, &iter);
    while (iter) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(moves, iter, &key, &value);
        if (!key) break;
        // The key was allocated for this loop and is copied and freed at once, so the exits below
        // have nothing to release. The value still belongs to the message.
        const std::string from = key;
        free(key);
        if (!value || plist_get_node_type(value) != PLIST_STRING) continue;
        std::string oldPath, newPath;
        int errnum = 0;
        if (!mb2_local_path(run, from, DevicePathUse::Write, oldPath, errnum) ||
            !mb2_local_path(run, value, DevicePathUse::Write, newPath, errnum)) {
            code = mb2_device_error_code(errnum);
            text = std::strerror(errnum);
            break;
        }
        mb2_backup_status_for_change(run, oldPath);
        mb2_backup_status_for_change(run, newPath);
        errnum = MoveOnto(oldPath, newPath);
        if (errnum) {
            EngineSetError("Renameing '%s' to '%s' failed: %s (%d)\n", oldPath.c_str(), newPath.c_str(),
                           std::strerror(errnum), errnum);
            code = mb2_device_error_code(errnum);
            text = std::strerror(errnum);
            break;
        }
    }
    free(iter);
    mb2_send_status(run, code, code ? text.c_str() : nullptr, empty);
    plist_free(empty);
}

// Goes on after a failure and reports the last one. If the first of three paths fails, the second
// is removed and the third is missing, the answer carries the error of the first.
void mb2_handle_remove_items(EngineRun& run, plist_t message) {
    plist_t paths = plist_get_node_type(message) == PLIST_ARRAY && plist_array_get_size(message) > 1
                        ? plist_array_get_item(message, 1)
                        : nullptr;
    int code = 0;
    std::string text;
    const uint32_t count = paths && plist_get_node_type(paths) == PLIST_ARRAY ? plist_array_get_size(paths) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        plist_t item = plist_array_get_item(paths, i);
        if (plist_get_node_type(item) != PLIST_STRING) continue;
        std::string path;
        int errnum = 0;
        if (!mb2_local_path(run, item, DevicePathUse::Write, path, errnum)) {
            code = mb2_device_error_code(errnum);
            text = std::strerror(errnum);
            continue;
        }
        mb2_backup_status_for_change(run, path);
        const int result = RemovePath(path);
        if (result == 0 || result == ENOENT) continue;
        code = mb2_device_error_code(result);
        text = std::strerror(result);
        const std::string devicePath = PlistStringValue(item);
        // The comparison starts after the first slash, so "U/Manifest.mbdx" matches and
        // "U/x/Manifest.mbdx" does not. A match silences the printed line alone; the code still
        // goes to the device.
        const size_t slash = devicePath.find('/');
        // The device removes its index of older systems without minding a failure.
        if (slash == std::string::npos || devicePath.compare(slash + 1, std::string::npos, "Manifest.mbdx") != 0)
            std::printf("Could not remove '%s': %s (%d)\n", path.c_str(), text.c_str(), result);
    }
    plist_t empty = plist_new_dict();
    mb2_send_status(run, code, code ? text.c_str() : nullptr, empty);
    plist_free(empty);
}

void mb2_handle_copy_item(EngineRun& run, plist_t message) {
    // Covers a malformed message, for which no path is resolved. Once both paths resolve it is 0,
    // and the copy below replaces it with its own result, so one test at the end picks the answer.
    int errnum = EINVAL;
    std::string source, target;
    if (IsStringItem(message, 1) && IsStringItem(message, 2) &&
        mb2_local_path(run, plist_array_get_item(message, 1), DevicePathUse::Read, source, errnum) &&
        mb2_local_path(run, plist_array_get_item(message, 2), DevicePathUse::Write, target, errnum)) {
        mb2_backup_status_for_read(run, source);
        mb2_backup_status_for_change(run, target);
        struct stat status;
        if (mb2_stat_utf8(source.c_str(), &status) != 0)
            errnum = errno;
        else if (S_ISLNK(status.st_mode))
            errnum = ELOOP;
        else if (S_ISDIR(status.st_mode))
            errnum = mb2_copy_local_folder(source.c_str(), target.c_str());
        else if (S_ISREG(status.st_mode))
            errnum = mb2_copy_local_file(source.c_str(), target.c_str());
        else
            errnum = EINVAL;  // a pipe or a device node holds nothing to copy
    }
    plist_t empty = plist_new_dict();
    if (errnum)
        SendFailure(run, errnum, empty);
    else
        mb2_send_status(run, 0, nullptr, empty);
    plist_free(empty);
}

void mb2_handle_free_disk_space(EngineRun& run, plist_t) {
    struct statvfs volume;
    if (!run.dataFolder.empty() && ::statvfs(run.dataFolder.c_str(), &volume) == 0) {
        // Counts the blocks open to ordinary users, in units of f_frsize. Both factors are widened
        // first: 2000000 blocks of 4096 bytes are 8192000000, more than 32 bits hold.
        plist_t free = plist_new_uint(uint64_t(volume.f_bavail) * uint64_t(volume.f_frsize));
        mb2_send_status(run, 0, nullptr, free);
        plist_free(free);
        return;
    }
    plist_t none = plist_new_uint(0);
    mb2_send_status(run, -1, nullptr, none);
    plist_free(none);
}

// Answers with a fixed refusal and leaves the disk untouched.
void mb2_handle_purge_disk_space(EngineRun& run, plist_t) {
    plist_t empty = plist_new_dict();
    mb2_send_status(run, -1, "Operation not supported", empty);
    plist_free(empty);
}
