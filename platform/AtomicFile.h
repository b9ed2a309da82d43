#pragma once
// Writes that never leave a file half-written: the new content goes to a temporary file in the
// same folder, is flushed to disk, and is renamed over the target.

#include <wx/string.h>

#include <cstddef>
#include <string>

namespace platform {

// The call that flushes a written file to disk before it is renamed over its target (fsync). A
// test seam: tests put in a counting one to see that it runs, and runs before the rename, and
// one that fails to see that nothing is then replaced. Returns the one it replaces.
using FileSyncFunction = int (*)(int fd);
FileSyncFunction SetFileSyncFunction(FileSyncFunction sync);
// Flushes fd with the sync call in use (the seam above).
int SyncFile(int fd);

// Opens path to be written from its start with nothing of its old content left: created when
// missing (mode less the umask), flags added to O_WRONLY | O_CREAT | O_CLOEXEC. A file that is
// empty already is not truncated: ext4 takes a truncation to nothing for a file being replaced
// and writes the file out when it is closed, which for a new file costs as much as writing it.
// The descriptor, or -1 with errno set.
int OpenEmptied(const char* path, int flags, unsigned mode);

// Writes all length bytes to fd, retrying after signals; false when the system refuses.
bool WriteAll(int fd, const void* data, size_t length);

// Replaces (or creates) path with the bytes given. The old file keeps its content on any failure.
// An existing file's permission bits are kept; a new one gets 0644 less the umask. confinedRoot
// as for AtomicFile::Open.
bool WriteFileAtomically(const wxString& path, const void* data, size_t length,
                         const wxString& confinedRoot = wxString());

// Removes the temporary files AtomicFile left in folder (and, with below, in every folder under
// it, links never followed) when a run of the program ended before their commit or discard: the
// hidden ".name.XXXXXX" files untouched since before this run began, so that a live writer's file
// stays. For folders the program writes itself, when it next uses them. The count removed.
int RemoveAtomicLeftovers(const wxString& folder, bool below = false);

// A file being written beside its target; Commit renames it over the target, and destruction
// without Commit removes it.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // With confinedRoot, target lies below that folder and nothing below it is followed: the
    // temporary file and the rename stay in the real folder, and a link or other non-regular
    // file at target is refused (errno ELOOP or EINVAL), never replaced or written through.
    bool Open(const wxString& target, const wxString& confinedRoot = wxString());
    bool Write(const void* data, size_t length);
    // Flushes what was written so far to the disk, for a writer with work left to do meanwhile:
    // Commit's flush of a large file then waits for its tail only. False when the disk refused
    // it (the file is then as good as failed: a later flush may not say so again).
    bool FlushWritten();
    bool Commit();
    // Renames without flushing first, for one of many files of an export (FolderFiles): the
    // target's name still never shows half a file, and they are all flushed at once.
    bool CommitUnflushed();
    // As Commit, but under name (in the target's folder) and never over anything there: false,
    // with errno EEXIST, when something is (the new file goes then too).
    bool CommitAsNew(const wxString& name);
    void Discard();
    bool IsOpened() const { return m_fd >= 0; }
    const wxString& TempPath() const { return m_tempPath; }

private:
    bool Finish(bool flush, const std::string* newName = nullptr);
    void CloseFolder();

    int m_fd = -1;
    int m_folderFd = -1;  // the folder the temporary file and target lie in
    std::string m_targetName;
    std::string m_tempName;
    wxString m_target;
    wxString m_tempPath;
};

// The files of one export into a folder the user chose. A new file is written unnamed and
// linked in under its name once whole (O_TMPFILE), so no failure leaves half of it there, without
// a temporary name and a rename per file; a file that exists already, or a file system without
// unnamed files, goes through AtomicFile. Nothing is flushed until Sync, which flushes them all.
class FolderFiles {
public:
    enum Result { Written, CantCreate, CantWrite };
    FolderFiles() = default;
    ~FolderFiles();
    FolderFiles(const FolderFiles&) = delete;
    FolderFiles& operator=(const FolderFiles&) = delete;

    bool Open(const wxString& folder);
    // name: a file name in the folder, without a path separator.
    Result Write(const wxString& name, const void* data, size_t length);
    bool Sync();

private:
    int m_fd = -1;
    wxString m_folder;
    bool m_unnamed = true;  // the file system makes unnamed files
};

}  // namespace platform
