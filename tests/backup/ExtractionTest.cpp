/*
 * Takes stored files out of a backup as temporary copies, writes edited copies back, and checks
 * that the bytes, the entry in memory and the manifest on disk still agree. Apart from the naming
 * test, the tests build a backup folder with WriteBackupFixture, load it through LoadFolder and
 * look entries up by their "domain/path" key. A RecordingUi created beforehand answers password
 * prompts and collects messages, so its scope decides which calls a check covers. Write-backs are
 * confirmed by loading the same folder a second time, since the first object was updated in memory
 * too.
 */
#include "backup/BackupRecords.h"
#include "backup/Digest.h"
#include "backup/Extraction.h"
#include "platform/AppServices.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include <sys/stat.h>
#include <utime.h>

using namespace testing_support;

namespace {
// Reports no cancellation through any of its methods, so a load that consults it is not asked to
// stop.
class NoProgress : public ui::ProgressReporter {
public:
    bool Update(int, const wxString&) override { return true; }
    bool Pulse(const wxString&) override { return true; }
    bool WasCancelled() const override { return false; }
    int GetRange() const override { return 100; }
};

// Returns a backup even when loading fails: ADD_FAILURE marks the test as failed but doesn't leave
// it, so callers need no null check. A RecordingUi holding the password must be in place before
// the call if the layout asks for one while loading.
std::unique_ptr<CBackupDeviceInfo> LoadFolder(const wxString& folder) {
    // Static because the backup keeps a plain pointer to it during the load; one object serves the
    // calls of all tests.
    static NoProgress progress;
    auto backup = std::make_unique<CBackupDeviceInfo>();
    backup->m_folder = folder;
    backup->m_progressDialog = &progress;
    if (!backup->LoadBackupInfo()) ADD_FAILURE() << backup->m_errorText;
    // The reporter is meant for the load alone. Extractions and write-backs that follow run
    // without a progress dialog.
    backup->m_progressDialog = nullptr;
    return backup;
}

// The reference is to the backup's own entry, not a copy, so a size or time changed by a later
// write-back shows through it. It must not outlive the backup.
const CBackupFileInfo& Entry(const CBackupDeviceInfo& backup, const wxString& key) {
    const int64_t i = backup.FindEntry(key);
    EXPECT_GE(i, 0) << key;
    // An unknown key has already failed the check above; entry 0 then stands in so that the test
    // can go on instead of indexing with a negative number. The backup must hold at least one
    // entry.
    return *backup.m_files[size_t(i < 0 ? 0 : i)];
}

// Moves a file's time away from now, as an edit a while after the extraction would.
void SetTime(const wxString& path, time_t when) {
    // The first value is the access time, the second the modification time; both get the same
    // whole second.
    struct utimbuf times{when, when};
    ::utime(path.fn_str(), &times);
}

mode_t ModeOf(const wxString& path) {
    // Zeroed first, so a failed stat yields mode 0, which can't pass for the expected 0600.
    struct stat st{};
    ::stat(path.fn_str(), &st);
    // Drops the file type bits and keeps the permissions with the setuid, setgid and sticky bits,
    // so an unexpected special bit would fail a comparison as well.
    return st.st_mode & 07777;
}
// The result becomes part of a GoogleTest test name, which allows only letters, digits and
// underscores here, and must differ for each layout.
std::string LayoutName(BackupLayout layout) {
    return layout == BackupLayout::PerFile ? "PerFile" : layout == BackupLayout::Mbdb ? "Mbdb" : "ManifestDb";
}
}  // namespace

// A copy's name is the last ten characters of the backup folder's path followed by the key's last
// component: "0123456789abcdef" gives "6789abcdef", then "sms.db". A shorter folder name is used
// whole, a key without a slash counts as the file name, and colon and backslash become
// underscores.
TEST(Extraction, CopyNamesFollowTheKeyAndTheBackup) {
    CBackupDeviceInfo backup;
    backup.m_folder = "/backups/0123456789abcdef";
    EXPECT_EQ(TemporaryCopyName("HomeDomain/Library/SMS/sms.db", backup), "6789abcdefsms.db");
    backup.m_folder = "/backups/0123456789abcdef/";  // a trailing separator adds nothing
    EXPECT_EQ(TemporaryCopyName("HomeDomain/Library/SMS/sms.db", backup), "6789abcdefsms.db");
    backup.m_folder = "short";
    EXPECT_EQ(TemporaryCopyName("nokey", backup), "shortnokey");
    EXPECT_EQ(TemporaryCopyName("HomeDomain/a:b\\c", backup), "shorta_b_c");

    // The number goes between the stem and the extension. An extension that is kept keeps its
    // case, as .MOV does; .c and .desktop are dropped, and so is a lone trailing dot. A leading
    // dot, as in ".profile", belongs to the stem and starts no extension.
    const std::pair<const char*, wxString> attachments[] = {
        {"MediaDomain/Library/SMS/Attachments/IMG_0001.JPG", "IMG_0001attachment_7.JPG"},
        {"a.b.c", "a.battachment_7"},
        {"a.b.pdf", "a.battachment_7.pdf"},
        {"x/Readme", "Readmeattachment_7"},
        {"x/.profile", ".profileattachment_7"},
        {"x/x.", "xattachment_7"},
        {"x/run.desktop", "runattachment_7"},
        {"x/clip.MOV", "clipattachment_7.MOV"},
    };
    for (const auto& [key, name] : attachments) EXPECT_EQ(TemporaryAttachmentName(key, 7), name) << key;
    // A long name is cut before the number and the extension, at a character.
    wxString cyrillic;
    // The character takes two bytes in UTF-8, so 150 of them make 300 bytes. That tells a limit
    // counted in bytes from one counted in characters.
    for (int i = 0; i < 150; ++i) cyrillic += wxString::FromUTF8("\xD0\x96");
    // 239 letters plus the 16 bytes of "attachment_7.pdf" make 255 bytes, the usual longest file
    // name.
    EXPECT_EQ(TemporaryAttachmentName("x/" + wxString(300, 'a') + ".pdf", 7), wxString(239, 'a') + "attachment_7.pdf");
    // The two-digit number makes the ending 17 bytes, leaving 238, which is exactly 119 two-byte
    // characters.
    EXPECT_EQ(TemporaryAttachmentName("x/" + cyrillic + ".pdf", 12), cyrillic.Left(119) + "attachment_12.pdf");
    // Here the limit can't be met exactly: 5 bytes for "short", 246 for 123 characters and 3 for
    // ".db" give 254. One more character would make 256, and half of one would be invalid UTF-8.
    EXPECT_EQ(TemporaryCopyName("x/" + cyrillic + ".db", backup), "short" + cyrillic.Left(123) + ".db");
}

// Carries the layout as its parameter. The TEST_P bodies read it with GetParam and run once for
// each value listed in the instantiation further down.
class ExtractEveryLayout : public testing::TestWithParam<BackupLayout> {};

TEST_P(ExtractEveryLayout, CopiesArePrivateAndNeverShared) {
    RecordingUi ui;
    TempDir dir;
    const BackupFixtureSpec spec = SampleSpec(GetParam());
    ASSERT_TRUE(WriteBackupFixture(dir.Path(), spec));
    auto backup = LoadFolder(dir.Path());
    const CBackupFileInfo& sms = Entry(*backup, "HomeDomain/Library/SMS/sms.db");
    const wxString key = "HomeDomain/Library/SMS/sms.db";

    // The same key is extracted twice while the first copy still exists. The second call has to
    // pick another name; otherwise two viewers would share one file and edits to one would appear
    // in the other.
    const wxString first = ExtractBackupFile(sms.DataPath(), key, backup.get());
    const wxString second = ExtractBackupFile(sms.DataPath(), key, backup.get());
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    // Both sides go through wxFileName so that a trailing separator in m_tempFolder can't make
    // equal folders compare as different.
    EXPECT_EQ(wxFileName(first).GetPath(), wxFileName(wxGetApp().m_tempFolder, "x").GetPath());
    // Only the ending is compared, because the two names have to differ somewhere before it.
    EXPECT_TRUE(wxFileName(first).GetFullName().EndsWith("sms.db"));
    EXPECT_EQ(ReadBytes(first), SmsDatabaseBytes(GetParam() == BackupLayout::PerFile));
    // Read and write for the owner alone: the copy holds private messages and lies in a folder for
    // temporary files.
    EXPECT_EQ(ModeOf(first), mode_t(0600));

    // The .mdbackup form of iOS 3 unpacks; other files copy as they are stored.
    const CBackupFileInfo& photo = Entry(*backup, "MediaDomain/Media/DCIM/100APPLE/IMG_0001.JPG");
    const wxString image = ExtractBackupAttachment(photo.DataPath(), "MediaDomain/Media/DCIM/100APPLE/IMG_0001.JPG",
                                                   backup.get(), 3);
    EXPECT_TRUE(image.EndsWith("IMG_0001attachment_3.JPG")) << image;
    // JPEG data begins with these three bytes. Finding them at the very start shows that no
    // container header was copied along with the picture.
    EXPECT_EQ(ReadBytes(image).substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_TRUE(ui.messages.empty());
    wxRemoveFile(first);
    wxRemoveFile(second);
    wxRemoveFile(image);
}

// Follows an edit through the whole path: extract, change the copy, write it back, then compare
// the stored bytes, the live entry and a fresh load. What the manifest must hold differs by
// layout, hence the branches at the end.
TEST_P(ExtractEveryLayout, EditedCopyGoesBackWithItsRecord) {
    RecordingUi ui;
    TempDir dir;
    const BackupLayout layout = GetParam();
    ASSERT_TRUE(WriteBackupFixture(dir.Path(), SampleSpec(layout)));
    auto backup = LoadFolder(dir.Path());
    const wxString key = "HomeDomain/Library/Notes/readme.txt";
    const CBackupFileInfo& note = Entry(*backup, key);
    const wxString stored = note.DataPath();
    const wxString copy = ExtractBackupFile(stored, key, backup.get());
    ASSERT_FALSE(copy.empty());
    const std::string edited = "Remember to call the plumber on Monday. Done!\nAnd the electrician.\n";
    WriteBytes(copy, edited);
    // A copy whose time equals the stored file's counts as untouched. Extraction and edit happen
    // within moments here, so without a clearly different time the write-back might find nothing
    // to do.
    SetTime(copy, 1600000000);

    ASSERT_TRUE(UpdateBackupFile(*backup, copy, stored, key)) << (ui.messages.empty() ? "" : ui.messages[0].text);
    // The text after << is evaluated only when the check fails, and then there is at least one
    // message, so the index is valid.
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
    EXPECT_EQ(ReadBytes(stored), edited);
    EXPECT_EQ(note.Size(), edited.size());
    // The entry takes the time the stored file has on disk after the write, in whole seconds, not
    // the time of the edited copy.
    EXPECT_EQ(note.ModifiedTime(), uint32_t(wxFileName(stored).GetModificationTime().GetTicks()));

    // A fresh load sees the new size: the manifest record followed the data.
    auto reloaded = LoadFolder(dir.Path());
    EXPECT_TRUE(reloaded->m_errorText.empty()) << reloaded->m_errorText;
    const CBackupFileInfo& again = Entry(*reloaded, key);
    EXPECT_EQ(again.Size(), edited.size());
    if (layout != BackupLayout::PerFile) {
        EXPECT_EQ(again.ModifiedTime(), note.ModifiedTime());
    }
    // The record keeps the SHA-1 of the file's data as 20 raw bytes. The string is built with an
    // explicit length because a digest may contain zero bytes.
    if (layout == BackupLayout::Mbdb) {
        unsigned char sha1[20];
        Sha1Buffer(edited.data(), edited.size(), sha1);
        EXPECT_EQ(reloaded->m_mbdb.m_records[again.RecordIndex()]->Digest(),
                  std::string(reinterpret_cast<char*>(sha1), 20));
    }
    // AuthSignature is the SHA-1 of the raw Data bytes, and Data is itself a property list.
    // DataHash covers the file's bytes followed by path, "false", domain, "(null)" and version,
    // joined by semicolons. FileId serves both as the key in Files and as the name of the .mddata
    // file.
    if (layout == BackupLayout::PerFile) {
        // DataHash and AuthSignature, checked by a reader that isn't ours.
        const std::string script =
            "import plistlib,hashlib,base64,sys\n"
            "m=plistlib.load(open(sys.argv[1]+'/Manifest.plist','rb'))\n"
            "assert hashlib.sha1(m['Data']).digest()==m['AuthSignature'], 'signature'\n"
            "d=plistlib.loads(m['Data'])\n"
            "f=d['Files'][sys.argv[2]]\n"
            "data=open(sys.argv[1]+'/'+sys.argv[2]+'.mddata','rb').read()\n"
            "h=hashlib.sha1(data+b'Library/Notes/readme.txt;false;HomeDomain;(null);3.0').digest()\n"
            "assert f['DataHash']==h, 'datahash'\n"
            "print('ok')\n";
        std::string out;
        // A failed Python assert ends the script with a non-zero status, so the exit code alone
        // decides.
        EXPECT_EQ(RunPython(script, {dir.Path().ToStdString(), note.FileId().ToStdString()}, &out), 0) << out;
        EXPECT_EQ(Entry(*reloaded, key).DataHash(), note.DataHash());
    }
    wxRemoveFile(copy);
}

// Manifest.db is opened through an SQLite URI: a folder whose name holds the URI's own signs,
// a blank or non-ASCII text still loads, takes an edit, and loads again with it.
TEST(Extraction, ManifestDbInFoldersWithUriSignsLoadsAndTakesAnEdit) {
    // In a URI "#" starts the fragment and "?" the query, and "%25" decodes to "%". Unescaped,
    // "a#b" would open "a" and "100%25" would open "100%".
    const char* const names[] = {"a#b", "what?", "100%25", "with blank", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac"};
    for (const char* name : names) {
        RecordingUi ui;
        TempDir dir;
        // The backup sits one level below the TempDir, so a file created under a truncated name
        // would land in the TempDir itself, where the last check looks.
        const wxString folder = dir / wxString::FromUTF8(name);
        ASSERT_TRUE(WriteBackupFixture(folder, SampleSpec(BackupLayout::ManifestDb))) << name;
        auto backup = LoadFolder(folder);
        const wxString key = "HomeDomain/Library/Notes/readme.txt";
        ASSERT_GE(backup->FindEntry(key), 0) << name;
        const wxString stored = Entry(*backup, key).DataPath();
        const wxString copy = ExtractBackupFile(stored, key, backup.get());
        ASSERT_FALSE(copy.empty()) << name;
        WriteBytes(copy, "edited in a folder with a strange name\n");
        SetTime(copy, 1600000000);
        ASSERT_TRUE(UpdateBackupFile(*backup, copy, stored, key)) << name;
        EXPECT_TRUE(ui.messages.empty()) << name << ": " << ui.messages[0].text;
        auto reloaded = LoadFolder(folder);
        ASSERT_GE(reloaded->FindEntry(key), 0) << name;
        // The edited line is 38 characters plus its newline.
        EXPECT_EQ(Entry(*reloaded, key).Size(), 39u) << name;
        // Nothing was made beside the folder, as an unescaped name would have.
        wxArrayString made;
        // Without wxDIR_DIRS the search doesn't descend, so the backup's own files aren't counted.
        wxDir::GetAllFiles(dir.Path(), &made, wxEmptyString, wxDIR_FILES);
        EXPECT_TRUE(made.empty()) << name;
        wxRemoveFile(copy);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ExtractEveryLayout,
                         testing::Values(BackupLayout::PerFile, BackupLayout::Mbdb, BackupLayout::ManifestDb),
                         [](const testing::TestParamInfo<BackupLayout>& info) {
                             // Names the runs by layout instead of by index, so a failure shows
                             // which one broke.
                             return LayoutName(info.param);
                         });

// Records the stored file and the manifest, makes four write-backs that must be refused, then
// compares both byte for byte. Each block has its own RecordingUi, so messages from one case can't
// satisfy another.
TEST(Extraction, WriteBackRefusesAndChangesNothing) {
    TempDir dir;
    ASSERT_TRUE(WriteBackupFixture(dir.Path(), SampleSpec(BackupLayout::Mbdb)));
    auto backup = LoadFolder(dir.Path());
    const wxString key = "HomeDomain/Library/Notes/readme.txt";
    const wxString stored = Entry(*backup, key).DataPath();
    const std::string before = ReadBytes(stored);
    const std::string manifest = ReadBytes(dir / "Manifest.mbdb");
    // A separate folder keeps the local copies out of the backup when its files are listed below.
    TempDir work;
    WriteBytes(work / "copy.txt", "changed");
    // Makes the copy count as edited, so the refusals below can't be mistaken for a copy with
    // nothing to write.
    SetTime(work / "copy.txt", 1600000000);

    {   // a key the index doesn't know: nothing is written
        RecordingUi ui;
        EXPECT_FALSE(UpdateBackupFile(*backup, work / "copy.txt", stored, "HomeDomain/nothing"));
        EXPECT_EQ(ui.Texts(), std::vector<wxString>{"assert: File not exists.\nHomeDomain/nothing"});
    }
    {   // a missing local copy is an error
        RecordingUi ui;
        EXPECT_FALSE(UpdateBackupFile(*backup, work / "gone.txt", stored, key));
        ASSERT_EQ(ui.messages.size(), 1u);
    }
    {   // a stored file that can't be written: reported, and the copy is not taken as written
        RecordingUi ui;
        // The key is known, but the path passed in leads into a folder that doesn't exist. The
        // failure shows that the write goes to this path and not to the entry's own.
        EXPECT_FALSE(UpdateBackupFile(*backup, work / "copy.txt", dir / "missing/folder/file", key));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, "Can't write to backup file, please confirm free disk space is enough.");
        EXPECT_EQ(ui.messages[0].caption, "Error!");
    }
    {   // an encrypted backup is never written
        RecordingUi ui;
        // Only the flag in memory changes; the fixture on disk is unencrypted. It is put back
        // afterwards because the extraction at the end needs the file read as plain data.
        backup->m_encrypted = true;
        EXPECT_FALSE(UpdateBackupFile(*backup, work / "copy.txt", stored, key));
        EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Can't modify an encrypted backup."});
        backup->m_encrypted = false;
    }
    EXPECT_EQ(ReadBytes(stored), before);
    EXPECT_EQ(ReadBytes(dir / "Manifest.mbdb"), manifest);
    // No temporary file was left beside the stored one.
    wxArrayString beside;
    // Hidden files are included so that a temporary file with a leading dot would be found too.
    wxDir::GetAllFiles(wxFileName(stored).GetPath(), &beside, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN);
    for (const wxString& f : beside) EXPECT_FALSE(f.Contains(".tmp")) << f;

    RecordingUi ui;  // an untouched copy has nothing to write
    const wxString copy = ExtractBackupFile(stored, key, backup.get());
    // Equal times mark the copy as untouched. The call then reports success although nothing is
    // written.
    SetTime(copy, wxFileName(stored).GetModificationTime().GetTicks());
    EXPECT_TRUE(UpdateBackupFile(*backup, copy, stored, key));
    EXPECT_EQ(ReadBytes(stored), before);
    wxRemoveFile(copy);
}

TEST(Extraction, EncryptedBackupIsDecryptedIntoTheCopy) {
    TempDir dir;
    BackupFixtureSpec spec = SampleSpec(BackupLayout::Mbdb);
    spec.password = "secret";
    ASSERT_TRUE(WriteBackupFixture(dir.Path(), spec));
    RecordingUi ui;
    ui.passwords = {wxString("secret")};
    auto backup = LoadFolder(dir.Path());
    const wxString key = "HomeDomain/Library/SMS/sms.db";
    const wxString copy = ExtractBackupFile(Entry(*backup, key).DataPath(), key, backup.get());
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(ReadBytes(copy), SmsDatabaseBytes(false));
    // One prompt covers the load and the extraction together.
    EXPECT_EQ(ui.passwordPrompts.size(), 1u);
    wxRemoveFile(copy);

    // A wrong password gives no copy at all.
    auto again = LoadFolder(dir.Path());
    // No password is queued, so the prompt is answered as Cancel would. The backup was loaded anew
    // because the first object is already unlocked and wouldn't ask.
    RecordingUi cancel;
    EXPECT_TRUE(ExtractBackupFile(Entry(*again, key).DataPath(), key, again.get()).empty());
    wxArrayString left;
    // Matches the ending shared by the copies of this key. The copy made earlier had to be removed
    // first, or it would be found here.
    wxDir::GetAllFiles(wxGetApp().m_tempFolder, &left, "*sms.db");
    EXPECT_TRUE(left.empty());
}

TEST(Extraction, Ios3EncryptedBackupDecryptsItsFiles) {
    TempDir dir;
    BackupFixtureSpec spec = SampleSpec(BackupLayout::PerFile);
    spec.password = "secret";
    ASSERT_TRUE(WriteBackupFixture(dir.Path(), spec));
    RecordingUi ui;
    // Has to be set before LoadFolder, since this layout asks for its password while loading.
    ui.passwords = {wxString("secret")};
    auto backup = LoadFolder(dir.Path());
    const wxString key = "HomeDomain/Library/Notes/readme.txt";
    const wxString copy = ExtractBackupFile(Entry(*backup, key).DataPath(), key, backup.get());
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(ReadBytes(copy), "Remember to call the plumber on Monday.\n");
    wxRemoveFile(copy);
}

// SaveManifestData writes Manifest.plist into the folder it is given, not into m_folder. The
// backup's own manifest is read before and after to show that it stays as it was.
TEST(Extraction, SaveManifestDataIntoAnotherFolderLeavesTheBackupAlone) {
    RecordingUi ui;
    TempDir dir, other;
    ASSERT_TRUE(WriteBackupFixture(dir.Path(), SampleSpec(BackupLayout::PerFile)));
    auto backup = LoadFolder(dir.Path());
    const std::string own = ReadBytes(dir / "Manifest.plist");
    const std::string data = ToBinaryPlist("<plist version=\"1.0\"><dict><key>Files</key><dict/></dict></plist>");
    wxMemoryBuffer buffer;
    buffer.AppendData(data.data(), data.size());
    ASSERT_TRUE(backup->SaveManifestData(other.Path(), buffer));
    EXPECT_EQ(ReadBytes(dir / "Manifest.plist"), own);
    WriteBytes(other / "data.bin", data);
    std::string out;
    // The Data bytes must arrive unchanged, so they are compared with a file holding the same
    // bytes rather than parsed. The signature is then computed over what was stored.
    EXPECT_EQ(RunPython("import plistlib,hashlib,sys\n"
                        "m=plistlib.load(open(sys.argv[1],'rb'))\n"
                        "assert m['Data']==open(sys.argv[2],'rb').read()\n"
                        "assert hashlib.sha1(m['Data']).digest()==m['AuthSignature']\n"
                        "assert m['AuthVersion']=='1.0'\n",
                        {(other / "Manifest.plist").ToStdString(), (other / "data.bin").ToStdString()}, &out),
              0)
        << out;
}

// Devices leave some stored files out. Extracting one names the file in every
// layout, encrypted or not, and an encrypted backup asks no password for a file it can't read.
TEST(Extraction, StoredFileMissingFromDiskGivesNoCopy) {
    const struct {
        BackupLayout layout;
        // Empty for an unencrypted backup.
        std::string password;
    } cases[] = {{BackupLayout::PerFile, ""},
                 {BackupLayout::Mbdb, ""},
                 {BackupLayout::ManifestDb, ""},
                 {BackupLayout::Mbdb, "secret"},
                 {BackupLayout::PerFile, "secret"}};
    for (const auto& c : cases) {
        const std::string name = LayoutName(c.layout) + (c.password.empty() ? "" : " encrypted");
        TempDir dir;
        BackupFixtureSpec spec = SampleSpec(c.layout);
        spec.password = c.password;
        FixtureStoredFile absent{"HomeDomain", "Library/Notes/absent.txt", "never stored"};
        // The manifest lists the file, but no data file is written for it. The two checks after
        // loading confirm exactly that state before the extraction is tried.
        absent.missing = true;
        spec.files.push_back(absent);
        ASSERT_TRUE(WriteBackupFixture(dir.Path(), spec)) << name;
        RecordingUi loading;
        loading.passwords = {wxString(c.password)};  // an iOS 3 backup asks while loading
        auto backup = LoadFolder(dir.Path());
        const wxString key = "HomeDomain/Library/Notes/absent.txt";
        ASSERT_GE(backup->FindEntry(key), 0) << name;
        const wxString stored = Entry(*backup, key).DataPath();
        ASSERT_FALSE(wxFileName::FileExists(stored)) << name;

        // A second recorder, so a prompt during loading isn't counted against the extraction,
        // which must not ask.
        RecordingUi ui;
        ui.passwords = {wxString(c.password)};
        wxArrayString before, after;
        // The folder may already hold files from elsewhere, so the counts before and after are
        // compared instead of expecting it to be empty.
        wxDir::GetAllFiles(wxGetApp().m_tempFolder, &before);
        EXPECT_TRUE(ExtractBackupFile(stored, key, backup.get()).empty()) << name;
        // Named as the user knows it, not by the hashed name of its data file.
        EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Could not open file for reading.\n" + key + " is not in the backup."})
            << name;
        EXPECT_TRUE(ui.passwordPrompts.empty()) << name;
        wxDir::GetAllFiles(wxGetApp().m_tempFolder, &after);
        EXPECT_EQ(after.size(), before.size()) << name;  // no partial copy left behind
    }
}

// A keybag that no password can open is reported as damaged, and no password is asked; damage
// inside a wrapped key can't be told from a wrong password and asks again.
TEST(Extraction, DamagedKeybagIsReportedAndAsksNoPassword) {
    const struct {
        const char* name;
        KeybagDamage damage;
        // Messages expected from the load itself. Only the record running past the end is reported
        // there; the other kinds of damage load silently and come up at the extraction.
        std::vector<wxString> loadMessages;
    } cases[] = {
        {"record past the end", KeybagDamage::RecordRunsPastEnd, {"Invalid keybag data."}},
        {"no SALT", KeybagDamage::NoSalt, {}},
        {"no ITER", KeybagDamage::NoIter, {}},
        {"no class wrapped with the password", KeybagDamage::NoPasswordClass, {}},
        {"no wrapped key", KeybagDamage::NoWrappedKey, {}},
        {"a short wrapped key", KeybagDamage::ShortWrappedKey, {}},
    };
    const wxString key = "HomeDomain/Library/SMS/sms.db";
    for (const auto& c : cases) {
        TempDir dir;
        BackupFixtureSpec spec = SampleSpec(BackupLayout::Mbdb);
        spec.password = "secret";
        spec.keybagDamage = c.damage;
        ASSERT_TRUE(WriteBackupFixture(dir.Path(), spec)) << c.name;
        RecordingUi loading;
        auto backup = LoadFolder(dir.Path());
        EXPECT_EQ(loading.Texts(), c.loadMessages) << c.name;
        RecordingUi ui;
        // The right password is ready, so the absence of a prompt shows that the keybag was judged
        // before anyone was asked.
        ui.passwords = {wxString("secret")};
        EXPECT_TRUE(ExtractBackupFile(Entry(*backup, key).DataPath(), key, backup.get()).empty()) << c.name;
        EXPECT_EQ(ui.Texts(), std::vector<wxString>{"The backup's keybag is damaged."}) << c.name;
        EXPECT_TRUE(ui.passwordPrompts.empty()) << c.name;
    }

    // A flipped byte inside a wrapped class key: the right password fails the integrity check.
    TempDir dir;
    BackupFixtureSpec spec = SampleSpec(BackupLayout::Mbdb);
    spec.password = "secret";
    ASSERT_TRUE(WriteBackupFixture(dir.Path(), spec));
    auto backup = LoadFolder(dir.Path());
    for (auto& cls : backup->m_decrypter.m_classKeys)
        for (auto& entry : cls.entries)
            if (entry.HasTag("WPKY") && cls.classNumber == 1) entry.data[5] ^= 0x40;
    RecordingUi ui;
    ui.passwords = {wxString("secret")};
    EXPECT_TRUE(ExtractBackupFile(Entry(*backup, key).DataPath(), key, backup.get()).empty());
    EXPECT_EQ(ui.passwordPrompts.size(), 2u);  // the right one, then Cancel
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Invalid password, please enter again."});
}

// A saved file is a pair: "note.info" gives the file ID and a version on two lines, and the data
// lies beside it under the same name without ".info". The ID finds the entry, whose stored file is
// then replaced and whose size becomes 14, the length of the new text.
TEST(Extraction, ImportStoredFilePutsASavedFileBack) {
    TempDir dir, saved;
    ASSERT_TRUE(WriteBackupFixture(dir.Path(), SampleSpec(BackupLayout::ManifestDb)));
    auto backup = LoadFolder(dir.Path());
    const CBackupFileInfo& note = Entry(*backup, "HomeDomain/Library/Notes/readme.txt");
    WriteBytes(saved / "note", "restored text\n");
    WriteBytes(saved / "note.info", std::string(note.FileId().utf8_str()) + "\n4.0\n");
    RecordingUi ui;
    EXPECT_TRUE(backup->ImportStoredFile(saved / "note.info"));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ReadBytes(note.DataPath()), "restored text\n");
    EXPECT_EQ(note.Size(), 14u);

    // Three different refusals: an ID of the wrong form, a well-formed ID of 40 characters that
    // this backup doesn't have, and an information file that doesn't exist. The successful import
    // left no message, so the recorder holds just these three, in call order.
    WriteBytes(saved / "bad.info", "0123\n4.0\n");
    WriteBytes(saved / "other.info", std::string(40, 'a') + "\n4.0\n");
    EXPECT_FALSE(backup->ImportStoredFile(saved / "bad.info"));
    EXPECT_FALSE(backup->ImportStoredFile(saved / "other.info"));
    EXPECT_FALSE(backup->ImportStoredFile(saved / "none.info"));
    EXPECT_EQ(ui.Texts(),
              (std::vector<wxString>{"Not a valid backup information file:\n" + saved / "bad.info",
                                     "We can only import files that already exist in current backup, this file not "
                                     "imported:\n" + saved / "other.info",
                                     "Could not open file for reading.\n" + saved / "none.info"}));
}

TEST(Extraction, MdbackupWriteBackRecordsTheDataLength) {
    RecordingUi ui;
    TempDir dir;
    ASSERT_TRUE(WriteBackupFixture(dir.Path(), SampleSpec(BackupLayout::PerFile)));
    auto backup = LoadFolder(dir.Path());
    const wxString key = "MediaDomain/Media/DCIM/100APPLE/IMG_0001.JPG";
    const CBackupFileInfo& photo = Entry(*backup, key);
    // The test means something only for a file kept in a container, so this is checked first.
    ASSERT_TRUE(photo.DataPath().EndsWith(".mdbackup"));
    const wxString copy = ExtractBackupFile(photo.DataPath(), key, backup.get());
    ASSERT_FALSE(copy.empty());
    // 4 + 300 + 2 bytes make 306, the size expected from both the entry and the reloaded manifest.
    const std::string edited = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(300, 'p') + "\xFF\xD9";
    WriteBytes(copy, edited);
    SetTime(copy, 1600000000);
    ASSERT_TRUE(UpdateBackupFile(*backup, copy, photo.DataPath(), key));
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;

    // The entry and the manifest give the length of the file, not of its .mdbackup container.
    EXPECT_EQ(photo.Size(), edited.size());
    auto reloaded = LoadFolder(dir.Path());
    EXPECT_EQ(Entry(*reloaded, key).Size(), edited.size());
    // Extracting again from the reloaded backup shows that the write-back packed the data into a
    // container that can be unpacked, rather than storing the bare bytes under the .mdbackup name.
    const wxString again = ExtractBackupFile(Entry(*reloaded, key).DataPath(), key, reloaded.get());
    EXPECT_EQ(ReadBytes(again), edited);
    wxRemoveFile(copy);
    wxRemoveFile(again);
}
