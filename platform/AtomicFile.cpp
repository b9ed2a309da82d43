#include "platform/AtomicFile.h"

#include <wx/filename.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
FileSyncFunction g_sync = ::fsync;
}  // namespace

FileSyncFunction SetFileSyncFunction(FileSyncFunction sync) {
    const FileSyncFunction previous = g_sync;
    g_sync = sync ? sync : ::fsync;
    return previous;
}

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Open(const wxString& target) {
    Discard();
    m_target = target;
    const wxFileName fn(target);
    std::string tmpl = wxFileName(fn.GetPath(), "." + fn.GetFullName() + ".XXXXXX")
                           .GetFullPath()
                           .ToStdString(wxConvFile);
    m_fd = ::mkstemp(tmpl.data());
    if (m_fd < 0) return false;
    m_tempPath = wxString(tmpl.c_str(), wxConvFile);
    struct stat st;
    mode_t mode;
    if (::stat(target.fn_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0644 & ~mask;
    }
    ::fchmod(m_fd, mode);
    return true;
}

bool AtomicFile::Write(const void* data, size_t length) {
    if (m_fd < 0) return false;
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::write(m_fd, p, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool AtomicFile::Commit() { return Finish(true); }

bool AtomicFile::CommitUnflushed() { return Finish(false); }

bool AtomicFile::Finish(bool flush) {
    if (m_fd < 0) return false;
    // The data reach the disk before the name does: a crash right after the rename must not
    // leave an empty file where the old one was.
    const bool synced = !flush || g_sync(m_fd) == 0;
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    if (!synced || !closed || std::rename(m_tempPath.fn_str(), m_target.fn_str()) != 0) {
        ::unlink(m_tempPath.fn_str());
        m_tempPath.clear();
        return false;
    }
    m_tempPath.clear();
    return true;
}

void AtomicFile::Discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.fn_str());
        m_tempPath.clear();
    }
}

bool SyncFolder(const wxString& folder) {
    const int fd = ::open(folder.fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::syncfs(fd) == 0 && g_sync(fd) == 0;
    ::close(fd);
    return ok;
}

bool WriteFileAtomically(const wxString& path, const void* data, size_t length) {
    AtomicFile file;
    return file.Open(path) && file.Write(data, length) && file.Commit();
}

}  // namespace platform
