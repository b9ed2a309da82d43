// Databases from a backup opened as outside input, and their write-ahead logs on the way to a
// temporary copy and back.

#include "backup/DeviceDatabase.h"

#include "backup/BackupRecords.h"
#include "backup/Extraction.h"
#include "backup/Sqlite.h"
#include "platform/AppServices.h"
#include "tests/backup/StoreEdits.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/DeviceDatabaseFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <wx/filename.h>

#include <chrono>

#include <unistd.h>

using namespace testing_support;

namespace {

// Doubles its argument and counts its calls, which tells a test whether SQL got as far as the
// function or was refused before it.
class Twice : public wxSQLite3ScalarFunction {
public:
    void Execute(wxSQLite3FunctionContext& ctx) override {
        ++calls;
        ctx.SetResult(ctx.GetInt(0) * 2);
    }
    int calls = 0;
};

// A database whose schema does what a crafted one might: a view that never ends, a trigger
// that calls a function of the program.
wxString CraftedDatabase(const TempDir& dir) {
    const wxString path = dir / "crafted.db";
    // SQLite looks up the functions in a trigger's body when the trigger fires, not when it is
    // created, so the file can be made without twice.
    EXPECT_TRUE(WriteBytes(path, SqliteDatabaseBytes(
                                     "CREATE TABLE t (x INTEGER);"
                                     "CREATE TABLE log (y INTEGER);"
                                     "CREATE VIEW forever AS WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c)"
                                     " SELECT count(*) FROM c;"
                                     "CREATE TRIGGER calls AFTER INSERT ON t BEGIN INSERT INTO log VALUES (twice(NEW.x)); END;")));
    return path;
}

// The table name goes into the SQL as it is, so pass fixed names.
int64_t Count(wxSQLite3Database& db, const char* table) {
    return db.ExecuteScalar(wxString::Format("select count(*) from %s", table));
}

}  // namespace

TEST(DeviceDatabase, AStatementThatRunsTooLongIsInterruptedAndTheConnectionGoesOn) {
    TempDir dir;
    wxSQLite3Database db;
    // The last argument is the time a statement may take, in milliseconds; a small one keeps the
    // test short.
    OpenDeviceDatabase(db, CraftedDatabase(dir), WXSQLITE_OPEN_READWRITE, 300);
    const auto start = std::chrono::steady_clock::now();
    try {
        // The view must count every row of an endless recursion before it can give its single
        // result. The limit therefore has to strike inside a step: a check made between two rows
        // would never get its turn.
        db.ExecuteQuery("select * from forever").NextRow();
        FAIL() << "the endless view ended";
    } catch (const wxSQLite3Exception& e) {
        EXPECT_TRUE(IsStatementTimeout(e)) << e.GetMessage();
    }
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the statement used up its time and didn't fail early for another
    // reason. The upper one is wide so that a slow machine passes.
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_LT(took, std::chrono::seconds(20));
    // The next statement starts with a budget of its own.
    EXPECT_EQ(Count(db, "t"), 0);
    db.Close();
}

TEST(DeviceDatabase, WhatTriggersRunCountsAgainstTheStatementThatFiredThem) {
    // Each trigger's program is short; two thousand of them take seconds.
    TempDir dir;
    const wxString path = dir / "chain.db";
    ASSERT_TRUE(WriteBytes(path, SqliteDatabaseBytes(
                                     "CREATE TABLE t (x INTEGER);"
                                     "CREATE TABLE log (y INTEGER);"
                                     "CREATE TRIGGER slow AFTER INSERT ON t BEGIN INSERT INTO log WITH RECURSIVE "
                                     "c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 3000) "
                                     "SELECT count(*) FROM c; END;")));
    wxSQLite3Database db;
    OpenDeviceDatabase(db, path, WXSQLITE_OPEN_READWRITE, 300);
    try {
        // 2000 rows, each with a trigger that counts to 3000, make six million rows of recursion.
        // If the budget began anew with each trigger program, none of them would use it up and the
        // insert would run to its end.
        db.ExecuteUpdate("INSERT INTO t WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 2000) "
                         "SELECT n FROM c");
        FAIL() << "the trigger chain ran to its end";
    } catch (const wxSQLite3Exception& e) {
        EXPECT_TRUE(IsStatementTimeout(e)) << e.GetMessage();
    }
    // SQLite undoes an interrupted insert as a whole, along with what its triggers wrote, so the
    // rows done before the interrupt are gone too.
    EXPECT_EQ(Count(db, "t"), 0);
    EXPECT_EQ(Count(db, "log"), 0);
    db.Close();
}

TEST(DeviceDatabase, TheSchemaMayCallOnlyFunctionsRegisteredForIt) {
    TempDir dir;
    const wxString path = CraftedDatabase(dir);
    // Declared outside both blocks: SQLite keeps a pointer to the object while a connection has it
    // registered, and the count has to run over both connections.
    Twice twice;
    {
        // Registered the toolkit's way, the function serves the program's own statements only.
        wxSQLite3Database db;
        OpenDeviceDatabase(db, path);
        ASSERT_TRUE(db.CreateFunction("twice", 1, twice));
        EXPECT_EQ(db.ExecuteScalar("select twice(21)"), 42);
        // The insert fires the trigger, whose call to twice comes from the schema and is refused.
        // The insert fails with it, so log stays empty.
        EXPECT_THROW(db.ExecuteUpdate("insert into t values (1)"), wxSQLite3Exception);
        EXPECT_EQ(Count(db, "log"), 0);
        db.Close();
    }
    {
        wxSQLite3Database db;
        OpenDeviceDatabase(db, path);
        // Registered for the schema, the same object may be called by the trigger: 5 goes into t
        // and 5 * 2 = 10 arrives in log.
        ASSERT_TRUE(RegisterSchemaFunction(db, "twice", 1, twice));
        db.ExecuteUpdate("insert into t values (5)");
        EXPECT_EQ(db.ExecuteScalar("select y from log"), 10);
        db.Close();
    }
    // One call from the direct select and one from the trigger in the second block. The refused
    // call didn't reach Execute.
    EXPECT_EQ(twice.calls, 2);
}

TEST(DeviceDatabase, NoExtensionsAndNoWritableSchema) {
    TempDir dir;
    wxSQLite3Database db;
    OpenDeviceDatabase(db, CraftedDatabase(dir));
    EXPECT_THROW(db.ExecuteQuery("select load_extension('/tmp/nothing.so')").NextRow(), wxSQLite3Exception);
    db.ExecuteUpdate("PRAGMA writable_schema=ON");
    EXPECT_THROW(db.ExecuteUpdate("update sqlite_master set sql='CREATE TABLE t (z)' where name='t'"),
                 wxSQLite3Exception);
    // Closed by hand because the same object is opened again below.
    db.Close();
    // Reopened, the same connection object gets the same guard again.
    OpenDeviceDatabase(db, dir / "crafted.db");
    EXPECT_EQ(Count(db, "t"), 0);
}

namespace {

// A backup whose notes database keeps its newest note in the write-ahead log beside it.
struct WalBackup {
    // The first member is destroyed last, so the folder is still there while the backup goes.
    TempDir dir;
    wxString folder;
    std::unique_ptr<CBackupDeviceInfo> backup;
    // Domain and relative path joined by a slash. The log has an entry of its own, under the same
    // key with "-wal" added.
    const wxString key = "HomeDomain/Library/Notes/notes.sqlite";

    // The note with key 9 is inserted through the log, and db.wal alone holds it. With withLog
    // false the log is left out, so the backup has the main file without that note. A password is
    // passed on to the fixture for the tests of encrypted backups.
    explicit WalBackup(bool withLog = true, const std::string& password = "") {
        const WalDatabase db = SqliteWalDatabaseBytes(NotesSqliteSchema() + NotesSqliteRows(),
                                                      "INSERT INTO ZNOTE (Z_PK, ZTITLE, ZCREATIONDATE) VALUES "
                                                      "(9, 'Only in the log', 500000000)");
        // An empty log would mean that the note had already been moved into the main file, and the
        // tests would then pass without any merging.
        EXPECT_FALSE(db.wal.empty());
        BackupFixtureSpec spec;
        spec.password = password;
        spec.files.push_back({"HomeDomain", "Library/Notes/notes.sqlite", db.main});
        if (withLog) spec.files.push_back({"HomeDomain", "Library/Notes/notes.sqlite-wal", db.wal});
        folder = dir / "backup";
        std::string reason;
        EXPECT_TRUE(WriteBackupFixture(folder, spec, &reason)) << reason;
        backup = store_edits::Load(folder);
        AgeStoredFiles(*backup);
    }
    // Asks the backup at each call, so a path fetched after an update is the current one.
    wxString Stored(const wxString& k) { return store_edits::Get(*backup, k).DataPath(); }
};

// Opened for writing because a database with a log beside it needs a shared-memory file, which a
// read-only connection may be unable to create. The order by key puts the logged note, key 9, at
// the end of the list.
std::vector<wxString> Titles(const wxString& path) {
    wxSQLite3Database db;
    OpenDeviceDatabase(db, path, WXSQLITE_OPEN_READWRITE);
    std::vector<wxString> titles;
    wxSQLite3ResultSet rows = db.ExecuteQuery("select ztitle from znote order by z_pk");
    while (rows.NextRow()) titles.push_back(rows.GetString(0));
    return titles;
}

}  // namespace

TEST(DeviceDatabase, ACopyHoldsTheRowsOfItsLogAndWritingItBackEmptiesTheStoredLog) {
    RecordingUi ui;
    WalBackup fixture;
    const wxString copy = ExtractBackupDatabase(fixture.Stored(fixture.key), fixture.key, fixture.backup.get());
    ASSERT_FALSE(copy.empty());
    EXPECT_FALSE(wxFileName::FileExists(copy + "-wal"));  // merged, so the copy is one file
    std::vector<wxString> titles = Titles(copy);
    // Five notes from the main file and one from the log.
    ASSERT_EQ(titles.size(), 6u);
    EXPECT_EQ(titles.back(), "Only in the log");

    {
        // The block ends the connection before the copy is written back, so no change is still
        // waiting in a log of the copy and no lock is held on it.
        wxSQLite3Database db;
        OpenDeviceDatabase(db, copy, WXSQLITE_OPEN_READWRITE);
        db.ExecuteUpdate("delete from znote where z_pk=4");
    }
    ASSERT_TRUE(UpdateBackupDatabase(*fixture.backup, copy, fixture.Stored(fixture.key), fixture.key));
    // The old log belongs to the old main file. Left as it was, it could be replayed over the new
    // one and bring back old pages; emptied, it has nothing to replay. The file and its entry in
    // the backup must agree on the new size, or the entry would describe a log that is no longer
    // there.
    EXPECT_EQ(wxFileName::GetSize(fixture.Stored(fixture.key + "-wal")), 0u);
    EXPECT_EQ(store_edits::Get(*fixture.backup, fixture.key + "-wal").Size(), 0u);

    // What a device finds after a restore: the file with its (now empty) log beside it.
    TempDir device;
    ASSERT_TRUE(WriteBytes(device / "notes.sqlite", ReadBytes(fixture.Stored(fixture.key))));
    ASSERT_TRUE(WriteBytes(device / "notes.sqlite-wal", ReadBytes(fixture.Stored(fixture.key + "-wal"))));
    titles = Titles(device / "notes.sqlite");
    // Six less the deleted one. The log beside the file is empty now, so the note that was once
    // only logged must come from the main file itself.
    ASSERT_EQ(titles.size(), 5u);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Packing list"), 0);
    EXPECT_EQ(titles.back(), "Only in the log");
    EXPECT_TRUE(ui.messages.empty());
    // The caller owns the copy and has to remove it.
    RemoveDatabaseCopy(copy);
}

TEST(DeviceDatabase, AnEncryptedBackupsLogIsDecryptedAndMergedToo) {
    RecordingUi ui;
    ui.passwords = {wxString("secret")};
    WalBackup fixture(true, "secret");
    const wxString copy = ExtractBackupDatabase(fixture.Stored(fixture.key), fixture.key, fixture.backup.get());
    ASSERT_FALSE(copy.empty()) << (ui.messages.empty() ? wxString() : ui.messages[0].text);
    const std::vector<wxString> titles = Titles(copy);
    // Six rows prove that the log was decrypted before the merge: SQLite ignores a log whose
    // header makes no sense to it, and the count would then be five.
    ASSERT_EQ(titles.size(), 6u);
    EXPECT_EQ(titles.back(), "Only in the log");
    // Main file and log are two encrypted files, but the password is asked for once.
    EXPECT_EQ(ui.passwordPrompts.size(), 1u);
    RemoveDatabaseCopy(copy);
}

TEST(DeviceDatabase, WithoutALogTheCopyIsThePlainFile) {
    RecordingUi ui;
    WalBackup fixture(false);
    const wxString copy = ExtractBackupDatabase(fixture.Stored(fixture.key), fixture.key, fixture.backup.get());
    ASSERT_FALSE(copy.empty());
    // Compared before Titles opens the copy for writing, as a connection might change the file.
    EXPECT_EQ(ReadBytes(copy), ReadBytes(fixture.Stored(fixture.key)));
    EXPECT_EQ(Titles(copy).size(), 5u);  // the logged note never reached this file
    ASSERT_TRUE(UpdateBackupDatabase(*fixture.backup, copy, fixture.Stored(fixture.key), fixture.key));
    // Writing back must not add a log entry to a backup that had none.
    EXPECT_EQ(store_edits::Find(*fixture.backup, fixture.key + "-wal"), nullptr);
    RemoveDatabaseCopy(copy);
    EXPECT_FALSE(wxFileName::FileExists(copy));
}

TEST(DeviceDatabase, ALogThatCantBeMergedGivesNoCopy) {
    RecordingUi ui;
    WalBackup fixture;
    // Damage the main file's header so that no connection can read the pair.
    ASSERT_TRUE(WriteBytes(fixture.Stored(fixture.key), std::string(100, '\x02') + "not a database"));
    // The folder is compared with its own earlier state rather than expected to be empty, since
    // other files may be there.
    wxArrayString before;
    wxDir::GetAllFiles(wxGetApp().m_tempFolder, &before);
    EXPECT_TRUE(ExtractBackupDatabase(fixture.Stored(fixture.key), fixture.key, fixture.backup.get()).empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    // The message names the log although the main file is the damaged one here: what fails is the
    // merging of the two.
    EXPECT_EQ(ui.messages[0].text, "Can't read the database's write-ahead log:\n" + fixture.key + "-wal");
    // GetAllFiles appends to its array, so the second listing needs a new one.
    wxArrayString after;
    wxDir::GetAllFiles(wxGetApp().m_tempFolder, &after);
    EXPECT_EQ(after, before);  // neither the copy nor its log stays behind
}

namespace {

// The text a registered function is called with, as ArgumentText reads it, as its result.
class SeenText : public wxSQLite3ScalarFunction {
public:
    void Execute(wxSQLite3FunctionContext& ctx) override { ctx.SetResult(ArgumentText(ctx, 0)); }
};

}  // namespace

TEST(DeviceDatabase, EveryTextCellIsReadWholeWithBadBytesAsReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    struct Case {
        const char* name;
        std::string sql;  // the value as an SQL expression
        std::string text;
    };
    // The damaged texts are written as cast(x'...' as text), because SQLite takes over the bytes
    // of a blob without checking them. In the second row 62616420 is "bad ", FF and FE give one
    // mark each, and the lone C3 before a space gives the third. Numbers and blobs are read as
    // text too, and NULL as an empty one.
    const std::vector<Case> utf8 = {
        {"valid", "'caf\xC3\xA9 \xF0\x9F\x98\x80'", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"bad bytes", "cast(x'62616420FFFE206279746520C320656E64' as text)", "bad " + r + r + " byte " + r + " end"},
        {"NUL inside", "cast(x'6F6E650074776F' as text)", "one" + r + "two"},
        {"encoded surrogate", "cast(x'41EDA08042' as text)", "A" + r + r + r + "B"},
        {"cut short at the end", "cast(x'6F6BE282' as text)", "ok" + r},
        {"NULL", "NULL", ""},
        {"integer", "42", "42"},
        {"blob", "x'68FF69'", "h" + r + "i"},
    };
    // A file may keep its texts in UTF-16: they are read as UTF-8 all the same.
    const std::vector<Case> utf16 = {
        {"valid", "'caf\xC3\xA9 \xF0\x9F\x98\x80'", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"NUL inside", "'x' || char(0) || 'y'", "x" + r + "y"},
        {"NULL", "NULL", ""},
    };
    // The rows with bad bytes are left to the UTF-8 table: in a UTF-16 file the cast would take
    // the same bytes as 16-bit units and mean another text.
    for (const auto& [encoding, cases] : {std::make_pair("UTF-8", utf8), std::make_pair("UTF-16le", utf16)}) {
        std::string sql = std::string("PRAGMA encoding='") + encoding + "';CREATE TABLE t (n INTEGER, v);";
        for (size_t i = 0; i < cases.size(); ++i)
            sql += "INSERT INTO t VALUES (" + std::to_string(i) + "," + cases[i].sql + ");";
        TempDir dir;
        ASSERT_TRUE(WriteBytes(dir / "cells.db", SqliteDatabaseBytes(sql)));
        wxSQLite3Database db;
        OpenDeviceDatabase(db, dir / "cells.db");
        SeenText seen;
        ASSERT_TRUE(RegisterSchemaFunction(db, "seen", 1, seen));
        // The third column takes the value through a function's argument and back, so it must come
        // out equal to the second.
        wxSQLite3ResultSet rows = db.ExecuteQuery("select n, v, seen(v) from t order by n");
        for (const Case& c : cases) {
            ASSERT_TRUE(rows.NextRow());
            EXPECT_EQ(CellText(rows, 1).utf8_string(), c.text) << c.name << " in " << encoding;
            EXPECT_EQ(CellUtf8(rows, 1), c.text) << c.name << " in " << encoding;
            EXPECT_EQ(CellUtf8(rows, 2), c.text) << c.name << " in " << encoding;
        }
        // The same cells once more through the plain SQLite interface, where CellUtf8 takes a
        // statement instead of a result set.
        sqlite3_stmt* raw = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(DeviceDatabaseHandle(db), "select v from t order by n", -1, &raw, nullptr),
                  SQLITE_OK);
        for (const Case& c : cases) {
            ASSERT_EQ(sqlite3_step(raw), SQLITE_ROW);
            EXPECT_EQ(CellUtf8(raw, 0), c.text) << c.name << " in " << encoding;
        }
        // A statement has to be finalized before its connection closes, and db closes at the end
        // of this round.
        sqlite3_finalize(raw);
    }
}

TEST(DeviceDatabase, ALogLargerThanAnyADeviceLeavesGivesNoCopy) {
    RecordingUi ui;
    WalBackup fixture;
    // Sparse: no room is taken, and none of it must be copied.
    ASSERT_EQ(::truncate(fixture.Stored(fixture.key + "-wal").fn_str(), off_t(MaxDatabaseLogBytes + 1)), 0);
    wxArrayString before;
    wxDir::GetAllFiles(wxGetApp().m_tempFolder, &before);
    // The log is one byte over MaxDatabaseLogBytes, the smallest size to be refused. The text that
    // follows gives the limit, not the size of the file.
    EXPECT_TRUE(ExtractBackupDatabase(fixture.Stored(fixture.key), fixture.key, fixture.backup.get()).empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              "The database's write-ahead log is larger than any a device leaves (more than 1.0 GB):\n" + fixture.key +
                  "-wal");
    wxArrayString after;
    wxDir::GetAllFiles(wxGetApp().m_tempFolder, &after);
    EXPECT_EQ(after, before);
}

TEST(DeviceDatabase, ANumberOfTimeIsItsWholeNumberOrNoneForWhatNoDeviceWrites) {
    struct Case {
        const char* sql;  // the value as an SQL expression, in a REAL column and one without affinity
        std::optional<int64_t> whole;
    };
    // Fractions are cut toward zero, so -42.9 gives -42. A text counts if all of it is a number,
    // blanks around it aside: "12abc" gives none. The largest 64-bit number becomes 2^63 in the
    // REAL column, since a double can't hold it exactly, and no longer fits; the other column has
    // to give none as well. x'3432' holds the bytes of "42" but is a blob, and a blob gives none.
    const Case cases[] = {
        {"42", 42},
        {"42.9", 42},
        {"-42.9", -42},
        {"'-1234567.0'", -1234567},
        {"' 600000000 '", 600000000},
        {"'-490924800'", -490924800},
        {"9.2e18", 9200000000000000000},
        {"-9.2e18", -9200000000000000000},
        {"NULL", std::nullopt},  // where NaN is stored too
        {"9e999", std::nullopt},
        {"-9e999", std::nullopt},
        {"1e300", std::nullopt},
        {"-1e300", std::nullopt},
        {"9223372036854775807", std::nullopt},
        {"-9223372036854775808", std::nullopt},
        {"'9223372036854775808'", std::nullopt},
        {"'nan'", std::nullopt},
        {"'inf'", std::nullopt},
        {"'-infinity'", std::nullopt},
        {"'12abc'", std::nullopt},
        {"''", std::nullopt},
        {"x'3432'", std::nullopt},
    };
    // The REAL column turns a text such as '-1234567.0' into a number as it is stored, while v
    // keeps it as text. The reader thus meets the same value in two types and must give one answer
    // for both.
    std::string sql = "CREATE TABLE t (n INTEGER, r REAL, v);";
    for (size_t i = 0; i < std::size(cases); ++i)
        sql += "INSERT INTO t VALUES (" + std::to_string(i) + "," + cases[i].sql + "," + cases[i].sql + ");";
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "numbers.db", SqliteDatabaseBytes(sql)));
    wxSQLite3Database db;
    OpenDeviceDatabase(db, dir / "numbers.db");
    wxSQLite3ResultSet rows = db.ExecuteQuery("select r, v from t order by n");
    // Walks the same rows in step with the result set, so both ways of reading are held to one
    // table. Both are declared after db and so are gone before it closes.
    DeviceStatement statement(DeviceDatabaseHandle(db), "select r, v from t order by n");
    for (const Case& c : cases) {
        ASSERT_TRUE(rows.NextRow());
        ASSERT_TRUE(statement.Next());
        for (int column : {0, 1}) {
            EXPECT_EQ(CellWhole(rows, column), c.whole) << c.sql << " in column " << column;
            EXPECT_EQ(statement.Whole(column), c.whole) << c.sql << " in column " << column;
        }
    }
}
