#include "tests/support/MessagesBackup.h"

#include "backup/BackupRecords.h"
#include "platform/UserInterface.h"
#include "tests/support/MessagesFixture.h"

#include <gtest/gtest.h>

namespace testing_support {

namespace {
class NoProgress : public ui::ProgressReporter {
public:
    bool Update(int, const wxString&) override { return true; }
    bool Pulse(const wxString&) override { return true; }
    bool WasCancelled() const override { return false; }
    int GetRange() const override { return 100; }
};
}  // namespace

std::unique_ptr<CBackupDeviceInfo> LoadBackupFolder(const wxString& folder) {
    static NoProgress progress;
    auto backup = std::make_unique<CBackupDeviceInfo>();
    backup->m_folder = folder;
    backup->m_progressDialog = &progress;
    const bool loaded = backup->LoadBackupInfo();
    backup->m_progressDialog = nullptr;
    if (!loaded) {
        ADD_FAILURE() << "can't load " << folder.utf8_string() << ": " << backup->m_errorText.utf8_string();
        return nullptr;
    }
    return backup;
}

std::unique_ptr<CBackupDeviceInfo> WriteMessagesBackup(const wxString& folder, int iosMajor) {
    BackupFixtureSpec spec = SampleSpec(iosMajor <= 3 ? BackupLayout::PerFile
                                        : iosMajor >= 10 ? BackupLayout::ManifestDb
                                                         : BackupLayout::Mbdb);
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
