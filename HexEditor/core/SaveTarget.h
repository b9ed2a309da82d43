#pragma once
// File-system helpers of the hex editor's saves: whole reads and writes on descriptors, file
// identity, free space, and the temporary file written beside a target and renamed over it.

#include <wx/string.h>

#include <cstddef>
#include <cstdint>

namespace hexfile {

// pread/pwrite until done, the end of the file or an error; the count actually moved.
size_t ReadAt(int fd, void* buffer, size_t length, uint64_t offset);
size_t WriteAt(int fd, const void* buffer, size_t length, uint64_t offset);
// write until done; false on any error (a full disk, a file-size limit).
bool WriteAll(int fd, const void* buffer, size_t length);

// The path a save must replace: a symbolic link's final target (so the link stays a link),
// otherwise the name itself.
wxString ResolveTarget(const wxString& name);

// True when name is the file open as fd (same device and inode), whatever its spelling.
bool IsSameFile(int fd, const wxString& name);

// Free bytes for an unprivileged user on the volume that holds path's folder.
bool QueryFreeSpace(const wxString& path, uint64_t& freeBytes);

// A new file beside its target, created exclusively under the first free name of
// "<target>.cbTemp", "<target>.cbTemp.000" ... "<target>.cbTemp.999"; Commit flushes it, gives
// it the target's permission bits and renames it over the target. Destruction without Commit
// removes it.
class SiblingTempFile {
public:
    enum class Status { Created, NoFreeName, CreateFailed };

    SiblingTempFile() = default;
    ~SiblingTempFile();
    SiblingTempFile(const SiblingTempFile&) = delete;
    SiblingTempFile& operator=(const SiblingTempFile&) = delete;

    Status Create(const wxString& target);
    int Fd() const { return m_fd; }
    const wxString& Path() const { return m_path; }
    bool Write(const void* data, size_t length) { return WriteAll(m_fd, data, length); }
    // Flushes and closes the file; false when the data may not be on disk.
    bool Finish();
    // Renames the finished file over the target.
    bool Rename();
    void Discard();

private:
    int m_fd = -1;
    wxString m_path;
    wxString m_target;
};

}  // namespace hexfile
