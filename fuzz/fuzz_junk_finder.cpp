// sms.db and Photos.sqlite from a backup as the cleaner's junk finder reads them: the input is both
// databases of a small backup of iOS 4, 5 and 9, analysed from private copies as the Clean command
// does. Whatever the input, the analysis ends with flags set or a message, and never more.
#include "backup/BackupRecords.h"
#include "fuzz/support/FuzzSupport.h"
#include "tools/JunkFinder.h"
#include "backup/SmsDbFunctions.h"

#include <memory>

namespace {

void AddEntry(CBackupDeviceInfo& backup, const char* domain, const char* path, const wxString& data = wxString()) {
    auto entry = std::make_unique<CBackupFileInfo>();
    entry->SetDomain(wxString(domain));
    entry->SetRelativePath(wxString(path));
    entry->SetMode(0x81A4);
    if (!data.empty()) entry->SetDataPath(data);
    backup.m_files.push_back(std::move(entry));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString folder = fuzzing::EmptyFolder("junk");
    const wxString path = fuzzing::WriteInput("junk/input.db", data, size);
    for (int major : {4, 5, 9}) {
        CBackupDeviceInfo backup;
        backup.m_folder = folder;
        backup.m_indexed = true;
        backup.m_iosMajor = major;
        AddEntry(backup, "HomeDomain", "Library/SMS/sms.db", path);
        // iOS 4 keeps the photo kind (table Photo), the later ones the asset kind.
        AddEntry(backup, major == 4 ? "MediaDomain" : "CameraRollDomain", "Media/PhotoData/Photos.sqlite", path);
        AddEntry(backup, "MediaDomain", "Library/SMS/Parts/0a/12/1-1.jpg");
        AddEntry(backup, "MediaDomain", "Library/SMS/Attachments/4f/15/G/IMG_0001.JPG");
        AddEntry(backup, "CameraRollDomain", "Media/DCIM/100APPLE/IMG_0001.JPG");
        AddEntry(backup, "CameraRollDomain", "Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_0001.JPG/5005.JPG");
        backup.RebuildFileIndex();
        SMSDbReadFunction read;
        DbDelAttachmentFunction del;
        const junk::Analysis analysis = junk::AnalyseBackup(backup, nullptr, read, del);
        if (!analysis.ok && analysis.error.empty()) __builtin_trap();
        for (const auto& entry : backup.m_files)
            if (entry->MarkedForRemoval()) __builtin_trap();
    }
    fuzzing::TakeMessageCount();
    return 0;
}
