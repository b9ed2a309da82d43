/*
 * Decrypts single files out of two kinds of encrypted backup and checks the plain bytes, the
 * password prompts and messages, and that a refusal leaves no output file. Each backup is put
 * together by hand from a temporary folder and an in-memory CBackupDeviceInfo. The first kind
 * stays locked until a decryption asks for the password; the second has to be unlocked before its
 * files can be found by name. A RecordingUi created before the call answers the prompts and
 * collects the messages.
 */
#include "backup/BackupRecords.h"
#include "backup/Domains.h"
#include "tests/support/EncryptedBackup.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include <cstring>

using namespace testing_support;

namespace {
const unsigned char* U(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// An encrypted iOS 4 to 9 backup in memory, its stored files on disk, keybag parsed but locked.
struct EncryptedBackup {
    EncryptedBackup() : keybag(MakeKeybag("1234")) {
        backup.m_folder = dir.Path();
        backup.m_indexed = true;
        backup.m_encrypted = true;
        // This recorder ends with the constructor, so whatever the parsing reports stays out of
        // the one a test creates and counts.
        RecordingUi quiet;
        backup.m_keybagParsed = backup.m_decrypter.ParseKeybag(U(keybag.bytes), keybag.bytes.size());
    }
    // Appends one file entry and one record at the same position, so the order of the Add calls
    // gives the index used in m_files, m_mbdb.m_records and DecryptBackupFile. The recorded size
    // is that of the plain text.
    EncryptedFile Add(const std::string& path, const std::string& plain, uint32_t cls) {
        EncryptedFile f = MakeEncryptedFile(keybag, "HomeDomain", path, plain, cls);
        AddEncryptedEntry(backup, f, plain.size());
        return f;
    }
    TempDir dir;
    FixtureKeybag keybag;
    CBackupDeviceInfo backup;
};
}  // namespace

TEST(FileDecryption, UnlocksOnceAndDecryptsEveryClass) {
    EncryptedBackup b;
    ASSERT_TRUE(b.backup.m_keybagParsed);
    const std::string sms = FixtureBytes("sms.db", 70000);
    b.Add("Library/SMS/sms.db", sms, 3);
    b.Add("Library/Mail/Recents", "recent addresses", 2);  // the asymmetric class
    b.Add("Library/Notes/notes.sqlite", std::string(4096, 'n'), 1);

    RecordingUi ui;
    // The keybag was made with 1234, so the first answer fails and the second unlocks: two prompts
    // and one message.
    ui.passwords = {wxString("4321"), wxString("1234")};
    ASSERT_TRUE(b.backup.DecryptBackupFileByName("HomeDomain/Library/SMS/sms.db", b.dir / "sms.db", nullptr, 0, 0));
    // 70000 bytes are exactly 4375 blocks of 16, so a padding block left in the output would show
    // as a difference.
    EXPECT_TRUE(ReadBytes(b.dir / "sms.db") == sms);
    EXPECT_EQ(ui.passwordPrompts.size(), 2u);
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Invalid password, please enter again."});

    // Later files ask no more.
    ASSERT_TRUE(b.backup.DecryptBackupFileByName("HomeDomain/Library/Mail/Recents", b.dir / "recents", nullptr, 0, 0));
    EXPECT_EQ(ReadBytes(b.dir / "recents"), "recent addresses");
    ASSERT_TRUE(b.backup.DecryptBackupFile(2, b.dir / "notes", nullptr, 0, 0));
    EXPECT_EQ(ReadBytes(b.dir / "notes"), std::string(4096, 'n'));
    EXPECT_EQ(ui.passwordPrompts.size(), 2u);
    EXPECT_EQ(ui.messages.size(), 1u);

    // A copy of the unlocked backup decrypts without asking again.
    std::unique_ptr<CBackupDeviceInfo> copy(b.backup.Clone());
    ASSERT_TRUE(copy->DecryptBackupFile(0, b.dir / "sms-copy.db", nullptr, 0, 0));
    EXPECT_TRUE(ReadBytes(b.dir / "sms-copy.db") == sms);
    EXPECT_EQ(ui.passwordPrompts.size(), 2u);
}

TEST(FileDecryption, RefusalsWriteNothing) {
    EncryptedBackup b;
    b.Add("Library/Keychain/device-only", "device only", 4);
    EncryptedFile truncated = b.Add("Library/truncated.db", FixtureBytes("t", 100), 3);
    // Fifty bytes are three blocks of 16 and two bytes over, which can't be whole ciphertext.
    WriteBytes(b.backup.m_files[1]->DataPath(), truncated.stored.substr(0, 50));
    EncryptedFile noKey = b.Add("Library/nokey", "x", 3);
    // The message gives the recorded length less four: 65535 - 4 = 65531 here, and for the
    // two-byte key below 0 instead of a negative number.
    b.backup.m_mbdb.m_records[2]->SetKey(0xFFFF, {});
    EncryptedFile shortKey = b.Add("Library/shortkey", "x", 3);
    b.backup.m_mbdb.m_records[3]->SetKey(2, b.backup.m_mbdb.m_records[3]->Key().substr(0, 2));

    RecordingUi ui;
    // One answer has to serve all five cases, as the count at the end checks: a refusal doesn't
    // lock the backup again.
    ui.passwords = {wxString("1234")};
    struct Case {
        const char* key;
        const char* message;
    } cases[] = {
        {"HomeDomain/Library/Keychain/device-only", "Unwrapped key not found."},
        {"HomeDomain/Library/truncated.db", "The encrypted data is truncated or damaged."},
        {"HomeDomain/Library/nokey", "Unknown key length 65531."},
        {"HomeDomain/Library/shortkey", "Unknown key length 0."},
        {"HomeDomain/Library/missing", "assert: file not found:HomeDomain/Library/missing"},
    };
    for (const auto& c : cases) {
        ui.messages.clear();
        EXPECT_FALSE(b.backup.DecryptBackupFileByName(c.key, b.dir / "out", nullptr, 0, 0)) << c.key;
        EXPECT_EQ(ui.Texts(), std::vector<wxString>{c.message}) << c.key;
        EXPECT_FALSE(wxFileExists(b.dir / "out")) << c.key;
    }
    EXPECT_EQ(ui.passwordPrompts.size(), 1u);
}

TEST(FileDecryption, CancelledPromptStaysLocked) {
    EncryptedBackup b;
    b.Add("Library/a", "a", 3);
    // No password is queued, which the prompt treats as a cancel. The refusal is then silent and
    // the question isn't repeated.
    RecordingUi ui;
    EXPECT_FALSE(b.backup.DecryptBackupFile(0, b.dir / "out", nullptr, 0, 0));
    EXPECT_FALSE(b.backup.m_decrypter.m_unlocked);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(wxFileExists(b.dir / "out"));
    EXPECT_EQ(ui.passwordPrompts.size(), 1u);
}

TEST(FileDecryption, EmptyKeyIsAPlainCopy) {
    EncryptedBackup b;
    b.Add("Library/plain.plist", "ignored", 3);
    // Without a key the stored bytes are copied as they are, and no password is asked for although
    // the keybag is still locked.
    b.backup.m_mbdb.m_records[0]->SetKey(0, {});
    // These 19 bytes replace the encrypted ones, while the recorded size stays 7 from "ignored":
    // the copy isn't cut to it.
    WriteBytes(b.backup.m_files[0]->DataPath(), "stored in the clear");
    RecordingUi ui;
    ASSERT_TRUE(b.backup.DecryptBackupFile(0, b.dir / "out", nullptr, 0, 0));
    EXPECT_EQ(ReadBytes(b.dir / "out"), "stored in the clear");
    EXPECT_TRUE(ui.passwordPrompts.empty());
}

TEST(FileDecryption, GrownDatabaseKeepsItsTail) {
    // The record's size is older than the data: the padding, not the size, ends the file.
    EncryptedBackup b;
    const std::string grown = FixtureBytes("grown", 9000);
    EncryptedFile f = MakeEncryptedFile(b.keybag, "HomeDomain", "Library/CallHistory/call_history.db", grown, 3);
    // Cutting the output to the recorded 4096 bytes would lose the last 4904 of the 9000.
    AddEncryptedEntry(b.backup, f, 4096);
    RecordingUi ui;
    ui.passwords = {wxString("1234")};
    ASSERT_TRUE(b.backup.DecryptBackupFile(0, b.dir / "out", nullptr, 0, 0));
    EXPECT_TRUE(ReadBytes(b.dir / "out") == grown);
}

namespace {
// An encrypted iOS 3 backup: two encrypted stored files, one plain, unlocked through AuthData.
struct OldEncryptedBackup {
    // The body may use sms and backupKey, declared further down, because all members exist before
    // it runs. The calls fix the indexes: 0 and 1 encrypted, 2 plain.
    OldEncryptedBackup() {
        backup.m_folder = dir.Path();
        backup.m_encrypted = true;
        const std::string folder = dir.Path().ToStdString();
        Add(WriteOldStoredFile(folder, "HomeDomain", "Library/SMS/sms.db", sms, backupKey));
        Add(WriteOldStoredFile(folder, "HomeDomain", "Library/Notes/notes.db", std::string(32, 'z'), backupKey));
        Add(WriteOldStoredFile(folder, "MediaDomain", "Media/plain.txt", "plain"));
    }
    void Add(const std::string& id) {
        auto entry = std::make_unique<CBackupFileInfo>();
        entry->SetFileId(id);
        backup.m_files.push_back(std::move(entry));
    }
    // Order matters: the password is queued before UnlockOldBackup asks for it, and the index is
    // rebuilt after the metadata is loaded, because until then the entries hold only a file ID and
    // no domain or path to be found by. On a failed unlock neither of the later steps runs.
    bool Unlock(RecordingUi& ui) {
        ui.passwords.push_back(wxString("old"));
        const std::string auth = MakeAuthData("old", backupKey);
        wxMemoryBuffer buffer;
        buffer.AppendData(auth.data(), auth.size());
        if (!UnlockOldBackup(backup.m_decrypter, "iPhone", buffer, backup.m_errorText)) return false;
        for (size_t i = 0; i < backup.m_files.size(); ++i) backup.LoadFileMetadata(i);
        backup.RebuildFileIndex();
        return true;
    }
    TempDir dir;
    // The stored files and the AuthData must use this same key, or the unlock would succeed and
    // the files still fail to decrypt.
    const std::string backupKey = FixtureBytes("iOS 3 backup key", 32);
    const std::string sms = FixtureBytes("old sms", 20000);
    CBackupDeviceInfo backup;
};
}  // namespace

TEST(FileDecryption, OldBackupFilesDecryptOrCopy) {
    OldEncryptedBackup b;
    RecordingUi ui;
    ASSERT_TRUE(b.Unlock(ui));
    ASSERT_TRUE(b.backup.m_files[0]->Encrypted());
    ASSERT_EQ(b.backup.m_files[0]->Domain(), "HomeDomain");
    ASSERT_TRUE(b.backup.ExtractOldBackupFileByName("HomeDomain/Library/SMS/sms.db", b.dir / "sms.db", nullptr, 0, 0));
    EXPECT_TRUE(ReadBytes(b.dir / "sms.db") == b.sms);
    ASSERT_TRUE(
        b.backup.ExtractOldBackupFileByName("HomeDomain/Library/Notes/notes.db", b.dir / "notes.db", nullptr, 0, 0));
    EXPECT_EQ(ReadBytes(b.dir / "notes.db"), std::string(32, 'z'));
    ASSERT_TRUE(b.backup.ExtractOldBackupFileByName("MediaDomain/Media/plain.txt", b.dir / "plain", nullptr, 0, 0));
    EXPECT_EQ(ReadBytes(b.dir / "plain"), "plain");
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(b.backup.ExtractOldBackupFileByName("HomeDomain/none", b.dir / "none", nullptr, 0, 0));
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"assert: file not found:HomeDomain/none"});
}

TEST(FileDecryption, OldBackupHeaderErrors) {
    OldEncryptedBackup b;
    RecordingUi ui;
    ASSERT_TRUE(b.Unlock(ui));
    const wxString path = b.backup.m_files[0]->DataPath();
    const std::string good = ReadBytes(path);
    // Each case changes one thing in a good file. The fields are read high byte first: 00 43 is
    // 67, and 02 00 at offset 2 is 512. Sixty bytes are short of the 68-byte header, and five
    // bytes off the end leave a partial cipher block. The explicit string lengths keep the zero
    // bytes, at which a plain literal would end.
    struct Case {
        std::string stored;
        const char* message;
    } cases[] = {
        {std::string("\x00\x43", 2) + good.substr(2), "Wrong blob length [67]."},
        {good.substr(0, 2) + std::string("\x02\x00", 2) + good.substr(4), "Wrong magic [512]."},
        {good.substr(0, 60), "Invalid file header."},
        {good.substr(0, good.size() - 5), "The encrypted data is truncated or damaged."},
    };
    for (const auto& c : cases) {
        WriteBytes(path, c.stored);
        ui.messages.clear();
        EXPECT_FALSE(b.backup.DecryptOldBackupFile(0, b.dir / "out", nullptr, 0, 0)) << c.message;
        EXPECT_EQ(ui.Texts(), std::vector<wxString>{c.message});
        EXPECT_FALSE(wxFileExists(b.dir / "out"));
    }
    // A header and nothing after it: no data, no message.
    WriteBytes(path, good.substr(0, 68));
    ui.messages.clear();
    EXPECT_FALSE(b.backup.DecryptOldBackupFile(0, b.dir / "out", nullptr, 0, 0));
    EXPECT_TRUE(ui.messages.empty());
}
