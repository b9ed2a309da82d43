// Stored files of encrypted backups into plain copies: per-file keys of iOS 4 to 9, and the
// old-format blobs of iOS 3.

#include "backup/BackupRecords.h"
#include "backup/CopyFile.h"
#include "backup/StoredFiles.h"
#include "backup/StreamDecryption.h"
#include "platform/UserInterface.h"

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <openssl/crypto.h>

namespace {

void Report(const wxString& text) {
    ui::Ui().MessageBox(text, "Message", wxOK | wxICON_INFORMATION | wxCENTRE, nullptr);
}

}  // namespace

// True means decryption may go ahead, which includes the cases with nothing to unlock: a backup
// that isn't encrypted, one without an index, or one already opened. DecryptBackupFile calls it
// only when a file really needs a key, so the prompt comes as late as possible.
bool CBackupDeviceInfo::UnlockBackup() {
    // An iOS 3 backup's password is asked when it loads.
    if (!m_encrypted || !m_indexed || m_decrypter.m_unlocked) {
        // Forgets a Cancel from an earlier attempt, so it isn't taken for the outcome of this one.
        m_passwordDeclined = false;
        return true;
    }
    if (!m_keybagParsed) {
        ReportDamagedKeybag();
        return false;
    }
    const bool unlocked = m_decrypter.RunKeybagPasswordPrompt();
    // A keybag no password opens was reported as damaged: that is no Cancel.
    m_passwordDeclined = !unlocked && m_decrypter.KeybagCanUnlock();
    return unlocked;
}

// Goes from the entry to its manifest record, unwraps that record's key with the unlocked keybag,
// then streams the stored data into outPath. An index out of range, for the entry or for its
// record, gives false without a message.
bool CBackupDeviceInfo::DecryptBackupFile(uint64_t index, const wxString& outPath,
                                          ui::ProgressReporter* progressDialog, int32_t doneMB,
                                          int32_t totalMB, int directFd) {
    wxLogNull noLog;
    if (index >= m_files.size()) return false;
    const CBackupFileInfo& entry = *m_files[index];
    if (entry.RecordIndex() >= m_mbdb.m_records.size()) return false;
    const CMbdbFileInfo& record = *m_mbdb.m_records[entry.RecordIndex()];

    // A record with an empty key holds its data in the clear.
    if (record.KeyLength() == 0)
        return CopyFileWithProgress(entry.DataPath(), outPath, progressDialog, doneMB,
                                    unsigned(totalMB), false, m_folder, directFd);

    // Before any password: there must be something to decrypt, and a keybag to open. Devices
    // leave some stored files out: such a file is reported as a plain copy reports it.
    wxFile in;
    if (!OpenBackupFile(m_folder, entry.DataPath(), in)) return false;
    if (!m_decrypter.m_unlocked && !UnlockBackup()) return false;

    // The stored key: four bytes of class, then the wrapped key; never read past what is held.
    const uint32_t wrappedLength = record.KeyLength() >= 4 ? record.KeyLength() - 4u : 0u;
    // KeyLength is what the record states, Key().size() what is really there. With a stated 44 and
    // 44 bytes held, the wrapped key is the 40 bytes from offset 4. With 44 stated but 20 held,
    // UnwrapFileKey gets a null pointer together with length 40, so the length alone doesn't show
    // that there is a key.
    const bool held = record.KeyLength() >= 4 && record.Key().size() >= record.KeyLength();
    const unsigned char* wrapped =
        held ? reinterpret_cast<const unsigned char*>(record.Key().data()) + 4 : nullptr;
    unsigned char fileKey[32];
    if (!m_decrypter.UnwrapFileKey(record.m_protectionClass, wrapped, wrappedLength, fileKey)) {
        // Wiped on failure too, since the unwrapping may have left part of a key. A plain memset
        // on a buffer about to go out of scope could be optimized away.
        OPENSSL_cleanse(fileKey, sizeof fileKey);
        return false;
    }

    const wxFileOffset length = in.Length();
    static const unsigned char zeroIv[16] = {};
    // The length is signed and is negative when wxFile can't tell it, so the test must come before
    // the cast. An empty stored file also gives false, and DecryptStoredData isn't called.
    const bool ok = length > 0 && DecryptStoredData(in, uint64_t(length), record.m_size, fileKey, zeroIv,
                                                    outPath, progressDialog, doneMB, totalMB, directFd);
    OPENSSL_cleanse(fileKey, sizeof fileKey);
    return ok;
}

// Here fileKey is the entry's "domain/relativePath" text, not the cipher key that has the same
// name in DecryptBackupFile.
bool CBackupDeviceInfo::DecryptBackupFileByName(const wxString& fileKey, const wxString& outPath,
                                                ui::ProgressReporter* progressDialog,
                                                int32_t doneMB, int32_t totalMB) {
    const int64_t position = FindEntry(fileKey);
    if (position < 0) {
        Report("assert: file not found:" + fileKey);
        return false;
    }
    return DecryptBackupFile(uint64_t(position), outPath, progressDialog, doneMB, totalMB);
}

// Needs no manifest record and no UnlockBackup: the data key and the IV both come from the header
// at the start of the blob.
bool CBackupDeviceInfo::DecryptOldBackupFile(uint64_t index, const wxString& outPath,
                                             ui::ProgressReporter* progressDialog, int32_t doneMB,
                                             int32_t totalMB, int directFd) {
    wxLogNull noLog;
    if (index >= m_files.size()) return false;
    const CBackupFileInfo& entry = *m_files[index];
    wxFile in;
    if (!OpenBackupFile(m_folder, entry.DataPath(), in)) return false;
    const wxFileOffset length = in.Length();

    unsigned char header[OldBlobHeaderLength];
    // This read also moves the file to the first data byte, where DecryptStoredData has to start.
    const ssize_t got = in.Read(header, sizeof header);
    if (got != ssize_t(sizeof header)) {
        Report("Invalid file header.");
        return false;
    }
    unsigned char dataKey[32];
    unsigned char iv[16];
    if (!m_decrypter.DecryptOldBlobKey(header, dataKey, iv)) {
        OPENSSL_cleanse(dataKey, sizeof dataKey);
        return false;
    }
    // A blob that is nothing but its header leaves 0 here and fails below. The signed type keeps a
    // failed Length() negative instead of turning it into a huge size.
    const wxFileOffset dataLength = length - wxFileOffset(OldBlobHeaderLength);
    const bool ok = dataLength > 0 && DecryptStoredData(in, uint64_t(dataLength), entry.Size(),
                                                        dataKey, iv, outPath, progressDialog,
                                                        doneMB, totalMB, directFd);
    OPENSSL_cleanse(dataKey, sizeof dataKey);
    return ok;
}

bool CBackupDeviceInfo::ExtractOldBackupFileByName(const wxString& fileKey,
                                                   const wxString& outPath,
                                                   ui::ProgressReporter* progressDialog,
                                                   int32_t doneMB, int32_t totalMB) {
    const int64_t position = FindEntry(fileKey);
    if (position < 0) {
        Report("assert: file not found:" + fileKey);
        return false;
    }
    const CBackupFileInfo& entry = *m_files[size_t(position)];
    // Decided for each entry, not for the backup as a whole: an entry not marked encrypted is
    // copied as it stands.
    if (entry.Encrypted())
        return DecryptOldBackupFile(uint64_t(position), outPath, progressDialog, doneMB, totalMB);
    return CopyFileWithProgress(entry.DataPath(), outPath, progressDialog, doneMB,
                                unsigned(totalMB), false, m_folder);
}
