/*
 * Checks how CBackupDeviceInfo and CBackupFileInfo handle backups that keep metadata with each
 * file, either as a pair of .mdinfo and .mddata or as one .mdbackup. Most tests write such files
 * into a TempDir, add an entry with the file ID to an OldBackup and call LoadFileMetadata with its
 * index, which fills in the domain, path and storage form that hashing and extraction then use.
 * ParseFileMetadata is also called directly with prepared buffers, and ReadMdbackupData and
 * WriteMdbackupData work on single files without an entry. RecordingUi collects the messages
 * shown.
 */
#include "backup/BackupRecords.h"
#include "backup/Digest.h"
#include "backup/Domains.h"
#include "backup/PerFileLayout.h"
#include "tests/support/EncryptedBackup.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include <cstring>

using namespace testing_support;

namespace {
// Encodes bytes for a data element of a property list. The buffer has 4 characters for each
// started group of 3 bytes and 4 to spare: 5 bytes give 4 * 2 + 4 = 12, of which 8 are used. The
// resize then cuts the string to the length that Base64Encode returns.
std::string B64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 4, '\0');
    out.resize(Base64Encode(&out[0], out.size(), bytes.data(), bytes.size()));
    return out;
}

// A per-file backup record over dir with one entry per file ID.
struct OldBackup {
    explicit OldBackup(const TempDir& dir) { backup.m_folder = dir.Path(); }
    // Appends an entry and returns a reference to it. The reference stays valid when more entries
    // are added, because the vector moves only the unique_ptr and not the object. Entries are
    // numbered in the order of the calls, and that number is what LoadFileMetadata takes.
    CBackupFileInfo& Add(const std::string& id, const wxString& domain = "HomeDomain") {
        auto entry = std::make_unique<CBackupFileInfo>();
        entry->SetFileId(id);
        entry->SetDomain(domain);
        backup.m_files.push_back(std::move(entry));
        return *backup.m_files.back();
    }
    CBackupDeviceInfo backup;
};

// Tests use it both to write encrypted files and to fill m_decrypter.m_key, which takes all 32
// bytes.
const std::string kBackupKey = FixtureBytes("backup key", 32);
}  // namespace

TEST(PerFileLayout, ReadsMetadataOfThePair) {
    TempDir dir;
    RecordingUi ui;
    const std::string id = WriteOldStoredFile(dir.Path().ToStdString(), "MediaDomain", "Library/SMS/sms.db", "data");
    OldBackup b(dir);
    // The entry starts with the domain Unknown, so the MediaDomain expected below can only come
    // from the metadata.
    CBackupFileInfo& e = b.Add(id, "Unknown");
    ASSERT_TRUE(b.backup.LoadFileMetadata(0));
    EXPECT_TRUE(e.MetadataLoaded());
    EXPECT_TRUE(e.HasMdinfo());
    EXPECT_EQ(e.DataPath(), dir / (id + ".mddata"));
    EXPECT_EQ(e.Domain(), "MediaDomain");
    EXPECT_EQ(e.RelativePath(), "Library/SMS/sms.db");
    EXPECT_EQ(e.Version(), "3.0");
    EXPECT_EQ(e.Greylist(), "false");
    EXPECT_FALSE(e.Encrypted());
    EXPECT_TRUE(ui.messages.empty());
}

TEST(PerFileLayout, PairWinsAndMissingFilesLeaveTheEntry) {
    TempDir dir;
    RecordingUi ui;
    // Both storage forms exist under this one ID. Only the .mdinfo has a Path, so reading p back
    // shows which of them was used.
    const std::string id(40, 'a');
    WriteBytes(dir / (id + ".mdinfo"), PlistDict("<key>Path</key><string>p</string>"));
    WriteBytes(dir / (id + ".mdbackup"), PlistDict("<key>Data</key><data></data>"));
    OldBackup b(dir);
    CBackupFileInfo& e = b.Add(id);
    ASSERT_TRUE(b.backup.LoadFileMetadata(0));
    // The pair is used even without its .mddata.
    EXPECT_EQ(e.DataPath(), dir / (id + ".mddata"));
    EXPECT_EQ(e.RelativePath(), "p");

    CBackupFileInfo& missing = b.Add(std::string(40, 'b'));
    // A marker value: with neither form on disk the load still succeeds and counts as done, and it
    // must leave this path alone.
    missing.SetDataPath("kept");
    ASSERT_TRUE(b.backup.LoadFileMetadata(1));
    EXPECT_TRUE(missing.MetadataLoaded());
    EXPECT_EQ(missing.DataPath(), "kept");
}

TEST(PerFileLayout, KeyOrderAndFlags) {
    TempDir dir;
    RecordingUi ui;
    const std::string id(40, 'c');
    // Path and Version come before Metadata only in name order; here the walk ends at Metadata.
    WriteBytes(dir / (id + ".mdinfo"),
               PlistDict("<key>Greylist</key><true/><key>IsEncrypted</key><false/><key>Metadata</key><data>" +
                         B64(OldMetadataPlist("HomeDomain", "from/metadata", "3.1")) +
                         "</data><key>Path</key><string>top</string><key>Version</key><string>9</string>"));
    OldBackup b(dir);
    CBackupFileInfo& e = b.Add(id);
    // The load takes the path and version from inside Metadata. The outer Path and Version stand
    // behind it and aren't reached, so neither top nor 9 may appear.
    ASSERT_TRUE(b.backup.LoadFileMetadata(0));
    EXPECT_EQ(e.RelativePath(), "from/metadata");
    EXPECT_EQ(e.Version(), "3.1");
    EXPECT_EQ(e.Greylist(), "false");  // the metadata's value replaces the top one

    // An empty Metadata leaves the domain and still succeeds; IsEncrypted false keeps the flag.
    const std::string id2(40, 'd');
    WriteBytes(dir / (id2 + ".mdinfo"),
               PlistDict("<key>IsEncrypted</key><false/><key>Metadata</key><data></data>"));
    CBackupFileInfo& e2 = b.Add(id2, "CameraRollDomain");
    // Set before the load, because the file says false and the flag must still come through. The
    // domain passed to Add has to survive the empty Metadata in the same way.
    e2.SetEncrypted(true);
    ASSERT_TRUE(b.backup.LoadFileMetadata(1));
    EXPECT_EQ(e2.Domain(), "CameraRollDomain");
    EXPECT_TRUE(e2.Encrypted());
    EXPECT_TRUE(ui.messages.empty());
}

TEST(PerFileLayout, EncryptedMetadataDecrypts) {
    TempDir dir;
    RecordingUi ui;
    const std::string id =
        WriteOldStoredFile(dir.Path().ToStdString(), "HomeDomain", "Library/Notes/notes.db", "secret", kBackupKey);
    OldBackup b(dir);
    // The key must be in place before the load, which decrypts the metadata as it reads it. The
    // test doesn't mark the entry as encrypted; that flag comes from the stored file.
    std::memcpy(b.backup.m_decrypter.m_key, kBackupKey.data(), 32);
    CBackupFileInfo& e = b.Add(id, "");
    ASSERT_TRUE(b.backup.LoadFileMetadata(0));
    EXPECT_TRUE(e.Encrypted());
    EXPECT_EQ(e.Domain(), "HomeDomain");
    EXPECT_EQ(e.RelativePath(), "Library/Notes/notes.db");
    EXPECT_TRUE(ui.messages.empty());
}

TEST(PerFileLayout, DecryptedMetadataDropsBlockPadding) {
    RecordingUi ui;
    TempDir dir;
    OldBackup b(dir);
    std::memcpy(b.backup.m_decrypter.m_key, kBackupKey.data(), 32);
    CBackupFileInfo& e = b.Add(std::string(40, 'e'));
    // No .mdinfo is read here to set the flag, so the test sets it to have the buffer decrypted.
    e.SetEncrypted(true);
    // Whole blocks whose last byte is 4: those four bytes go, the rest must parse.
    std::string plain = OldMetadataPlist("HomeDomain", "a");
    // Fills up with spaces so that the text and the four final bytes make whole 16-byte blocks.
    // For a text of 250 bytes, 254 % 16 is 14, so 2 spaces bring the total to 256; the outer % 16
    // turns a fill of 16 into 0. Only the last byte gives the padding length, and the three before
    // it are letters, so a check that they all equal 4 would refuse this input.
    plain += std::string((16 - (plain.size() + 4) % 16) % 16, ' ') + "xyz\x04";
    ASSERT_EQ(plain.size() % 16, 0u);
    const std::string blob = MakeOldBlob(kBackupKey, FixtureBytes("k", 32), FixtureBytes("i", 16), plain, false);
    wxMemoryBuffer buffer;
    buffer.AppendData(blob.data(), blob.size());
    EXPECT_TRUE(b.backup.ParseFileMetadata(buffer, 0));
    EXPECT_EQ(e.RelativePath(), "a");
    // Too short for a blob header: refused quietly.
    wxMemoryBuffer shortBlob;
    // 40 bytes are the front part of a valid blob, so only the length is wrong.
    shortBlob.AppendData(blob.data(), 40);
    EXPECT_FALSE(b.backup.ParseFileMetadata(shortBlob, 0));
    EXPECT_TRUE(ui.messages.empty());
}

TEST(PerFileLayout, MetadataTextsThatArentUtf8ReadAsEmpty) {
    // A four-byte form past U+10FFFF, a surrogate and an overlong slash: the toolkit's decoder
    // takes them, but no such text can be written as UTF-8 again.
    for (const char* bad : {"Home\xf4\x9b\xb7\x88", "Home\xed\xa0\x80", "Home\xc0\xaf"}) {
        RecordingUi ui;
        TempDir dir;
        OldBackup b(dir);
        // The entry starts as HomeDomain, so an empty domain below shows that the bad text
        // replaced the old value and wasn't just skipped.
        CBackupFileInfo& e = b.Add(std::string(40, 'd'));
        const std::string plain = OldMetadataPlist(bad, std::string("Library/") + bad);
        wxMemoryBuffer buffer;
        buffer.AppendData(plain.data(), plain.size());
        // A text that can't be used is no failure of the metadata: the call returns true and shows
        // nothing in its result but empty strings.
        EXPECT_TRUE(b.backup.ParseFileMetadata(buffer, 0)) << bad;
        EXPECT_EQ(e.Domain(), "") << bad;
        EXPECT_EQ(e.RelativePath(), "") << bad;
    }
}

// Damages two layers, the .mdinfo itself and the Metadata inside it, each once as bytes that are
// no property list and once as a list without a dictionary. The message tells which layer failed.
TEST(PerFileLayout, DamagedMetadataIsReported) {
    const std::string id(40, 'f');
    struct Case {
        const char* name;
        std::string mdinfo;
        const char* message;
    } cases[] = {
        {"not a plist", "garbage", "Invalid .mdinfo file."},
        {"no dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>", ".mdinfo file incorrect."},
        {"metadata not a plist", PlistDict("<key>Metadata</key><data>" + B64("not a plist") + "</data>"),
         "Invalid file info data."},
        {"metadata without dictionary",
         PlistDict("<key>Metadata</key><data>" + B64("<?xml version=\"1.0\"?><plist><array/></plist>") + "</data>"),
         "File info data incorrect."},
    };
    for (const auto& c : cases) {
        TempDir dir;
        RecordingUi ui;
        WriteBytes(dir / (id + ".mdinfo"), c.mdinfo);
        OldBackup b(dir);
        b.Add(id);
        b.backup.LoadFileMetadata(0);
        ASSERT_FALSE(ui.messages.empty()) << c.name;
        // Only the last message is compared, so an earlier one for the same case would be
        // accepted.
        EXPECT_EQ(ui.messages.back().text, c.message) << c.name;
        EXPECT_EQ(ui.messages.back().caption, "Message") << c.name;
    }
}

// An ID becomes part of a file name, so one that isn't a stored name is refused before the entry
// is changed. The list covers a slash, a parent folder, an empty ID and upper-case hex digits.
TEST(PerFileLayout, FileIdsMustBeStoredNames) {
    TempDir dir;
    RecordingUi ui;
    wxMkdir(dir / "sub");
    // This file exists and parses, so sub/x would load if the ID were simply appended to the
    // folder.
    WriteBytes(dir / "sub/x.mdinfo", PlistDict("<key>Path</key><string>escaped</string>"));
    OldBackup b(dir);
    for (const char* id : {"sub/x", "../x", "", "ABCDEF0123456789ABCDEF0123456789ABCDEF01"}) {
        CBackupFileInfo& e = b.Add(id);
        // The entry just added is the last one, hence size() - 1.
        EXPECT_FALSE(b.backup.LoadFileMetadata(b.backup.m_files.size() - 1)) << id;
        EXPECT_TRUE(e.RelativePath().empty());
        EXPECT_TRUE(e.DataPath().empty());
    }
    CBackupAppInfo app;
    // Entry 1 has the ID ../x. ReadAppMetadata must refuse it too, although it is handed the entry
    // and not an index.
    EXPECT_FALSE(b.backup.ReadAppMetadata(app, *b.backup.m_files[1]));
}

// Compares the hash of an entry with the library's digest functions, once for data inside an
// .mdbackup and once for a separate .mddata. The path, greylist text, domain and version go into
// the hash with the data, so the metadata has to be loaded first.
TEST(PerFileLayout, DataHashOfBothForms) {
    TempDir dir;
    RecordingUi ui;
    const std::string folder = dir.Path().ToStdString();
    const std::string pairId = WriteOldStoredFile(folder, "HomeDomain", "Library/a.plist", "pair data");
    const std::string mdbId = WriteMdbackupFile(folder, "HomeDomain", "Library/b.plist", "single data");
    OldBackup b(dir);
    b.Add(pairId);
    b.Add(mdbId);
    ASSERT_TRUE(b.backup.LoadFileMetadata(0));
    ASSERT_TRUE(b.backup.LoadFileMetadata(1));
    CBackupFileInfo& pair = *b.backup.m_files[0];
    CBackupFileInfo& single = *b.backup.m_files[1];
    EXPECT_FALSE(single.HasMdinfo());
    wxMemoryBuffer expectedData;
    expectedData.AppendData("single data", 11);
    EXPECT_EQ(single.ComputeDataHash(), DigestBuffer(expectedData, "Library/b.plist", "false", "HomeDomain", "3.0"));
    EXPECT_EQ(pair.ComputeDataHash(),
              DigestFileContents(dir / (pairId + ".mddata"), "Library/a.plist", "false", "HomeDomain", "3.0"));

    // Stores the computed hash as the expected one, so the first check passes by reading the file.
    pair.SetDataHash(pair.ComputeDataHash());
    EXPECT_TRUE(pair.VerifyDataHash());
    // Checked once: the data is not read again.
    wxRemoveFile(pair.DataPath());
    EXPECT_TRUE(pair.VerifyDataHash());
    // Computing, unlike verifying, does go back to the file, and a missing file gives an empty
    // hash.
    EXPECT_EQ(pair.ComputeDataHash(), "");

    single.SetDataHash("wrong");
    EXPECT_FALSE(single.VerifyDataHash());
    // A mismatch also counts as checked; the flag says that the comparison was made, not that it
    // passed.
    EXPECT_TRUE(single.DataHashChecked());
}

// Reads the data out of an .mdbackup, replaces it and reads it again, with the rest of the
// dictionary checked in between.
TEST(PerFileLayout, MdbackupDataRoundTrip) {
    TempDir dir;
    RecordingUi ui;
    const std::string id = WriteMdbackupFile(dir.Path().ToStdString(), "HomeDomain", "Library/c.db", "old bytes");
    const wxString mdbackup = dir / (id + ".mdbackup");
    ASSERT_TRUE(ReadMdbackupData(mdbackup, dir / "out"));
    EXPECT_EQ(ReadBytes(dir / "out"), "old bytes");

    std::string fresh = FixtureBytes("fresh", 5000);
    WriteBytes(dir / "local", fresh);
    ASSERT_TRUE(WriteMdbackupData(dir / "local", mdbackup));
    // The rewritten file is a binary property list, which starts with these eight characters.
    EXPECT_EQ(ReadBytes(mdbackup).substr(0, 8), "bplist00");
    ASSERT_TRUE(ReadMdbackupData(mdbackup, dir / "out"));
    // EXPECT_TRUE on the comparison keeps a failure from printing both 5000-byte strings.
    EXPECT_TRUE(ReadBytes(dir / "out") == fresh);
    // The other keys survive, as python's reader sees them.
    std::string out;
    // Python's plistlib reads the file independently of the code under test. False is how Python
    // prints the stored boolean, and 5000 is the length of the new data.
    ASSERT_EQ(RunPython("import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb'));"
                        "print(d['Domain'], d['Path'], d['Version'], d['Greylist'], len(d['Data']))",
                        {mdbackup.ToStdString()}, &out),
              0);
    EXPECT_EQ(out, "HomeDomain Library/c.db 3.0 False 5000\n");

    // An empty local file leaves Data empty.
    WriteBytes(dir / "empty", "");
    ASSERT_TRUE(WriteMdbackupData(dir / "empty", mdbackup));
    ASSERT_TRUE(ReadMdbackupData(mdbackup, dir / "out"));
    EXPECT_EQ(ReadBytes(dir / "out"), "");
    EXPECT_TRUE(ui.messages.empty());
}

TEST(PerFileLayout, MdbackupFailures) {
    TempDir dir;
    RecordingUi ui;
    WriteBytes(dir / "nodata.mdbackup", PlistDict("<key>Path</key><string>x</string>"));
    // The output file has known content beforehand, so the test sees whether a failed read
    // truncates or replaces it.
    WriteBytes(dir / "out", "untouched");
    EXPECT_FALSE(ReadMdbackupData(dir / "nodata.mdbackup", dir / "out"));
    EXPECT_EQ(ReadBytes(dir / "out"), "untouched");
    // No Data marker: nothing is written.
    WriteBytes(dir / "local", "x");
    const std::string before = ReadBytes(dir / "nodata.mdbackup");
    EXPECT_FALSE(WriteMdbackupData(dir / "local", dir / "nodata.mdbackup"));
    EXPECT_EQ(ReadBytes(dir / "nodata.mdbackup"), before);
    // The local file doesn't exist either, so this call fails whatever the .mdbackup holds.
    EXPECT_FALSE(WriteMdbackupData(dir / "missing", dir / "nodata.mdbackup"));
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text, "Can't open temporary file.");
    EXPECT_EQ(ui.messages.back().caption, "Error!");
}

TEST(PerFileLayout, ExtractMdbackupData) {
    TempDir dir;
    RecordingUi ui;
    const std::string id = WriteMdbackupFile(dir.Path().ToStdString(), "HomeDomain", "Library/d.db", "payload");
    OldBackup b(dir);
    CBackupFileInfo& e = b.Add(id);
    // The load has to come before the extraction, because it is what finds the .mdbackup that
    // belongs to the entry.
    ASSERT_TRUE(b.backup.LoadFileMetadata(0));
    ASSERT_TRUE(e.ExtractMdbackupData(dir / "out"));
    EXPECT_EQ(ReadBytes(dir / "out"), "payload");
    EXPECT_FALSE(e.ExtractMdbackupData(dir / "no/such/folder/out"));
    // The list holds exactly this message, so the successful extraction before it showed none.
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Could not open file for writing.\n" + dir / "no/such/folder/out"});
    // Marks the entry as a pair, whose data lies in a separate file. The .mdbackup is still on
    // disk, yet extraction now refuses.
    e.SetHasMdinfo(true);
    EXPECT_FALSE(e.ExtractMdbackupData(dir / "out2"));
}

TEST(PerFileLayout, ExistenceTests) {
    TempDir dir;
    OldBackup b(dir);
    EXPECT_FALSE(b.backup.HasSmsDatabase());
    WriteBytes(dir / "3d0d7e5fb2ce288813306e4d4636395e047a3d28.mddata", "x");
    // One database is present as .mddata and this one as .mdbackup; either form is enough to be
    // found. The content doesn't matter, as a single byte passes.
    WriteBytes(dir / "31bb7ba8914766d4ba40d6dfb6113c8b614be442.mdbackup", "x");
    EXPECT_TRUE(b.backup.HasSmsDatabase());
    EXPECT_TRUE(b.backup.HasAddressBookDatabase());
    EXPECT_FALSE(b.backup.HasSafariBookmarks());
    // iOS 10 and later keep stored files in two-digit folders.
    TempDir modern;
    OldBackup m(modern);
    // With m_indexed set, a file named by the bare ID, without an extension, counts as present.
    m.backup.m_indexed = true;
    WriteBytes(modern / "d1/d1f062e2da26192a6625d968274bfda8d07821e4", "x");
    EXPECT_FALSE(m.backup.HasSafariBookmarks());
    WriteBytes(modern / "d1f062e2da26192a6625d968274bfda8d07821e4", "x");
    EXPECT_TRUE(m.backup.HasSafariBookmarks());
}

TEST(PerFileLayout, AppMetadataFromTheBackup) {
    TempDir dir;
    RecordingUi ui;
    // The artist appears under two spellings that differ only in case, and the value expected
    // below is that of the lower-case key, the second one.
    const std::string metadata = PlistDict(
        "<key>appleid</key><string>someone@example.com</string>"
        "<key>artistName</key><string>ignored case</string><key>artistname</key><string>Maker</string>"
        "<key>pricedisplay</key><string>Free</string>"
        "<key>purchasedate</key><date>2010-06-01T12:30:00Z</date>");
    // The property list is stored as the data of an ordinary backup file, so ReadAppMetadata gets
    // it through the entry that LoadFileMetadata has filled in.
    const std::string id = WriteOldStoredFile(dir.Path().ToStdString(), "AppDomain-com.example", "iTunesMetadata.plist",
                                              metadata);
    OldBackup b(dir);
    CBackupFileInfo& e = b.Add(id);
    ASSERT_TRUE(b.backup.LoadFileMetadata(0));
    CBackupAppInfo app;
    ASSERT_TRUE(b.backup.ReadAppMetadata(app, e));
    EXPECT_EQ(app.m_appleId, "someone@example.com");
    EXPECT_EQ(app.m_artistName, "Maker");
    EXPECT_EQ(app.m_priceDisplay, "Free");
    ASSERT_TRUE(app.m_purchaseDate.IsValid());
    // The date is converted to UTC before formatting, since the result would otherwise depend on
    // the time zone of the machine. The release date isn't in the list and so stays invalid.
    EXPECT_EQ(app.m_purchaseDate.ToUTC().Format("%Y-%m-%d %H:%M:%S"), "2010-06-01 12:30:00");
    EXPECT_FALSE(app.m_releaseDate.IsValid());
    EXPECT_TRUE(app.m_fromIpa);
    EXPECT_TRUE(ui.messages.empty());

    CBackupFileInfo& gone = b.Add(std::string(40, '9'));
    // Set by hand because this entry isn't loaded: it claims to be a pair, but no data file exists
    // for it, so the copy to the temporary folder fails.
    gone.SetHasMdinfo(true);
    CBackupAppInfo other;
    EXPECT_FALSE(b.backup.ReadAppMetadata(other, gone));
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Error occurred when copy file to temporary folder."});
    EXPECT_EQ(ui.messages[0].caption, "Copy Error");
}

TEST(PerFileLayout, WritingAnEmptyDataValueLeavesTheOtherKeys) {
    // An XML .mdbackup may write an empty "Data" as <data/>; the next key's data is not it.
    TempDir dir;
    RecordingUi ui;
    const wxString mdbackup = dir / "a.mdbackup";
    // YWJj is Base64 for abc. A writer that looked for the next element with content after the
    // Data key would overwrite this value of Metadata instead.
    WriteBytes(mdbackup, PlistDict("<key>Data</key><data/><key>Metadata</key><data>YWJj</data>"
                                   "<key>Path</key><string>x</string>"));
    WriteBytes(dir / "local", "new bytes");
    ASSERT_TRUE(WriteMdbackupData(dir / "local", mdbackup));
    std::string out;
    // The output goes into the failure text, so a file that Python can't parse shows its error
    // there.
    ASSERT_EQ(RunPython("import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb'));"
                        "print(d['Data'], d['Metadata'], d['Path'])",
                        {mdbackup.ToStdString()}, &out),
              0)
        << out;
    EXPECT_EQ(out, "b'new bytes' b'abc' x\n");
    // The same dictionary with the empty value written as an opening and a closing tag; the result
    // must be the same as for the short form.
    WriteBytes(mdbackup, PlistDict("<key>Data</key><data></data><key>Metadata</key><data>YWJj</data>"
                                   "<key>Path</key><string>x</string>"));
    ASSERT_TRUE(WriteMdbackupData(dir / "local", mdbackup));
    ASSERT_EQ(RunPython("import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb'));"
                        "print(d['Data'], d['Metadata'], d['Path'])",
                        {mdbackup.ToStdString()}, &out),
              0)
        << out;
    EXPECT_EQ(out, "b'new bytes' b'abc' x\n");

    // A "Data" whose value isn't data is refused and nothing is written.
    WriteBytes(mdbackup, PlistDict("<key>Data</key><string>s</string><key>Metadata</key><data>YWJj</data>"));
    // Here too a data element follows under another key. It must not be taken for the value of
    // Data, which is a string, so the file has to keep these bytes.
    const std::string before = ReadBytes(mdbackup);
    EXPECT_FALSE(WriteMdbackupData(dir / "local", mdbackup));
    EXPECT_EQ(ReadBytes(mdbackup), before);
}
