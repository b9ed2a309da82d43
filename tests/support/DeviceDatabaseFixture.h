#pragma once
// Device databases as real SQLite files, built from SQL: a plain file, a file with the newest
// rows still in its write-ahead log, and the notes databases of both schemas.

#include <string>

namespace testing_support {

// SQL literals for fixture statements: a quoted text (quotes doubled) and a blob (X'…').
std::string SqlText(const std::string& text);
std::string SqlBlob(const std::string& bytes);

// The bytes of a database made by running sql (rollback journal); empty on failure.
std::string SqliteDatabaseBytes(const std::string& sql);

// The bytes of the database bytes after running sql on it; empty on failure.
std::string SqliteDatabaseBytesWith(const std::string& bytes, const std::string& sql);

// A database in write-ahead-log mode as a device leaves it while in use: checkpointed runs sql
// into the main file, then logged runs with checkpoints off, so its rows live only in the log.
struct WalDatabase {
    std::string main;
    std::string wal;
};
WalDatabase SqliteWalDatabaseBytes(const std::string& checkpointed, const std::string& logged);

// The tables of notes.sqlite (iOS 4 and later, Core Data) and of notes.db (iOS 3), with the
// notes that NotesRows() lists, newest first.
std::string NotesSqliteSchema();
std::string NotesSqliteRows();
std::string NotesDbSchema();
// NoteStore.sqlite, where iOS 9 and later keep the notes (AppDomainGroup-group.com.apple.notes),
// with one note: its title in ZICCLOUDSYNCINGOBJECT, its gzipped body in ZICNOTEDATA.
std::string NoteStoreSql();
std::string NotesDbRows();

struct SampleNote {
    long key;
    long created;  // seconds since 2001
    const char* title;
    const char* body;
};
// The sample notes, newest first; the last one has no body row.
const SampleNote* SampleNotes(size_t* count);

}  // namespace testing_support

class CBackupDeviceInfo;

namespace testing_support {
struct BackupFixtureSpec;
// Sets the time of every stored file of backup an hour back. Fixtures write them "now", and the
// store writes a copy back only when its time differs from the stored file's.
void AgeStoredFiles(const CBackupDeviceInfo& backup);

// Adds the notes database a device of that layout keeps: notes.db for iOS 3, else notes.sqlite,
// with its newest note still in "notes.sqlite-wal" when withLog.
void AddSampleNotes(BackupFixtureSpec& spec, bool oldSchema, bool withLog);
}  // namespace testing_support
