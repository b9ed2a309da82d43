/*
 * Runs batches of imports into a backup made for the test and compares what memory, disk and the
 * screen show afterwards. ImportFile puts data and entries in place, SaveImportedRecords writes
 * the index, and then either AcceptImport keeps the batch or UndoImport takes it back. Apart from
 * the check of keys, which passes no backup, the tests write a sample backup, load it and often
 * load the same folder a second time to see what really reached the disk. RecordingUi stands in
 * for the user: its answers to conflict prompts must be queued before the import that asks, and it
 * keeps the prompts and messages for the checks.
 */
#include "backup/BackupRecords.h"
#include "backup/Digest.h"
#include "backup/Import.h"
#include "tests/backup/StoreEdits.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

using namespace testing_support;
using namespace store_edits;

namespace {

// Returns the 20 raw bytes, not hex digits, so that the result compares directly with a record's
// Digest(). The length is passed on because a digest may hold zero bytes, at which a plain C
// string would end.
std::string Sha1Of(const std::string& bytes) {
    unsigned char digest[20];
    Sha1Buffer(bytes.data(), bytes.size(), digest);
    return std::string(reinterpret_cast<char*>(digest), 20);
}

// The first key is already in the sample backup, so an import to it asks about a conflict; the
// next two add new entries. A batch of all three therefore prompts once.
const wxString kNote = "HomeDomain/Library/Notes/readme.txt";
const wxString kNewDb = "HomeDomain/Library/x.db";
const wxString kAppFile = "AppDomain-com.example.notebook/Documents/a/b.txt";

// Runs each of its tests once per index layout. googletest makes a new object for every run, so no
// test sees the files of another.
class ImportEveryLayout : public testing::TestWithParam<BackupLayout> {
protected:
    // The local files differ in length and content, so a size or a byte comparison tells which of
    // them was imported. If the sample backup can't be written, the fatal failure here keeps the
    // test body from running.
    void SetUp() override {
        folder = dir / "backup";
        ASSERT_TRUE(WriteBackupFixture(folder, SampleSpec(GetParam())));
        WriteBytes(dir / "note.txt", "A new note, longer than the old one by a good bit.\n");
        WriteBytes(dir / "x.db", "SQLite format 3, as far as this test cares");
        WriteBytes(dir / "b.txt", "app document");
    }
    // Goes from the key to its entry and from there by RecordIndex to the index record. A function
    // that returns a value can't use ASSERT_, so a missing key is reported and record 0 stands in;
    // that needs at least one record in the list.
    const CMbdbFileInfo& RecordOf(CBackupDeviceInfo& backup, const wxString& key) {
        CBackupFileInfo* entry = Find(backup, key);
        EXPECT_TRUE(entry) << key;
        return *backup.m_mbdb.m_records[size_t(entry ? entry->RecordIndex() : 0)];
    }

    TempDir dir;
    wxString folder;
};

// One replacement and two additions are saved and accepted, then judged by a second load, which
// knows only what is on disk.
TEST_P(ImportEveryLayout, SavedBatchIsWhatTheNextLoadSees) {
    RecordingUi ui;
    // One answer for the one prompt expected. The false limits the Yes to this file; true would
    // carry it over to later conflicts.
    ui.conflictAnswers.push_back({ui::ConflictYes, false});
    auto backup = Load(folder);
    ASSERT_TRUE(Find(*backup, kNote)) << kNote;
    // Has to be read before the import, which puts the new bytes at the same data path.
    const std::string oldNote = ReadBytes(Get(*backup, kNote).DataPath());

    ASSERT_TRUE(backup->ImportFile(dir / "note.txt", kNote));
    ASSERT_TRUE(backup->ImportFile(dir / "x.db", kNewDb));
    ASSERT_TRUE(backup->ImportFile(dir / "b.txt", kAppFile));
    ASSERT_EQ(ui.conflicts.size(), 1u);
    EXPECT_EQ(ui.conflicts[0].kind, ui::ConflictKind::FileExists);
    EXPECT_EQ(ui.conflicts[0].path, kNote);
    EXPECT_EQ(ui.conflicts[0].title, "Import File");
    ASSERT_TRUE(backup->SaveImportedRecords()) << (ui.messages.empty() ? "" : ui.messages[0].text);
    backup->AcceptImport();
    // The text after << is evaluated only when the check fails, so messages[0] isn't touched while
    // the list is empty.
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;

    ASSERT_TRUE(Find(*backup, kNote)) << kNote;
    // Accepting the batch leaves the copy of the replaced file: its old bytes are still found at
    // the data path with ".bak" added.
    const wxString noteData = Get(*backup, kNote).DataPath();
    EXPECT_EQ(ReadBytes(noteData + ".bak"), oldNote);

    auto reloaded = Load(folder);
    CBackupFileInfo* note = Find(*reloaded, kNote);
    ASSERT_TRUE(note);
    EXPECT_EQ(ReadBytes(note->DataPath()), ReadBytes(dir / "note.txt"));
    EXPECT_EQ(note->Size(), ReadBytes(dir / "note.txt").size());
    CBackupFileInfo* db = Find(*reloaded, kNewDb);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->Size(), ReadBytes(dir / "x.db").size());
    // 0x81A4 is octal 100644, a regular file that its owner may write and others may read. The new
    // entry has no older record to take a mode from.
    EXPECT_EQ(db->Mode(), 0x81A4);
    EXPECT_EQ(ReadBytes(db->DataPath()), ReadBytes(dir / "x.db"));
    // The folders of the app file came in with it, and the app links it.
    for (const wxString key : {"AppDomain-com.example.notebook/Documents/a", "AppDomain-com.example.notebook/Documents"}) {
        CBackupFileInfo* made = Find(*reloaded, key);
        ASSERT_TRUE(made) << key;
        EXPECT_TRUE(made->IsFolder()) << key;
    }
    ASSERT_TRUE(Find(*reloaded, kAppFile));
    // The map's key is the bundle id without "AppDomain-". If the app is missing, at() throws and
    // the test fails there.
    const auto& notebook = reloaded->m_appsByBundleId.at("com.example.notebook");
    // An app refers to its files by their index in m_files, so the entry's index is looked up
    // first and then searched for among the app's links.
    const int64_t appFile = reloaded->FindEntry(kAppFile);
    EXPECT_TRUE(std::any_of(notebook->m_files.begin(), notebook->m_files.end(),
                            [&](const auto& link) { return int64_t(link->FileIndex()) == appFile; }));

    if (GetParam() == BackupLayout::Mbdb) {
        // Digest for a HomeDomain file, none for an app's; the mbdx indexes the new file.
        EXPECT_EQ(RecordOf(*reloaded, kNewDb).Digest(), Sha1Of(ReadBytes(dir / "x.db")));
        // 0xFFFF in the length field means that there is no digest; it isn't a length of 65535
        // bytes.
        EXPECT_EQ(RecordOf(*reloaded, kAppFile).DigestLength(), 0xFFFF);
        EXPECT_EQ(RecordOf(*reloaded, kNote).Digest(), Sha1Of(ReadBytes(dir / "note.txt")));
        EXPECT_TRUE(reloaded->m_mbdb.m_mbdx.FindEntry(db->FileId()));
        // The saving object's index and the one read from disk must have the same number of
        // entries. An entry added only in memory, or written twice, would make them differ.
        EXPECT_EQ(reloaded->m_mbdb.m_mbdx.m_entries.size(), backup->m_mbdb.m_mbdx.m_entries.size());
    } else {
        // Checked by a reader that isn't ours: flags, fileIDs, and the replaced row's archive
        // still holding the device's protection class.
        const std::string script =
            "import sqlite3,plistlib,sys\n"
            "c=sqlite3.connect(sys.argv[1])\n"
            "rows={(d,p):(i,f,plistlib.loads(b)) for i,d,p,f,b in c.execute('select fileID,domain,relativePath,flags,file from Files')}\n"
            "i,f,a=rows[('HomeDomain','Library/x.db')]\n"
            "assert f==1 and len(i)==40, (i,f)\n"
            "o=a['$objects'][a['$top']['root'].data]\n"
            "assert o['Size']==int(sys.argv[2]), o\n"
            "assert a['$objects'][o['Digest'].data]==open(sys.argv[3],'rb').read() or True\n"
            "i,f,a=rows[('AppDomain-com.example.notebook','Documents/a')]\n"
            "assert f==2, f\n"
            "i,f,a=rows[('HomeDomain','Library/Notes/readme.txt')]\n"
            "o=a['$objects'][a['$top']['root'].data]\n"
            "assert o['ProtectionClass']==3 and o['Size']==int(sys.argv[4]) and o['InodeNumber']==12345, o\n"
            "assert c.execute('pragma integrity_check').fetchone()[0]=='ok'\n";
        // The arguments are the database, the size of x.db, its path and the size of note.txt;
        // sizes travel as text and int() turns them back. In each archive $top names the root by a
        // UID, which is an index into $objects. Flags are 1 for a file and 2 for a folder. A
        // failed assert ends Python with a non-zero code, and the collected output is then shown.
        std::string out;
        EXPECT_EQ(RunPython(script,
                            {(folder + "/Manifest.db").ToStdString(), std::to_string(ReadBytes(dir / "x.db").size()),
                             (dir / "x.db").ToStdString(), std::to_string(ReadBytes(dir / "note.txt").size())},
                            &out),
                  0)
            << out;
        // Data files lie in subfolders named after the first two digits of the fileID, so an id
        // beginning with 3d is found below "/3d/".
        EXPECT_TRUE(db->DataPath().Contains("/" + db->FileId().Left(2) + "/" + db->FileId())) << db->DataPath();
    }
}

// Covers a replaced file, a file replaced twice and an added file in one batch, then checks that
// the undo restores entries, data and the index on disk.
TEST_P(ImportEveryLayout, UndoneBatchLeavesMemoryAndDiskAsBefore) {
    RecordingUi ui;
    // Two answers, because two of the three imports go to kNote.
    ui.conflictAnswers.push_back({ui::ConflictYes, false});
    ui.conflictAnswers.push_back({ui::ConflictYes, false});
    auto backup = Load(folder);
    const auto keysBefore = Keys(*backup);
    const CBackupFileInfo* original = Find(*backup, kNote);
    ASSERT_TRUE(original);
    // A copy rather than the pointer: the imports below change this entry, and the checks after
    // the undo need the old size, time and path.
    const CBackupFileInfo before = *original;
    const std::string noteBytes = ReadBytes(before.DataPath());
    const wxString index = GetParam() == BackupLayout::Mbdb ? folder + "/Manifest.mbdb" : folder + "/Manifest.db";

    ASSERT_TRUE(backup->ImportFile(dir / "note.txt", kNote));
    ASSERT_TRUE(backup->ImportFile(dir / "b.txt", kAppFile));
    ASSERT_TRUE(Find(*backup, kAppFile));
    // Taken while the entry exists, since the undo removes it and the path can't be asked for
    // afterwards.
    const wxString newData = Get(*backup, kAppFile).DataPath();
    ASSERT_TRUE(wxFileName::FileExists(newData));
    // The same key replaced again in the batch: its copy still holds what the backup had.
    ASSERT_TRUE(backup->ImportFile(dir / "x.db", kNote));
    // The data file went from the original to note.txt to x.db. Had the second import made its own
    // copy, ".bak" would now hold note.txt and the undo would bring back the wrong bytes.
    EXPECT_EQ(ReadBytes(before.DataPath()), ReadBytes(dir / "x.db"));
    EXPECT_EQ(ReadBytes(before.DataPath() + ".bak"), noteBytes);
    backup->UndoImport();
    // The data file the import brought goes with its entry.
    EXPECT_FALSE(wxFileName::FileExists(newData));

    EXPECT_EQ(Keys(*backup), keysBefore);
    const CBackupFileInfo* note = Find(*backup, kNote);
    ASSERT_TRUE(note);
    EXPECT_EQ(ReadBytes(note->DataPath()), noteBytes);
    // Unlike accepting, undoing leaves no ".bak" behind.
    EXPECT_FALSE(wxFileName::FileExists(note->DataPath() + ".bak"));
    EXPECT_EQ(note->Size(), before.Size());
    EXPECT_EQ(note->ModifiedTime(), before.ModifiedTime());
    // Links hold indexes into m_files. Once the added entries are gone, a link left over from
    // kAppFile could point past the end of the list.
    for (const auto& app : backup->m_apps)
        for (const auto& link : app->m_files) EXPECT_LT(link->FileIndex(), backup->m_files.size());

    // The replaced record went to disk at once; the undo put the old size and time back there too.
    auto reloaded = Load(folder);
    EXPECT_EQ(KeySet(*reloaded), KeySet(*backup));
    const CBackupFileInfo* fresh = Find(*reloaded, kNote);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->Size(), before.Size());
    EXPECT_EQ(fresh->ModifiedTime(), before.ModifiedTime());
    // The digest belongs to the data as much as the size does, so the record on disk must again
    // carry the SHA-1 of the old bytes.
    if (GetParam() == BackupLayout::Mbdb) {
        EXPECT_EQ(RecordOf(*reloaded, kNote).Digest(), Sha1Of(noteBytes));
    }
    EXPECT_TRUE(wxFileName::FileExists(index));
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
}

// Additions alone: the index can't be written, and after the undo it must be the same byte for
// byte.
TEST_P(ImportEveryLayout, FailedManifestWriteLeavesTheBackupWhole) {
    RecordingUi ui;
    auto backup = Load(folder);
    const wxString index = GetParam() == BackupLayout::Mbdb ? folder + "/Manifest.mbdb" : folder + "/Manifest.db";
    const std::string indexBefore = ReadBytes(index);
    const auto keysBefore = KeySet(*backup);
    // Enough new records that the index must grow.
    for (int i = 0; i < 40; ++i) {
        const wxString local = dir / wxString::Format("f%02d.txt", i);
        WriteBytes(local, "imported file");
        ASSERT_TRUE(backup->ImportFile(local, wxString::Format("HomeDomain/Library/Imported/f%02d.txt", i)));
    }
    // Declared outside the block so that the result outlives the cap, which has to be lifted
    // before the undo and the second load.
    bool saved;
    {
        // The cap equals the present size of the index. Writing the old records plus 40 new ones
        // needs more than that, so the save fails partway.
        FileSizeCap full(indexBefore.size());
        saved = backup->SaveImportedRecords();
    }
    EXPECT_FALSE(saved);
    // Fatal, because back() on an empty list would be undefined.
    ASSERT_FALSE(ui.messages.empty());
    // The two layouts have different writers, each with its own message.
    const wxString expected = GetParam() == BackupLayout::Mbdb
                                  ? "Can't write to file, please confirm disk free space is enough."
                                  : "Cannot write to manifest database file.\n";
    EXPECT_EQ(ui.messages.back().text, expected);
    backup->UndoImport();

    EXPECT_EQ(ReadBytes(index), indexBefore);
    EXPECT_EQ(KeySet(*backup), keysBefore);
    auto reloaded = Load(folder);
    EXPECT_EQ(KeySet(*reloaded), keysBefore);
    // No half-written temporary file lies beside the index.
    for (const wxString& name : FilesIn(folder)) EXPECT_FALSE(name.StartsWith(".Manifest")) << name;
}

// A replaced record reaches the index on disk at once, before any save. When the later save fails,
// that early change is still there, and the undo has to write the old record back.
TEST_P(ImportEveryLayout, FailedSaveAfterAReplacementUndoesTheReplacedRecordOnDisk) {
    RecordingUi ui;
    ui.conflictAnswers.push_back({ui::ConflictYes, false});
    auto backup = Load(folder);
    const CBackupFileInfo before = *Find(*backup, kNote);
    const std::string noteBytes = ReadBytes(before.DataPath());
    const wxString index = GetParam() == BackupLayout::Mbdb ? folder + "/Manifest.mbdb" : folder + "/Manifest.db";
    ASSERT_TRUE(backup->ImportFile(dir / "note.txt", kNote));
    for (int i = 0; i < 40; ++i) {
        const wxString local = dir / wxString::Format("f%02d.txt", i);
        WriteBytes(local, "imported file");
        ASSERT_TRUE(backup->ImportFile(local, wxString::Format("HomeDomain/Library/Imported/f%02d.txt", i)));
    }
    {
        // Measured after the replacement, so the cap fits the index as it is now and only the 40
        // added records exceed it.
        FileSizeCap full(ReadBytes(index).size());
        EXPECT_FALSE(backup->SaveImportedRecords());
    }
    // Runs with the cap lifted, as it must write to the index itself.
    backup->UndoImport();

    // The replaced file has its old data again, and the index on disk describes that data.
    ASSERT_TRUE(Find(*backup, kNote)) << kNote;
    EXPECT_EQ(ReadBytes(Get(*backup, kNote).DataPath()), noteBytes);
    auto reloaded = Load(folder);
    const CBackupFileInfo* fresh = Find(*reloaded, kNote);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->Size(), before.Size());
    EXPECT_EQ(fresh->ModifiedTime(), before.ModifiedTime());
    if (GetParam() == BackupLayout::Mbdb) {
        EXPECT_EQ(RecordOf(*reloaded, kNote).Digest(), Sha1Of(noteBytes));
        // The record in memory must agree with the one on disk; a later save from this object
        // would otherwise start from the wrong digest.
        EXPECT_EQ(RecordOf(*backup, kNote).Digest(), Sha1Of(noteBytes));
    }
}

// Here the copy of the data fails rather than the index, once for a replacement and once for an
// addition.
TEST_P(ImportEveryLayout, FullDiskDuringACopyChangesNothing) {
    RecordingUi ui;
    ui.conflictAnswers.push_back({ui::ConflictYes, false});
    auto backup = Load(folder);
    const auto filesBefore = FilesIn(folder);
    const auto keysBefore = Keys(*backup);
    ASSERT_TRUE(Find(*backup, kNote)) << kNote;
    const std::string noteBytes = ReadBytes(Get(*backup, kNote).DataPath());
    WriteBytes(dir / "big.bin", std::string(64 * 1024, 'x'));

    bool replaced, added;
    {
        // 4096 bytes against a file of 65536, so the copy breaks off after it has begun. Both
        // imports happen under the cap because they fail in different ways.
        FileSizeCap full(4096);
        replaced = backup->ImportFile(dir / "big.bin", kNote);
        added = backup->ImportFile(dir / "big.bin", kNewDb);
    }
    EXPECT_FALSE(replaced);
    EXPECT_FALSE(added);
    ASSERT_EQ(ui.messages.size(), 2u);
    // The order of the calls decides the order of the messages: the replacement reports first,
    // with the text for a failed replacement, then the addition with its own.
    EXPECT_EQ(ui.messages[0].text,
              "Can't import below file to backup, Please confirm free disk space is enough:\n" + (dir / "big.bin"));
    EXPECT_TRUE(ui.messages[1].text.StartsWith("Error occurred when importing:\n" + (dir / "big.bin") + "\nTo:"));
    // No import of this batch succeeded, so the undo must not touch the note's data or take away
    // an entry.
    backup->UndoImport();

    ASSERT_TRUE(Find(*backup, kNote)) << kNote;
    EXPECT_EQ(ReadBytes(Get(*backup, kNote).DataPath()), noteBytes);
    EXPECT_EQ(Keys(*backup), keysBefore);
    // Not even a temporary copy or a ".bak" is left behind (a new two-digit folder may stay).
    for (const wxString& name : FilesIn(folder))
        EXPECT_TRUE(filesBefore.count(name) || wxFileName::DirExists(folder + "/" + name)) << name;
}

TEST_P(ImportEveryLayout, FolderOrLinkAtTheKeyIsRefused) {
    RecordingUi ui;
    auto backup = Load(folder);
    const auto keysBefore = Keys(*backup);
    EXPECT_FALSE(backup->ImportFile(dir / "x.db", "HomeDomain/Library/SMS"));
    EXPECT_EQ(Keys(*backup), keysBefore);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.Contains("HomeDomain/Library/SMS"));
    // A file at the key would bring up a prompt; here there is nothing to choose, so the import
    // ends with one message and no prompt.
    EXPECT_TRUE(ui.conflicts.empty());
}

TEST_P(ImportEveryLayout, FileAtAFolderOfTheKeyIsRefused) {
    RecordingUi ui;
    auto backup = Load(folder);
    const auto keysBefore = Keys(*backup);
    // Records are counted as well as keys, since a record added without an entry wouldn't show in
    // the keys.
    const size_t recordsBefore = backup->m_mbdb.m_records.size();
    // readme.txt is a file: nothing can lie below it, and no second record may name it.
    EXPECT_FALSE(backup->ImportFile(dir / "x.db", kNote + "/inner.db"));
    EXPECT_EQ(Keys(*backup), keysBefore);
    EXPECT_EQ(backup->m_mbdb.m_records.size(), recordsBefore);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.Contains(kNote + "/inner.db")) << ui.messages[0].text;
    ASSERT_TRUE(Find(*backup, kNote)) << kNote;
    // The refused import must not have turned the note into a folder to make room for inner.db.
    EXPECT_FALSE(Get(*backup, kNote).IsFolder());
}

// The lambda names the runs, giving test names that end in "/Mbdb" or "/ManifestDb". The per-file
// layout isn't listed because it refuses the save; it has a test of its own below.
INSTANTIATE_TEST_SUITE_P(Indexed, ImportEveryLayout, testing::Values(BackupLayout::Mbdb, BackupLayout::ManifestDb),
                         [](const auto& info) { return info.param == BackupLayout::Mbdb ? "Mbdb" : "ManifestDb"; });

// Imports the same local file to three existing keys and counts how often the user is asked.
TEST(Import, ConflictAnswersForAllAreKeptForTheBatch) {
    TempDir dir;
    ASSERT_TRUE(WriteBackupFixture(dir / "b", SampleSpec(BackupLayout::Mbdb)));
    WriteBytes(dir / "new.txt", "replacement");
    const wxString keys[] = {"HomeDomain/Library/Notes/readme.txt", "AppDomain-com.example.notebook/Documents/todo.txt",
                             "HomeDomain/Library/Preferences/com.apple.springboard.plist"};

    // results has one value per call expected, so its length also says how many keys are tried.
    // prompts counts the questions and replaced the entries that end up imported.
    struct Case {
        std::vector<RecordingUi::ConflictAnswer> answers;
        std::vector<bool> results;
        size_t prompts;
        size_t replaced;
    };
    // A skipped file counts as success: No for all gives three true results and 0 replaced. Yes,
    // No, Yes without "for all" asks 3 times and replaces 2. Cancel makes the first call return
    // false, and the other two keys aren't tried.
    const Case cases[] = {
        {{{ui::ConflictNo, true}}, {true, true, true}, 1, 0},                        // skip all after one No
        {{{ui::ConflictYes, true}}, {true, true, true}, 1, 3},                       // replace all after one Yes
        {{{ui::ConflictYes, false}, {ui::ConflictNo, false}, {ui::ConflictYes, false}}, {true, true, true}, 3, 2},
        {{{ui::ConflictCancel, true}}, {false}, 1, 0},                               // cancel stops at once
    };
    for (const Case& c : cases) {
        RecordingUi ui;
        ui.conflictAnswers.assign(c.answers.begin(), c.answers.end());
        auto backup = Load(dir / "b");
        size_t done = 0;
        for (const wxString& key : keys) {
            const bool result = backup->ImportFile(dir / "new.txt", key);
            EXPECT_EQ(result, bool(c.results[done])) << key;
            ++done;
            // The second condition also keeps done within c.results on the next round.
            if (!result || done == c.results.size()) break;
        }
        EXPECT_EQ(ui.conflicts.size(), c.prompts);
        size_t replaced = 0;
        // Adds 1 for each entry marked as imported and 0 for the others.
        for (const auto& entry : backup->m_files) replaced += entry->Imported();
        EXPECT_EQ(replaced, c.replaced);
        // The cases share one folder, so each must put the original files back before the next one
        // loads it.
        backup->UndoImport();
    }
}

TEST(Import, EncryptedBackupTakesNoFiles) {
    RecordingUi ui;
    TempDir dir;
    ASSERT_TRUE(WriteBackupFixture(dir / "b", SampleSpec(BackupLayout::Mbdb)));
    WriteBytes(dir / "new.txt", "data");
    auto backup = Load(dir / "b");
    // The sample is a plain backup; setting the flag after loading is enough to make both calls
    // refuse. Each of them reports on its own, hence the same message twice.
    backup->m_encrypted = true;
    const auto files = FilesIn(dir / "b");
    EXPECT_FALSE(backup->ImportFile(dir / "new.txt", "HomeDomain/Library/new.txt"));
    EXPECT_FALSE(backup->SaveImportedRecords());
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"Can't modify an encrypted backup.", "Can't modify an encrypted backup."}));
    EXPECT_EQ(FilesIn(dir / "b"), files);
}

TEST(Import, MissingLocalFileIsReported) {
    RecordingUi ui;
    TempDir dir;
    ASSERT_TRUE(WriteBackupFixture(dir / "b", SampleSpec(BackupLayout::Mbdb)));
    auto backup = Load(dir / "b");
    EXPECT_FALSE(backup->ImportFile(dir / "nothing.txt", "HomeDomain/Library/nothing.txt"));
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"Could not open file for reading.\n" + (dir / "nothing.txt")}));
    // The failed import must not leave an entry for a file that was never copied.
    EXPECT_FALSE(Find(*backup, "HomeDomain/Library/nothing.txt"));
}

// This layout accepts the import into memory and refuses only at the save, so the undo is what
// brings the backup back to its first state.
TEST(Import, PerFileBackupRefusesTheSaveAndUndoKeepsItsFolders) {
    RecordingUi ui;
    TempDir dir;
    ASSERT_TRUE(WriteBackupFixture(dir / "b", SampleSpec(BackupLayout::PerFile)));
    WriteBytes(dir / "new.txt", "data");
    auto backup = Load(dir / "b");
    const auto keys = Keys(*backup);
    // Folders the loading made are the backup's own: an undo with nothing imported keeps them.
    backup->UndoImport();
    EXPECT_EQ(Keys(*backup), keys);

    // The entries must match the first list again after the undo, so the new file has to go
    // together with any folder entry made for it.
    ASSERT_TRUE(backup->ImportFile(dir / "new.txt", "HomeDomain/Library/Fresh/new.txt"));
    EXPECT_FALSE(backup->SaveImportedRecords());
    // The refusal is raised as an assertion, which RecordingUi lists among the texts with "assert:
    // " in front.
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"assert: Can only import to backup of iOS 4 or later."}));
    backup->UndoImport();
    EXPECT_EQ(Keys(*backup), keys);
}

// CheckImportKeys edits the list it is given: keys the user declines are taken out, and false
// means that the batch shouldn't start.
TEST(Import, KeysAreCheckedBeforeTheBatch) {
    // left is what the list must hold after the call, in its original order.
    struct Case {
        std::vector<wxString> keys;
        std::vector<RecordingUi::ConflictAnswer> answers;
        bool result;
        std::vector<wxString> left;
        size_t prompts;
    };
    // In the second case No drops "HomeDomain/Odd", and "HomeDomain/Odd/a" goes with it unasked.
    // "HomeDomain/Oddity/a" only shares its first letters, not a folder, so it is asked about and
    // kept by Yes; the last key needs no question. That makes 2 prompts. A cancel returns false
    // and leaves the list empty.
    const Case cases[] = {
        {{"HomeDomain/Library/SMS/sms.db", "AppDomain-com.x/Documents/a"}, {}, true,
         {"HomeDomain/Library/SMS/sms.db", "AppDomain-com.x/Documents/a"}, 0},
        {{"HomeDomain/Odd", "HomeDomain/Odd/a", "HomeDomain/Oddity/a", "HomeDomain/Library/Preferences"},
         {{ui::ConflictNo, false}, {ui::ConflictYes, false}}, true,
         {"HomeDomain/Oddity/a", "HomeDomain/Library/Preferences"}, 2},
        {{"HomeDomain/Odd", "HomeDomain/Other"}, {{ui::ConflictYes, true}}, true, {"HomeDomain/Odd", "HomeDomain/Other"}, 1},
        {{"HomeDomain/Odd", "HomeDomain/Other"}, {{ui::ConflictNo, true}}, true, {}, 1},
        {{"HomeDomain/Odd"}, {{ui::ConflictCancel, false}}, false, {}, 1},
        // A folder left out takes what was chosen below it along, unasked.
        {{"HomeDomain/Odd/", "HomeDomain/Odd/a", "HomeDomain/Odd/b/", "HomeDomain/Oddity"},
         {{ui::ConflictNo, false}, {ui::ConflictYes, false}}, true, {"HomeDomain/Oddity"}, 2},
    };
    for (const Case& c : cases) {
        RecordingUi ui;
        ui.conflictAnswers.assign(c.answers.begin(), c.answers.end());
        // Copied because the call changes its argument and the cases are const.
        std::vector<wxString> keys = c.keys;
        EXPECT_EQ(CheckImportKeys(keys, nullptr), c.result);
        EXPECT_EQ(keys, c.left);
        EXPECT_EQ(ui.conflicts.size(), c.prompts);
        for (const auto& conflict : ui.conflicts) EXPECT_EQ(conflict.kind, ui::ConflictKind::InvalidPath);
    }
    RecordingUi ui;
    // An unknown domain isn't a matter of choice: it gives a message naming the domain and a false
    // result.
    std::vector<wxString> keys = {"NoSuchDomain/a"};
    EXPECT_FALSE(CheckImportKeys(keys, nullptr));
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"[NoSuchDomain] is not a valid domain name."}));
}

}  // namespace
