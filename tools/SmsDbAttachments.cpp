// Copying the files of the merged attachments into the target backup, as one import that is
// committed into the manifest or taken back whole.

#include "tools/SmsDb.h"

#include "backup/BackupRecords.h"
#include "backup/Extraction.h"

#include <wx/filefn.h>
#include <wx/log.h>

int32_t CSMSDb::CopyAttachments() {
    if (!m_pBackupInfo) return 0;
    int32_t count = 0;
    m_chats.ForEach([&](SmsChat& chat) {
        chat.messages.ForEach([&](SmsMessage& message) {
            message.attachments.ForEach([&](SmsAttachment& attachment) {
                // Only the files of rows InsertNew wrote: another file would lie in the backup
                // with nothing naming it.
                if (!attachment.isNew || !attachment.isWritten) return;
                // The stored file of an encrypted or iOS 3 source is not the content: the import
                // takes a plain copy made by the entry's own key.
                const wxString plain =
                    ExtractBackupFile(attachment.sourceFilePath, wxString::FromUTF8(attachment.sourceKey),
                                      attachment.sourceBackup);
                if (plain.empty()) return;
                if (m_pBackupInfo->ImportFile(plain, wxString::FromUTF8(attachment.backupKey))) ++count;
                wxLogNull noLog;
                wxRemoveFile(plain);
            });
        });
    });
    if (count == 0) return 0;
    if (!m_pBackupInfo->SaveImportedRecords()) {
        m_pBackupInfo->UndoImport();
        return 0;
    }
    m_pBackupInfo->AcceptImport();
    return count;
}
