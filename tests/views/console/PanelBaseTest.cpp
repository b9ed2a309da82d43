// The life of a view's temporary copy, with a view that is no window: open, modify, save, a
// failed save, close and reopen.

#include "views/PanelBase.h"

#include "backup/BackupRecords.h"
#include "platform/AppServices.h"
#include "tests/backup/StoreEdits.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/DeviceDatabaseFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <sys/stat.h>

using namespace testing_support;

namespace {

// A key is the domain and the path inside it joined by a slash, matching the two parts given to
// the fixture's spec.
const wxString kNotesKey = "HomeDomain/Library/Notes/notes.sqlite";
const wxString kOtherKey = "HomeDomain/Library/Notes/other.sqlite";

// A database view without a window: its list is the number of notes it read.
class FakeView : public DbPanelBase {
public:
    // Counts each call, including those with nothing to save, and leaves the work to the base
    // class.
    bool SaveChanges() override {
        ++saves;
        return DbPanelBase::SaveChanges();
    }
    // -1 tells a cleared list from a table that was read and had no rows, which would give 0.
    void ClearList() override {
        ++clears;
        notes = -1;
    }
    void Export(int) override {}
    // Counts the attempt before it can fail, so reloads tells whether Open got this far. A
    // database error becomes a false result here and doesn't reach the caller as an exception.
    bool Reload(CBackupDeviceInfo*, const wxString& filter) override {
        ++reloads;
        lastFilter = filter;
        if (failReload) return false;
        try {
            OpenDatabase();
            notes = m_db.ExecuteScalar("select count(*) from znote");
        } catch (const wxSQLite3Exception&) {
            return false;
        }
        return true;
    }
    // An edit: one note fewer in the copy.
    void DeleteNote(int key) {
        // A save leaves the database closed, so an edit after one has to open the copy again.
        OpenDatabase();
        m_db.ExecuteUpdate(wxString::Format("delete from znote where z_pk=%d", key));
        // SaveChanges goes by this flag, so each edit has to set it. The notes count is left alone
        // and stays at its old value until the next Reload.
        m_modified = true;
    }
    int saves = 0, clears = 0, reloads = 0, notes = -1;
    bool failReload = false;
    wxString lastFilter;
};

class PanelBaseTest : public testing::Test {
protected:
    PanelBaseTest() {
        BackupFixtureSpec spec;
        // Both stored files get the same bytes with five notes, so each count below is 5 less the
        // notes deleted.
        const std::string notes = SqliteDatabaseBytes(NotesSqliteSchema() + NotesSqliteRows());
        spec.files.push_back({"HomeDomain", "Library/Notes/notes.sqlite", notes});
        spec.files.push_back({"HomeDomain", "Library/Notes/other.sqlite", notes});
        std::string reason;
        // EXPECT and not ASSERT, because gtest's ASSERT macros return from the function and can't
        // be used in a constructor.
        EXPECT_TRUE(WriteBackupFixture(m_dir / "backup", spec, &reason)) << reason;
        m_backup = store_edits::Load(m_dir / "backup");
        AgeStoredFiles(*m_backup);
    }
    wxString Stored(const wxString& key) { return store_edits::Get(*m_backup, key).DataPath(); }
    // Reads the backup's own file over a separate read-only connection, so that counting can't
    // change what is being checked.
    int64_t StoredNotes(const wxString& key) {
        wxSQLite3Database db;
        db.Open(Stored(key), wxEmptyString, WXSQLITE_OPEN_READONLY);
        return db.ExecuteScalar("select count(*) from znote");
    }
    // The write-back of key fails from now on: its stored file is a folder.
    void BreakStoredFile(const wxString& key) {
        // The file has to go first, as a folder can't take a name in use. A folder refuses to be
        // opened for writing even for root, whom a read-only file would not stop.
        wxRemoveFile(Stored(key));
        wxFileName::Mkdir(Stored(key));
    }

    // Destroyed in reverse order: the backup goes before the folder its files lie in. A view is
    // local to its test and is gone before all three.
    RecordingUi m_ui;
    TempDir m_dir;
    std::unique_ptr<CBackupDeviceInfo> m_backup;
};

}  // namespace

TEST_F(PanelBaseTest, OpenMakesAPrivateCopyAndReadsIt) {
    FakeView view;
    ASSERT_TRUE(view.Open(m_backup.get(), "filter", kNotesKey));
    EXPECT_TRUE(view.m_loaded);
    EXPECT_EQ(view.m_backup, m_backup.get());
    EXPECT_EQ(view.m_iosVersion, 9);
    EXPECT_EQ(view.m_fileKey, kNotesKey);
    EXPECT_EQ(view.m_storedPath, Stored(kNotesKey));
    EXPECT_EQ(view.lastFilter, "filter");
    EXPECT_EQ(view.notes, 5);
    EXPECT_TRUE(view.m_tempPath.StartsWith(wxGetApp().m_tempFolder + "/"));
    struct stat st{};
    ASSERT_EQ(::stat(view.m_tempPath.fn_str(), &st), 0);
    // The mask keeps the permission bits only: 0600 lets the owner read and write and gives nobody
    // else access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(view.saves, 1);  // the save before opening, with nothing to save
    view.Close();
    // Close leaves the name in m_tempPath, so it can still be used to look for the file.
    EXPECT_FALSE(wxFileName::FileExists(view.m_tempPath));
    EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(PanelBaseTest, AFileTheBackupLacksOrCantReadLeavesTheViewEmptyAndQuiet) {
    FakeView view;
    EXPECT_FALSE(view.Open(m_backup.get(), "", "HomeDomain/Library/Notes/missing.sqlite"));
    EXPECT_FALSE(view.m_loaded);
    // Being attached and being loaded are separate states: the backup is set although the file
    // wasn't found, and Reload was never reached.
    EXPECT_EQ(view.m_backup, m_backup.get());
    EXPECT_EQ(view.reloads, 0);
    EXPECT_TRUE(m_ui.messages.empty());

    // This time the file exists and the failure comes from Reload.
    view.failReload = true;
    EXPECT_FALSE(view.Open(m_backup.get(), "", kNotesKey));
    EXPECT_FALSE(view.m_loaded);
    // Closing an attached view that never loaded detaches it without a save, and the copy goes.
    const int saves = view.saves;
    view.Close();
    EXPECT_EQ(view.saves, saves);
    EXPECT_EQ(view.m_backup, nullptr);
    EXPECT_FALSE(wxFileName::FileExists(view.m_tempPath));
}

TEST_F(PanelBaseTest, DetachingWritesTheChangeBackAndDeletesTheCopy) {
    FakeView view;
    ASSERT_TRUE(view.Open(m_backup.get(), "", kNotesKey));
    // Kept aside because the view may change m_tempPath from here on.
    const wxString copy = view.m_tempPath;
    view.DeleteNote(2);
    // Opening with no backup is the way to detach. It returns true although nothing is loaded
    // afterwards, since the save went through.
    EXPECT_TRUE(view.Open(nullptr, "", kNotesKey));
    EXPECT_EQ(StoredNotes(kNotesKey), 4);
    EXPECT_FALSE(view.m_modified);
    EXPECT_FALSE(view.m_loaded);
    EXPECT_EQ(view.m_backup, nullptr);
    EXPECT_EQ(view.notes, -1);  // cleared
    EXPECT_FALSE(wxFileName::FileExists(copy));
    EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(PanelBaseTest, AnUnchangedCopyIsNeverWrittenBack) {
    FakeView view;
    ASSERT_TRUE(view.Open(m_backup.get(), "", kNotesKey));
    const std::string before = ReadBytes(Stored(kNotesKey));
    const wxDateTime time = wxFileName(Stored(kNotesKey)).GetModificationTime();
    // False here means that nothing was written, not that something failed; a save that writes
    // returns true. The database is closed either way.
    EXPECT_FALSE(view.SaveChanges());
    EXPECT_FALSE(view.m_db.IsOpen());
    view.Close();
    EXPECT_EQ(ReadBytes(Stored(kNotesKey)), before);
    // The time is compared as well as the bytes, because rewriting the same content would leave
    // the bytes equal.
    EXPECT_EQ(wxFileName(Stored(kNotesKey)).GetModificationTime(), time);
}

TEST_F(PanelBaseTest, OpeningTheSameFileAgainSavesAndReadsAFreshCopy) {
    FakeView view;
    ASSERT_TRUE(view.Open(m_backup.get(), "", kNotesKey));
    const wxString first = view.m_tempPath;
    view.DeleteNote(1);
    ASSERT_TRUE(view.Open(m_backup.get(), "", kNotesKey));
    // One Reload for each Open: asking for the key already open is no shortcut.
    EXPECT_EQ(view.reloads, 2);
    EXPECT_EQ(view.notes, 4);  // read from the copy of what was written back
    EXPECT_EQ(StoredNotes(kNotesKey), 4);
    // The new copy may get the old name again, and then the file is rightly there. Only a
    // different name can show that the first copy was removed.
    if (view.m_tempPath != first) {
        EXPECT_FALSE(wxFileName::FileExists(first));
    }
    view.Close();
}

TEST_F(PanelBaseTest, AnEditInTheSecondOfTheLastWriteBackIsWrittenToo) {
    // File times read to the second: the second edit's copy looks as old as the stored file.
    FakeView view;
    ASSERT_TRUE(view.Open(m_backup.get(), "", kNotesKey));
    view.DeleteNote(1);
    ASSERT_TRUE(view.SaveChanges());
    view.DeleteNote(2);
    ASSERT_TRUE(view.SaveChanges());
    // Five less two. Had the second save been skipped for its file time, 4 would remain.
    EXPECT_EQ(StoredNotes(kNotesKey), 3);
    view.Close();
}

TEST_F(PanelBaseTest, AFailedSaveKeepsTheChangedCopyAndTheFileOpen) {
    FakeView view;
    ASSERT_TRUE(view.Open(m_backup.get(), "", kNotesKey));
    const wxString copy = view.m_tempPath;
    view.DeleteNote(3);
    BreakStoredFile(kNotesKey);

    // Open saves the current file before it turns to the next one, so the failed save stops the
    // switch and everything below still belongs to the first file.
    EXPECT_FALSE(view.Open(m_backup.get(), "", kOtherKey));
    ASSERT_EQ(m_ui.messages.size(), 2u);
    EXPECT_EQ(m_ui.messages[0].text, "Can't write to backup file, please confirm free disk space is enough.");
    EXPECT_EQ(m_ui.messages[0].caption, "Error!");
    EXPECT_TRUE(m_ui.messages[1].text.StartsWith("The changes could not be written into the backup"));
    EXPECT_TRUE(view.m_modified);
    EXPECT_TRUE(view.m_loaded);
    EXPECT_EQ(view.m_fileKey, kNotesKey);
    EXPECT_EQ(view.m_tempPath, copy);
    EXPECT_EQ(view.notes, 5);  // the list was not cleared either
    ASSERT_TRUE(wxFileName::FileExists(copy));
    wxSQLite3Database db;
    // Read over a second connection to show that the edit is in the file on disk: 4 notes, while
    // the view's list still says 5.
    db.Open(copy, wxEmptyString, WXSQLITE_OPEN_READONLY);
    EXPECT_EQ(db.ExecuteScalar("select count(*) from znote"), 4);
    db.Close();

    // Once the backup takes the file again, the next save writes the change.
    wxFileName::Rmdir(Stored(kNotesKey));
    // This text is no database, so the count of 4 below can only come from the copy being written
    // over it. The time set next makes it older than that copy.
    ASSERT_TRUE(WriteBytes(Stored(kNotesKey), "stale"));
    const wxDateTime hourAgo = wxDateTime::Now() - wxTimeSpan::Hour();
    wxFileName(Stored(kNotesKey)).SetTimes(nullptr, &hourAgo, nullptr);
    // The edit isn't repeated: m_modified was still set, so this Open saves the kept copy first
    // and then moves on.
    EXPECT_TRUE(view.Open(m_backup.get(), "", kOtherKey));
    EXPECT_EQ(StoredNotes(kNotesKey), 4);
    view.Close();
}

TEST_F(PanelBaseTest, ClosingAfterAFailedSaveOffersToKeepTheChangedFile) {
    FakeView view;
    ASSERT_TRUE(view.Open(m_backup.get(), "", kNotesKey));
    view.DeleteNote(4);
    BreakStoredFile(kNotesKey);
    // The answers are used in the order of the messages: OK for the write error, Yes for the offer
    // to keep the file.
    m_ui.answers = {wxOK, wxYES};
    const wxString kept = m_dir / "kept.sqlite";
    m_ui.saveFiles = {kept};
    view.Close();
    ASSERT_EQ(m_ui.messages.size(), 2u);
    EXPECT_EQ(m_ui.messages[1].text,
              "The changes to notes.sqlite could not be written into the backup.\nDo you want to save the changed file "
              "on your computer?");
    ASSERT_EQ(m_ui.saveDialogs.size(), 1u);
    EXPECT_EQ(m_ui.saveDialogs[0].defaultName, "notes.sqlite");
    wxSQLite3Database db;
    db.Open(kept, wxEmptyString, WXSQLITE_OPEN_READONLY);
    EXPECT_EQ(db.ExecuteScalar("select count(*) from znote"), 4);
    db.Close();
    // Unlike a failed switch to another file, closing ends with the view detached and the flag
    // cleared. The edit now lives in the kept file, so the temporary copy can go.
    EXPECT_FALSE(view.m_modified);
    EXPECT_EQ(view.m_backup, nullptr);
    EXPECT_FALSE(wxFileName::FileExists(view.m_tempPath));
}

TEST_F(PanelBaseTest, CloseOnAViewNeverOpenedDoesNothing) {
    FakeView view;
    view.Close();
    // Open saves even when there is nothing to save, but Close on an unattached view doesn't get
    // that far.
    EXPECT_EQ(view.saves, 0);
    EXPECT_EQ(view.clears, 0);
}

TEST_F(PanelBaseTest, ViewsOfOneFileEachHaveTheirOwnCopy) {
    FakeView first, second;
    ASSERT_TRUE(first.Open(m_backup.get(), "", kNotesKey));
    ASSERT_TRUE(second.Open(m_backup.get(), "", kNotesKey));
    EXPECT_NE(first.m_tempPath, second.m_tempPath);
    first.DeleteNote(1);
    // Uses the connection that Open's Reload left open on the second view's copy.
    EXPECT_EQ(second.m_db.ExecuteScalar("select count(*) from znote"), 5);
    first.Close();
    ASSERT_TRUE(wxFileName::FileExists(second.m_tempPath));
    // By now the first view has written its 4 notes into the backup. Reload reads the view's
    // existing copy again and doesn't fetch a new one, hence 5.
    EXPECT_TRUE(second.Reload(m_backup.get(), ""));
    EXPECT_EQ(second.notes, 5);  // its own copy, untouched by the other's edit and removal
    second.Close();
}
