/*
 * Moves bytes through POSIX descriptors and replaces a file by way of a sibling. The order is
 * Create, Write, Finish, Rename; Rename refuses while the descriptor is open. m_fd and m_path
 * record what is still owned, and Discard, which the destructor and a new Create also run,
 * releases just that.
 */
#include "HexEditor/core/SaveTarget.h"

#include <wx/filename.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace hexfile {

size_t ReadAt(int fd, void* buffer, size_t length, uint64_t offset) {
    char* p = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, p + done, length - done, static_cast<off_t>(offset + done));
        // Interrupted by a signal before any byte moved: the same range is asked for again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

size_t WriteAt(int fd, const void* buffer, size_t length, uint64_t offset) {
    const char* p = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pwrite(fd, p + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool WriteAll(int fd, const void* buffer, size_t length) {
    const char* p = static_cast<const char*>(buffer);
    while (length > 0) {
        const ssize_t n = ::write(fd, p, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

wxString ResolveTarget(const wxString& name) {
    struct stat st;
    if (::lstat(name.fn_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    char resolved[PATH_MAX];
    if (!::realpath(name.fn_str(), resolved)) return name;
    return wxString(resolved, wxConvFile);
}

bool IsSameFile(int fd, const wxString& name) {
    struct stat open, named;
    if (fd < 0 || ::fstat(fd, &open) != 0 || ::stat(name.fn_str(), &named) != 0) return false;
    // Inode numbers are unique only within one device.
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool QueryFreeSpace(const wxString& path, uint64_t& freeBytes) {
    wxString folder = wxFileName(path).GetPath();
    if (folder.empty()) folder = ".";
    struct statvfs vfs;
    if (::statvfs(folder.fn_str(), &vfs) != 0) return false;
    // Widened before multiplying; 1000 blocks of 4096 give 4096000.
    freeBytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    return true;
}

SiblingTempFile::~SiblingTempFile() { Discard(); }

SiblingTempFile::Status SiblingTempFile::Create(const wxString& target) {
    Discard();
    m_target = target;
    // -1 stands for the unnumbered name, so up to 1001 names are tried.
    for (int number = -1; number < 1000; ++number) {
        const wxString candidate = number < 0 ? target + ".cbTemp"
                                              : wxString::Format("%s.cbTemp.%03d", target, number);
        // O_EXCL turns a taken name into EEXIST; 0600 keeps the content private until Finish sets
        // the final mode.
        m_fd = ::open(candidate.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            m_path = candidate;
            return Status::Created;
        }
        if (errno != EEXIST) return Status::CreateFailed;
    }
    return Status::NoFreeName;
}

// A false result still leaves the file closed and its path set, which Rename would accept, so the
// caller must check it.
bool SiblingTempFile::Finish() {
    if (m_fd < 0) return false;
    struct stat st;
    mode_t mode;
    if (::stat(m_target.fn_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back at once; 022 gives mode 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    const bool ok = ::fchmod(m_fd, mode) == 0 && ::fsync(m_fd) == 0;
    const bool closed = ::close(m_fd) == 0;
    // Forgotten even when close failed, so that Discard can't close a reused number.
    m_fd = -1;
    return ok && closed;
}

bool SiblingTempFile::Rename() {
    if (m_fd >= 0 || m_path.empty()) return false;
    if (std::rename(m_path.fn_str(), m_target.fn_str()) != 0) return false;
    // The name is now the target's; Discard must find nothing to unlink.
    m_path.clear();
    return true;
}

void SiblingTempFile::Discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_path.empty()) {
        ::unlink(m_path.fn_str());
        m_path.clear();
    }
}

}  // namespace hexfile
