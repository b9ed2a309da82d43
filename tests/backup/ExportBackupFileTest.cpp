#include "backup/BackupRecords.h"
#include "backup/CopyFile.h"
#include "platform/AtomicFile.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/EncryptedBackup.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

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

namespace {

// backup as an encrypted indexed backup in folder whose keybag is keybag, holding no entries yet.
void OpenEncrypted(CBackupDeviceInfo& backup, const wxString& folder, const FixtureKeybag& keybag) {
    backup.m_folder = folder;
    backup.m_indexed = true;
    backup.m_encrypted = true;
    backup.m_keybagParsed = backup.m_decrypter.ParseKeybag(
        reinterpret_cast<const unsigned char*>(keybag.bytes.data()), keybag.bytes.size());
}

std::vector<int> g_synced;  // the descriptors synced, in order
int CountingSync(int fd) {
    g_synced.push_back(fd);
    return 0;
}

TEST(ExportBackupFile, EncryptedFilesAreWrittenOnceEachAndTheFolderSyncedOnceAtTheEnd) {
    TempDir dir, out;
    RecordingUi ui;
    ui.passwords = {wxString("1234")};
    const FixtureKeybag keybag = MakeKeybag("1234");
    CBackupDeviceInfo backup;
    OpenEncrypted(backup, dir.Path(), keybag);
    std::vector<std::string> plain;
    for (int i = 0; i < 3; ++i) {
        plain.push_back(FixtureBytes("export" + std::to_string(i), 1000 + 37 * size_t(i)));
        AddEncryptedEntry(backup, MakeEncryptedFile(keybag, "CameraRollDomain", "Media/" + std::to_string(i), plain[i], 3),
                          plain[i].size());
    }
    // A file already there is replaced whole.
    ASSERT_TRUE(WriteBytes(out / "1.bin", "the user's"));
    const mode_t mask = ::umask(0);
    ::umask(mask);

    g_synced.clear();
    const platform::FileSyncFunction previous = platform::SetFileSyncFunction(CountingSync);
    {
        ExportFolderSync sync(out.Path());
        for (uint64_t i = 0; i < 3; ++i) {
            ExportOutcome outcome = ExportOutcome::Aborted;
            ASSERT_TRUE(ExportBackupFile(backup, i, out / (std::to_string(i) + ".bin"), nullptr, 0, 0, true, &outcome));
            EXPECT_EQ(ExportOutcome::Exported, outcome);
        }
        EXPECT_TRUE(g_synced.empty());  // no file on its own
        sync.Sync();
        EXPECT_EQ(1u, g_synced.size());
    }
    platform::SetFileSyncFunction(previous);
    EXPECT_EQ(1u, g_synced.size());  // and not again at the end
    for (int i = 0; i < 3; ++i) {
        const wxString path = out / (std::to_string(i) + ".bin");
        EXPECT_TRUE(ReadBytes(path) == plain[size_t(i)]) << i;
        struct stat info {};
        ASSERT_EQ(0, ::stat(path.fn_str(), &info));
        EXPECT_EQ(0666u & ~unsigned(mask), unsigned(info.st_mode & 0777)) << i;
    }
    wxArrayString files;
    EXPECT_EQ(3u, wxDir::GetAllFiles(out.Path(), &files));  // nothing written beside them

    // A stored file cut short: a new target is removed again, a replaced one keeps its bytes.
    const wxString stored = backup.m_files[2]->DataPath();
    ASSERT_TRUE(WriteBytes(stored, ReadBytes(stored).substr(0, 32)));
    ASSERT_TRUE(WriteBytes(out / "2.bin", "kept"));
    for (const wxString& name : {wxString("2.bin"), wxString("new.bin")}) {
        ui.answers = {wxOK, wxNO};  // the decryption's message, then skip
        ExportOutcome outcome = ExportOutcome::Aborted;
        EXPECT_TRUE(ExportBackupFile(backup, 2, out / name, nullptr, 0, 0, true, &outcome)) << name;
        EXPECT_EQ(ExportOutcome::Skipped, outcome) << name;
    }
    EXPECT_EQ("kept", ReadBytes(out / "2.bin"));
    EXPECT_FALSE(wxFileExists(out / "new.bin"));
    EXPECT_EQ(3u, wxDir::GetAllFiles(out.Path(), &files));
}

}  // namespace

namespace {

// Runs beforePassword while the password is asked, then answers as RecordingUi does.
class PasswordHookUi : public RecordingUi {
public:
    bool AskPassword(const wxString& message, const wxString& caption, wxWindow* parent,
                     wxString& password) override {
        if (beforePassword) beforePassword();
        return RecordingUi::AskPassword(message, caption, parent, password);
    }
    std::function<void()> beforePassword;
};

// A new target is written through the descriptor that made it: when its name comes to stand for
// another file while the export waits (here for the password), that file is never written.
TEST(ExportBackupFile, ANewTargetIsWrittenThroughTheDescriptorThatMadeIt) {
    TempDir dir, out;
    PasswordHookUi ui;
    ui.passwords = {wxString("1234")};
    const FixtureKeybag keybag = MakeKeybag("1234");
    CBackupDeviceInfo backup;
    OpenEncrypted(backup, dir.Path(), keybag);
    const std::string plain = FixtureBytes("notes", 3000);
    AddEncryptedEntry(backup, MakeEncryptedFile(keybag, "HomeDomain", "Library/Notes/notes.sqlite", plain, 3),
                      plain.size());

    const wxString target = out / "notes.sqlite", other = dir / "someone else's";
    ASSERT_TRUE(WriteBytes(other, "not to be touched"));
    ui.beforePassword = [&] {
        EXPECT_TRUE(wxFileExists(target));  // made before the password is asked
        EXPECT_EQ(0, ::unlink(target.fn_str()));
        EXPECT_EQ(0, ::link(other.fn_str(), target.fn_str()));
    };
    ExportOutcome outcome = ExportOutcome::Aborted;
    EXPECT_TRUE(ExportBackupFile(backup, 0, target, nullptr, 0, 0, true, &outcome));
    EXPECT_EQ(ExportOutcome::Exported, outcome);
    EXPECT_TRUE(ReadBytes(other) == "not to be touched");
    EXPECT_EQ(ui.passwordPrompts.size(), 1u);
}

}  // namespace
