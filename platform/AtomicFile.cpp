/*
 * Replaces files whole: AtomicFile writes the new content under a hidden temporary name in the
 * target's own folder, then renames it over the target. Open keeps a descriptor on that folder,
 * and the later rename and unlink go through it, so both names stay in one folder even if its path
 * changes meanwhile. Commit, CommitUnflushed and CommitAsNew all end in Finish, which leaves the
 * object closed whether it worked or not; Discard drops what was not committed. FolderFiles writes
 * many files into one folder without flushing them one by one, and its Sync flushes them together.
 */
#include "platform/AtomicFile.h"

#include "platform/ConfinedFiles.h"
#include "platform/TempFolder.h"

#include <wx/filename.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
// Shared by the whole process and read without a lock, so it has to be exchanged while no other
// thread is writing files.
FileSyncFunction g_sync = ::fsync;
// The temporary names: "." + target name + "." + six of these.
const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// Open builds names with this length and IsTempName recognises them by it: with another value,
// leftovers made under the old one would no longer be found.
constexpr size_t kTempLetters = 6;
// When this run began, as files' times go: a temporary file older is no live writer's.
const time_t g_runStart = ::time(nullptr);

// The shortest match has nine characters: in ".a.Xy12Zz" the second dot is at 9 - 6 - 1 = 2, with
// one character of target name before it.
bool IsTempName(const char* name) {
    const size_t length = std::strlen(name);
    if (length < kTempLetters + 3 || name[0] != '.' || name[length - kTempLetters - 1] != '.') return false;
    for (size_t i = length - kTempLetters; i < length; ++i)
        if (!std::strchr(kLetters, name[i])) return false;
    return true;
}
}  // namespace

// Keeps a stack of paths instead of recursing, so that only the top folder and the one being read
// are open at a time. Folders that can't be opened are passed over, and only removals that
// succeeded are counted.
int RemoveAtomicLeftovers(const wxString& folder, bool below) {
    constexpr size_t kMaxDepth = 32;
    const Descriptor top(::open(folder.fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top) return 0;
    // The folders still to look through, by their path below folder, none through a link.
    struct Pending {
        std::string path;
        size_t depth;
    };
    // Starting at "." opens the top folder a second time, so that reading and closing it leaves
    // the descriptor all later paths start from untouched.
    std::vector<Pending> pending{{".", 0}};
    int removed = 0;
    while (!pending.empty()) {
        const Pending current = std::move(pending.back());
        pending.pop_back();
        const int fd = ::openat(top.Get(), current.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // From here the stream owns fd and closedir closes it; only when fdopendir fails must fd
        // be closed by hand.
        DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!dir) {
            if (fd >= 0) ::close(fd);
            continue;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            struct stat status;
            if (::fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
            // Times are compared in whole seconds and strictly: with a run begun at 1000, a file
            // changed at 999 goes and one changed at 1000 stays.
            if (S_ISREG(status.st_mode) && IsTempName(name) && status.st_mtime < g_runStart) {
                if (::unlinkat(fd, name, 0) == 0) ++removed;
            } else if (below && S_ISDIR(status.st_mode) && current.depth < kMaxDepth) {
                pending.push_back({current.path + "/" + name, current.depth + 1});
            }
        }
        ::closedir(dir);
    }
    return removed;
}

// Null puts fsync back; passing the returned function in later restores the earlier state.
FileSyncFunction SetFileSyncFunction(FileSyncFunction sync) {
    const FileSyncFunction previous = g_sync;
    g_sync = sync ? sync : ::fsync;
    return previous;
}

int SyncFile(int fd) { return g_sync(fd); }

int OpenEmptied(const char* path, int flags, unsigned mode) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | flags, mode_t(mode));
    if (fd < 0) return -1;
    struct stat status;
    if (::fstat(fd, &status) != 0 || (status.st_size != 0 && ::ftruncate(fd, 0) != 0)) {
        // Kept aside because close may overwrite the errno the caller is to see.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// A write may take only part of the data, so the loop goes on from where it stopped. A result of
// zero counts as failure, or the loop could spin for ever.
bool WriteAll(int fd, const void* data, size_t length) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::write(fd, p, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

AtomicFile::~AtomicFile() { Discard(); }

// An object may be opened again: an uncommitted earlier file is dropped first. On failure it stays
// closed and nothing is left in the folder.
bool AtomicFile::Open(const wxString& target, const wxString& confinedRoot) {
    Discard();
    m_target = target;
    Descriptor folder;
    if (confinedRoot.empty()) {
        const wxFileName fn(target);
        m_targetName = fn.GetFullName().ToStdString(wxConvFile);
        const wxString parent = fn.GetPath().empty() ? wxString(".") : fn.GetPath();
        folder.Reset(::open(parent.fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    } else {
        folder = OpenParentBelow(confinedRoot, target, m_targetName);
    }
    if (!folder || m_targetName.empty()) return false;

    struct stat st;
    mode_t mode;
    // Without a root, a link at the target is followed here, so the permission bits are those of
    // the file it points to; with one, the link itself is examined and then refused.
    const bool exists = ::fstatat(folder.Get(), m_targetName.c_str(), &st,
                                  confinedRoot.empty() ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && !confinedRoot.empty() && !S_ISREG(st.st_mode)) {
        errno = S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
        return false;
    }
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, hence the two calls. A mask of 077 turns 0644
        // into 0600.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0644 & ~mask;
    }
    // A name nobody guesses, created exclusively in the very folder the rename goes to.
    std::random_device random;
    // Only a name already taken is worth another try; any other error would come back with each
    // new name.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        // The target may have the longest name there is.
        std::string name = "." + FitFileNameBytes(m_targetName, kMaxFileNameBytes - kTempLetters - 2) + ".";
        for (size_t i = 0; i < kTempLetters; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
        // Created for the owner alone; the fchmod below then sets the wanted bits, which the umask
        // would cut if they were given here.
        const int fd = ::openat(folder.Get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            m_fd = fd;
            m_tempName = name;
        } else if (errno != EEXIST) {
            return false;
        }
    }
    if (m_fd < 0) return false;
    // Until this point a failing return lets the local descriptor close the folder; from here on
    // CloseFolder has to.
    m_folderFd = folder.Release();
    const wxFileName fn(target);
    m_tempPath = wxFileName(fn.GetPath(), wxString(m_tempName.c_str(), wxConvFile)).GetFullPath();
    ::fchmod(m_fd, mode);
    return true;
}

bool AtomicFile::Write(const void* data, size_t length) { return m_fd >= 0 && WriteAll(m_fd, data, length); }

bool AtomicFile::FlushWritten() { return m_fd >= 0 && g_sync(m_fd) == 0; }

bool AtomicFile::Commit() { return Finish(true); }

bool AtomicFile::CommitUnflushed() { return Finish(false); }

bool AtomicFile::CommitAsNew(const wxString& name) {
    const std::string native = name.ToStdString(wxConvFile);
    return Finish(true, &native);
}

// Without newName the target is replaced; with it, an existing entry of that name makes the call
// fail. Either way both descriptors are closed and the temporary name is gone afterwards.
bool AtomicFile::Finish(bool flush, const std::string* newName) {
    if (m_fd < 0) return false;
    // The data reach the disk before the name does: a crash right after the rename must not
    // leave an empty file where the old one was.
    const bool synced = !flush || g_sync(m_fd) == 0;
    // Closed even when the flush failed, and checked because a file system may report a failed
    // write only now.
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    bool renamed = false;
    if (synced && closed && !newName) {
        renamed = ::renameat(m_folderFd, m_tempName.c_str(), m_folderFd, m_targetName.c_str()) == 0;
    } else if (synced && closed) {
        renamed = ::renameat2(m_folderFd, m_tempName.c_str(), m_folderFd, newName->c_str(), RENAME_NOREPLACE) == 0;
        // A file system without the flag: a second name made exclusively, then the first dropped.
        if (!renamed && errno == EINVAL)
            renamed = ::linkat(m_folderFd, m_tempName.c_str(), m_folderFd, newName->c_str(), 0) == 0;
    }
    const int error = errno;
    // With newName this also runs after success: it drops the first of the two names linkat
    // leaves, and finds nothing to remove after renameat2.
    if (!renamed || newName) ::unlinkat(m_folderFd, m_tempName.c_str(), 0);
    CloseFolder();
    errno = error;
    return renamed;
}

void AtomicFile::CloseFolder() {
    if (m_folderFd >= 0) ::close(m_folderFd);
    m_folderFd = -1;
    m_tempName.clear();
    m_tempPath.clear();
}

// Can be called in any state, also twice: after Finish both descriptors are -1 and the temporary
// name is empty, so nothing happens.
void AtomicFile::Discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_folderFd >= 0 && !m_tempName.empty()) ::unlinkat(m_folderFd, m_tempName.c_str(), 0);
    CloseFolder();
}

bool WriteFileAtomically(const wxString& path, const void* data, size_t length, const wxString& confinedRoot) {
    AtomicFile file;
    return file.Open(path, confinedRoot) && file.Write(data, length) && file.Commit();
}

FolderFiles::~FolderFiles() {
    if (m_fd >= 0) ::close(m_fd);
}

bool FolderFiles::Open(const wxString& folder) {
    if (m_fd >= 0) ::close(m_fd);
    m_folder = folder.empty() ? wxString(".") : folder;
    m_fd = ::open(m_folder.fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return m_fd >= 0;
}

FolderFiles::Result FolderFiles::Write(const wxString& name, const void* data, size_t length) {
    const std::string plain = name.ToStdString(wxConvFile);
    if (m_fd < 0 || plain.empty() || plain.find('/') != std::string::npos || plain == "." || plain == "..")
        return CantCreate;
    if (m_unnamed) {
        const int fd = ::openat(m_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
        // These errors mean that unnamed files can't be made here, which is remembered for the
        // files to come; EISDIR comes from kernels that don't know O_TMPFILE. Other errors concern
        // this file and are reported.
        if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT)) {
            m_unnamed = false;
        } else if (fd < 0) {
            return CantCreate;
        } else {
            if (!WriteAll(fd, data, length)) {
                ::close(fd);
                return CantWrite;
            }
            // linkat follows this link to the open file and so gives it its first name. It never
            // replaces an existing name but reports EEXIST.
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            const int linked = ::linkat(AT_FDCWD, self.c_str(), m_fd, plain.c_str(), AT_SYMLINK_FOLLOW);
            const int error = errno;
            const bool closed = ::close(fd) == 0;
            if (linked == 0) return closed ? Written : CantWrite;
            // A file of that name is replaced the usual way; without /proc, every file is.
            if (error == ENOENT) m_unnamed = false;
            // The two errors let through fall to AtomicFile, which writes the data anew; the
            // unnamed file vanished when it was closed.
            if (error != EEXIST && error != ENOENT) return CantWrite;
        }
    }
    AtomicFile file;
    if (!file.Open(wxFileName(m_folder, name).GetFullPath())) return CantCreate;
    return file.Write(data, length) && file.CommitUnflushed() ? Written : CantWrite;
}

// syncfs writes out the whole file system the folder lies on, so one call covers every file
// written; the second flush is for the folder itself.
bool FolderFiles::Sync() {
    if (m_fd < 0) return false;
    return ::syncfs(m_fd) == 0 && g_sync(m_fd) == 0;
}

}  // namespace platform
