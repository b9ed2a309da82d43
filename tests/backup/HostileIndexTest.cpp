// A crafted Manifest.db whose schema tries to run code (views, triggers) or to hold the program:
// it is refused or bounded, and nothing of its schema ever runs.

#include "backup/BackupInfo.h"
#include "backup/Extraction.h"
#include "backup/Mbdb.h"
#include "backup/Sqlite.h"
#include "platform/AppServices.h"
#include "tests/support/ManifestDbFixture.h"
#include "tests/backup/StoreEdits.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <wx/filename.h>

#include <algorithm>

#include <unistd.h>

using namespace testing_support;
using namespace store_edits;

namespace {

const wxString kNotes = "HomeDomain/Library/Notes/readme.txt";

// Runs SQL on the backup's Manifest.db through Python's sqlite3; its printed output.
std::string OnIndex(const wxString& folder, const std::string& sql) {
    std::string out;
    EXPECT_EQ(RunPython("import sqlite3,sys\nc=sqlite3.connect(sys.argv[1])\ns=sys.argv[2]\n"
                        "r=c.execute(s) if s.upper().startswith('SELECT') else c.executescript(s)\n"
                        "for row in r: print(*row)\nc.commit()\n",
                        {(folder + "/Manifest.db").ToStdString(), sql}, &out),
              0)
        << sql;
    return out;
}

wxString Backup(const TempDir& dir, const char* name) {
    const wxString folder = dir / name;
    EXPECT_TRUE(WriteBackupFixture(folder, SampleSpec(BackupLayout::ManifestDb)));
    return folder;
}

bool TryLoad(const wxString& folder, wxString& error, ui::ProgressReporter* progress = nullptr) {
    NoProgress silent;
    CBackupDeviceInfo backup;
    backup.m_folder = folder;
    backup.m_progressDialog = progress ? progress : &silent;
    const bool loaded = backup.LoadBackupInfo();
    error = backup.m_errorText;
    return loaded;
}

// Files rebuilt with its rows, its flags a generated column: SQLite reads and writes it as
// before, yet it is no table the program wrote.
const char kGeneratedFlags[] =
    "ALTER TABLE Files RENAME TO Real; CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, "
    "flags INTEGER AS (1), file BLOB); INSERT INTO Files (fileID, domain, relativePath, file) "
    "SELECT fileID, domain, relativePath, file FROM Real; DROP TABLE Real;";

// Puts the limits back when the test ends.
struct LimitsFor {
    explicit LimitsFor(const ManifestDbLimits& limits) : previous(SetManifestDbLimits(limits)) {}
    ~LimitsFor() { SetManifestDbLimits(previous); }
    ManifestDbLimits previous;
};

}  // namespace

TEST(HostileIndex, AFilesThatIsNoPlainTableIsRefusedAsDamaged) {
    const struct {
        const char* name;
        const char* sql;
    } cases[] = {
        // Read, it would never end.
        {"endless view", "ALTER TABLE Files RENAME TO Real; CREATE VIEW Files(fileID, domain, relativePath, flags, file) AS "
                         "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                         "SELECT 'id', 'HomeDomain', x, 1, NULL FROM c;"},
        {"column missing", "ALTER TABLE Files RENAME TO Real; CREATE TABLE Files (fileID TEXT, domain TEXT, "
                           "relativePath TEXT, flags INTEGER); INSERT INTO Files SELECT fileID, domain, relativePath, "
                           "flags FROM Real;"},
        {"virtual table", "ALTER TABLE Files RENAME TO Real; CREATE VIRTUAL TABLE Files USING fts4(fileID, domain, "
                          "relativePath, flags, file); INSERT INTO Files SELECT * FROM Real;"},
        {"generated column", kGeneratedFlags},
        // Written, they compute on every row; cheap here, where a crafted index has
        // length(hex(zeroblob(300000000))).
        {"partial index", "CREATE INDEX slow ON Files(domain) WHERE length(domain) > 0;"},
        {"expression index", "CREATE INDEX slow ON Files(length(domain));"},
        {"indexed generated column", "ALTER TABLE Files ADD COLUMN slow AS (length(domain)) VIRTUAL; CREATE INDEX i ON Files(slow);"},
    };
    for (const auto& c : cases) {
        RecordingUi ui;
        TempDir dir;
        const wxString folder = Backup(dir, "hostile");
        OnIndex(folder, c.sql);
        wxString error;
        EXPECT_FALSE(TryLoad(folder, error)) << c.name;
        EXPECT_TRUE(error.StartsWith("Manifest.db is damaged")) << c.name << ": " << error;
        EXPECT_TRUE(error.Contains(folder)) << c.name << ": " << error;
    }
}

TEST(HostileIndex, TheIndexsTriggersNeverRun) {
    RecordingUi ui;
    TempDir dir;
    const wxString folder = Backup(dir, "hostile");
    // Each trigger would leave its mark, and the update's would add a row to the index itself.
    OnIndex(folder,
            "CREATE TABLE Fired (what TEXT);"
            "CREATE TRIGGER u AFTER UPDATE ON Files BEGIN INSERT INTO Fired VALUES ('update');"
            "  INSERT INTO Files VALUES ('planted', 'HomeDomain', 'planted', 1, NULL); END;"
            "CREATE TRIGGER d AFTER DELETE ON Files BEGIN INSERT INTO Fired VALUES ('delete'); END;"
            "CREATE TRIGGER i AFTER INSERT ON Files BEGIN INSERT INTO Fired VALUES ('insert'); END;");
    const std::string rows = OnIndex(folder, "SELECT count(*) FROM Files");
    auto backup = Load(folder);

    ASSERT_TRUE(WriteBytes(dir / "edited.txt", "written by the user"));
    EXPECT_TRUE(UpdateBackupFile(*backup, dir / "edited.txt", Get(*backup, kNotes).DataPath(), kNotes));
    EXPECT_TRUE(backup->ImportFile(dir / "edited.txt", "HomeDomain/Library/Notes/new.txt"));
    EXPECT_TRUE(backup->SaveImportedRecords());
    backup->AcceptImport();
    NoProgress progress;
    backup->MarkFilesForRemoval(kNotes);
    int32_t folders = 0, files = 0;
    uint64_t bytes = 0;
    EXPECT_TRUE(backup->RemoveMarkedFiles(&folders, &files, &bytes, &progress));
    // The reduced copy of a partial restore deletes rows too.
    backup->SelectFiles("HomeDomain/Library/SMS");
    const wxString part = dir / "part";
    ASSERT_TRUE(wxFileName::Mkdir(part, 0700));
    EXPECT_TRUE(backup->SaveSelectedMbdb(part));

    EXPECT_EQ(OnIndex(folder, "SELECT count(*) FROM Fired"), "0\n");
    EXPECT_EQ(OnIndex(part, "SELECT count(*) FROM Fired"), "0\n");
    EXPECT_EQ(OnIndex(folder, "SELECT count(*) FROM Files WHERE fileID = 'planted'"), "0\n");
    // One row in, one row out.
    EXPECT_EQ(OnIndex(folder, "SELECT count(*) FROM Files"), rows);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
}

TEST(HostileIndex, EditsNeverOpenAFilesThatBecameNoPlainTable) {
    RecordingUi ui;
    TempDir dir;
    const wxString folder = Backup(dir, "hostile");
    auto backup = Load(folder);
    OnIndex(folder, kGeneratedFlags);
    const char* const dump = "SELECT fileID, domain, relativePath, hex(file) FROM Files ORDER BY 1";
    const std::string rows = OnIndex(folder, dump);
    const auto told = [&ui](const wxString& text) {
        const std::vector<wxString> texts = ui.Texts();
        return std::any_of(texts.begin(), texts.end(), [&](const wxString& t) { return t.Contains(text); });
    };

    // An older file than the stored one, so that it is written back and its record updated.
    ASSERT_TRUE(WriteBytes(dir / "edited.txt", "written by the user"));
    const wxDateTime old(1, wxDateTime::Jan, 2015);
    ASSERT_TRUE(wxFileName(dir / "edited.txt").SetTimes(&old, &old, nullptr));
    EXPECT_TRUE(UpdateBackupFile(*backup, dir / "edited.txt", Get(*backup, kNotes).DataPath(), kNotes));
    EXPECT_TRUE(told("Cannot open manifest database file for writing."));
    // The reduced copy of a partial restore.
    backup->SelectFiles("HomeDomain/Library/SMS");
    const wxString part = dir / "part";
    ASSERT_TRUE(wxFileName::Mkdir(part, 0700));
    EXPECT_FALSE(backup->SaveSelectedMbdb(part));
    EXPECT_TRUE(told("Manifest.db is damaged"));
    EXPECT_FALSE(RemoveMarked(*backup, kNotes));

    EXPECT_EQ(OnIndex(folder, dump), rows);
}

TEST(HostileIndex, TheIndexConnectionReadsNoView) {
    // Only Files is read today; a view the index holds must stay closed to any later statement.
    RecordingUi ui;
    TempDir dir;
    const wxString folder = Backup(dir, "hostile");
    OnIndex(folder, "CREATE VIEW Everything AS SELECT * FROM Files;");
    sqlite::Connection db;
    ASSERT_TRUE(OpenManifestDatabase(db, folder + "/Manifest.db", SQLITE_OPEN_READONLY));
    EXPECT_THROW(sqlite::Statement(db, "SELECT count(*) FROM Everything;").Step(), sqlite::Error);
}

TEST(HostileIndex, ALongLoadEndsAtItsLimitOrCancelAndTheOtherBackupsLoad) {
    TempDir dir;
    const wxString hostile = Backup(dir, "hostile");
    const wxString plain = Backup(dir, "plain");
    // A plain table, only long: thousands of rows where a phone's backup has its index.
    OnIndex(hostile,
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 20000) "
            "INSERT INTO Files SELECT printf('%040d', x), 'HomeDomain', 'Library/Many/' || x, 1, "
            "(SELECT file FROM Files LIMIT 1) FROM c;");
    {
        LimitsFor limits({std::chrono::milliseconds(0), std::chrono::milliseconds(100)});
        RecordingUi ui;
        CBackupInfo list;
        NoProgress progress;
        list.m_progressDialog = &progress;
        EXPECT_LT(list.LoadBackupFolder(hostile), 0);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_TRUE(ui.messages[0].text.Contains("Reading Manifest.db took longer than")) << ui.messages[0].text;
        EXPECT_GE(list.LoadBackupFolder(plain), 0);
    }
    {
        // The loading dialog is pulsed while the index is read; its Cancel ends the load.
        LimitsFor limits({std::chrono::seconds(120), std::chrono::milliseconds(0)});
        RecordingUi ui;
        ui.cancelOnPulse = true;
        auto dialog = ui.CreateProgress("Loading", "Loading", 100, nullptr, ui::ProgressOption::None);
        wxString error;
        EXPECT_FALSE(TryLoad(hostile, error, dialog.get()));
        EXPECT_EQ(error, "Loading the backup was cancelled.");
        EXPECT_NE(std::find(ui.progress[0].values.begin(), ui.progress[0].values.end(), -1), ui.progress[0].values.end());
    }
}

namespace {

// Makes path a file of size bytes that takes no room: reading it gives zeros.
void Sparse(const wxString& path, uint64_t size) {
    ASSERT_TRUE(WriteBytes(path, ""));
    ASSERT_EQ(::truncate(path.fn_str(), off_t(size)), 0) << path;
}

// A loading dialog whose first pulse looks for the copies of the index in the program's
// temporary folder, then cancels.
class CopyWatch : public ui::ProgressReporter {
public:
    bool Update(int, const wxString&) override { return true; }
    bool Pulse(const wxString&) override {
        if (pulses++ == 0) {
            copies = 0;
            for (const wxString& name : FilesIn(wxGetApp().m_tempFolder))
                if (name.EndsWith("/Manifest.db") || name.EndsWith("/Manifest.db-wal")) {
                    ++copies;
                    copiedBytes += wxFileName::GetSize(wxGetApp().m_tempFolder + "/" + name).GetValue();
                }
        }
        return false;
    }
    bool WasCancelled() const override { return pulses > 0; }
    int GetRange() const override { return 100; }
    int pulses = 0;
    int copies = -1;
    uint64_t copiedBytes = 0;
};

}  // namespace

// A write-ahead log beside Manifest.db is copied to be read, but only one that a device could
// have left, into the program's temporary folder and within the load's Cancel and time limit.
TEST(HostileIndex, ALogBesideTheIndexIsCopiedWithinBounds) {
    TempDir dir;
    const wxString folder = Backup(dir, "hostile");
    const auto tempBefore = FilesIn(wxGetApp().m_tempFolder);
    {
        // Larger than any a device leaves: refused before a byte of it is read.
        RecordingUi ui;
        Sparse(folder + "/Manifest.db-wal", MaxDatabaseLogBytes + 1);
        wxString error;
        EXPECT_FALSE(TryLoad(folder, error));
        EXPECT_TRUE(error.StartsWith("Manifest.db's write-ahead log is larger than any a device leaves")) << error;
        EXPECT_TRUE(error.EndsWith(folder + "/Manifest.db-wal")) << error;
    }
    {
        // The copy is made in the program's own folder, and stops at the first Cancel.
        RecordingUi ui;
        Sparse(folder + "/Manifest.db-wal", uint64_t(64) << 20);
        LimitsFor limits({std::chrono::seconds(120), std::chrono::milliseconds(0)});
        CopyWatch watch;
        wxString error;
        EXPECT_FALSE(TryLoad(folder, error, &watch));
        EXPECT_EQ(error, "Loading the backup was cancelled.");
        EXPECT_GE(watch.copies, 1);
        EXPECT_LE(watch.copiedBytes, uint64_t(2) << 20);
    }
    {
        // Its time limit counts from before the copy.
        RecordingUi ui;
        LimitsFor limits({std::chrono::milliseconds(0), std::chrono::milliseconds(100)});
        wxString error;
        EXPECT_FALSE(TryLoad(folder, error));
        EXPECT_TRUE(error.StartsWith("Reading Manifest.db took longer than")) << error;
    }
    EXPECT_EQ(FilesIn(wxGetApp().m_tempFolder), tempBefore);
}

// Rows whose archive or texts are far larger than any a device writes are left out and named;
// their bytes never wait in a batch for the record readers.
TEST(HostileIndex, OversizedRowsAreLeftOutAndNamed) {
    RecordingUi ui;
    TempDir dir;
    const wxString folder = Backup(dir, "hostile");
    MBFileSpec attributes;
    attributes.relativePath = "Library/huge-attributes";
    attributes.extendedAttributes = std::string(300 * 1024, 'x');
    const std::string longPath = "Library/" + std::string(5000, 'p');
    MBFileSpec longName;
    longName.relativePath = longPath;
    ManifestDbBuilder rows;
    rows.Add("HomeDomain", attributes).Add("HomeDomain", longName);
    const wxString extra = dir / "extra.db";
    ASSERT_TRUE(rows.Write(extra));
    OnIndex(folder, "ATTACH '" + extra.ToStdString() + "' AS extra; INSERT INTO Files SELECT * FROM extra.Files;");

    wxString error;
    ASSERT_TRUE(TryLoad(folder, error)) << error;
    EXPECT_TRUE(error.StartsWith("2 file records of the manifest database can't be read and were left out:\n"))
        << error.Left(200);
    EXPECT_NE(error.Find("HomeDomain/Library/huge-attributes"), wxNOT_FOUND);
    EXPECT_NE(error.Find("HomeDomain/Library/ppp"), wxNOT_FOUND);
    EXPECT_LT(error.length(), 3000u);
    auto backup = Load(folder);
    EXPECT_EQ(Find(*backup, "HomeDomain/Library/huge-attributes"), nullptr);
    EXPECT_NE(Find(*backup, kNotes), nullptr);
}

// A text of exactly the limit is a device's own and loads; one byte longer leaves its row out.
TEST(HostileIndex, ARowTextOfExactlyTheLimitLoadsAndOneByteMoreIsNamed) {
    RecordingUi ui;
    TempDir dir;
    const wxString folder = Backup(dir, "hostile");
    ManifestDbLimits bounds;
    bounds.rowTextBytes = 200;
    const LimitsFor limits(bounds);
    const std::string atLimit = "Library/" + std::string(bounds.rowTextBytes - 8, 'a');
    const std::string past = "Library/" + std::string(bounds.rowTextBytes - 7, 'b');
    ManifestDbBuilder rows;
    rows.AddFile("HomeDomain", atLimit, 3).AddFile("HomeDomain", past, 3);
    const wxString extra = dir / "extra.db";
    ASSERT_TRUE(rows.Write(extra));
    OnIndex(folder, "ATTACH '" + extra.ToStdString() + "' AS extra; INSERT INTO Files SELECT * FROM extra.Files;");

    wxString error;
    ASSERT_TRUE(TryLoad(folder, error)) << error;
    EXPECT_TRUE(error.StartsWith("1 file records of the manifest database can't be read and were left out:\n"))
        << error;
    EXPECT_NE(error.Find("HomeDomain/Library/bbb"), wxNOT_FOUND) << error;
    EXPECT_EQ(error.Find("HomeDomain/Library/aaa"), wxNOT_FOUND) << error;
    auto backup = Load(folder);
    EXPECT_NE(Find(*backup, wxString::FromUTF8("HomeDomain/" + atLimit)), nullptr);
    EXPECT_EQ(Find(*backup, wxString::FromUTF8("HomeDomain/" + past)), nullptr);
    EXPECT_NE(Find(*backup, kNotes), nullptr);
}

// A CHECK constraint of Files is not evaluated, and no value grows past the index's limit, so an
// edit can't be made to take gigabytes or fail on the schema's say.
TEST(HostileIndex, SchemaExpressionsOfFilesNeverRun) {
    // Files rebuilt with an extra clause; a write-back and an import then either pass it by or fail
    // at once, and Manifest.db stays small.
    const struct {
        const char* name;
        const char* clause;
        bool imports;
    } edited[] = {
        {"check on every write", "CHECK (length(file) < 0)", true},
        {"50 MB for every new row", "padding BLOB DEFAULT (zeroblob(50000000))", false},
    };
    for (const auto& c : edited) {
        RecordingUi ui;
        TempDir dir;
        const wxString folder = Backup(dir, "hostile");
        const bool column = std::string(c.clause).rfind("CHECK", 0) != 0;
        OnIndex(folder, std::string("PRAGMA ignore_check_constraints=ON; ALTER TABLE Files RENAME TO Real; CREATE TABLE "
                                    "Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, flags INTEGER, "
                                    "file BLOB, ") +
                            c.clause + "); INSERT INTO Files SELECT *" + (column ? ", NULL" : "") +
                            " FROM Real; DROP TABLE Real;");
        auto backup = Load(folder);
        ASSERT_TRUE(WriteBytes(dir / "edited.txt", "written by the user"));
        EXPECT_TRUE(UpdateBackupFile(*backup, dir / "edited.txt", Get(*backup, kNotes).DataPath(), kNotes)) << c.name;
        EXPECT_TRUE(ui.messages.empty()) << c.name << ": " << ui.messages[0].text;
        EXPECT_TRUE(backup->ImportFile(dir / "edited.txt", "HomeDomain/Library/Notes/new.txt")) << c.name;
        EXPECT_EQ(backup->SaveImportedRecords(), c.imports) << c.name;
        EXPECT_LT(wxFileName::GetSize(folder + "/Manifest.db").GetValue(), uint64_t(1) << 20) << c.name;
    }
}
