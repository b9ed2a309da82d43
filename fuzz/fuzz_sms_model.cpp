// An sms.db of any generation read into the message model, as the import reads another backup's:
// whatever the file holds, every attachment the model keeps is tied to a file of the backup under
// a key below the SMS attachments folder, and every date is a date or none.
#include "backup/BackupRecords.h"
#include "backup/DeviceDatabase.h"
#include "fuzz/support/FuzzSupport.h"
#include "tools/SmsDb.h"

#include <cstdlib>
#include <memory>

namespace {

// A backup known only by its entries: the attachment files the seeds name.
CBackupDeviceInfo& Backup() {
    static CBackupDeviceInfo backup = [] {
        CBackupDeviceInfo made;
        for (const char* path : {"Library/SMS/Attachments/4f/15/8A3C1E52-2B9D-4C6F-9E1A-3F5B7D9C0E21/IMG_0001.JPG",
                                 "Library/SMS/Parts/0a/12/3-1.jpg", "Library/SMS/Attachments/../../x.jpg"}) {
            auto entry = std::make_unique<CBackupFileInfo>();
            entry->SetDomain("MediaDomain");
            entry->SetRelativePath(path);
            entry->SetMode(0x81A4);
            entry->SetSize(100);
            made.m_files.push_back(std::move(entry));
        }
        made.RebuildFileIndex();
        return made;
    }();
    return backup;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte picks the generation's reader: iOS 4, 5 or 9.
    const int versions[] = {4, 5, 9};
    Backup().m_iosMajor = versions[data[0] % 3];
    fuzzing::EmptyFolder("sms");
    const wxString path = fuzzing::WriteInput("sms/sms.db", data + 1, size - 1);
    try {
        wxSQLite3Database db;
        OpenDeviceDatabase(db, path, WXSQLITE_OPEN_READWRITE, 100);
        CSMSDb model;
        RegisterSmsDbFunctions(db, Backup().m_iosMajor, &Backup(), model.m_readFunction, model.m_delAttachmentFunction);
        model.Load(&Backup(), &db);
        model.m_chats.ForEach([](const SmsChat& chat) {
            chat.messages.ForEach([](const SmsMessage& message) {
                message.attachments.ForEach([](const SmsAttachment& attachment) {
                    if (!IsAcceptableAttachmentKey(attachment.backupKey) || attachment.fileIndex < 0 ||
                        size_t(attachment.fileIndex) >= Backup().m_files.size())
                        std::abort();
                });
            });
        });
    } catch (const wxSQLite3Exception&) {
    }
    fuzzing::TakeMessageCount();
    return 0;
}
