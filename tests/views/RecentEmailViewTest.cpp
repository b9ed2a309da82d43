// The recent e-mail page on ABRecent (iOS 5) and Recents (iOS 12): the list, deletes written
// back (read by Python's sqlite3), and the exports read by outside readers.

#include "views/RecentEmailView.h"

#include "tests/support/MessagesFixture.h"
#include "tests/support/OutsideReaders.h"
#include "tests/support/RecentsFixture.h"
#include "tests/views/InfoViewTesting.h"

using namespace info_view_testing;

namespace {

// Drives the recent e-mail page on a fixture backup of either system and compares the list with
// what reaches the stored database and the exported files. A test opens a backup, selects rows,
// sends a command, then reads the list or the stored file. Edits stay in a working copy until the
// view is closed, so a query of the stored file before Close sees the old rows. Messages and file
// dialogs are recorded in m_ui, which also supplies the names to save under.
class RecentEmailViewTest : public ViewTest<CRecentEmailView> {
protected:
    void Open(int major) {
        OpenBackup(major == 5 ? "5.1.1" : "12.4.1",
                   major == 5 ? "HomeDomain/Library/AddressBook/AddressBook.sqlitedb" : "HomeDomain/Library/Mail/Recents",
                   [](BackupFixtureSpec& spec, int m) {
                       // Both databases go into either backup; the path chosen above decides which
                       // one the test opens.
                       AddStoredFile(spec, "HomeDomain", "Library/AddressBook/AddressBook.sqlitedb", SampleAddressBook());
                       AddSampleRecents(spec, m);
                   });
    }
    // Reads the cells in the order now shown, so after a sort or search the row numbers differ
    // from those at loading.
    std::vector<wxString> Column(int column) {
        std::vector<wxString> texts;
        for (long r = 0; r < m_view->List()->GetItemCount(); ++r) texts.push_back(m_view->List()->GetCellText(r, column));
        return texts;
    }
    // Leaves earlier rows selected, so two calls mark two rows for a single delete.
    void Select(long row) { m_view->List()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED); }
};

}  // namespace

TEST_F(RecentEmailViewTest, DeletesReachTheStoredFileWhenTheViewIsSaved) {
    Open(5);
    const std::string people = StoredSql("select count(*) from ABPerson");
    EXPECT_EQ(Column(0), (std::vector<wxString>{"Ben Carter", "Chloe Davies", "Shop, \"Weekly\"", "Dan Evans"}));
    Select(0);
    Select(3);
    Command(wxID_DELETE);
    // Rows 0 and 3 were Ben and Dan. Taking out row 0 moves Dan to row 2, so the delete has to
    // cope with shifting row numbers.
    EXPECT_EQ(Column(2), (std::vector<wxString>{"chloe@example.com", "newsletter@shop.example"}));
    EXPECT_TRUE(m_view->m_modified);
    EXPECT_EQ(StoredSql("select count(*) from ABRecent"), "4");  // the copy only, until saved
    m_view->Close();
    EXPECT_EQ(StoredSql("select value from ABRecent order by ROWID"), "chloe@example.com newsletter@shop.example");
    EXPECT_EQ(StoredSql("select count(*) from ABPerson"), people);  // the address book itself is untouched

    // iOS 12: a record listed under two names goes from the list as a whole, with its contacts
    // and metadata rows.
    Open(12);
    EXPECT_EQ(Column(0), (std::vector<wxString>{"Ben Carter", "Chloe Davies", "Clo", "Shop, \"Weekly\"", "Dan Evans"}));
    // Row 2 is "Clo", the second name of the record also listed as "Chloe Davies". Selecting one
    // of the two rows removes both, and five rows become three.
    Select(2);
    Command(wxID_DELETE);
    EXPECT_EQ(Column(0), (std::vector<wxString>{"Ben Carter", "Shop, \"Weekly\"", "Dan Evans"}));
    m_view->Close();
    EXPECT_EQ(StoredSql("select count(*) from recents where ROWID=2"), "0");
    EXPECT_EQ(StoredSql("select count(*) from contacts where recent_id=2"), "0");
    EXPECT_EQ(StoredSql("select count(*) from metadata"), "3");
    EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(RecentEmailViewTest, AnEncryptedBackupRefusesTheDelete) {
    Open(12);
    // Set after loading, so the page fills as usual and the refusal comes from the delete itself.
    m_backup->m_encrypted = true;
    Select(0);
    Command(wxID_DELETE);
    EXPECT_EQ(m_ui.Texts(), (std::vector<wxString>{"Can't modify an encrypted backup."}));
    EXPECT_EQ(m_view->List()->GetItemCount(), 5);
    EXPECT_FALSE(m_view->m_modified);
}

TEST_F(RecentEmailViewTest, ExportsOfTheListAsShown) {
    for (int major : {5, 12}) {
        Open(major);
        // Keeps index 0 for this pass's dialog. The second pass leaves one entry behind, so the
        // CSV and XLS dialogs below are 1 and 2.
        m_ui.saveDialogs.clear();
        m_view->Export(ExportOriginal);
        ASSERT_EQ(m_ui.saveDialogs.size(), 1u);
        EXPECT_EQ(m_ui.saveDialogs[0].defaultName, major == 5 ? "AddressBook.sqlitedb" : "Recents");
        EXPECT_EQ(m_ui.saveDialogs[0].filter, "SQLite Database File (*.sqlitedb)|*.sqlitedb");
    }
    // The iOS 12 page is still open here. Dan Evans drops out because his address is a phone
    // number, leaving four of five rows.
    Search("example");  // names and addresses
    EXPECT_EQ(m_view->List()->GetItemCount(), 4);
    const wxString csv = m_dir / "r.csv", xls = m_dir / "r.xls";
    m_ui.saveFiles = {csv, xls};
    m_view->Export(ExportCsv);
    m_view->Export(ExportXls);
    EXPECT_EQ(m_ui.saveDialogs[1].defaultName, "Recents.csv");
    EXPECT_EQ(m_ui.saveDialogs[2].defaultName, "Recents.xls");
    EXPECT_EQ(m_ui.Texts(), (std::vector<wxString>{"4 records exported.", "4 records exported."}));
    std::string out;
    ASSERT_EQ(RunPython("import csv,sys\nfor r in csv.reader(open(sys.argv[1], encoding='utf-8', newline='')): "
                        "print('|'.join(r[:3]))",
                        {csv.utf8_string()}, &out),
              0);
    EXPECT_EQ(out,
              "Name|Property|Address\nBen Carter|email|ben@example.com\nChloe Davies|email|chloe@example.com\n"
              "Clo|email|chloe@example.com\nShop, \"Weekly\"|email|newsletter@shop.example\n");
    std::vector<XlsCell> cells;
    std::vector<std::string> sheets;
    std::string error;
    ASSERT_TRUE(ReadXlsWithXlrd(xls, cells, &sheets, &error)) << error;
    EXPECT_EQ(sheets, (std::vector<std::string>{"Recents"}));
    // Five rows of four columns, headings included. Cell 16 is 4 * 4 + 0, the name in the fourth
    // record, and cell 19 is that record's date, list row 3.
    ASSERT_EQ(cells.size(), 20u);
    EXPECT_EQ(cells[16].text, "Shop, \"Weekly\"");
    EXPECT_EQ(cells[19].text, m_view->List()->GetCellText(3, 3).utf8_string());
}

TEST_F(RecentEmailViewTest, DatesSortAsTimesAndADeleteAfterTheSortTakesTheRowShown) {
    for (int major : {5, 12}) {
        SCOPED_TRACE(major);
        Open(major);
        wxListEvent click(wxEVT_LIST_COL_CLICK, m_view->List()->GetId());
        click.m_col = 3;
        m_view->List()->OnColumnClick(click);
        std::vector<wxString> names = Column(0);
        // Either sort direction passes: Ben Carter is at one end of the time order, so a list that
        // starts with him is turned round before comparing.
        if (names.front() == "Ben Carter") std::reverse(names.begin(), names.end());
        const std::vector<wxString> byTime =
            major == 5 ? std::vector<wxString>{"Shop, \"Weekly\"", "Dan Evans", "Chloe Davies", "Ben Carter"}
                       : std::vector<wxString>{"Shop, \"Weekly\"", "Dan Evans", "Chloe Davies", "Clo", "Ben Carter"};
        if (major == 12 && names[2] == "Clo") std::swap(names[2], names[3]);  // one instant: either order
        EXPECT_EQ(names, byTime);
        // Read again because names may have been reversed or swapped and no longer matches the
        // rows on screen.
        const std::vector<wxString> shown = Column(0);
        const auto dan = std::find(shown.begin(), shown.end(), "Dan Evans");
        ASSERT_NE(dan, shown.end());
        Select(long(dan - shown.begin()));
        Command(wxID_DELETE);
        const std::vector<wxString> left = Column(0);
        EXPECT_EQ(left.size(), byTime.size() - 1);
        EXPECT_EQ(std::find(left.begin(), left.end(), "Dan Evans"), left.end());
        m_view->Close();
        // Looks for Dan's own address, since a count alone would also pass if the wrong row had
        // been deleted.
        EXPECT_EQ(StoredSql(major == 5 ? "select count(*) from ABRecent where value='+447700900321'"
                                       : "select count(*) from recents where address='+447700900321'"),
                  "0");
    }
    EXPECT_TRUE(m_ui.messages.empty());
}
