// The Safari history page: History.plist (binary and XML) and History.db, searches, opening,
// deletes written back in the form they were read (checked by plistlib and sqlite3), sorting
// and the exports.

#include "views/SafariHistoryView.h"

#include "tests/support/OutsideReaders.h"
#include "tests/support/SafariFixture.h"
#include "tests/views/InfoViewTesting.h"
#include "views/DeviceDate.h"

#include <tuple>

using namespace info_view_testing;

namespace {

// The tests open the page on a fixture backup chosen by iOS major version, drive it through its
// list, Search and Command, and compare cells, recorded dialogs and stored bytes. Deletes first
// change a working copy, and the backup's own file follows when the view is closed, so the tests
// of a completed delete read it after Close().
const wxString kOldPlistKey = "HomeDomain/Library/Safari/History.plist";
const wxString kDbKey = "AppDomain-com.apple.mobilesafari/Library/Safari/History.db";

class SafariHistoryViewTest : public ViewTest<CSafariHistoryView> {
protected:
    // iOS 3 (XML History.plist), 5 (binary History.plist) or 12 (History.db with its log).
    void Open(int major, std::vector<FixtureHistoryEntry> entries = SampleHistoryEntries()) {
        // Meant for majors 3, 5 and 12: any major other than 3 or 5 gets "12.4.1", while the file
        // key switches at 8. Open(7) would pair the iOS 12 version with the plist key.
        const char* versions[] = {"3.1.3", "5.1.1", "12.4.1"};
        OpenBackup(versions[major == 3 ? 0 : major == 5 ? 1 : 2], major >= 8 ? kDbKey : kOldPlistKey,
                   [&](BackupFixtureSpec& spec, int m) {
                       // The database comes from the shared sample, so entries and m_plist have no
                       // effect for iOS 12.
                       if (m >= 8) {
                           AddSampleSafari(spec, m);
                       } else {
                           // m > 3 picks the binary form, so 5 gives binary and 3 gives XML. A
                           // non-empty m_plist is stored as it is, so its bytes must already be in
                           // the form wanted and must be set before Open().
                           AddStoredFile(spec, "HomeDomain", "Library/Safari/History.plist",
                                         m_plist.empty() ? SafariHistoryPlist(entries, m > 3) : m_plist);
                       }
                   });
    }
    // Reads the cells in displayed order, so the result follows the current search and sorting.
    std::vector<wxString> Column(int column) {
        std::vector<wxString> texts;
        for (long r = 0; r < m_view->List()->GetItemCount(); ++r) texts.push_back(m_view->List()->GetCellText(r, column));
        return texts;
    }
    // Adds the row to the selection without clearing rows selected earlier; a test that wants
    // another single row must deselect the old ones itself.
    void Select(long row) { m_view->List()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED); }
    std::string m_plist;  // History.plist's bytes when not the entries'
    // Describes the file in the backup, not the working copy: one line with its form and version,
    // then one line per entry. Keys are sorted so that their order in the file doesn't matter.
    std::string StoredPlist() {
        std::string out;
        // EXPECT and not ASSERT, because the fatal checks of GoogleTest need a function that
        // returns void.
        EXPECT_EQ(RunPython("import plistlib,sys\n"
                            "data=open(sys.argv[1],'rb').read()\n"
                            "p=plistlib.loads(data)\n"
                            "print('binary' if data.startswith(b'bplist00') else 'xml', p['WebHistoryFileVersion'])\n"
                            "for e in p['WebHistoryDates']: print(repr(sorted(e.items())))",
                            {Stored().utf8_string()}, &out),
                  0);
        return out;
    }
};

}  // namespace

TEST_F(SafariHistoryViewTest, APlistDeleteIsWrittenBackInTheFormItWasRead) {
    for (int major : {5, 3}) {
        Open(major);
        ASSERT_EQ(m_view->List()->GetItemCount(), 5);
        // The expected text comes from the program's own formatter, so no date string is fixed
        // here. Entry 4, Maps, has no lastVisitedDate and must show an empty cell.
        EXPECT_EQ(Column(3)[0], FormatDeviceDate(400000000));
        EXPECT_EQ(Column(3)[4], "");
        const std::string before = StoredPlist();
        Search("edinburgh");  // letter case counts in a property list
        EXPECT_EQ(m_view->List()->GetItemCount(), 0);
        // After a search the rows are entries 0 and 3 (their places in the file).
        Search("www.");
        ASSERT_EQ(m_view->List()->GetItemCount(), 2);
        // The row data holds the entry's place in the file, and a delete has to go by it. Deleting
        // by row number would remove entries 0 and 1, losing the Wikipedia page in place of entry
        // 3.
        EXPECT_EQ(long(m_view->List()->RowData(1)), 3);
        Select(0);
        Select(1);
        Command(wxID_DELETE);
        EXPECT_EQ(m_view->List()->GetItemCount(), 0);
        EXPECT_EQ(StoredPlist(), before);  // only the copy changed so far
        // Clearing the search lists the copy again without a filter: of the five entries, 1, 2 and
        // 4 remain.
        Search("");
        EXPECT_EQ(Column(1), (std::vector<wxString>{"https://en.wikipedia.org/wiki/Edinburgh", "http://bread.example/?a=1&b=2",
                                                    "https://maps.example/"}));
        m_view->Close();
        // The entries that stay must keep their value types: visit times remain strings with their
        // fraction ("399990000.25"), D remains an array, and Maps doesn't gain a lastVisitedDate.
        EXPECT_EQ(StoredPlist(),
                  std::string(major == 5 ? "binary" : "xml") +
                      " 1\n"
                      "[('', 'https://en.wikipedia.org/wiki/Edinburgh'), ('D', [3]), ('lastVisitedDate', '399990000.25'), "
                      "('title', 'Edinburgh - Wikipedia'), ('visitCount', 3)]\n"
                      "[('', 'http://bread.example/?a=1&b=2'), ('D', [100]), ('lastVisitedDate', '399900000.0'), "
                      "('title', 'Bread <basics> & more'), ('visitCount', 100)]\n"
                      "[('', 'https://maps.example/'), ('D', [10]), ('title', 'Maps'), ('visitCount', 10)]\n")
            << major;
    }
    // The streamed Texts()[0] is evaluated only if the check fails, which means there is a message
    // to index.
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Texts()[0];
}

TEST_F(SafariHistoryViewTest, ADatabaseDeleteTakesTheItemsWithTheirVisits) {
    Open(12);
    // The newest item lives only in the stored log, and is listed.
    EXPECT_EQ(Column(0), (std::vector<wxString>{"BBC News - Home", "Edinburgh - Wikipedia", "Bread <basics> & more", "",
                                                "", "Today's news"}));
    Search("BBC NEWS");  // without regard to case
    ASSERT_EQ(m_view->List()->GetItemCount(), 1);
    // The list still has a row after the search, and the export command (id 1025) is on for it.
    EXPECT_TRUE(Enabled(1025));
    Select(0);
    Command(wxID_DELETE);
    Search("");
    EXPECT_EQ(m_view->List()->GetItemCount(), 5);
    m_view->Close();
    EXPECT_EQ(StoredSql("select count(*) from history_items where id=1"), "0");
    EXPECT_EQ(StoredSql("select count(*) from history_visits where history_item=1"), "0");
    // Six items less the deleted one. The count includes the item that was only in the log, so the
    // write-back must carry the log's content into the main file.
    EXPECT_EQ(StoredSql("select count(*) from history_items"), "5");
    // The log has to be emptied along with the rewrite: SQLite could replay old frames over the
    // new database file when it is next opened.
    EXPECT_EQ(ReadBytes(Stored(kDbKey + "-wal")), "");
}

TEST_F(SafariHistoryViewTest, DeletesOfAnEncryptedBackupAreRefused) {
    Open(5);
    // Set after Open(), so the page loads normally and the refusal comes from the delete command
    // itself.
    m_backup->m_encrypted = true;
    Select(0);
    Command(wxID_DELETE);
    EXPECT_EQ(m_ui.Texts(), (std::vector<wxString>{"Can't modify an encrypted backup."}));
    EXPECT_EQ(m_view->List()->GetItemCount(), 5);
}

TEST_F(SafariHistoryViewTest, OpenShowsOnlyWebPagesInTheBrowser) {
    // Has to exist before the first open command, since it collects the addresses that would go to
    // the browser.
    RecordingOpener opener;
    std::vector<FixtureHistoryEntry> entries = SampleHistoryEntries();
    // Appended after the five sample entries, so it is row 5 in the unsorted list.
    entries.push_back({"javascript:alert(document.cookie)", "Bookmarklet", 1, "399000000"});
    Open(5, entries);
    EXPECT_FALSE(Enabled(wxID_OPEN));
    Select(1);
    EXPECT_TRUE(Enabled(wxID_OPEN));
    Command(wxID_OPEN);
    Select(2);
    EXPECT_FALSE(Enabled(wxID_OPEN));  // one row at a time
    // Select() only adds, so rows 1 and 2 are deselected by hand to leave row 5 as the single
    // selection.
    m_view->List()->SetItemState(1, 0, wxLIST_STATE_SELECTED);
    m_view->List()->SetItemState(2, 0, wxLIST_STATE_SELECTED);
    Select(5);
    Command(wxID_OPEN);
    // One address from two open commands: the javascript: entry produced the notice below instead.
    EXPECT_EQ(opener.urls, (std::vector<wxString>{"https://en.wikipedia.org/wiki/Edinburgh"}));
    EXPECT_EQ(m_ui.Texts(), (std::vector<wxString>{"Only web pages (http and https addresses) are opened in the browser."}));
}

TEST_F(SafariHistoryViewTest, CountsAndDatesSortAsNumbersAndTimes) {
    Open(5);
    wxListEvent click(wxEVT_LIST_COL_CLICK, m_view->List()->GetId());
    click.m_col = 2;
    m_view->List()->OnColumnClick(click);
    std::vector<wxString> counts = Column(2);
    // Either direction is accepted for the first click, so a descending list is turned round
    // before comparing. Sorting as text would give 10, 100, 12, 3, 9, which fails both ways.
    if (counts.front() == "100") std::reverse(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<wxString>{"3", "9", "10", "12", "100"}));
    click.m_col = 3;
    m_view->List()->OnColumnClick(click);
    std::vector<wxString> titles = Column(0);
    if (titles.front() == "BBC News - Home") std::reverse(titles.begin(), titles.end());
    // The entry without a date first, then by time (not by the text of the date).
    EXPECT_EQ(titles, (std::vector<wxString>{"Maps", "", "Bread <basics> & more", "Edinburgh - Wikipedia",
                                             "BBC News - Home"}));
}

TEST_F(SafariHistoryViewTest, ExportsOfBothForms) {
    for (int major : {5, 12}) {
        Open(major);
        m_ui.saveDialogs.clear();
        m_view->Export(ExportOriginal);
        // Must not open a dialog, which is why exactly one is expected below.
        m_view->Export(ExportVCards);  // no such kind here
        ASSERT_EQ(m_ui.saveDialogs.size(), 1u);
        EXPECT_EQ(m_ui.saveDialogs[0].title, "Export to plist file");
        EXPECT_EQ(m_ui.saveDialogs[0].defaultName, "History");
        EXPECT_EQ(m_ui.saveDialogs[0].filter, "Property List File (*.plist)|*.plist");
    }
    // The loop leaves the iOS 12 page open, so the exports from here on are those of the database
    // form. The save paths are queued in the order of the four exports below.
    const wxString html = m_dir / "h.html", csv = m_dir / "h.csv", xls = m_dir / "h.xls", db = m_dir / "History";
    m_ui.saveFiles = {db, html, csv, xls};
    m_view->Export(ExportOriginal);
    m_view->Export(ExportOwnFormat);
    m_view->Export(ExportCsv);
    m_view->Export(ExportXls);
    // One dialog is left from the loop's last pass and four are new, so index 2 is the HTML
    // export.
    ASSERT_EQ(m_ui.saveDialogs.size(), 5u);
    EXPECT_EQ(m_ui.saveDialogs[2].defaultName, "History.html");
    EXPECT_EQ(m_ui.saveDialogs[3].defaultName, "History.csv");
    EXPECT_EQ(m_ui.saveDialogs[4].defaultName, "History.xls");
    // Three notices for four exports: the copy of the original reports no record count.
    EXPECT_EQ(m_ui.Texts(),
              (std::vector<wxString>{"6 records exported.", "6 records exported.", "6 records exported."}));
    std::string out;
    ASSERT_EQ(RunPython("import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('select count(*) from "
                        "history_visits').fetchone()[0])",
                        {db.utf8_string()}, &out),
              0);
    EXPECT_EQ(out, "6\n");
    // Prints each link as "href|text". The parser decodes character references, so a title such as
    // "Bread <basics> & more" matches only if the page escaped it properly.
    ASSERT_EQ(RunPython(R"(
import html.parser, sys
class P(html.parser.HTMLParser):
    def handle_starttag(self, tag, attrs):
        if tag == 'a': print(dict(attrs)['href'], end='|')
    def handle_data(self, data):
        if self.lasttag == 'a' and data.strip(): print(data)
        self.lasttag = None
P(convert_charrefs=True).feed(open(sys.argv[1], encoding='utf-8').read())
)",
                        {html.utf8_string()}, &out),
              0);
    // Entries without a title use their address as the link text, although their title cell in the
    // list is empty.
    EXPECT_EQ(out,
              "https://www.bbc.co.uk/news|BBC News - Home\nhttps://en.wikipedia.org/wiki/Edinburgh|Edinburgh - Wikipedia\n"
              "http://bread.example/?a=1&b=2|Bread <basics> & more\nhttps://www.apple.com/|https://www.apple.com/\n"
              "https://maps.example/|https://maps.example/\nhttps://news.example/today|Today's news\n");
    // Prints only the first three columns of the first record, which keeps the formatted date out
    // of the comparison.
    ASSERT_EQ(RunPython("import csv,sys\nrows=list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))\n"
                        "print(len(rows)); print('|'.join(rows[0])); print('|'.join(rows[1][:3]))",
                        {csv.utf8_string()}, &out),
              0);
    EXPECT_EQ(out, "7\nTitle|URL|Count|Last Visit\nBBC News - Home|https://www.bbc.co.uk/news|12\n");
    std::vector<XlsCell> cells;
    std::vector<std::string> sheets;
    std::string error;
    ASSERT_TRUE(ReadXlsWithXlrd(xls, cells, &sheets, &error)) << error;
    EXPECT_EQ(sheets, (std::vector<std::string>{"History"}));
    EXPECT_EQ(cells.at(3).text, "Last Visit");
    // Cells come row by row with four columns, so index 6 is row 1, column 2 (1 * 4 + 2): the
    // count of the first record.
    EXPECT_EQ(cells.at(6).text, "12");
}

TEST_F(SafariHistoryViewTest, OneBadTitleLeavesEveryEntryOnThePage) {
    std::vector<FixtureHistoryEntry> entries = SampleHistoryEntries();
    // MARKQ is a plain ASCII marker that is easy to find in either form; the bad bytes replace it
    // after the list has been built.
    entries.push_back({"https://bad.example/", "MARKQ", 3, "400000100"});
    const std::string xml = SafariHistoryPlistXml(entries);
    // The cases are a character reference to a lone surrogate, the same surrogate as raw bytes in
    // XML, and a non-ASCII byte inside a binary ASCII string.
    for (const auto& [major, bytes, bad] : {std::make_tuple(3, xml, std::string("MA&#xD800;RK")),
                                            std::make_tuple(3, xml, std::string("MA\xED\xA0\x80RK")),
                                            std::make_tuple(5, ToBinaryPlist(xml), std::string("MARK\xE9"))}) {
        SCOPED_TRACE(bad);
        m_plist = bytes;
        // The binary case swaps five bytes for five ("MARK" and one byte), so the string's length
        // and the offsets in the file still hold. XML has no such limit.
        m_plist.replace(m_plist.find("MARKQ"), 5, bad);
        Open(major, entries);
        EXPECT_TRUE(m_ui.messages.empty());
        const std::vector<wxString> titles = Column(0);
        ASSERT_EQ(titles.size(), 6u);
        EXPECT_NE(std::find(titles.begin(), titles.end(), "BBC News - Home"), titles.end());
        const auto damaged =
            std::find_if(titles.begin(), titles.end(), [](const wxString& t) { return t.StartsWith("MA"); });
        ASSERT_NE(damaged, titles.end());
        EXPECT_TRUE(damaged->Contains(wxString::FromUTF8("\xEF\xBF\xBD"))) << *damaged;
        // In the XML cases the damage lies in the middle and "RK" must survive after it. In the
        // binary case the bad byte is the last one, so the title ends with the replacement
        // character U+FFFD.
        EXPECT_TRUE(damaged->EndsWith(bad.back() == 'K' ? "RK" : wxString::FromUTF8("\xEF\xBF\xBD")));
        m_view->Close();
    }
}
