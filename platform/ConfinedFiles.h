#pragma once
// Files inside a folder the program works in but whose contents it doesn't trust (a backup
// folder): every element below that folder is opened from its parent's descriptor without
// following a link, so a link a crafted backup holds never leads a read, write, rename or
// removal outside it. The folder itself may be reached through links (a backup moved to
// another disk and linked back).
//
// root is that folder; path is a full path below it (root, "/", the rest) or a path relative to
// it. Failures set errno: EXDEV for a path that doesn't lie below root (or holds "." or ".."),
// ELOOP for a link on the way or at the end, ENOTDIR for a file where a folder should be,
// EINVAL for something other than a regular file where one should be.

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <string>

#include <sys/stat.h>

namespace platform {

// A descriptor that closes itself.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(Descriptor&& other) noexcept : m_fd(other.Release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Reset(int fd = -1);

private:
    int m_fd;
};

// The elements of path below root, joined by "/"; false when path doesn't lie below root.
bool RelativePathBelow(const wxString& root, const wxString& path, std::string& relative);

// The folder that holds path, opened below root without following a link; name receives the
// last element of path.
Descriptor OpenParentBelow(const wxString& root, const wxString& path, std::string& name);

// A regular file below root opened for reading (never a link, a folder or a pipe).
Descriptor OpenFileBelow(const wxString& root, const wxString& path);

// The status of path itself (a link is not followed); false with errno.
bool StatBelow(const wxString& root, const wxString& path, struct stat& status);

// Whether a regular file lies at path below root.
bool RegularFileBelow(const wxString& root, const wxString& path);

// Removes the file or link at path (never a folder, never a link's target): 0, or the C error
// number (ENOENT when nothing was there).
int RemoveFileBelow(const wxString& root, const wxString& path);

// For libraries that open files only by name (SQLite): path with root resolved to the folder it
// really is, once no element below root is a link and a regular file or nothing is at the end.
// The library must still open it without following links. Empty with errno when refused.
wxString ResolvedPathBelow(const wxString& root, const wxString& path);

// Makes the folder path below root (its parent must be there): 0 when a real folder is there
// at the end, else the C error number (ELOOP for a link there).
int MakeFolderBelow(const wxString& root, const wxString& path, mode_t mode = 0755);

// Renames from over to, both below root; a link at to is replaced itself. 0 or the C error number.
int RenameBelow(const wxString& root, const wxString& from, const wxString& to);

// Copies the regular file source below sourceRoot to target below targetRoot (created with the
// source's permission bits less the umask, or emptied; never through a link). An empty
// targetRoot takes target's own folder as it is. 0 or the C error number; a failed copy removes
// target.
int CopyFileBelow(const wxString& sourceRoot, const wxString& source, const wxString& targetRoot,
                  const wxString& target);

// What one copy may take, for copies of outside files whose size is theirs to say.
struct CopyBounds {
    uint64_t maxBytes = UINT64_MAX;  // a larger source is refused (EFBIG) before anything is written
    uint64_t keepFree = 0;           // room the target's volume keeps after the copy, else ENOSPC first
    std::function<bool()> goOn;      // asked after every block; false stops the copy (ECANCELED)
};

// CopyFileBelow within bounds; a copy stopped or refused leaves no target.
int CopyFileBelow(const wxString& sourceRoot, const wxString& source, const wxString& targetRoot,
                  const wxString& target, const CopyBounds& bounds);

// What a tree removal leaves where it is.
enum class TreeKeep { Nothing, HiddenNames };

// Removes path with everything below it, depth first. Each entry is reached by its name from its
// folder's descriptor, one folder open at a time, so neither the depth of the tree nor the length
// of its paths limits the removal; nothing below path is followed (a link goes itself), and a
// folder moved elsewhere meanwhile ends the walk. path itself may be reached through links. With
// HiddenNames, entries whose names begin with "." stay, and so do the folders that hold them.
// 0 when path is gone, else the C error number of removing path itself (ENOENT: nothing there).
int RemoveTreeNoFollow(const std::string& path, TreeKeep keep = TreeKeep::Nothing);

// The regular files below folder and their bytes, walked the same way.
void MeasureTreeNoFollow(const std::string& folder, uint64_t& files, uint64_t& bytes);

}  // namespace platform
