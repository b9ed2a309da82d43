/*
 * Builds SQLite databases by running SQL on a scratch file under /tmp and returning the file's
 * bytes, which fixtures then store as a device's files. The schema and row functions only return
 * SQL text, and a caller joins the schema before the rows because the rows insert into its tables.
 * Both row functions walk the same kNotes table, so the two layouts hold the same notes.
 * AddSampleNotes puts these pieces into a fixture spec; AgeStoredFiles works later, on a backup
 * whose files are already on disk.
 */
#include "tests/support/DeviceDatabaseFixture.h"

#include "tests/support/TestFiles.h"

#include <sqlite3.h>

#include <cstdio>
#include <unistd.h>

namespace testing_support {

namespace {

// A fresh path for a scratch database; the caller removes it and its companions.
std::string ScratchPath() {
    // mkstemp replaces the six X in place, so the array must be writable. The file it creates is
    // deleted again, and only its unused name is passed on.
    char name[] = "/tmp/morvath-db-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) return std::string();
    ::close(fd);
    ::unlink(name);
    return name;
}

// The empty suffix stands for the database itself, the others for the companions SQLite may leave
// beside it. Unlinking a file that isn't there merely fails, so this can run however far a build
// got.
void RemoveScratch(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
}

// Sorted by created, newest first, while the keys run 4, 2, 3, 1, 5, so sorting by key gives a
// different order. The second and third notes are only 40 seconds apart. A null body makes the row
// functions leave out the body row.
const SampleNote kNotes[] = {
    {4, 495534700, "Packing list", "<div>Passport, charger, <b>tickets</b></div><div>Sun cream</div>"},
    {2, 495448300, "Call the plumber", "Monday morning, about the kitchen tap."},
    {3, 495448260, "Ideas, \"maybe\"", "Paint the fence\nFix the gate"},
    {1, 474000000, "Crème brûlée", "Ask Anna for the recipe ☕"},
    {5, 400000000, "Lost body", nullptr},
};

std::string Quote(const char* text) { return SqlText(text); }

}  // namespace

// Doubling each quote keeps it inside the literal: it's becomes 'it''s'. Line breaks and UTF-8
// bytes pass through unchanged. A zero byte would end the statement early in sqlite3_exec, which
// takes a C string, so binary content belongs in SqlBlob.
std::string SqlText(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
}

std::string SqlBlob(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex = "X'";
    // The bytes are read as unsigned because a negative char would index outside digits. For
    // example, 0xE2 gives digits[14] and digits[2], which is "E2".
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex + "'";
}

std::string SqliteDatabaseBytes(const std::string& sql) {
    const std::string path = ScratchPath();
    sqlite3* db = nullptr;
    std::string bytes;
    // The rollback journal keeps all committed rows in the main file, so reading that one file
    // gives the whole database. sqlite3_exec stops at the first failing statement, and bytes then
    // stays empty.
    if (!path.empty() && sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
        sqlite3_exec(db, ("PRAGMA journal_mode=DELETE;" + sql).c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
        sqlite3_close(db);
        // Cleared so that the close below, meant for the failure paths, doesn't close the same
        // handle twice.
        db = nullptr;
        bytes = ReadBytes(wxString::FromUTF8(path.c_str()));
    }
    // sqlite3_open usually hands out a handle even when it fails, and that handle has to be closed
    // too.
    if (db) sqlite3_close(db);
    RemoveScratch(path);
    return bytes;
}

std::string SqliteDatabaseBytesWith(const std::string& bytes, const std::string& sql) {
    const std::string path = ScratchPath();
    sqlite3* db = nullptr;
    std::string out;
    if (!path.empty() && WriteBytes(wxString::FromUTF8(path.c_str()), bytes) &&
        sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
        sqlite3_exec(db, ("PRAGMA journal_mode=DELETE;" + sql).c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
        sqlite3_close(db);
        db = nullptr;
        out = ReadBytes(wxString::FromUTF8(path.c_str()));
    }
    if (db) sqlite3_close(db);
    RemoveScratch(path);
    return out;
}

WalDatabase SqliteWalDatabaseBytes(const std::string& checkpointed, const std::string& logged) {
    const std::string path = ScratchPath();
    // Both members stay empty when the open or a statement fails.
    WalDatabase out;
    sqlite3* db = nullptr;
    // The order of the statements decides where the rows end up. The TRUNCATE checkpoint moves the
    // first batch into the main file and cuts the log to zero length. Automatic checkpoints go off
    // only after that, so a large second batch can't be moved into the main file as well.
    if (!path.empty() && sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
        sqlite3_exec(db, ("PRAGMA journal_mode=WAL;" + checkpointed + ";PRAGMA wal_checkpoint(TRUNCATE);"
                          "PRAGMA wal_autocheckpoint=0;" + logged).c_str(),
                     nullptr, nullptr, nullptr) == SQLITE_OK) {
        // Read while the connection is open: closing would checkpoint the log away.
        out.main = ReadBytes(wxString::FromUTF8(path.c_str()));
        out.wal = ReadBytes(wxString::FromUTF8((path + "-wal").c_str()));
    }
    // Closes on success and failure alike. The log has been read by now, so it no longer matters
    // that closing folds it into the main file.
    if (db) sqlite3_close(db);
    RemoveScratch(path);
    return out;
}

const SampleNote* SampleNotes(size_t* count) {
    *count = sizeof kNotes / sizeof kNotes[0];
    // Points at the static table, so it stays valid for the whole run and the caller must not free
    // it.
    return kNotes;
}

// Besides the tables this adds the one account and the one store, both with key 1, which the note
// rows refer to. The Z_ENT numbers in Z_PRIMARYKEY must match those in NotesSqliteRows (3 for a
// note, 4 for a body), and Note's Z_MAX of 5 is the highest key in kNotes, so a note with a higher
// key needs a change here too.
std::string NotesSqliteSchema() {
    return "CREATE TABLE ZACCOUNT (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZDEFAULTSTORE INTEGER,"
           " ZACCOUNTIDENTIFIER VARCHAR, ZNAME VARCHAR);"
           "CREATE TABLE ZSTORE (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZACCOUNT INTEGER,"
           " ZEXTERNALIDENTIFIER VARCHAR, ZNAME VARCHAR, ZSYNCANCHOR VARCHAR);"
           "CREATE TABLE ZNOTE (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZCONTAINSCJK INTEGER,"
           " ZCONTENTTYPE INTEGER, ZDELETEDFLAG INTEGER, ZEXTERNALFLAGS INTEGER, ZEXTERNALSERVERINTID INTEGER,"
           " ZINTEGERID INTEGER, ZISBOOKKEEPINGENTRY INTEGER, ZBODY INTEGER, ZSTORE INTEGER, ZCREATIONDATE TIMESTAMP,"
           " ZMODIFICATIONDATE TIMESTAMP, ZAUTHOR VARCHAR, ZTITLE VARCHAR, ZSUMMARY VARCHAR,"
           " ZEXTERNALCONTENTREF VARCHAR, ZEXTERNALREPRESENTATION BLOB, ZGUID VARCHAR, ZSERVERID VARCHAR);"
           "CREATE TABLE ZNOTEBODY (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZOWNER INTEGER,"
           " ZCONTENT VARCHAR, ZEXTERNALCONTENTREF VARCHAR, ZEXTERNALREPRESENTATION BLOB);"
           "CREATE TABLE ZNEXTID (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZCOUNTER INTEGER);"
           "CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER);"
           "CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR(255), Z_PLIST BLOB);"
           "CREATE INDEX ZNOTE_ZBODY_INDEX ON ZNOTE (ZBODY);"
           "CREATE INDEX ZNOTE_ZSTORE_INDEX ON ZNOTE (ZSTORE);"
           "CREATE INDEX ZNOTEBODY_ZOWNER_INDEX ON ZNOTEBODY (ZOWNER);"
           "CREATE INDEX ZSTORE_ZACCOUNT_INDEX ON ZSTORE (ZACCOUNT);"
           "INSERT INTO ZACCOUNT VALUES (1, 1, 1, 1, 'LocalAccount', 'On My iPhone');"
           "INSERT INTO ZSTORE VALUES (1, 2, 1, 1, 'LocalStore', 'Notes', NULL);"
           "INSERT INTO Z_PRIMARYKEY VALUES (1, 'Account', 0, 1), (2, 'Store', 0, 1), (3, 'Note', 0, 5),"
           " (4, 'NoteBody', 0, 5), (5, 'NextId', 0, 0);"
           "INSERT INTO Z_METADATA VALUES (1, 'A8E0C7D2-5B1F-4E3A-9C6D-2F4B8A1E7C90', NULL);";
}

// The folder and the note share one table and differ by Z_ENT, 14 for the folder and 11 for the
// note. Note 2 names data row 1 and folder 1, and data row 1 points back with ZNOTE 2, so both
// links must change together.
std::string NoteStoreSql() {
    return "CREATE TABLE ZICCLOUDSYNCINGOBJECT (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER,"
           " ZMARKEDFORDELETION INTEGER, ZNOTEDATA INTEGER, ZFOLDER INTEGER, ZCREATIONDATE1 TIMESTAMP,"
           " ZMODIFICATIONDATE1 TIMESTAMP, ZIDENTIFIER VARCHAR, ZTITLE1 VARCHAR, ZSNIPPET VARCHAR, ZTITLE2 VARCHAR);"
           "CREATE TABLE ZICNOTEDATA (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZNOTE INTEGER,"
           " ZDATA BLOB);"
           "CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER);"
           "CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR(255), Z_PLIST BLOB);"
           "CREATE INDEX ZICNOTEDATA_ZNOTE_INDEX ON ZICNOTEDATA (ZNOTE);"
           "INSERT INTO ZICCLOUDSYNCINGOBJECT VALUES (1, 14, 1, 0, NULL, NULL, NULL, NULL,"
           " 'D1C4A7E2-0B3F-4C5D-8E9A-1F2B3C4D5E6F', NULL, NULL, 'Notes');"
           "INSERT INTO ZICCLOUDSYNCINGOBJECT VALUES (2, 11, 3, 0, 1, 1, 480000000, 480000600,"
           " '7A8B9C0D-1E2F-4A3B-9C4D-5E6F7A8B9C0D', 'Shopping', 'milk, bread', NULL);"
           "INSERT INTO ZICNOTEDATA VALUES (1, 10, 2, 2, X'1F8B0800000000000003');"
           "INSERT INTO Z_PRIMARYKEY VALUES (10, 'ICNoteData', 0, 1), (11, 'ICNote', 0, 2), (14, 'ICFolder', 0, 1);"
           "INSERT INTO Z_METADATA VALUES (1, '3E2D1C0B-A9F8-4E7D-B6C5-A4B3C2D1E0F9', NULL);";
}

std::string NotesSqliteRows() {
    std::string sql;
    for (const SampleNote& n : kNotes) {
        // One key serves as the note's primary key, its integer id and its body reference, which
        // keeps the note and its body paired.
        const std::string key = std::to_string(n.key);
        // The creation date gets a fraction and the modification date doesn't: note 4 is created
        // at 495534700.25 and modified at 495534700. Columns not listed are left NULL.
        sql += "INSERT INTO ZNOTE (Z_PK, Z_ENT, Z_OPT, ZCONTAINSCJK, ZCONTENTTYPE, ZDELETEDFLAG, ZINTEGERID, ZBODY,"
               " ZSTORE, ZCREATIONDATE, ZMODIFICATIONDATE, ZTITLE, ZSUMMARY) VALUES (" +
               key + ", 3, 1, 0, 0, 0, " + key + ", " + key + ", 1, " + std::to_string(n.created) + ".25, " +
               std::to_string(n.created) + ", " + Quote(n.title) + ", " + Quote(n.title) + ");";
        // Note 5 has no body, so its ZBODY of 5 refers to a row that doesn't exist.
        if (n.body)
            sql += "INSERT INTO ZNOTEBODY VALUES (" + key + ", 4, 1, " + key + ", " + Quote(n.body) + ", NULL, NULL);";
    }
    return sql;
}

// Note declares no key column of its own, so note_bodies.note_id refers to the implicit ROWID.
std::string NotesDbSchema() {
    return "CREATE TABLE _SqliteDatabaseProperties (key TEXT, value TEXT, UNIQUE (key));"
           "CREATE TABLE Note (creation_date INTEGER, title TEXT, summary TEXT, contains_cjk INTEGER,"
           " modification_date INTEGER, content_type INTEGER);"
           "CREATE TABLE note_bodies (note_id INTEGER, data, UNIQUE(note_id));"
           "CREATE TABLE NoteChanges (record INTEGER, type INTEGER);"
           "CREATE INDEX creation_date_index ON Note (creation_date);"
           "INSERT INTO _SqliteDatabaseProperties VALUES ('_ClientVersion', '3');";
}

std::string NotesDbRows() {
    std::string sql;
    for (const SampleNote& n : kNotes) {
        const std::string key = std::to_string(n.key);
        // ROWID is set explicitly because SQLite would otherwise number the rows in insertion
        // order, and the bodies would no longer match their notes. Here both dates are whole
        // seconds, without the fraction used in notes.sqlite.
        sql += "INSERT INTO Note (ROWID, creation_date, title, summary, contains_cjk, modification_date, content_type)"
               " VALUES (" + key + ", " + std::to_string(n.created) + ", " + Quote(n.title) + ", " + Quote(n.title) +
               ", 0, " + std::to_string(n.created) + ", 0);";
        if (n.body) sql += "INSERT INTO note_bodies VALUES (" + key + ", " + Quote(n.body) + ");";
    }
    return sql;
}

}  // namespace testing_support

#include "backup/BackupRecords.h"
#include "tests/support/BackupFixture.h"

#include <wx/filename.h>

namespace testing_support {

void AgeStoredFiles(const CBackupDeviceInfo& backup) {
    const wxDateTime hourAgo = wxDateTime::Now() - wxTimeSpan::Hour();
    for (const auto& entry : backup.m_files) {
        // An entry whose data a fixture left out has no file to age.
        const wxFileName data(entry->DataPath());
        // The arguments are access, modification and creation time, so the hour goes to the
        // modification time. Each file gets the same moment, taken once before the loop.
        if (!entry->IsFolder() && data.FileExists()) data.SetTimes(nullptr, &hourAgo, nullptr);
    }
}

// withLog has no effect for the old schema, whose database is always a single file.
void AddSampleNotes(BackupFixtureSpec& spec, bool oldSchema, bool withLog) {
    if (oldSchema) {
        spec.files.push_back({"HomeDomain", "Library/Notes/notes.db", SqliteDatabaseBytes(NotesDbSchema() + NotesDbRows())});
        return;
    }
    if (!withLog) {
        spec.files.push_back(
            {"HomeDomain", "Library/Notes/notes.sqlite", SqliteDatabaseBytes(NotesSqliteSchema() + NotesSqliteRows())});
        return;
    }
    // The sixth note isn't in kNotes, so a test that compares with SampleNotes must expect one
    // more. Its date, 495600000, is later than the newest sample's 495534700. The raised Z_MAX is
    // in the log as well: a reader of the main file alone sees five notes and a maximum of 5.
    const WalDatabase db = SqliteWalDatabaseBytes(
        NotesSqliteSchema() + NotesSqliteRows(),
        "INSERT INTO ZNOTE (Z_PK, Z_ENT, Z_OPT, ZINTEGERID, ZBODY, ZSTORE, ZCREATIONDATE, ZMODIFICATIONDATE, ZTITLE,"
        " ZSUMMARY) VALUES (6, 3, 1, 6, 6, 1, 495600000, 495600000, 'Written just before the backup', 'Written');"
        "INSERT INTO ZNOTEBODY VALUES (6, 4, 1, 6, 'Still in the write-ahead log when the backup was made.', NULL, NULL);"
        "UPDATE Z_PRIMARYKEY SET Z_MAX = 6 WHERE Z_NAME IN ('Note', 'NoteBody');");
    spec.files.push_back({"HomeDomain", "Library/Notes/notes.sqlite", db.main});
    // SQLite looks for the log under the database's name plus "-wal", and a log belongs to the
    // database it was written for, so both files come from the same build.
    spec.files.push_back({"HomeDomain", "Library/Notes/notes.sqlite-wal", db.wal});
}

}  // namespace testing_support
