/*
 * Checks how CMbdb deletes, inserts, updates and rolls back records in the two forms of a backup
 * index, the Manifest.mbdb/.mbdx pair and the SQLite Manifest.db. Tests build an index in a
 * temporary folder, load it, change it through CMbdb, then judge the result from disk: by raw
 * bytes, by loading it into a fresh CMbdb, or with a Python script. The two forms keep different
 * contracts. A delete on the mbdb pair rewrites both files and drops the records from memory,
 * while a delete on Manifest.db removes rows and leaves m_records alone. RecordingUi collects the
 * messages raised on the way, so silence can be checked as well as errors.
 */
#include "backup/Digest.h"
#include "backup/Mbdb.h"
#include "tests/backup/StoreEdits.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/ManifestDbFixture.h"
#include "tests/support/MbdbFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing_support;
using namespace store_edits;

namespace {

// Returns the 20 raw digest bytes, not hex, which is the form Digest() is compared with. The
// length is passed explicitly because a digest may contain zero bytes.
std::string Sha1Of(const std::string& bytes) {
    unsigned char digest[20];
    Sha1Buffer(bytes.data(), bytes.size(), digest);
    return std::string(reinterpret_cast<char*>(digest), 20);
}

// The expectation here reports the loader's own error text, and the returned bool lets a test wrap
// the call in ASSERT_TRUE and stop before it indexes into records that aren't there.
bool LoadIndex(CMbdb& mbdb, const wxString& folder) {
    wxString error;
    const bool ok = mbdb.Load(folder, error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

// Builds keys in the "domain:path" form that DeleteRecords takes, so a domain's root folder
// becomes "HomeDomain:". The order of m_records is kept, so comparing two lists also checks the
// order of the records.
std::vector<wxString> RecordKeys(const CMbdb& mbdb) {
    std::vector<wxString> keys;
    for (const auto& record : mbdb.m_records) keys.push_back(record->Domain() + ":" + record->RelativePath());
    return keys;
}

// A small Manifest.mbdb/.mbdx with stored files beside it.
void WriteMbdbBackup(const wxString& folder, const std::vector<MbdbRecordSpec>& records) {
    wxFileName::Mkdir(folder, 0755, wxPATH_MKDIR_FULL);
    MbdbBuilder builder;
    for (const auto& record : records) {
        builder.Add(record);
        // The top four mode bits hold the file type: 0x81A4 & 0xF000 gives 0x8000, a regular file,
        // while a folder's 0x41ED gives 0x4000 and gets no stored file. Contents are the letter d
        // repeated to the record's size, so size 4 means "dddd"; tests that compute digests or
        // sizes rely on this.
        if ((record.mode & 0xF000) == 0x8000)
            WriteStoredFile(folder, record.domain, record.path, std::string(size_t(record.size), 'd'), false);
    }
    // A failed ASSERT leaves only this helper, not the test that called it. The test then stops at
    // its own ASSERT on a later step, such as loading the index.
    ASSERT_TRUE(builder.WriteTo(folder, true));
}

TEST(ManifestEdits, MbdbDeleteRewritesBothFilesAndKeepsTheirCopies) {
    RecordingUi ui;
    TempDir dir;
    MbdbRecordSpec first = MbdbRecordSpec::File("HomeDomain", "Library/a", 3);
    // The inode is the one field that tells the two records of Library/a apart after the delete.
    first.inode = 1;
    MbdbRecordSpec twin = first;
    twin.inode = 2;  // a second record of the same key
    WriteMbdbBackup(dir.Path(), {MbdbRecordSpec::Folder("HomeDomain", ""), first, twin,
                                 MbdbRecordSpec::File("HomeDomain", "Library/b", 5)});
    const std::string oldMbdb = ReadBytes(dir / "Manifest.mbdb");
    const std::string oldMbdx = ReadBytes(dir / "Manifest.mbdx");
    CMbdb mbdb;
    ASSERT_TRUE(LoadIndex(mbdb, dir.Path()));

    // DeleteRecords changes this list: keys it found are taken out and those it could not find
    // stay behind. One key removes one record, so the twin survives, and a missing key raises a
    // message but still lets the call return true.
    std::vector<wxString> keys = {"HomeDomain:Library/a", "HomeDomain:nope"};
    EXPECT_TRUE(mbdb.DeleteRecords(keys));
    EXPECT_EQ(keys, (std::vector<wxString>{"HomeDomain:nope"}));
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"assert: Path not deleted:HomeDomain:nope"}));
    EXPECT_EQ(RecordKeys(mbdb), (std::vector<wxString>{"HomeDomain:", "HomeDomain:Library/a", "HomeDomain:Library/b"}));
    EXPECT_EQ(mbdb.m_records[1]->m_inode, 2u);  // the first record of the key went
    // The delete made .bak copies yet leaves this flag false, so a later RollbackNewRecords won't
    // take them for its own and undo the delete.
    EXPECT_FALSE(mbdb.m_indexFilesRewritten);
    EXPECT_EQ(ReadBytes(dir / "Manifest.mbdb.bak"), oldMbdb);
    EXPECT_EQ(ReadBytes(dir / "Manifest.mbdx.bak"), oldMbdx);

    CMbdb reloaded;
    ASSERT_TRUE(LoadIndex(reloaded, dir.Path()));
    EXPECT_EQ(RecordKeys(reloaded), RecordKeys(mbdb));
    // Three records remain but just two index entries, so the loop looks for a record behind each
    // entry and not the other way round.
    ASSERT_EQ(reloaded.m_mbdx.m_entries.size(), 2u);
    // The index entries point at the records' new places.
    for (const auto& entry : reloaded.m_mbdx.m_entries) {
        bool found = false;
        for (size_t i = 0; i < reloaded.m_records.size(); ++i)
            if (reloaded.m_records[i]->FileId() == entry->FileId()) found = true;
        EXPECT_TRUE(found) << entry->FileId();
    }

    // Positions moved with the rewrite: an update after it writes where the record now lies.
    WriteStoredFile(dir.Path(), "HomeDomain", "Library/b", "bbbbbbb", false);
    // Index 2 is Library/b now that one Library/a is gone. The call gets the new size from the
    // stored file, which has just grown from 5 to 7 bytes.
    ASSERT_TRUE(mbdb.UpdateRecord(2, 1234567));
    CMbdb again;
    ASSERT_TRUE(LoadIndex(again, dir.Path()));
    EXPECT_EQ(again.m_records[2]->m_modifiedTime, 1234567u);
    EXPECT_EQ(again.m_records[2]->m_size, 7u);
    // The neighbour's time must be untouched; a stale position would have put the bytes into some
    // other part of the file.
    EXPECT_EQ(again.m_records[1]->m_modifiedTime, mbdb.m_records[1]->m_modifiedTime);
}

// Other software reads Manifest.mbdx: after a delete and after an insert both index files are
// byte for byte what a device writes for the records that remain.
TEST(ManifestEdits, MbdbDeleteAndInsertWriteTheIndexesADeviceWould) {
    RecordingUi ui;
    TempDir dir;
    MbdbRecordSpec keyed = MbdbRecordSpec::File("HomeDomain", "Library/c", 9);
    // The explicit length keeps the zero bytes, which would otherwise end the string after its
    // first byte: 4 leading bytes plus the 7 of "wrapped" make 11. The key and the property give
    // this record variable-length parts that a rewrite has to carry over exactly.
    keyed.key = std::string("\x03\x00\x00\x00wrapped", 11);
    keyed.properties = {{"com.apple.attr", "x"}};
    const std::vector<MbdbRecordSpec> records = {
        MbdbRecordSpec::Folder("HomeDomain", ""), MbdbRecordSpec::Folder("HomeDomain", "Library"),
        MbdbRecordSpec::File("HomeDomain", "Library/a", 3), MbdbRecordSpec::File("HomeDomain", "Library/b", 5), keyed};
    WriteMbdbBackup(dir.Path(), records);
    CMbdb mbdb;
    ASSERT_TRUE(LoadIndex(mbdb, dir.Path()));

    std::vector<wxString> keys = {"HomeDomain:Library/a"};
    ASSERT_TRUE(mbdb.DeleteRecords(keys));
    MbdbBuilder expected;
    // Everything but index 2, Library/a. The same builder gets the added record further down, so
    // it follows the index through both edits.
    for (size_t i : {0, 1, 3, 4}) expected.Add(records[i]);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two binary files.
    EXPECT_TRUE(ReadBytes(dir / "Manifest.mbdb") == expected.Bytes());
    EXPECT_TRUE(ReadBytes(dir / "Manifest.mbdx") == expected.MbdxBytes());

    // A new record and its mbdx entry, as an import makes them, go in at the end.
    const MbdbRecordSpec added = MbdbRecordSpec::File("HomeDomain", "Library/new", 4);
    TempDir other;
    WriteMbdbBackup(other.Path(), {added});
    CMbdb source;
    ASSERT_TRUE(LoadIndex(source, other.Path()));
    // The record and its index entry live in separate lists, so both are cloned and both are
    // marked m_new before InsertNewRecords is called. Index 0 is the file itself, since the other
    // backup holds nothing else.
    mbdb.m_records.emplace_back(source.m_records[0]->Clone());
    mbdb.m_records.back()->m_new = true;
    mbdb.m_mbdx.m_entries.emplace_back(source.m_mbdx.m_entries[0]->Clone());
    mbdb.m_mbdx.m_entries.back()->m_new = true;
    ASSERT_TRUE(mbdb.InsertNewRecords());
    expected.Add(added);
    EXPECT_TRUE(ReadBytes(dir / "Manifest.mbdb") == expected.Bytes());
    EXPECT_TRUE(ReadBytes(dir / "Manifest.mbdx") == expected.MbdxBytes());
    EXPECT_TRUE(ui.messages.empty());
}

// Without a digest to replace, the update is a patch in place: the file keeps its length and just
// the four time bytes may differ. The stored file still has the 4 bytes its record states, so the
// size gives no reason for a change either.
TEST(ManifestEdits, MbdbUpdateWithoutDigestChangesOnlyTheTime) {
    RecordingUi ui;
    TempDir dir;
    MbdbRecordSpec plain = MbdbRecordSpec::File("HomeDomain", "Library/a", 4);
    plain.digest.reset();
    WriteMbdbBackup(dir.Path(), {MbdbRecordSpec::Folder("HomeDomain", ""), plain,
                                 MbdbRecordSpec::File("HomeDomain", "Library/b", 4)});
    const std::string before = ReadBytes(dir / "Manifest.mbdb");
    CMbdb mbdb;
    ASSERT_TRUE(LoadIndex(mbdb, dir.Path()));
    // Four different byte values make the byte order visible: the file must hold 01 02 03 04, most
    // significant byte first.
    ASSERT_TRUE(mbdb.UpdateRecord(1, 0x01020304));
    const std::string after = ReadBytes(dir / "Manifest.mbdb");
    ASSERT_EQ(after.size(), before.size());
    std::vector<size_t> changed;
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) changed.push_back(i);
    // m_timesPosition is used as an offset from the start of Manifest.mbdb, and the modified time
    // is the four bytes found there.
    const size_t at = size_t(mbdb.m_records[1]->m_timesPosition);
    EXPECT_EQ(after.substr(at, 4), std::string("\x01\x02\x03\x04", 4));
    // A range check and not an exact list, because a time byte that already had its new value
    // doesn't show up as changed.
    for (size_t i : changed) EXPECT_TRUE(i >= at && i < at + 4) << i;
    EXPECT_TRUE(ui.messages.empty());
}

// A 16-byte digest can't be overwritten in place by a 20-byte SHA-1. The record grows by 4 bytes
// and whatever follows it moves, so the index has to be rewritten instead of patched.
TEST(ManifestEdits, MbdbDigestOfAnotherLengthIsRewrittenWithItsRecord) {
    RecordingUi ui;
    TempDir dir;
    MbdbRecordSpec odd = MbdbRecordSpec::File("HomeDomain", "Library/a", 4);
    odd.digest = std::string(16, 'z');
    MbdbRecordSpec after = MbdbRecordSpec::File("HomeDomain", "Library/b", 4);
    // Matches the "dddd" that WriteMbdbBackup stores for a file of size 4.
    after.digest = Sha1Of("dddd");
    WriteMbdbBackup(dir.Path(), {MbdbRecordSpec::Folder("HomeDomain", ""), odd, after});
    WriteStoredFile(dir.Path(), "HomeDomain", "Library/a", "new contents", false);
    CMbdb mbdb;
    ASSERT_TRUE(LoadIndex(mbdb, dir.Path()));
    ASSERT_TRUE(mbdb.UpdateRecord(1, 99));

    CMbdb reloaded;
    ASSERT_TRUE(LoadIndex(reloaded, dir.Path()));
    ASSERT_EQ(reloaded.m_records.size(), 3u);
    EXPECT_EQ(reloaded.m_records[1]->Digest(), Sha1Of("new contents"));
    EXPECT_EQ(reloaded.m_records[1]->m_size, 12u);
    EXPECT_EQ(reloaded.m_records[1]->m_modifiedTime, 99u);
    // The record behind it is whole, and the index still finds it.
    EXPECT_EQ(reloaded.m_records[2]->RelativePath(), "Library/b");
    EXPECT_EQ(reloaded.m_records[2]->Digest(), Sha1Of("dddd"));
    EXPECT_EQ(reloaded.m_mbdx.m_entries.size(), 2u);
    EXPECT_TRUE(ui.messages.empty());
}

TEST(ManifestEdits, ManifestDbDeleteAndUpdateWorkOnTheRowsOnly) {
    RecordingUi ui;
    TempDir dir;
    // The protection class and extended attributes are set so that the script below can prove an
    // update keeps the fields it has no business changing.
    MBFileSpec kept;
    kept.relativePath = "Library/kept.txt";
    kept.size = 3;
    kept.protectionClass = 2;
    kept.extendedAttributes = std::string("xattr-bytes");
    ManifestDbBuilder builder;
    // The apostrophe in the path would break an SQL statement that pasted the key in unquoted.
    builder.AddFolder("HomeDomain", "").AddFile("HomeDomain", "Library/it's.txt", 4).Add("HomeDomain", kept);
    ASSERT_TRUE(builder.Write(dir / "Manifest.db"));
    WriteStoredFile(dir.Path(), "HomeDomain", "Library/kept.txt", "changed!", true);
    CMbdb mbdb;
    ASSERT_TRUE(LoadIndex(mbdb, dir.Path()));
    const auto keysBefore = RecordKeys(mbdb);

    // Unlike the mbdb form, a key without a row raises no message here; the check for an empty
    // message list after the update covers this delete too.
    std::vector<wxString> keys = {"HomeDomain:Library/it's.txt", "HomeDomain:nope"};
    EXPECT_TRUE(mbdb.DeleteRecords(keys));
    EXPECT_EQ(RecordKeys(mbdb), keysBefore);  // memory is the caller's to change
    EXPECT_FALSE(wxFileName::FileExists(dir / "Manifest.db.bak"));

    // The record is looked up by path so that the test doesn't depend on the order in which rows
    // are loaded. The index stays valid after the delete because m_records wasn't changed.
    size_t keptIndex = 0;
    for (size_t i = 0; i < mbdb.m_records.size(); ++i)
        if (mbdb.m_records[i]->RelativePath() == "Library/kept.txt") keptIndex = i;
    ASSERT_TRUE(mbdb.UpdateRecord(keptIndex, 1700000000));
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;

    // Reads the result with Python's own sqlite3 and plistlib, independently of the code under
    // test. The file column is a keyed archive: $top's root is a reference whose number picks the
    // object out of $objects, and ExtendedAttributes is followed the same way. Size must be 8, the
    // length of "changed!". A failed assert makes Python exit with a nonzero status.
    const std::string script =
        "import sqlite3,plistlib,sys\n"
        "c=sqlite3.connect(sys.argv[1])\n"
        "paths=sorted(p for (p,) in c.execute('select relativePath from Files'))\n"
        "assert paths==['','Library/kept.txt'], paths\n"
        "a=plistlib.loads(c.execute(\"select file from Files where relativePath='Library/kept.txt'\").fetchone()[0])\n"
        "o=a['$objects'][a['$top']['root'].data]\n"
        "assert o['LastModified']==1700000000 and o['Size']==8, o\n"
        "assert o['ProtectionClass']==2 and o['InodeNumber']==12345 and 'Flags' in o, o\n"
        "assert a['$objects'][o['ExtendedAttributes'].data]==b'xattr-bytes'\n";
    std::string out;
    EXPECT_EQ(RunPython(script, {(dir / "Manifest.db").ToStdString()}, &out), 0) << out;

    // A row that is gone can't be updated.
    std::vector<wxString> all = {"HomeDomain:Library/kept.txt"};
    ASSERT_TRUE(mbdb.DeleteRecords(all));
    // The record is still in memory, so keptIndex is a valid index and the failure comes from the
    // missing row.
    EXPECT_FALSE(mbdb.UpdateRecord(keptIndex, 1));
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"Cannot write to manifest file."}));
}

TEST(ManifestEdits, ManifestDbRefusalRollsTheWholeDeleteBack) {
    RecordingUi ui;
    TempDir dir;
    ManifestDbBuilder builder;
    builder.AddFolder("HomeDomain", "").AddFile("HomeDomain", "Library/a", 1).AddFile("HomeDomain", "Library/b", 1);
    ASSERT_TRUE(builder.Write(dir / "Manifest.db"));
    CMbdb mbdb;
    ASSERT_TRUE(LoadIndex(mbdb, dir.Path()));
    // The database can't keep its journal (a folder has its name): the deletes are refused.
    ASSERT_TRUE(wxFileName::Mkdir(dir / "Manifest.db-journal", 0755));
    std::vector<wxString> keys = {"HomeDomain:Library/a", "HomeDomain:Library/b"};
    EXPECT_FALSE(mbdb.DeleteRecords(keys));
    // Two keys were asked for but the refusal is reported once.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].caption, "Cannot remove recorder from manifest database.");
    EXPECT_FALSE(ui.messages[0].text.empty());
    // The folder is removed before counting, so that it can't get in the way of Python's SQLite as
    // well.
    ASSERT_TRUE(wxFileName::Rmdir(dir / "Manifest.db-journal"));
    std::string out;
    RunPython("import sqlite3,sys\nprint(sqlite3.connect(sys.argv[1]).execute('select count(*) from Files').fetchone()[0])",
              {(dir / "Manifest.db").ToStdString()}, &out);
    // The root folder and both files are still there; print adds the newline.
    EXPECT_EQ(out, "3\n");
}

// Both a delete and an insert leave .bak copies, so the presence of a copy can't tell a rollback
// what to restore. m_indexFilesRewritten does: it is true after InsertNewRecords has rewritten the
// files and false again after the rollback.
TEST(ManifestEdits, RollbackPutsBackOnlyTheCopiesOfItsOwnRewrite) {
    RecordingUi ui;
    TempDir dir;
    WriteMbdbBackup(dir.Path(), {MbdbRecordSpec::Folder("HomeDomain", ""), MbdbRecordSpec::File("HomeDomain", "Library/a", 1),
                                 MbdbRecordSpec::File("HomeDomain", "Library/b", 1)});
    CMbdb mbdb;
    ASSERT_TRUE(LoadIndex(mbdb, dir.Path()));
    std::vector<wxString> keys = {"HomeDomain:Library/a"};
    ASSERT_TRUE(mbdb.DeleteRecords(keys));  // leaves copies of the files before the delete
    const std::string afterDelete = ReadBytes(dir / "Manifest.mbdb");

    // A new record that was never written: the undo changes memory only.
    auto record = std::make_unique<CMbdbFileInfo>(*mbdb.m_records[1]);
    record->m_new = true;
    mbdb.m_records.push_back(std::move(record));
    mbdb.RollbackNewRecords();
    EXPECT_EQ(mbdb.m_records.size(), 2u);
    EXPECT_EQ(ReadBytes(dir / "Manifest.mbdb"), afterDelete);

    // One that was written comes out again with the copies its own rewrite made.
    record = std::make_unique<CMbdbFileInfo>(*mbdb.m_records[1]);
    record->SetRelativePath("Library/c");
    record->m_new = true;
    mbdb.m_records.push_back(std::move(record));
    ASSERT_TRUE(mbdb.InsertNewRecords());
    EXPECT_TRUE(mbdb.m_indexFilesRewritten);
    EXPECT_NE(ReadBytes(dir / "Manifest.mbdb"), afterDelete);
    // The restored state is the one after the delete. Putting back the delete's copies instead
    // would bring Library/a back to life.
    mbdb.RollbackNewRecords();
    EXPECT_FALSE(mbdb.m_indexFilesRewritten);
    EXPECT_EQ(ReadBytes(dir / "Manifest.mbdb"), afterDelete);
    mbdb.RollbackNewRecords();  // a second undo finds nothing of its own to put back
    EXPECT_EQ(ReadBytes(dir / "Manifest.mbdb"), afterDelete);
}

TEST(ManifestEdits, ManifestDbRollbackNeverTouchesAStrayCopy) {
    RecordingUi ui;
    TempDir dir;
    ManifestDbBuilder builder;
    builder.AddFolder("HomeDomain", "").AddFile("HomeDomain", "Library/a", 1);
    ASSERT_TRUE(builder.Write(dir / "Manifest.db"));
    WriteBytes(dir / "Manifest.db.bak", "an old copy of someone else's");
    const std::string before = ReadBytes(dir / "Manifest.db");
    CMbdb mbdb;
    ASSERT_TRUE(LoadIndex(mbdb, dir.Path()));
    // A key that matches no row still counts as a successful delete and must leave the database
    // bytes as they were, since the comparison below uses bytes read before the load.
    std::vector<wxString> keys = {"HomeDomain:nothing"};
    ASSERT_TRUE(mbdb.DeleteRecords(keys));
    auto record = std::make_unique<CMbdbFileInfo>(*mbdb.m_records[1]);
    record->m_new = true;
    mbdb.m_records.push_back(std::move(record));
    // The new record was never inserted, so there is nothing on disk to undo, and the .bak must be
    // neither restored nor removed.
    mbdb.RollbackNewRecords();
    EXPECT_EQ(ReadBytes(dir / "Manifest.db"), before);
    EXPECT_EQ(ReadBytes(dir / "Manifest.db.bak"), "an old copy of someone else's");
}

// Two records are queued, and the message names the one with the 5008-character path. The short
// one ahead of it must not be left in the database when the call fails.
TEST(ManifestEdits, ManifestDbInsertThatCantBuildAnArchiveWritesNothing) {
    RecordingUi ui;
    TempDir dir;
    ManifestDbBuilder builder;
    builder.AddFolder("HomeDomain", "").AddFile("HomeDomain", "Library/a", 1);
    ASSERT_TRUE(builder.Write(dir / "Manifest.db"));
    CMbdb mbdb;
    ASSERT_TRUE(LoadIndex(mbdb, dir.Path()));
    for (const wxString& path : std::vector<wxString>{"Library/new", "Library/" + wxString('x', 5000)}) {
        auto record = std::make_unique<CMbdbFileInfo>(*mbdb.m_records[1]);
        record->SetRelativePath(path);
        // The length test merely gives the two records different ids: "Library/new" has 11
        // characters and ends in 02, the long path ends in 01.
        record->SetFileId("ab/" + wxString('a', 38) + (path.length() > 20 ? "01" : "02"));
        record->m_new = true;
        mbdb.m_records.push_back(std::move(record));
    }
    EXPECT_FALSE(mbdb.InsertNewRecords());
    const auto texts = ui.Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_TRUE(texts.back().StartsWith("Cannot make manifest file info:\nHomeDomain:Library/xxx"));
    std::string out;
    RunPython("import sqlite3,sys\nprint(sqlite3.connect(sys.argv[1]).execute('select count(*) from Files').fetchone()[0])",
              {(dir / "Manifest.db").ToStdString()}, &out);
    // Just the root folder and Library/a, the rows the builder wrote.
    EXPECT_EQ(out, "2\n");
}

TEST(ManifestEdits, KillDuringARewriteLeavesOneWholeIndex) {
    TempDir dir;
    MbdbBuilder builder;
    builder.Add(MbdbRecordSpec::Folder("HomeDomain", ""));
    // A large index makes the rewrite last long enough for some of the delays below to land inside
    // it.
    const int count = 60000;
    for (int i = 0; i < count; ++i)
        builder.Add(MbdbRecordSpec::File("HomeDomain", "Library/Caches/file" + std::to_string(i), 10));
    ASSERT_TRUE(builder.WriteTo(dir.Path(), true));
    const std::string mbdb = ReadBytes(dir / "Manifest.mbdb");
    const std::string mbdx = ReadBytes(dir / "Manifest.mbdx");

    int finished = 0, cut = 0;
    for (int delayMs : {5, 40, 80, 120, 160, 220, 300, 400, 600}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RecordingUi ui;
            CMbdb index;
            wxString error;
            // The child leaves through _exit, which skips destructors and exit handlers. A normal
            // return would run the cleanup of the copied test process, including that of the
            // TempDir the parent is still using.
            if (!index.Load(dir.Path(), error)) _exit(2);
            std::vector<wxString> keys = {"HomeDomain:Library/Caches/file0"};
            _exit(index.DeleteRecords(keys) ? 0 : 1);
        }
        usleep(useconds_t(delayMs) * 1000);
        // The child may already have exited. Its pid stays reserved until waitpid collects it, so
        // the signal can't reach an unrelated process. Waiting also ensures that nothing is still
        // writing when the index is loaded below.
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        (WIFSIGNALED(status) ? cut : finished)++;

        // Whatever the moment, the index on disk is one whole file: the old one or the new one.
        CMbdb index;
        ASSERT_TRUE(LoadIndex(index, dir.Path())) << delayMs;
        const size_t records = index.m_records.size();
        // The old index has 60000 files and the folder, 60001 records; the new one lacks file0 and
        // has 60000.
        EXPECT_TRUE(records == size_t(count) + 1 || records == size_t(count)) << records;
        // file59999 is last in both versions, so finding it shows that the end of the file was
        // written too.
        EXPECT_EQ(index.m_records.back()->RelativePath(), "Library/Caches/file" + std::to_string(count - 1));
        // Puts the original pair back, so the next delay starts with file0 present and has a full
        // rewrite to interrupt.
        WriteBytes(dir / "Manifest.mbdb", mbdb);
        WriteBytes(dir / "Manifest.mbdx", mbdx);
    }
    // Some runs are cut in the middle, some finish; both kinds were seen or the timing says why.
    RecordProperty("cut", cut);
    RecordProperty("finished", finished);
}

}  // namespace
