// New and edited notes in both schemas, read back with python's sqlite3.

#include "views/NoteEdits.h"

#include "backup/DeviceDatabase.h"
#include "tests/support/DeviceDatabaseFixture.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// The rows python's sqlite3 reads for query, one line each, columns joined by "|".
std::string Rows(const wxString& path, const std::string& query) {
    // Python prints a NULL column as the text None and ends each row with a newline, so the
    // expected strings end in "\n" too. A script that fails shows up as a non-zero result here,
    // and the test goes on with whatever was read.
    std::string out;
    EXPECT_EQ(RunPython("import sqlite3,sys\n"
                        "for r in sqlite3.connect(sys.argv[1]).execute(sys.argv[2]):\n"
                        "    print('|'.join(str(v) for v in r))",
                        {path.utf8_string(), query}, &out),
              0);
    return out;
}

// A notes file in a folder of its own, opened the way the code under test gets it. The members are
// built in this order and destroyed in reverse: path needs dir, and db is gone before the folder
// that holds its file.
struct NotesDb {
    TempDir dir;
    wxString path;
    wxSQLite3Database db;
    explicit NotesDb(const std::string& sql) : path(dir / "notes") {
        WriteBytes(path, SqliteDatabaseBytes(sql));
        OpenDeviceDatabase(db, path);
    }
    // Called before Rows, so that python, a separate process, opens the file with no connection
    // left on this side.
    void Close() { db.Close(); }
};

}  // namespace

TEST(NoteEdits, TheSummaryIsTheFirstFiftyUnitsAndNeverHalfACharacter) {
    // U+1F600 lies outside the basic plane: one character to length() where wchar_t has 32 bits,
    // two units to the limit. That is why a summary of 50 units can have a length of 49.
    const wxString emoji = wxString::FromUTF8("\xF0\x9F\x98\x80");  // two UTF-16 units
    // Lengths in characters (code points).
    const std::pair<wxString, size_t> cases[] = {
        {wxString('a', 60), 50},
        {wxString('a', 49) + emoji + "b", 49},  // the pair would be units 50 and 51
        {wxString('a', 48) + emoji + "b", 49},  // 48 + 2 units, the "b" would be the 51st
        {emoji + emoji + "x", 3},
        {wxString::FromUTF8("é") + wxString('b', 60), 50},
        {"", 0},
    };
    for (const auto& c : cases) {
        const wxString summary = NoteSummary(c.first);
        EXPECT_EQ(summary.length(), c.second) << c.first;
        // The length alone would accept a replaced character or an added ellipsis. The summary has
        // to be an unchanged beginning of the text.
        EXPECT_TRUE(c.first.StartsWith(summary));
    }
}

TEST(NoteEdits, TwoNewNotesNeverShareAKeyWhateverZPrimaryKeyHolds) {
    struct Case {
        const char* what;
        std::string sql;
        std::string notes;  // z_pk|z_ent|zintegerid|zbody of the two new notes
        std::string bodies;
        std::string keys;   // z_primarykey afterwards
    };
    const std::string schema = NotesSqliteSchema();
    // With Z_MAX at 2 and the sample rows present, Z_MAX + 1 would be 3, a key a sample note
    // already has, so the new notes must get 6 and 7 and their bodies 5 and 6. In the last case
    // the entities are 13 and 14, which only a lookup by Z_NAME can find; with no rows to look in,
    // 3 and 4 are expected.
    const Case cases[] = {
        {"empty store, no Note or NoteBody row", schema + "DELETE FROM Z_PRIMARYKEY WHERE Z_ENT IN (3, 4);",
         "1|3|1|1\n2|3|2|2\n", "1|4|1\n2|4|2\n", "1|Account|1\n2|Store|1\n3|Note|2\n4|NoteBody|2\n5|NextId|0\n"},
        {"rows but no z_primarykey rows at all", schema + NotesSqliteRows() + "DELETE FROM Z_PRIMARYKEY;",
         "6|3|6|5\n7|3|7|6\n", "5|4|6\n6|4|7\n", "3|Note|7\n4|NoteBody|6\n"},
        {"a z_max behind the keys in use", schema + NotesSqliteRows() + "UPDATE Z_PRIMARYKEY SET Z_MAX = 2;",
         "6|3|6|5\n7|3|7|6\n", "5|4|6\n6|4|7\n", "1|Account|2\n2|Store|2\n3|Note|7\n4|NoteBody|6\n5|NextId|2\n"},
        {"entities numbered otherwise",
         schema + "UPDATE Z_PRIMARYKEY SET Z_ENT = Z_ENT + 10, Z_MAX = 0;",
         "1|13|1|1\n2|13|2|2\n", "1|14|1\n2|14|2\n", "11|Account|0\n12|Store|0\n13|Note|2\n14|NoteBody|2\n15|NextId|0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NotesDb notes(c.sql);
        const int64_t first = InsertNote(notes.db, false, "First", "Body one", 500000000);
        // Runs on the same connection straight after the first insert, so it must already count
        // the note and body just written.
        const int64_t second = InsertNote(notes.db, false, "Second", "Body two", 500000001);
        EXPECT_NE(first, second);
        notes.Close();
        // Picks the two new notes by title, which keeps the sample rows out of the comparison
        // whatever keys were given.
        const std::string newer = " where ztitle in ('First','Second') order by z_pk";
        EXPECT_EQ(Rows(notes.path, "select z_pk,z_ent,zintegerid,zbody from znote" + newer), c.notes);
        EXPECT_EQ(Rows(notes.path, "select z_pk,z_ent,zowner from znotebody where zcontent like 'Body%' order by z_pk"),
                  c.bodies);
        // Core Data takes its next key from Z_MAX, so both entities must end at the last key
        // handed out. The rows of the other entities keep their values.
        EXPECT_EQ(Rows(notes.path, "select z_ent,z_name,z_max from z_primarykey order by z_ent"), c.keys);
    }
}

TEST(NoteEdits, NewNotesCarryTheRowsTheDeviceWrites) {
    {
        NotesDb notes(NotesSqliteSchema() + NotesSqliteRows());
        // The flag chooses the schema: false for znote and znotebody, true for Note and
        // note_bodies.
        const int64_t key = InsertNote(notes.db, false, "Title", "Body <b>text</b>", 500000000);
        notes.Close();
        // The one time passed in fills both dates, and the markup reaches summary and body
        // unescaped. At 16 characters the body fits whole into the summary.
        EXPECT_EQ(Rows(notes.path,
                       "select z_opt,zcontenttype,zdeletedflag,zcontainscjk,zexternalserverintid,zexternalflags,"
                       "zisbookkeepingentry,zstore,zcreationdate,zmodificationdate,ztitle,zsummary from znote where z_pk=" +
                           std::to_string(key)),
                  "1|0|0|1|-4294967296|0|0|1|500000000|500000000|Title|Body <b>text</b>\n");
        EXPECT_EQ(Rows(notes.path, "select z_opt,zcontent from znotebody where zowner=" + std::to_string(key)),
                  "1|Body <b>text</b>\n");
    }
    {
        NotesDb notes(NotesDbSchema() + NotesDbRows());
        const int64_t key = InsertNote(notes.db, true, "Old", "Old body", 300000000);
        // The old schema's key is the ROWID, the next one after the sample notes.
        EXPECT_EQ(key, 6);
        notes.Close();
        EXPECT_EQ(Rows(notes.path, "select ROWID,creation_date,title,summary,contains_cjk,modification_date,content_type "
                                   "from Note where ROWID=6"),
                  "6|300000000|Old|Old body|0|300000000|0\n");
        EXPECT_EQ(Rows(notes.path, "select data from note_bodies where note_id=6"), "Old body\n");
        // The query has no condition, so it also shows that one insert logs exactly one change.
        EXPECT_EQ(Rows(notes.path, "select record,type from NoteChanges"), "6|0\n");
    }
    {
        // A notes.db without its change log still takes the note.
        NotesDb notes(NotesDbSchema() + "DROP TABLE NoteChanges;");
        // The tables are empty, so the first key is 1. The missing log must not surface as an
        // exception.
        EXPECT_EQ(InsertNote(notes.db, true, "T", "B", 1), 1);
    }
}

TEST(NoteEdits, AnEditWritesTitleSummaryAndBodyTogetherOrNothing) {
    for (bool old : {false, true}) {
        SCOPED_TRACE(old);
        NotesDb notes(old ? NotesDbSchema() + NotesDbRows() : NotesSqliteSchema() + NotesSqliteRows());
        UpdateNote(notes.db, old, 2, "Plumber, Tuesday", wxString('x', 70), 500000000);
        // A body that can't be written leaves the title as it was too.
        notes.db.ExecuteUpdate(old ? "CREATE TRIGGER no_body BEFORE UPDATE ON note_bodies BEGIN SELECT RAISE(ABORT, 'read-only'); END"
                                   : "CREATE TRIGGER no_body BEFORE UPDATE ON znotebody BEGIN SELECT RAISE(ABORT, 'read-only'); END");
        // The trigger aborts the body's update, so a title written before it has to be rolled
        // back, and the caller has to hear of the failure through the exception.
        EXPECT_THROW(UpdateNote(notes.db, old, 3, "Changed", "Changed body", 500000001), wxSQLite3Exception);
        notes.Close();
        // Note 2 was edited before the trigger existed, and its 70 characters give a summary of
        // 50. Note 3 must still show its sample title, summary length and date, none of them from
        // the failed edit.
        EXPECT_EQ(Rows(notes.path, old ? "select title,length(summary),modification_date from Note where ROWID in (2,3) order by ROWID"
                                       : "select ztitle,length(zsummary),zmodificationdate from znote where z_pk in (2,3) order by z_pk"),
                  "Plumber, Tuesday|50|500000000\nIdeas, \"maybe\"|14|495448260\n");
        // Only the summary is cut; the body keeps all 70 characters.
        EXPECT_EQ(Rows(notes.path, old ? "select data from note_bodies where note_id=2" : "select zcontent from znotebody where zowner=2"),
                  std::string(70, 'x') + "\n");
    }
}
