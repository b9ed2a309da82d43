#include "backup/BackupRecords.h"
#include "backup/CopyFile.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include <cstdlib>

using namespace testing_support;

namespace {

class NoProgress : public ui::ProgressReporter {
public:
    bool Update(int, const wxString&) override { return true; }
    bool Pulse(const wxString&) override { return true; }
    bool WasCancelled() const override { return false; }
    int GetRange() const override { return 100; }
};

TEST(CopyFile, CopiesOfEveryBlockBoundaryAreByteIdentical) {
    RecordingUi ui;
    TempDir dir;
    for (size_t size : {size_t(0), size_t(1048576), size_t(1048577)}) {
        std::string content(size, '\0');
        for (size_t i = 0; i < size; ++i) content[i] = char((i * 131) >> 3);
        const wxString source = dir / "source", target = dir / "target";
        ASSERT_TRUE(WriteBytes(source, content));
        ASSERT_TRUE(CopyFileWithProgress(source, target, nullptr, 0, 0, false)) << size;
        const std::string cmp = "cmp -s '" + std::string(source.fn_str()) + "' '" + std::string(target.fn_str()) + "'";
        EXPECT_EQ(0, std::system(cmp.c_str())) << size;
    }
}

TEST(ExportBackupFile, FailuresAskToRetryAndSkippedFilesAreToldApart) {
    RecordingUi ui;
    TempDir dir, out;
    static NoProgress progress;
    ASSERT_TRUE(WriteBackupFixture(dir.Path(), SampleSpec(BackupLayout::Mbdb)));
    CBackupDeviceInfo backup;
    backup.m_folder = dir.Path();
    backup.m_progressDialog = &progress;
    ASSERT_TRUE(backup.LoadBackupInfo()) << backup.m_errorText;
    backup.m_progressDialog = nullptr;
    const int64_t index = backup.FindEntry("HomeDomain/Library/Notes/readme.txt");
    ASSERT_GE(index, 0);
    const wxString stored = backup.m_files[size_t(index)]->DataPath();
    const std::string content = ReadBytes(stored);
    const wxString target = out / "readme.txt";

    ExportOutcome outcome;
    ASSERT_TRUE(ExportBackupFile(backup, uint64_t(index), target, nullptr, 0, 0, false, &outcome));
    EXPECT_EQ(ExportOutcome::Exported, outcome);
    EXPECT_EQ(content, ReadBytes(target));
    ASSERT_TRUE(wxRemoveFile(target));

    // The stored file is gone: Yes tries again, No skips it.
    ASSERT_TRUE(wxRenameFile(stored, stored + ".away"));
    ui.answers = {wxOK, wxYES, wxOK, wxNO};  // each failure is reported, then asked about
    EXPECT_TRUE(ExportBackupFile(backup, uint64_t(index), target, nullptr, 0, 0, false, &outcome));
    EXPECT_EQ(ExportOutcome::Skipped, outcome);
    std::vector<wxString> retries;
    for (const auto& message : ui.messages)
        if (message.caption == "Error") retries.push_back(message.text);
    ASSERT_EQ(2u, retries.size());
    EXPECT_TRUE(retries[0].StartsWith("Error occurred when exporting\nLibrary/Notes/readme.txt\n\nDo you want to retry?"));
    // The report names the file as the user knows it, not by its data file's hashed name.
    EXPECT_EQ(ui.messages[0].text, "Could not open file for reading.\nHomeDomain/Library/Notes/readme.txt is not in the backup.");
    ui.answers = {wxOK, wxCANCEL};
    EXPECT_FALSE(ExportBackupFile(backup, uint64_t(index), target, nullptr, 0, 0, false, &outcome));
    EXPECT_EQ(ExportOutcome::Aborted, outcome);
    // No half file is left in the chosen folder.
    wxArrayString left;
    EXPECT_EQ(0u, wxDir::GetAllFiles(out.Path(), &left));
}

}  // namespace
