/*
 * Checks how a backup's Manifest.db becomes records in CMbdb, and how one record is turned into
 * the property-list archive of a row and back. The ManifestDb tests write a small database with
 * ManifestDbBuilder, load it and compare the records with known values or with SQLite's own
 * answer, and some take a Snapshot of the folder to show that loading wrote nothing. The
 * MBFileArchive tests call ParseFileRecordPlist and BuildFileRecordPlist directly, with Python's
 * plistlib as a second reader for built archives. A test that needs files makes its own temporary
 * folder, so the tests don't depend on one another.
 */
#include "backup/MBFileArchive.h"
#include "backup/Mbdb.h"
#include "backup/PlistXml.h"
#include "backup/Sqlite.h"
#include "tests/support/ManifestDbFixture.h"
#include "tests/support/MbdbFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

using namespace testing_support;

namespace {

// Every file below folder with its size and modification time, to show a load changed nothing.
std::vector<std::string> Snapshot(const wxString& folder) {
    wxArrayString files;
    // wxDIR_DIRS makes the search go down into subfolders and wxDIR_HIDDEN includes dot files, so
    // a stray temporary file shows up as a difference.
    wxDir::GetAllFiles(folder, &files, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    std::vector<std::string> out;
    for (const auto& f : files) {
        wxFileName name(f);
        out.push_back(f.ToStdString() + " " + std::to_string(name.GetSize().GetValue()) + " " +
                      std::to_string(name.GetModificationTime().GetValue().GetValue()));
    }
    // The order in which a folder lists its files isn't fixed; without sorting, two snapshots of
    // an unchanged folder could differ.
    std::sort(out.begin(), out.end());
    return out;
}

// The rows of a query, each column as text ("" for NULL).
std::vector<std::vector<std::string>> Query(sqlite3* db, const char* sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* statement = nullptr;
    // A statement that can't be prepared stays null, so the loop below is skipped and the caller
    // gets no rows along with the reported failure.
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            // SQLite returns a null pointer for NULL, from which no string may be built. The text
            // also ends here at its first zero byte, so a query for values that may hold one
            // should ask for hex().
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            row.emplace_back(text ? text : "");
        }
        rows.push_back(row);
    }
    // Needed before the connection closes, as sqlite3_close refuses while a statement is open.
    // Finalizing a null statement does nothing.
    sqlite3_finalize(statement);
    return rows;
}

// An open database at path, closed with the object.
struct PlainDatabase {
    // sqlite3_open creates the file if there is none, which one test uses to make a database from
    // nothing. The object owns the connection and mustn't be copied, or both copies would close
    // it.
    explicit PlainDatabase(const wxString& path) { EXPECT_EQ(sqlite3_open(path.utf8_str(), &db), SQLITE_OK); }
    ~PlainDatabase() { sqlite3_close(db); }
    sqlite3* db = nullptr;
};

// All other fields keep the defaults of MBFileSpec, and tests rely on them: mode 33188, which is
// 0x81A4, and size 0 among others.
MBFileSpec Spec(const std::string& path) {
    MBFileSpec spec;
    spec.relativePath = path;
    return spec;
}

// The length is passed explicitly, since a binary archive can contain zero bytes.
bool Parse(const std::string& archive, CMbdbFileInfo& record) {
    return ParseFileRecordPlist(archive.data(), int32_t(archive.size()), record);
}

}  // namespace

// Values are chosen at the edges of their types, so that a field read too narrow or as signed
// gives a different number.
TEST(ManifestDb, ReadsTheFilesTableIntoRecords) {
    RecordingUi ui;
    TempDir dir;
    MBFileSpec sms = Spec("Library/SMS/sms.db");
    // 0x123456789 is 4886718345; cut to 32 bits it would read as 0x23456789.
    sms.size = 0x123456789ull;  // above 32 bits
    // 0x80000005 would be negative in a signed 32-bit integer, and so would the user id below, as
    // -2.
    sms.inode = 0x80000000ull + 5;
    sms.userId = 4294967294u;
    sms.digest = std::string(20, '\x33');
    // A second block of bytes besides the digest. The record must still report the 20 bytes of
    // 0x33 as its digest, not these 44.
    sms.encryptionKey = std::string(44, 'k');
    MBFileSpec link = Spec("Media/link");
    // 0xA1ED is octal 120755, a symbolic link.
    link.mode = 0xA1ED;
    link.target = "../elsewhere";
    ManifestDbBuilder builder;
    // Added in another order than they are expected back: after loading, the app's row comes
    // first, then the HomeDomain folder with its empty path, sms.db and the link.
    builder.Add("HomeDomain", sms).AddFolder("HomeDomain", "").Add("MediaDomain", link);
    builder.AddFile("AppDomain-com.example.app", "Documents/a&b<c>.txt", 3);
    ASSERT_TRUE(builder.Write(dir / "Manifest.db"));
    // Taken after the builder has finished, so that only the effects of the load can show.
    const auto before = Snapshot(dir.Path());

    CMbdb mbdb;
    wxString error;
    ASSERT_TRUE(mbdb.Load(dir.Path(), error)) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(mbdb.m_fromManifestDb);
    EXPECT_FALSE(mbdb.m_mbdxLoaded);
    EXPECT_EQ(mbdb.m_mbdbPath, dir / "Manifest.db");
    // The folder is kept with a slash at its end, although it was passed without one.
    EXPECT_EQ(mbdb.m_folder, dir.Path() + "/");
    ASSERT_EQ(mbdb.m_records.size(), 4u);
    // Rows come ordered by domain and path.
    EXPECT_EQ(mbdb.m_records[0]->Domain(), "AppDomain-com.example.app");
    EXPECT_EQ(mbdb.m_records[0]->RelativePath(), "Documents/a&b<c>.txt");
    EXPECT_EQ(mbdb.m_records[1]->RelativePath(), "");
    const CMbdbFileInfo& record = *mbdb.m_records[2];
    EXPECT_EQ(record.RelativePath(), "Library/SMS/sms.db");
    // FileId() carries the two-digit subfolder in front, as in the path of the data file, while
    // the link target holds the bare text of the fileID column. Here both name the same 40 digits.
    EXPECT_EQ(record.FileId(), "3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28");
    EXPECT_EQ(record.LinkTarget(), "3d0d7e5fb2ce288813306e4d4636395e047a3d28");
    EXPECT_EQ(record.RawPath(), "Library/SMS/sms.db");
    EXPECT_EQ(record.PathLength(), 18);
    EXPECT_EQ(record.m_size, 0x123456789ull);
    EXPECT_EQ(record.m_inode, 0x80000005ull);
    EXPECT_EQ(record.m_userId, 4294967294u);
    // The group, the mode, the times and the protection class were not set above; they are the
    // fixture's defaults, read through the archive.
    EXPECT_EQ(record.m_groupId, 501u);
    EXPECT_EQ(record.m_mode, 0x81A4);
    EXPECT_EQ(record.m_modifiedTime, 1500000000u);
    EXPECT_EQ(record.m_statusChangeTime, 1500000001u);
    EXPECT_EQ(record.m_birthTime, 1500000002u);
    EXPECT_EQ(record.m_protectionClass, 3);
    EXPECT_EQ(record.DigestLength(), 20);
    EXPECT_EQ(record.Digest(), std::string(20, '\x33'));
    EXPECT_FALSE(record.m_new);
    EXPECT_EQ(mbdb.m_records[3]->m_mode, 0xA1ED);
    // An archive without a digest gives length 0 on reading.
    EXPECT_EQ(mbdb.m_records[3]->DigestLength(), 0);

    // Loading left the folder exactly as it was: no journal, no shared-memory file.
    EXPECT_EQ(Snapshot(dir.Path()), before);
    EXPECT_TRUE(ui.messages.empty());
}

TEST(ManifestDb, RowsComeInTheOrderSqliteGivesThemAndEqualKeysInTableOrder) {
    // Paths sharing long beginnings (beyond 8 and 16 bytes), paths that begin others, bytes
    // above ASCII, rows whose domain and path are the same, in a scrambled table; then the same
    // with a path holding a NUL byte and a NULL path, which sort another way.
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"HomeDomain", "Library/Preferences/com.apple.b.plist"}, {"AppDomain-x", "Library/Caches/x"},
        {"HomeDomain", "Library/Preferences/com.apple.a.plist"}, {"HomeDomain", "Library"},
        {"HomeDomain", "Library/Preferences/com.apple.a.plist"}, {"HomeDomain", "Library/Preferences"},
        {"HomeDomain", "Library0"},                              {"HomeDomain", "Library/Pr\xc3\xa9" "f"},
        {"HomeDomain", "Library/Preferences/com.apple.a.plist.bak"}, {"AppDomain-x", ""},
        {"HomeDomain", "Library/Preferences/com.apple.a.plist"}, {"AppDomain-x", "Library/Caches/x"},
        {"HomeDomain", "Library/Preferences/com.apple.a.plisz"}, {"MediaDomain", "Media/DCIM/100APPLE/IMG_0002.JPG"},
        {"MediaDomain", "Media/DCIM/100APPLE/IMG_0001.JPG"},     {"MediaDomain", "Media/DCIM/100APPLE/IMG_0001.JPG"},
        // A path of exactly 16 bytes that begins longer ones listed before and after it.
        {"HomeDomain", "Library/Caches/a"},                      {"HomeDomain", "Library/Caches/ab"},
        {"HomeDomain", "Library/Caches/a"},                      {"HomeDomain", "Library/Caches/abc"},
        {"HomeDomain", "Library/Caches/a/b"},
    };
    // The second round loads the same rows with two odd ones added, so both kinds of table are
    // compared with SQLite's order.
    for (const bool odd : {false, true}) {
        RecordingUi ui;
        TempDir dir;
        ManifestDbBuilder builder;
        uint64_t size = 1;  // each row's size tells it apart; rows of one key need their own fileID
        const auto add = [&](const std::string& domain, const std::string& path, bool nullPath) {
            ManifestDbRow row;
            row.domain = domain;
            row.relativePath = path;
            row.nullPath = nullPath;
            row.fileId = std::to_string(size);
            MBFileSpec spec = Spec(path);
            // Sizes count up from 1 as rows are added, just as SQLite numbers the rows of a new
            // table. The size of a loaded record can thus be compared with the rowid of the
            // expected row, even when several rows have the same domain and path.
            spec.size = size++;
            row.file = BuildMBFileArchive(spec);
            builder.AddRow(row);
        };
        for (const auto& [domain, path] : keys) add(domain, path, false);
        if (odd) {
            // The length is needed to get past the zero byte: 11 characters of "Library/Pre", the
            // zero and the x make 13.
            add("HomeDomain", std::string("Library/Pre\0x", 13), false);
            add("HomeDomain", "", true);
        }
        ASSERT_TRUE(builder.Write(dir / "Manifest.db"));
        std::vector<std::string> expected;
        {
            // SQLite itself sorts the expected list, with rowid deciding between equal keys. hex()
            // brings a path with a zero byte through Query whole, and turns a NULL path into an
            // empty text. The connection closes with this block, before the load.
            PlainDatabase database(dir / "Manifest.db");
            for (const auto& row : Query(database.db, "select domain,hex(relativePath),rowid from Files order by "
                                                      "domain,relativePath,rowid"))
                expected.push_back(row[0] + "|" + row[1] + "|" + row[2]);
        }

        CMbdb mbdb;
        wxString error;
        ASSERT_TRUE(mbdb.Load(dir.Path(), error)) << error;
        std::vector<std::string> loaded;
        for (const auto& record : mbdb.m_records) {
            std::string hex;
            // unsigned char keeps a byte such as 0xC3 at "C3"; as a negative char it would print
            // with leading F digits and match nothing. RawPath gives the bytes as stored, which is
            // what hex() shows on the other side.
            for (unsigned char c : record->RawPath()) hex += wxString::Format("%02X", c).ToStdString();
            loaded.push_back(std::string(record->Domain().utf8_str()) + "|" + hex + "|" + std::to_string(record->m_size));
        }
        EXPECT_EQ(loaded, expected) << (odd ? "with odd paths" : "plain paths");
    }
}

TEST(ManifestDb, FolderTextsAndFileNames) {
    RecordingUi ui;
    TempDir dir;
    ManifestDbBuilder one, two;
    // One database lists one file and the other two, so the number of records tells which of them
    // was opened.
    one.AddFile("HomeDomain", "a", 1);
    two.AddFile("HomeDomain", "a", 1).AddFile("HomeDomain", "b", 1);
    ASSERT_TRUE(one.Write(dir / "Manifest.db"));
    CMbdb mbdb;
    wxString error;
    // A folder text ending in a backslash is used as it is: here that names no database.
    EXPECT_FALSE(mbdb.LoadManifestDb(dir.Path() + "\\", error));
    EXPECT_EQ(error, "Cannot open manifest database file.");
    // The folder is stored even though the load failed.
    EXPECT_EQ(mbdb.m_folder, dir.Path() + "\\");

    // Written beside Manifest.db. On a file system that tells the names apart both exist, and the
    // 2 records below show that the lower-case one is taken.
    ASSERT_TRUE(two.Write(dir / "manifest.db"));
    CMbdb lower;
    ASSERT_TRUE(lower.Load(dir.Path(), error));
    EXPECT_EQ(lower.m_mbdbPath, dir / "manifest.db");
    EXPECT_EQ(lower.m_records.size(), 2u);

    // An edit opens that same file and never creates one.
    sqlite::Connection db;
    ASSERT_TRUE(lower.OpenManifestDbForEdit(db));
    EXPECT_EQ(Query(db.Handle(), "select count(*) from Files"), (std::vector<std::vector<std::string>>{{"2"}}));
    // Closed before the file is removed, so that no connection holds it and the object can be used
    // for the next attempt.
    db.Close();
    wxRemoveFile(dir / "manifest.db");
    // The path found by the load is used again without a new search: with that file gone, the call
    // fails and doesn't turn to another database in the folder.
    EXPECT_FALSE(lower.OpenManifestDbForEdit(db));
    EXPECT_FALSE(wxFileName::FileExists(dir / "manifest.db"));
    // Without a load there is no known path to open.
    CMbdb notLoaded;
    EXPECT_FALSE(notLoaded.OpenManifestDbForEdit(db));
}

// Goes through the ways a database can be unusable, from no file at all to a valid one with the
// wrong tables. In each case the load must return false with a text to show.
TEST(ManifestDb, MissingEmptyAndForeignDatabasesFailClearlyAndCreateNothing) {
    RecordingUi ui;
    TempDir dir;
    {
        CMbdb mbdb;
        wxString error;
        EXPECT_FALSE(mbdb.Load(dir.Path(), error));
        EXPECT_EQ(error, "Cannot open manifest database file.");
        // SQLite's plain open would leave a new file here, so an empty folder shows that the load
        // opened without creating.
        EXPECT_TRUE(Snapshot(dir.Path()).empty());
    }
    // A builder with no rows still writes a proper database, which is why the message is a
    // different one from the one for a file that can't be opened.
    ASSERT_TRUE(ManifestDbBuilder().Write(dir / "Manifest.db"));
    {
        CMbdb mbdb;
        wxString error;
        EXPECT_FALSE(mbdb.Load(dir.Path(), error));
        EXPECT_EQ(error, "The manifest database lists no files.");
        EXPECT_TRUE(mbdb.m_records.empty());
        // The flag that marks records as coming from the database must not be set when the load
        // fails.
        EXPECT_FALSE(mbdb.m_fromManifestDb);
    }
    // SQLite takes a file of zero bytes for an empty database, so "empty" gets further than "text"
    // does and fails only for want of the Files table.
    const struct {
        const char* name;
        std::string bytes;
    } foreign[] = {{"text", "this is not a database at all, just some text that is long enough"},
                   {"empty", ""}};
    for (const auto& f : foreign) {
        WriteBytes(dir / "Manifest.db", f.bytes);
        CMbdb mbdb;
        wxString error;
        EXPECT_FALSE(mbdb.Load(dir.Path(), error)) << f.name;
        // Only the beginning is compared, because what follows may be a detail that depends on the
        // kind of failure.
        EXPECT_TRUE(error.StartsWith("Cannot open manifest database file.")) << f.name << ": " << error;
    }
    // A database without a Files table.
    wxRemoveFile(dir / "Manifest.db");
    {
        // Creates a new file, now that the foreign bytes are gone. The block ends the connection
        // before the load opens the file.
        PlainDatabase database(dir / "Manifest.db");
        ASSERT_EQ(sqlite3_exec(database.db, "create table Other(x)", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    CMbdb mbdb;
    wxString error;
    EXPECT_FALSE(mbdb.Load(dir.Path(), error));
    EXPECT_TRUE(error.StartsWith("Cannot open manifest database file.\n")) << error;
    // Still the database alone, with no journal or other file beside it.
    EXPECT_EQ(Snapshot(dir.Path()).size(), 1u);
    EXPECT_TRUE(ui.messages.empty());
}

// Eight rows go in and three have archives that can't be read, which leaves five records. One bad
// row must not cost the user the whole backup.
TEST(ManifestDb, UnknownDomainsAreKeptAndBadArchivesNamed) {
    RecordingUi ui;
    TempDir dir;
    ManifestDbBuilder builder;
    builder.AddFile("FutureDomain", "a", 1);
    builder.AddFile("-HomeDomain", "b", 1);
    builder.AddFile("AppDomainGroup-group.com.example", "c", 1);
    // The fields are domain, path, fileID, flags and archive. std::nullopt leaves the fileID to
    // the builder.
    builder.AddRow({"HomeDomain", "broken", std::nullopt, 1, "not a plist"});
    builder.AddRow({"HomeDomain", "empty", std::nullopt, 1, ""});
    MBFileSpec noKeys = Spec("nokeys");
    builder.AddRow({"HomeDomain", "nokeys", std::nullopt, 1,
                    std::string("bplist00")});  // a truncated binary plist
    // A good archive under a fileID that doesn't belong to its domain and path, to show which of
    // the two names the record goes by.
    builder.AddRow({"HomeDomain", "wrongid", std::string("0123456789012345678901234567890123456789"), 1,
                    BuildMBFileArchive(Spec("wrongid"))});
    builder.AddRow({"HomeDomain", "", std::string("nullpath"), 2, BuildMBFileArchive(Spec(""))});
    ASSERT_TRUE(builder.Write(dir / "Manifest.db"));

    CMbdb mbdb;
    wxString error;
    // Succeeds even though error is filled at the end: with a true result the text is a warning
    // about rows left out, so callers must look at the result and not at the text alone.
    ASSERT_TRUE(mbdb.Load(dir.Path(), error));
    ASSERT_EQ(mbdb.m_records.size(), 5u);
    EXPECT_EQ(mbdb.m_unknownDomainCount, 2u);
    // Sorted by bytes, "-" comes before the letters, so -HomeDomain is first, followed by
    // AppDomainGroup, FutureDomain and the two rows left of HomeDomain.
    EXPECT_TRUE(mbdb.m_records[0]->m_unknownDomain);   // -HomeDomain
    EXPECT_FALSE(mbdb.m_records[1]->m_unknownDomain);  // AppDomainGroup-...
    EXPECT_TRUE(mbdb.m_records[2]->m_unknownDomain);   // FutureDomain
    // The stored name comes from domain and path, the fileID column stays in the link target.
    const CMbdbFileInfo& wrong = *mbdb.m_records[4];
    EXPECT_EQ(wrong.RelativePath(), "wrongid");
    // FileId() begins with the two-digit subfolder; what follows the slash is compared with the id
    // computed from domain and path.
    EXPECT_EQ(wrong.FileId().AfterFirst('/'), HexFileId("HomeDomain", "wrongid"));
    EXPECT_EQ(wrong.LinkTarget(), "0123456789012345678901234567890123456789");
    // A count, then one key per line in the order of the rows.
    EXPECT_EQ(error, "3 file records of the manifest database can't be read and were left out:\n"
                     "HomeDomain/broken\nHomeDomain/empty\nHomeDomain/nokeys");
    (void)noKeys;
}

TEST(ManifestDb, ALogBesideTheDatabaseIsReadFromACopy) {
    RecordingUi ui;
    // The database is changed in one folder and loaded from another, so the loaded pair has no
    // connection open on it.
    TempDir dir, work;
    ManifestDbBuilder builder;
    builder.AddFile("HomeDomain", "a", 1);
    ASSERT_TRUE(builder.Write(work / "Manifest.db"));
    // Add a row that only lives in the write-ahead log, and copy the pair while it is open.
    {
        PlainDatabase database(work / "Manifest.db");
        // In this mode SQLite appends changes to a "-wal" file instead of changing the database
        // itself.
        ASSERT_EQ(Query(database.db, "pragma journal_mode=wal"), (std::vector<std::vector<std::string>>{{"wal"}}));
        // Turns off the automatic copying of the log into the database, which would put the new
        // row into the main file and empty the test of its point.
        Query(database.db, "pragma wal_autocheckpoint=0");
        const std::string archive = BuildMBFileArchive(Spec("b"));
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(database.db, "insert into Files values ('x', 'HomeDomain', 'b', 1, ?)", -1, &insert,
                                     nullptr),
                  SQLITE_OK);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes, so the binding doesn't
        // depend on how long archive lives.
        sqlite3_bind_blob(insert, 1, archive.data(), int(archive.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_finalize(insert);
        // Must happen before the block ends: closing the last connection moves the log into the
        // database and deletes it.
        WriteBytes(dir / "Manifest.db", ReadBytes(work / "Manifest.db"));
        WriteBytes(dir / "Manifest.db-wal", ReadBytes(work / "Manifest.db-wal"));
    }
    const auto before = Snapshot(dir.Path());
    CMbdb mbdb;
    wxString error;
    ASSERT_TRUE(mbdb.Load(dir.Path(), error)) << error;
    // One record from the database and one from the log. A load that ignored the log would find
    // only "a".
    EXPECT_EQ(mbdb.m_records.size(), 2u);
    // The path still names the backup's own file, not the copy that was read, because later edits
    // open this path.
    EXPECT_EQ(mbdb.m_mbdbPath, dir / "Manifest.db");
    // Reading such a pair in place could create a shared-memory file or fold the log in; the
    // folder must show neither.
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

TEST(MBFileArchive, ReadsKeysThroughTheirObjects) {
    CMbdbFileInfo record;
    // Set beforehand to a known value, so that a parser which writes a class when the archive has
    // none would be noticed.
    record.m_protectionClass = 4;
    MBFileSpec spec = Spec("Library/x");
    spec.protectionClass.reset();
    // Another data object in the archive. It must not be taken for the digest, whose length stays
    // 0.
    spec.extendedAttributes = std::string("attrs");
    // Nine hex digits, 68719476735, so a 32-bit inode would lose the upper part.
    spec.inode = 0xFFFFFFFFFull;
    ASSERT_TRUE(Parse(BuildMBFileArchive(spec), record));
    // No ProtectionClass: the default stays; extended attributes are no digest.
    EXPECT_EQ(record.m_protectionClass, 4);
    EXPECT_EQ(record.DigestLength(), 0);
    EXPECT_EQ(record.m_inode, 0xFFFFFFFFFull);

    // The XML form reads the same.
    spec.digest = std::string(20, 'D');
    // A new record, so that nothing read from the binary form can pass for a result of the XML
    // form.
    CMbdbFileInfo fromXml;
    ASSERT_TRUE(Parse(BuildMBFileArchiveXml(spec), fromXml));
    EXPECT_EQ(fromXml.Digest(), std::string(20, 'D'));
    EXPECT_EQ(fromXml.m_inode, 0xFFFFFFFFFull);
}

TEST(MBFileArchive, RejectsArchivesThatDontDescribeAFile) {
    // The XML form is used because its text can be edited; each case below changes one thing in an
    // archive that is otherwise good.
    const std::string good = BuildMBFileArchiveXml(Spec("p"));
    // Returns a changed copy with the first occurrence replaced. If the text to replace isn't
    // found, the test fails by name; otherwise an unchanged archive would be tried and the case
    // would prove nothing.
    auto edited = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    // 33188 is 0x81A4, the default mode. 70000 is above 65535 and doesn't fit the 16 bits of a
    // mode, so it has to be refused rather than cut to 4464.
    const struct {
        const char* name;
        std::string archive;
    } cases[] = {
        {"nothing", ""},
        {"not a plist", "hello"},
        {"array at the top", "<plist version=\"1.0\"><array/></plist>"},
        {"no objects", edited("<key>$objects</key>", "<key>$things</key>")},
        {"no top", edited("<key>$top</key>", "<key>$tip</key>")},
        {"mode is a string", edited("<key>Mode</key>\n\t\t\t<integer>33188</integer>",
                                    "<key>Mode</key>\n\t\t\t<string>33188</string>")},
        {"mode too wide", edited("<integer>33188</integer>", "<integer>70000</integer>")},
        {"negative size", edited("<key>Size</key>\n\t\t\t<integer>0</integer>",
                                 "<key>Size</key>\n\t\t\t<integer>-1</integer>")},
        {"other class", [&] {
             // The last "MBFile" string is the class name.
             std::string text = good;
             // 23 is the length of the whole element: 8 for the opening tag, 6 for the name and 9
             // for the closing tag.
             text.replace(text.rfind("<string>MBFile</string>"), 23, "<string>XFile</string>");
             return text;
         }()},
    };
    for (const auto& c : cases) {
        // A new record for each case, so a field filled before a failure can't reach the next one.
        CMbdbFileInfo record;
        EXPECT_FALSE(Parse(c.archive, record)) << c.name;
    }
    // A file object with no keys, and a digest that is too long.
    CMbdbFileInfo record;
    // The root reference is valid and leads to object 1, but that is an empty dictionary.
    EXPECT_FALSE(Parse("<plist version=\"1.0\"><dict><key>$objects</key><array><string>$null</string><dict/></array>"
                       "<key>$top</key><dict><key>root</key><dict><key>CF$UID</key><integer>1</integer></dict>"
                       "</dict></dict></plist>",
                       record));
    MBFileSpec longDigest = Spec("p");
    // The limit for a digest is 128 bytes: 129 are refused and 128 accepted, so both sides of the
    // border are covered.
    longDigest.digest = std::string(129, 'x');
    EXPECT_FALSE(Parse(BuildMBFileArchive(longDigest), record));
    longDigest.digest = std::string(128, 'x');
    EXPECT_TRUE(Parse(BuildMBFileArchive(longDigest), record));
}

// Builds one archive with a digest and one without, and has them read by plistlib as well as by
// the parser here. Two mistakes that cancel out in our own code would still show in Python.
TEST(MBFileArchive, BuiltArchivesAreWhatADeviceWrites) {
    RecordingUi ui;
    TempDir dir;
    CMbdbFileInfo record;
    // The characters &, < and > have a meaning in XML and the last letter takes two bytes in
    // UTF-8, so a path that isn't escaped or is converted twice would come out changed.
    record.SetRelativePath(wxString::FromUTF8("Documents/a&b<c>\xc3\xa9.txt"));
    record.m_mode = 0x81A4;
    record.m_inode = 0x7FFFFFFF;
    record.m_userId = 501;
    record.m_groupId = 20;
    // Above 2147483647, so it would turn negative as a signed 32-bit number. The size below would
    // become 1 if cut to 32 bits.
    record.m_modifiedTime = 4000000000u;
    record.m_statusChangeTime = 2;
    record.m_birthTime = 3;
    record.m_size = 0x100000001ull;
    // Different from the 4 that is written, to show that the builder doesn't take the class from
    // the record.
    record.m_protectionClass = 7;
    record.SetDigest(20, std::string(20, '\x5a'));

    std::vector<char> buffer(4096);
    // Goes in as the room in the buffer and comes back as the bytes used, so it has to be set
    // again before each call.
    int32_t length = int32_t(buffer.size());
    ASSERT_TRUE(BuildFileRecordPlist(record, buffer.data(), length));
    const std::string withDigest(buffer.data(), size_t(length));
    ASSERT_EQ(withDigest.compare(0, 8, "bplist00"), 0);
    WriteBytes(dir / "digest.plist", withDigest);

    // The bytes are still handed over, but the length 0xFFFF decides: the archive must have no
    // Digest key.
    record.SetDigest(0xFFFF, record.Digest());
    length = int32_t(buffer.size());
    ASSERT_TRUE(BuildFileRecordPlist(record, buffer.data(), length));
    WriteBytes(dir / "plain.plist", std::string(buffer.data(), size_t(length)));

    // With a digest there are five objects, the digest at 3 and the class at 4. Without it there
    // are four and the class moves up to 3, so a class reference left at 4 would point past the
    // list. In this raw string the escapes such as \x5a are read by Python, not by C++.
    const char* check = R"(
import plistlib, sys
for path, count, cls in ((sys.argv[1], 5, 4), (sys.argv[2], 4, 3)):
    top = plistlib.load(open(path, 'rb'))
    assert top['$archiver'] == 'NSKeyedArchiver' and top['$version'] == 100000
    objects = top['$objects']
    assert len(objects) == count, len(objects)
    assert objects[0] == '$null'
    root = objects[top['$top']['root'].data]
    assert root['$class'] == plistlib.UID(cls)
    assert objects[root['RelativePath'].data] == 'Documents/a&b<c>\u00e9.txt'
    assert objects[cls] == {'$classes': ['MBFile', 'NSObject'], '$classname': 'MBFile'}
    assert root['ProtectionClass'] == 4 and root['Size'] == 0x100000001 and root['LastModified'] == 4000000000
    assert root['InodeNumber'] == 0x7FFFFFFF and root['GroupID'] == 20 and root['Mode'] == 0o100644
    if count == 5:
        assert root['Digest'] == plistlib.UID(3) and objects[3] == b'\x5a' * 20
    else:
        assert 'Digest' not in root
print('ok')
)";
    std::string out;
    EXPECT_EQ(RunPython(check, {(dir / "digest.plist").ToStdString(), (dir / "plain.plist").ToStdString()}, &out), 0)
        << out;

    // Read back: the same fields, protection class 4 whatever the record held.
    CMbdbFileInfo back;
    // Only the archive with the digest is read back; its fields must be those set above.
    ASSERT_TRUE(Parse(withDigest, back));
    EXPECT_EQ(back.m_groupId, 20u);
    EXPECT_EQ(back.m_userId, 501u);
    EXPECT_EQ(back.m_inode, 0x7FFFFFFFu);
    EXPECT_EQ(back.m_modifiedTime, 4000000000u);
    EXPECT_EQ(back.m_statusChangeTime, 2u);
    EXPECT_EQ(back.m_birthTime, 3u);
    EXPECT_EQ(back.m_mode, 0x81A4);
    EXPECT_EQ(back.m_size, 0x100000001ull);
    EXPECT_EQ(back.Digest(), std::string(20, '\x5a'));
    EXPECT_EQ(back.m_protectionClass, 4);
    EXPECT_TRUE(ui.messages.empty());
}

// The builder must report a buffer that can't hold the archive, and leave length as it was instead
// of giving a size for bytes that aren't there.
TEST(MBFileArchive, ABufferTooSmallFailsAndKeepsTheLength) {
    RecordingUi ui;
    CMbdbFileInfo record;
    record.SetRelativePath("a");
    // 64 bytes are too few even for a path of one letter, because the archive's fixed keys alone
    // need more.
    char buffer[64];
    int32_t length = sizeof buffer;
    EXPECT_FALSE(BuildFileRecordPlist(record, buffer, length));
    EXPECT_EQ(length, int32_t(sizeof buffer));
    // Fatal, since the next line reads the first message.
    ASSERT_EQ(ui.Texts().size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Out of memory when convert plist.");
}

TEST(MBFileArchive, ADeviceArchiveKeepsItsReferencesThroughAnXmlRoundTrip) {
    // Editors load a binary list as XML text and save it back in its binary form.
    RecordingUi ui;
    TempDir dir;
    MBFileSpec spec = Spec("a");
    // Gives the archive a second reference to follow, next to the one to its class.
    spec.digest = std::string(20, 'q');
    const std::string device = BuildMBFileArchive(spec);
    CPlistXml plist;
    const char* xml = plist.LoadFromBuffer(device.data(), device.size());
    ASSERT_NE(xml, nullptr);
    std::vector<char> buffer(4096);
    // Returns the number of bytes written, so anything above 0 is a success and also the length to
    // save.
    const int32_t length = CPlistXml::ConvertPlist(buffer.data(), uint32_t(buffer.size()), xml,
                                                   int32_t(strlen(xml)), PlistFormatBinary);
    ASSERT_GT(length, 0);
    WriteBytes(dir / "again.plist", std::string(buffer.data(), size_t(length)));
    std::string out;
    // XML has no type for a UID and writes it as a dictionary with the key CF$UID. On the way back
    // that must become a UID again: plistlib would read a plain dictionary as dict, and isinstance
    // would fail.
    EXPECT_EQ(RunPython("import plistlib, sys\n"
                        "top = plistlib.load(open(sys.argv[1], 'rb'))\n"
                        "root = top['$objects'][top['$top']['root'].data]\n"
                        "assert isinstance(root['Digest'], plistlib.UID) and isinstance(root['$class'], plistlib.UID)\n",
                        {(dir / "again.plist").ToStdString()}, &out),
              0)
        << out;
}

TEST(MBFileArchive, APathThatLooksLikeATemplateFieldIsStoredAsItIs) {
    RecordingUi ui;
    TempDir dir;
    CMbdbFileInfo record;
    // Braced names as a text template might use. Filling in such fields after the path has been
    // inserted would replace these too and store a different path.
    record.SetRelativePath("Documents/{DIGEST}{SIZE}.txt");
    record.m_mode = 0x81A4;
    record.m_size = 7;
    for (const bool withDigest : {true, false}) {
        // Both forms are tried, as the digest is present in one and left out of the other. In each
        // of them the path must come out unchanged.
        record.SetDigest(withDigest ? 20 : 0xFFFF, withDigest ? std::string(20, '\x11') : std::string());
        std::vector<char> buffer(4096);
        int32_t length = int32_t(buffer.size());
        ASSERT_TRUE(BuildFileRecordPlist(record, buffer.data(), length));
        WriteBytes(dir / "a.plist", std::string(buffer.data(), size_t(length)));
        std::string out;
        ASSERT_EQ(RunPython("import plistlib,sys; t=plistlib.load(open(sys.argv[1],'rb')); o=t['$objects'];"
                            "r=o[t['$top']['root'].data]; print(o[r['RelativePath'].data], r['Size'],"
                            " o[r['Digest'].data].hex() if 'Digest' in r else '-')",
                            {(dir / "a.plist").ToStdString()}, &out),
                  0)
            << out;
        // Twenty bytes of 0x11 print as forty digits 1, and print() adds the line end. The size 7
        // must stand in its own field and not in the path.
        EXPECT_EQ(out, withDigest ? "Documents/{DIGEST}{SIZE}.txt 7 " + std::string(40, '1') + "\n"
                                  : "Documents/{DIGEST}{SIZE}.txt 7 -\n");
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST(ManifestDb, TextsThatAreNoUtf8ReadAsReplacementCharacters) {
    // Bytes the toolkit's decoder would take (an overlong NUL, a value past U+10FFFF) but could
    // not write back: each invalid byte is U+FFFD, so every path converts back to UTF-8.
    TempDir dir;
    ManifestDbBuilder builder;
    ManifestDbRow row;
    row.domain = "MediaDomain";
    row.relativePath = "Media/x.jpg";
    row.fileId = "1";
    // Holds the first path and isn't changed below, so the name found after loading can only come
    // from the relativePath column.
    row.file = BuildMBFileArchive(Spec(row.relativePath));
    builder.AddRow(row);
    ASSERT_TRUE(builder.Write(dir / "Manifest.db"));
    {
        // "Media/a" F0 80 80 80 "b" F4 90 80 80 ".jpg", stored as text.
        PlainDatabase database(dir / "Manifest.db");
        // The builder writes a proper path first and SQL then overwrites it, as CAST relabels the
        // bytes as text without checking that they are UTF-8.
        ASSERT_EQ(sqlite3_exec(database.db,
                               "UPDATE Files SET relativePath = CAST(X'4D656469612F61F080808062F49080802E6A7067' AS TEXT)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }

    CMbdb mbdb;
    wxString error;
    ASSERT_TRUE(mbdb.Load(dir.Path(), error)) << error;
    ASSERT_EQ(mbdb.m_records.size(), 1u);
    // EF BF BD is U+FFFD in UTF-8, here four times. Each of the two sequences has four bytes, and
    // each byte is replaced by itself, so eight characters stand in the path where two would if a
    // whole sequence were replaced at once.
    const std::string rfffd4 = "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd";
    EXPECT_EQ(std::string(mbdb.m_records[0]->RelativePath().utf8_str()), "Media/a" + rfffd4 + "b" + rfffd4 + ".jpg");
}
