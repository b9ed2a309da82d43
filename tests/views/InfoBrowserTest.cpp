// The information notebook on the display: which page opens on which file, and close-all.

#include "views/InfoBrowser.h"

#include "backup/BackupRecords.h"
#include "views/NotesView.h"
#include "views/PanelBase.h"
#include "tests/backup/StoreEdits.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/DeviceDatabaseFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <memory>

using namespace testing_support;

namespace {

// A page that records what the notebook asks of it.
class RecordingPage : public wxPanel, public PanelBase {
public:
    explicit RecordingPage(wxWindow* parent) : wxPanel(parent) {}
    // Notes the key and then lets the base class do the real opening, so m_loaded and m_backup
    // change as they would on a real page. The tests can check both the call and its effect.
    bool Open(CBackupDeviceInfo* backup, const wxString& filter, const wxString& fileKey) override {
        opened.push_back(fileKey);
        // Read before the base class runs, so it is the version the page already had when Open was
        // called: the notebook must set it first.
        openVersions.push_back(m_iosVersion);
        return PanelBase::Open(backup, filter, fileKey);
    }
    // Counts the call and still closes for real, so the page lets go of its backup as the tests
    // expect.
    void Close() override {
        ++closes;
        PanelBase::Close();
    }
    // The page shows no data of its own, so this and the overrides after it give fixed answers;
    // what the tests look at comes from PanelBase and the records kept here.
    bool SaveChanges() override { return false; }
    void ClearList() override {}
    void Export(int) override {}
    bool Reload(CBackupDeviceInfo*, const wxString&) override { return true; }
    std::vector<wxString> opened;
    std::vector<int> openVersions;
    int closes = 0;
};

// Nine tabs: seven recording pages for known kinds, a real notes page in fifth place, and
// "Unknown" as a title the notebook has no file for. The real page lets two tests follow an actual
// database from opening to write-back.
class InfoBrowserTest : public testing::Test {
protected:
    InfoBrowserTest() {
        m_frame = new wxFrame(nullptr, wxID_ANY, "views");
        m_book = new CInfoBrowser(m_frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0x80131);
        // As the main frame forwards it.
        m_book->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, [this](wxAuiNotebookEvent& e) { m_book->OnPageChanged(e); });
        // The titles matter: the tests find pages by them through Select and m_pages, and expect
        // the notebook to choose the file to match.
        for (const char* title : {"Contacts", "Messages", "Call History", "Calendar"}) Add(title);
        m_notes = new CNotesView(m_book);
        m_book->AddPage(m_notes, "Notes", false);
        for (const char* title : {"Recent Email", "Safari Bookmarks", "Safari History", "Unknown"}) Add(title);
        // Contacts is the selected page when a test begins, so a SetBackup without an earlier
        // Select opens that one.
        m_book->SetSelection(0);
    }
    // The pages are closed while the temporary folder and the recording interface still exist,
    // since members go only after this body. Destroy merely schedules a top-level window for
    // deletion; the idle pass carries it out before the next test.
    ~InfoBrowserTest() override {
        m_book->CloseAllPages();
        m_frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    // The notebook is the page's parent and deletes it; the map only borrows the pointer.
    void Add(const char* title) {
        auto* page = new RecordingPage(m_book);
        m_book->AddPage(page, title, false);
        m_pages[title] = page;
    }
    // A loaded backup of that iOS version holding the files of the pages.
    std::unique_ptr<CBackupDeviceInfo> Backup(const std::string& version) {
        BackupFixtureSpec spec;
        spec.productVersion = version;
        // Only the first character is compared: "3.1.3" gets the older notes database, "4.3.5" and
        // later ones the newer.
        AddSampleNotes(spec, version[0] == '3', false);
        // Plain words in place of databases are enough here, because the recording pages never
        // read their files. Every version gets the Recents file too, so the notebook can't choose
        // by which files are present.
        spec.files.push_back({"HomeDomain", "Library/AddressBook/AddressBook.sqlitedb", "contacts"});
        spec.files.push_back({"HomeDomain", "Library/Mail/Recents", "recents"});
        spec.files.push_back({"HomeDomain", "Library/SMS/sms.db", "sms"});
        std::string reason;
        // One folder for each version string, so a test can hold two backups at once as long as
        // their versions differ.
        const wxString folder = m_dir / wxString(version);
        // EXPECT and not ASSERT: an ASSERT returns without a value, which doesn't compile in a
        // function that returns one.
        EXPECT_TRUE(WriteBackupFixture(folder, spec, &reason)) << reason;
        return store_edits::Load(folder);
    }
    // Goes by the text on the tab and selects through the notebook, whose page event leads to
    // OnPageChanged. A title that no tab has does nothing.
    void Select(const wxString& title) {
        for (size_t i = 0; i < m_book->GetPageCount(); ++i)
            if (m_book->GetPageText(i) == title) m_book->SetSelection(i);
    }

    RecordingUi m_ui;
    TempDir m_dir;
    // The frame owns the notebook and the notebook its pages, so destroying the frame frees all of
    // them and none of these pointers is deleted here.
    wxFrame* m_frame;
    CInfoBrowser* m_book;
    CNotesView* m_notes;
    std::map<std::string, RecordingPage*> m_pages;
};

}  // namespace

TEST_F(InfoBrowserTest, SelectingATabOpensOnlyThatPageOnTheFileOfItsVersion) {
    auto ios5 = Backup("5.1.1");
    // Contacts is already selected, so setting the backup is enough to open it.
    m_book->SetBackup(ios5.get());
    EXPECT_EQ(m_pages["Contacts"]->opened, (std::vector<wxString>{"HomeDomain/Library/AddressBook/AddressBook.sqlitedb"}));
    EXPECT_EQ(m_pages["Contacts"]->openVersions, (std::vector<int>{5}));
    EXPECT_TRUE(m_pages["Contacts"]->m_loaded);
    Select("Recent Email");
    // On iOS 5 this page opens the address book although the backup also holds a Recents file: the
    // version decides, not what is there.
    EXPECT_EQ(m_pages["Recent Email"]->opened,
              (std::vector<wxString>{"HomeDomain/Library/AddressBook/AddressBook.sqlitedb"}));
    for (const char* other : {"Messages", "Call History", "Calendar", "Safari Bookmarks", "Safari History"})
        EXPECT_TRUE(m_pages[other]->opened.empty()) << other;
    // The page left keeps its copy until it is opened again.
    EXPECT_TRUE(m_pages["Contacts"]->m_loaded);
    Select("Unknown");  // not one of the eight: nothing happens
    EXPECT_EQ(m_pages["Unknown"]->opened.size(), 0u);

    auto ios6 = Backup("6.1.3");
    Select("Recent Email");  // back from "Unknown": still the iOS 5 backup
    // The first opening was the Select further up, the second the return from "Unknown".
    EXPECT_EQ(m_pages["Recent Email"]->opened.size(), 2u);
    // Recent Email is selected, so the new backup opens it a third time, now on the file for iOS
    // 6. Going to Contacts and back makes the fourth.
    m_book->SetBackup(ios6.get());
    EXPECT_EQ(m_pages["Recent Email"]->opened.back(), "HomeDomain/Library/Mail/Recents");
    EXPECT_EQ(m_book->m_iosVersion, 6);
    // Reselecting a page opens it afresh.
    Select("Contacts");
    Select("Recent Email");
    EXPECT_EQ(m_pages["Recent Email"]->opened.size(), 4u);
    // Needed before the test ends: the pages point into the two backups, which are freed when this
    // body returns, earlier than the fixture's destructor runs.
    m_book->CloseAllPages();
}

TEST_F(InfoBrowserTest, WithoutABackupTabsOpenNothingAndNullClosesTheSelectedPageOnly) {
    Select("Messages");
    EXPECT_TRUE(m_pages["Messages"]->opened.empty());
    auto ios9 = Backup("9.3.5");
    // Messages is selected and gets opened here; the next line moves on to Contacts, so two pages
    // are loaded when the backup is taken away.
    m_book->SetBackup(ios9.get());
    Select("Contacts");
    EXPECT_TRUE(m_pages["Messages"]->m_loaded);
    EXPECT_TRUE(m_pages["Contacts"]->m_loaded);
    m_book->SetBackup(nullptr);
    // Only the selected page is closed and detached. Messages stays loaded and still points to the
    // backup, which is why the test has to call CloseAllPages before ios9 is freed.
    EXPECT_EQ(m_pages["Contacts"]->closes, 1);
    EXPECT_EQ(m_pages["Contacts"]->m_backup, nullptr);
    EXPECT_EQ(m_pages["Messages"]->closes, 0);
    EXPECT_TRUE(m_pages["Messages"]->m_loaded);
    Select("Calendar");
    EXPECT_TRUE(m_pages["Calendar"]->opened.empty());
    m_book->CloseAllPages();
}

TEST_F(InfoBrowserTest, NotesSwitchSchemaAtIos4) {
    for (const char* version : {"3.1.3", "4.3.5"}) {
        auto backup = Backup(version);
        // Selected before the backup is set, so that SetBackup opens the notes page and not
        // another one.
        Select("Notes");
        m_book->SetBackup(backup.get());
        EXPECT_EQ(m_notes->m_fileKey, version[0] == '3' ? "HomeDomain/Library/Notes/notes.db"
                                                          : "HomeDomain/Library/Notes/notes.sqlite");
        EXPECT_TRUE(m_notes->m_loaded) << version;
        EXPECT_EQ(m_notes->List()->GetItemCount(), 5) << version;
        // The backup is freed at the end of each pass, so the page must let go of it first; the
        // next version then starts from a notebook without a backup.
        m_book->CloseAllPages();
    }
}

TEST_F(InfoBrowserTest, CloseAllWritesBackDetachesEveryViewAndForgetsTheBackup) {
    auto backup = std::make_unique<CBackupDeviceInfo>();
    {
        auto loaded = Backup("9.3.5");
        // The loaded record moves into the outer pointer, and the empty one it held is freed with
        // the block.
        backup.swap(loaded);
    }
    Select("Notes");
    m_book->SetBackup(backup.get());
    // Leaves the notes page loaded but not selected, so the write-back below proves that closing
    // reaches pages other than the visible one.
    Select("Messages");
    ASSERT_TRUE(m_notes->m_loaded);
    m_notes->OpenDatabase();
    m_notes->m_db.ExecuteUpdate("delete from znote where z_pk=1");
    // The deletion went straight to the database of the view's copy, so the view has to be told by
    // hand that it has something to save.
    m_notes->m_modified = true;
    // Both paths are taken now, while the page still has its copy and the record still exists.
    const wxString copy = m_notes->m_tempPath;
    const wxString stored = store_edits::Get(*backup, "HomeDomain/Library/Notes/notes.sqlite").DataPath();
    AgeStoredFiles(*backup);

    m_book->CloseAllPages();
    EXPECT_EQ(m_book->m_backup, nullptr);
    for (size_t i = 0; i < m_book->GetPageCount(); ++i) {
        PanelBase* view = m_book->PageView(i);
        if (!view) continue;
        EXPECT_EQ(view->m_backup, nullptr) << m_book->GetPageText(i);
        EXPECT_FALSE(view->m_loaded) << m_book->GetPageText(i);
    }
    EXPECT_FALSE(wxFileName::FileExists(copy));
    wxSQLite3Database db;
    db.Open(stored, wxEmptyString, WXSQLITE_OPEN_READONLY);
    // Five sample notes less the deleted one. The count comes from the stored file, so the change
    // has left the temporary copy.
    EXPECT_EQ(db.ExecuteScalar("select count(*) from znote"), 4);
    db.Close();

    // The frame frees the record next; a tab click afterwards reaches nothing of it.
    backup.reset();
    Select("Notes");
    Select("Contacts");
    EXPECT_EQ(m_notes->m_backup, nullptr);
    // Contacts was never opened in this test: Notes was selected when the backup was set, and by
    // now there is no backup.
    EXPECT_EQ(m_pages["Contacts"]->opened.size(), 0u);
    // The message after << is evaluated only when the check fails, so reading element 0 of an
    // empty list can't happen.
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.messages[0].text;
}
