#pragma once
// Copying one local file in 1 MiB blocks, with progress for long copies.

#include <wx/string.h>

#include <cstdint>

namespace ui {
class ProgressReporter;
}

// Copies source over target (created or truncated). With a dialog it is updated after each block
// and a cancel there stops the copy; without one a copy of 10 MiB or more opens its own unless
// noOwnDialog. doneMB and totalMB place this file in a batch (totalMB 0: the file alone).
// False after a reported error or a cancel; the target is left as far as it was written.
// With sourceRoot (a backup folder), source is a stored file read below it (StoredFiles.h).
// With targetFd (target open for writing, empty) the bytes go into that descriptor, which the
// caller closes; target then only names it in messages.
bool CopyFileWithProgress(const wxString& source, const wxString& target,
                          ui::ProgressReporter* progressDialog, int doneMB, unsigned int totalMB,
                          bool noOwnDialog, const wxString& sourceRoot = wxString(), int targetFd = -1);

class CBackupDeviceInfo;

// True when the stored data file of the entry with key ("domain/relative path") is there; else
// tells the user, naming the file as the user knows it (devices leave some listed files out).
bool StoredDataPresent(const wxString& storedPath, const wxString& key);

// How one export of a stored file ended.
enum class ExportOutcome { Exported, Skipped, Aborted };

// Writes stored file index (a regular file) of the backup to target: unpacked from its .mdbackup,
// decrypted, or copied. A new target is created and written in place (removed again when the
// writing fails); an existing one is replaced by a file written beside it and renamed over it,
// so it never holds half a file. Nothing is synced: see ExportFolderSync. A failure asks whether
// to retry; No skips the file (true), Cancel aborts (false), as does Cancel in the caller's
// progress dialog. outcome, when given, tells the three apart.
bool ExportBackupFile(CBackupDeviceInfo& backup, uint64_t index, const wxString& target,
                      ui::ProgressReporter* progressDialog, int doneMB, unsigned int totalMB, bool noOwnDialog,
                      ExportOutcome* outcome = nullptr);

// Syncs the folder an export wrote into once: by Sync when the batch is done, or when it is
// destroyed (however the batch ended).
class ExportFolderSync {
public:
    explicit ExportFolderSync(const wxString& folder);
    ~ExportFolderSync() { Sync(); }
    void Sync();
    ExportFolderSync(const ExportFolderSync&) = delete;
    ExportFolderSync& operator=(const ExportFolderSync&) = delete;

private:
    wxString m_folder;
    bool m_synced = false;
};
