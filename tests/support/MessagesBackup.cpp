/*
 * Writes a sample backup with messages to a folder and loads it again, so that callers work on
 * what the loader made of the files.
 */
#include "tests/support/MessagesBackup.h"

#include "backup/BackupRecords.h"
#include "tests/backup/StoreEdits.h"
#include "tests/support/MessagesFixture.h"

#include <gtest/gtest.h>

namespace testing_support {

std::unique_ptr<CBackupDeviceInfo> LoadBackupFolder(const wxString& folder) {
    // A backup that loads but lists no files counts as a failure too.
    std::unique_ptr<CBackupDeviceInfo> backup = store_edits::Load(folder);
    return backup && !backup->m_files.empty() ? std::move(backup) : nullptr;
}

std::unique_ptr<CBackupDeviceInfo> WriteMessagesBackup(const wxString& folder, int iosMajor) {
    BackupFixtureSpec spec = SampleSpec(iosMajor <= 3 ? BackupLayout::PerFile
                                        : iosMajor >= 10 ? BackupLayout::ManifestDb
                                                         : BackupLayout::Mbdb);
    // The version has to agree with the layout chosen above: 9 gives "9.1" with Mbdb.
    spec.productVersion = std::to_string(iosMajor) + ".1";
    AddSampleMessages(spec, iosMajor);
    std::string reason;
    if (!WriteBackupFixture(folder, spec, &reason)) {
        ADD_FAILURE() << "can't write the backup: " << reason;
        return nullptr;
    }
    return LoadBackupFolder(folder);
}

}  // namespace testing_support
