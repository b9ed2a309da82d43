#pragma once
// The road of a stored file to the views and back: a temporary copy in the run's private folder
// (decrypted when the backup is encrypted), and the write-back of an edited copy with its manifest
// record brought up to date.

#include <wx/string.h>

#include <cstdint>

class CBackupDeviceInfo;

// A temporary copy of the stored file storedPath (the entry's m_dataPath) of the entry with key
// "domain/relativePath"; its full path, or empty after a reported failure. Every call makes a new
// file, so no two copies ever share a path.
wxString ExtractBackupFile(const wxString& storedPath, const wxString& key, CBackupDeviceInfo* backup);

// The same for an attachment; number goes into the copy's name. A null backup is never decrypted.
wxString ExtractBackupAttachment(const wxString& storedPath, const wxString& key,
                                 CBackupDeviceInfo* backup, int32_t number);

// Writes the edited copy localPath over the stored file storedPath of the entry with key, then
// updates the manifest. True when written, and when the copy's time equals the stored file's
// (nothing to write).
bool UpdateBackupFile(CBackupDeviceInfo& backup, const wxString& localPath, const wxString& storedPath,
                      const wxString& key);

// The names the copies get before they are made unique.
wxString TemporaryCopyName(const wxString& key, const CBackupDeviceInfo& backup);
// An attachment copy keeps its extension only when it is one of pictures, sound, video or
// documents (IsSafeAttachmentExtension), so no copy is handed to the desktop as a program.
wxString TemporaryAttachmentName(const wxString& key, int32_t number);
bool IsSafeAttachmentExtension(const wxString& extension);

// True when the store may write into this backup; otherwise shows why and returns false.
// Encrypted backups are read-only: the program can't encrypt what it writes.
bool CheckBackupWritable(const CBackupDeviceInfo& backup);

// Replaces target with the bytes of source through a temporary file beside target that is
// flushed and renamed over it, so a failure leaves the old file whole. A copy of 10 MB or more
// shows its own progress with cancel. False on any failure or a cancel. With targetRoot (a backup
// folder), target is replaced below it only, and a link or other non-regular file there is
// refused (StoredFiles.h).
bool ReplaceFileAtomically(const wxString& source, const wxString& target,
                           const wxString& targetRoot = wxString());
