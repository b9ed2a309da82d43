// The calendar page on backups of both schemas: its list, delete written back into the backup,
// and its four exports as outside readers see them.

#include "views/CalendarView.h"

#include "backup/BackupRecords.h"
#include "platform/AppServices.h"
#include "tests/backup/StoreEdits.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/CalendarFixture.h"
#include "tests/support/DeviceDatabaseFixture.h"
#include "tests/support/OutsideReaders.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"
#include "tests/views/ViewTesting.h"
#include "views/CalendarEvents.h"
#include "views/DeviceDate.h"
#include "views/ViewExports.h"
#include "views/ViewMenus.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dir.h>
#include <wx/frame.h>

using namespace testing_support;

namespace {

// The domain and the path inside it, joined by a slash. A fixture that adds the calendar by hand
// must use the same two parts, or Open looks for a file the backup doesn't list.
const wxString kKey = "HomeDomain/Library/Calendar/Calendar.sqlitedb";

// Holds one calendar page in a shown frame, with RecordingUi collecting messages and save dialogs
// and supplying the answers. A test opens a backup, drives the page through menu ids and list
// events, then reads the list, the recorded messages or the files written.
class CalendarViewTest : public testing::Test {
protected:
    // DateTimeFormat is a global, so m_format takes its old value in the initializer, before the
    // body overwrites it. The sort toggle outlives a view too and is reset, so that a test's first
    // click on a column doesn't depend on the tests before it.
    CalendarViewTest() : m_format(DateTimeFormat) {
        // Four-digit years, so that the list's date sort reads 2040 as 2040.
        DateTimeFormat = "%Y-%m-%d %H:%M:%S";
        sort_toggle_for_tests::Reset();
        m_frame = new wxFrame(nullptr, wxID_ANY, "calendar", wxDefaultPosition, wxSize(1000, 600));
        m_view = new CCalendarView(m_frame);
        m_frame->Show();
    }
    // The view closes first, while m_backup, which it writes to, still exists: members are
    // destroyed only after this body. Destroy merely queues the frame for deletion, and
    // ProcessIdle carries it out here rather than during a later test.
    ~CalendarViewTest() override {
        m_view->Close();
        m_frame->Destroy();
        wxTheApp->ProcessIdle();
        DateTimeFormat = m_format;
    }
    // The sample calendars in a backup of version, with damage (SQL) done to the database.
    void OpenBackup(const std::string& version, const std::string& damage = "") {
        // stoi stops at the first dot, so "9.3.5" picks the schema for 9. For damage the same
        // sample is built again, changed with SQL, and put in place of the last file in the spec,
        // which has to be the calendar AddSampleCalendar just added.
        BackupFixtureSpec spec;
        spec.productVersion = version;
        AddSampleCalendar(spec, std::stoi(version));
        if (!damage.empty()) {
            CalendarDbBuilder db(std::stoi(version));
            FillSampleCalendar(db);
            db.Db().Exec(damage);
            spec.files.back().content = db.Bytes();
        }
        std::string reason;
        ASSERT_TRUE(WriteBackupFixture(m_dir / "backup", spec, &reason)) << reason;
        // Assigning here destroys the backup loaded before. A test that opens a second one must
        // close the view first, since the view keeps working on the object it was given.
        m_backup = store_edits::Load(m_dir / "backup");
        AgeStoredFiles(*m_backup);
        ASSERT_TRUE(m_view->Open(m_backup.get(), "", kKey));
    }
    wxString Stored() { return store_edits::Find(*m_backup, kKey)->DataPath(); }
    // Cells come in the order shown, so after SortBy the result follows the sort and not the order
    // in which the events were read.
    std::vector<wxString> Column(int column) {
        std::vector<wxString> cells;
        for (long r = 0; r < m_view->List()->GetItemCount(); ++r) cells.push_back(m_view->List()->GetCellText(r, column));
        return cells;
    }
    // Adds to the selection: rows selected earlier stay selected, which is how a test picks
    // several events.
    void SelectRow(long row) { m_view->List()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED); }
    // Calls the list's click handler directly with a made-up header click. A second click on the
    // same column may turn the order round, hence the resets between passes that sort by one
    // column.
    void SortBy(int column) {
        wxListEvent click(wxEVT_LIST_COL_CLICK, m_view->List()->GetId());
        click.m_col = column;
        m_view->List()->OnColumnClick(click);
    }

    wxString m_format;
    RecordingUi m_ui;
    TempDir m_dir;
    wxFrame* m_frame;
    CCalendarView* m_view;
    std::unique_ptr<CBackupDeviceInfo> m_backup;
};

}  // namespace

TEST_F(CalendarViewTest, BothSchemasListEveryEventAndSortByTheirDates) {
    for (const char* version : {"4.3.3", "9.3.5"}) {
        SCOPED_TRACE(version);
        OpenBackup(version);
        ASSERT_EQ(m_view->List()->GetColumnCount(), 13);
        EXPECT_EQ(view_export::GetListColumnTitle(m_view->List(), 12), "URL");
        EXPECT_EQ(Column(0), (std::vector<wxString>{"Home", "Home", "Work", "Work", "Work"}));
        EXPECT_EQ(m_view->m_events.size(), 5u);
        // Row 0 is the dentist while the list is unsorted. Its URL shows up only with the newer
        // schema; with the older one the column is still there, but the cell is blank.
        EXPECT_EQ(Column(12)[0], version[0] == '4' ? "" : "https://dentist.example/appointments");
        // By start: the 2040 trip last, the all-day birthday on its own day.
        SortBy(CalColStarts);
        EXPECT_EQ(Column(CalColSummary),
                  (std::vector<wxString>{"Team sync", "Dentist", "Call Tokyo office, \"Q3\"; bring notes\\slides",
                                         "Mum's birthday", "Trip to Lisbon"}));
        // The birthday is compared with a fixed text because an all-day event has to show midnight
        // of its own date. The trip's expected text goes through DeviceDateTime, as a moment in
        // time.
        EXPECT_EQ(Column(CalColStarts)[3], "2016-06-02 00:00:00");
        EXPECT_EQ(Column(CalColStarts)[4], DeviceDateTime(1235919600).Format(DateTimeFormat));
        m_view->Close();
        // The next pass clicks the same column and expects the same order, so the toggle must
        // start afresh.
        sort_toggle_for_tests::Reset();
    }
    EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(CalendarViewTest, DeleteTakesTheSelectedEventsOutOfTheBackupWhenSaved) {
    for (const char* version : {"4.3.3", "9.3.5"}) {
        SCOPED_TRACE(version);
        OpenBackup(version);
        // Rows 0 and 1 are now Call Tokyo office and Dentist. Unsorted, they were the two Home
        // events, so a delete that took row numbers for reading order would remove Mum's birthday
        // and leave the Tokyo call.
        SortBy(CalColSummary);  // rows no longer in reading order
        SelectRow(0);            // Call Tokyo office
        SelectRow(1);            // Dentist
        EXPECT_TRUE(CommandEnabled(m_view, wxID_DELETE));
        SendCommand(m_view, wxID_DELETE);
        EXPECT_EQ(Column(CalColSummary), (std::vector<wxString>{"Mum's birthday", "Team sync", "Trip to Lisbon"}));
        EXPECT_TRUE(m_view->m_modified);
        // Up to here only the list and m_modified show the delete. Closing writes it to the stored
        // database, which Python then opens on its own, without the view's code.
        m_view->Close();
        const bool old = version[0] == '4';
        std::string out;
        ASSERT_EQ(RunPython(std::string("import sqlite3,sys\ndb = sqlite3.connect(sys.argv[1])\n"
                                        "print('|'.join(r[0] for r in db.execute('select summary from ") +
                                (old ? "Event" : "CalendarItem") +
                                " order by ROWID')))\n"
                                "print(db.execute('select count(*) from Alarm').fetchone()[0])\n",
                            {Stored().utf8_string()}, &out),
                  0);
        // The dentist's three alarms went with it (the database's own trigger); the others' stay.
        EXPECT_EQ(out, "Mum's birthday|Team sync|Trip to Lisbon\n3\n");
        sort_toggle_for_tests::Reset();
    }
    EXPECT_TRUE(m_ui.messages.empty());

    OpenBackup("9.3.5");
    // Set after loading, so the events are read as usual and only the change is refused. The row
    // is selected so that Delete has something to refuse; the message must come with all five rows
    // kept and nothing marked as modified.
    m_backup->m_encrypted = true;
    SelectRow(0);
    SendCommand(m_view, wxID_DELETE);
    EXPECT_EQ(m_ui.Texts(), (std::vector<wxString>{"Can't modify an encrypted backup."}));
    EXPECT_EQ(m_view->List()->GetItemCount(), 5);
    EXPECT_FALSE(m_view->m_modified);
}

TEST_F(CalendarViewTest, EachExportWritesWhatOutsideReadersRead) {
    OpenBackup("9.3.5");
    // Puts the list in an order other than the one it was read in, so the CSV and Excel checks can
    // tell whether an export follows the screen.
    SortBy(CalColSummary);
    const std::vector<wxString> sorted = Column(CalColSummary);
    const wxString db = m_dir / "out.sqlitedb", csv = m_dir / "out.csv", xls = m_dir / "out.xls";
    // The iCalendar export may write several files, and the test counts all files in the folder,
    // so it gets one without the backup and the other exports.
    TempDir icsDir;
    const wxString ics = icsDir / "Calendar.ics";
    // Answers are used up in order, so these paths must line up with the ids below: database, CSV,
    // Excel, iCalendar.
    m_ui.saveFiles = {db, csv, xls, ics};
    for (int id : {1025, 2021, 2020, 2023}) SendCommand(m_view, id);
    ASSERT_EQ(m_ui.saveDialogs.size(), 4u);
    const std::pair<const char*, const char*> dialogs[] = {
        {"Export to database file", "Calendar.sqlitedb"}, {"Export to CSV text file", "Calendar.csv"},
        {"Export to Excel file", "Calendar.xls"}, {"Export to ICAL file", "Calendar.ics"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(m_ui.saveDialogs[i].title, dialogs[i].first);
        EXPECT_EQ(m_ui.saveDialogs[i].defaultName, dialogs[i].second);
    }
    EXPECT_EQ(m_ui.saveDialogs[0].filter, "SQLite Database File (*.sqlitedb)|*.sqlitedb");
    EXPECT_EQ(m_ui.saveDialogs[3].filter, "iCalendar File (*.ics)|*.ics");
    // Four exports leave three messages, so one of them ends without a count. The iCalendar export
    // gives one total for all its files, not one for each.
    EXPECT_EQ(m_ui.Texts(), (std::vector<wxString>(3, "5 records exported.")));

    std::string out;
    ASSERT_EQ(RunPython("import sqlite3,sys\nprint(sqlite3.connect(sys.argv[1]).execute("
                        "'select count(*) from CalendarItem').fetchone()[0])",
                        {db.utf8_string()}, &out),
              0);
    EXPECT_EQ(out, "5\n");

    // CSV: the 13 titles, then the rows as sorted.
    ASSERT_EQ(RunPython("import csv,sys\nrows = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))\n"
                        "print(len(rows[0]), rows[0][0], rows[0][12])\n"
                        "for r in rows[1:]: print(r[1].replace('\\n', '\\\\n'), '|', r[8], '|', r[10])",
                        {csv.utf8_string()}, &out),
              0);
    // csv.reader yields only strings, so None is text found in the file, not Python's value. The
    // last column shows three kinds of alarm: minutes before, at the event itself, and a fixed
    // date. The dentist has three alarms, yet one is shown here.
    EXPECT_EQ(out,
              "13 Calendar URL\n"
              "Call Tokyo office, \"Q3\"; bring notes\\slides | None | \n"
              "Dentist |  | 15 minutes before\n"
              "Mum's birthday | Yearly | At time of event\n"
              "Team sync |  | " + DeviceDateTime(484470000).Format(DateTimeFormat).utf8_string() + "\n"
              "Trip to Lisbon |  | \n");

    // Excel: the sheet "History", every cell text, rows as sorted.
    std::vector<XlsCell> cells;
    std::vector<std::string> sheets;
    std::string error;
    ASSERT_TRUE(ReadXlsWithXlrd(xls, cells, &sheets, &error)) << error;
    EXPECT_EQ(sheets, (std::vector<std::string>{"History"}));
    std::vector<wxString> xlsSummaries;
    for (const XlsCell& cell : cells)
        if (cell.col == CalColSummary && cell.row > 0) xlsSummaries.push_back(wxString::FromUTF8(cell.text.c_str()));
    EXPECT_EQ(xlsSummaries, sorted);
    EXPECT_EQ(std::count_if(cells.begin(), cells.end(), [](const XlsCell& c) { return c.row == 0; }), 13);

    // iCalendar: one file per calendar beside the chosen one, both read by python3-icalendar.
    wxArrayString files;
    wxDir::GetAllFiles(icsDir.Path(), &files);
    // The directory listing has no promised order. Sorted, Calendar-Home.ics comes first because a
    // hyphen sorts before a dot; Work's events are in the file with the chosen name.
    files.Sort();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(files[0].EndsWith("/Calendar-Home.ics"));
    EXPECT_TRUE(files[1].EndsWith("/Calendar.ics"));
    ASSERT_EQ(RunPython("import icalendar,sys\nfor p in sys.argv[1:]:\n"
                        "    c = icalendar.Calendar.from_ical(open(p,'rb').read())\n"
                        "    print(c['X-WR-CALNAME'], sorted(str(e['SUMMARY']) for e in c.walk('VEVENT')))",
                        {files[0].utf8_string(), files[1].utf8_string()}, &out),
              0);
    // Python prints these lists in its own notation: a text with an apostrophe gets double quotes,
    // and the single backslash in the Tokyo summary appears doubled.
    EXPECT_EQ(out,
              "Home ['Dentist', \"Mum's birthday\"]\n"
              "Work ['Call Tokyo office, \"Q3\"; bring notes\\\\slides', 'Team sync', 'Trip to Lisbon']\n");
}

TEST_F(CalendarViewTest, CalendarsOfLongTitlesEachGetAnICalendarFile) {
    std::string cyrillic;
    for (int i = 0; i < 140; ++i) cyrillic += "\xD0\x96";  // 280 bytes
    // Titles that strain file names: two over 255 bytes that differ only after byte 280, so names
    // cut short would collide, and one of 304 bytes that already ends in the extension.
    const std::vector<std::string> titles = {"Home", cyrillic, cyrillic + "x", std::string(300, 'w') + ".ics", "Work"};
    CalendarDbBuilder calendar(9);
    for (const std::string& title : titles) {
        CalEvent event;
        event.calendar = calendar.AddCalendar(title);
        // Six bytes are three whole Cyrillic letters, so the cut never splits a character and the
        // summary stays valid UTF-8.
        event.summary = "In " + title.substr(0, 6);
        event.start = 500000000;
        event.end = 500003600;
        event.zone = "Europe/London";
        calendar.Add(event);
    }
    BackupFixtureSpec spec;
    spec.productVersion = "9.3.5";
    spec.files = {{"HomeDomain", "Library/Calendar/Calendar.sqlitedb", calendar.Bytes()}};
    std::string reason;
    ASSERT_TRUE(WriteBackupFixture(m_dir / "backup", spec, &reason)) << reason;
    m_backup = store_edits::Load(m_dir / "backup");
    AgeStoredFiles(*m_backup);
    ASSERT_TRUE(m_view->Open(m_backup.get(), "", kKey));
    ASSERT_EQ(m_view->List()->GetItemCount(), 5);

    TempDir icsDir;
    m_ui.saveFiles = {icsDir / "Calendar.ics"};
    SendCommand(m_view, 2023);
    EXPECT_EQ(m_ui.Texts(), (std::vector<wxString>{"5 records exported."}));
    wxArrayString files;
    wxDir::GetAllFiles(icsDir.Path(), &files);
    // Five files for five calendars shows that no shortened name overwrote another.
    ASSERT_EQ(files.size(), 5u);
    std::vector<std::string> paths;
    for (const wxString& file : files) {
        // Measured in UTF-8 bytes: the Cyrillic title is only 140 characters and would pass a
        // count of characters.
        EXPECT_LE(wxFileName(file).GetFullName().utf8_string().size(), 255u) << file;
        EXPECT_TRUE(file.EndsWith(".ics")) << file;
        paths.push_back(file.utf8_string());
    }
    // Each file holds its calendar under the calendar's whole title.
    std::string out;
    ASSERT_EQ(RunPython("import icalendar,sys\nnames = []\nfor p in sys.argv[1:]:\n"
                        "    c = icalendar.Calendar.from_ical(open(p,'rb').read())\n"
                        "    names.append('%s %d' % (c['X-WR-CALNAME'], len(c.walk('VEVENT'))))\n"
                        "print('\\n'.join(sorted(names)))",
                        paths, &out),
              0);
    std::vector<std::string> sortedTitles = titles;
    // Byte order of UTF-8 matches the code point order Python sorts by, so both sides list the
    // titles alike.
    std::sort(sortedTitles.begin(), sortedTitles.end());
    std::string expected;
    for (const std::string& title : sortedTitles) expected += title + " 1\n";
    EXPECT_EQ(out, expected);
}

TEST_F(CalendarViewTest, AFailedICalendarFileIsReportedWithoutACount) {
    OpenBackup("9.3.5");
    // The folder doesn't exist, so neither the Home nor the Work file can be opened.
    m_ui.saveFiles = {m_dir / "missing-folder/Calendar.ics"};
    SendCommand(m_view, ViewExportIcal);
    ASSERT_EQ(m_ui.Texts().size(), 2u);  // one per calendar, and no "records exported."
    for (const wxString& text : m_ui.Texts()) EXPECT_TRUE(text.StartsWith("Could not open file for writing.")) << text;
}

TEST_F(CalendarViewTest, SearchSelectAllAndTheToolsFollowTheViewsState) {
    EXPECT_FALSE(CommandEnabled(m_view, 1025));
    EXPECT_FALSE(CommandEnabled(m_view, wxID_DELETE));
    OpenBackup("9.3.5");
    EXPECT_TRUE(CommandEnabled(m_view, 1025));
    EXPECT_FALSE(CommandEnabled(m_view, wxID_DELETE));
    EXPECT_TRUE(CommandEnabled(m_view, 1002));
    SendCommand(m_view, wxID_SELECTALL);
    EXPECT_EQ(m_view->List()->GetSelectedItemCount(), 5);
    EXPECT_TRUE(CommandEnabled(m_view, wxID_DELETE));

    // A search saves first: a delete made before it is in the backup.
    m_view->List()->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    SendCommand(m_view, wxID_DELETE);  // all but the dentist
    ASSERT_TRUE(RunSearch(m_view, "room"));
    EXPECT_FALSE(m_view->m_modified);
    EXPECT_TRUE(Column(CalColSummary).empty());  // the sync went with the delete
    ASSERT_TRUE(RunSearch(m_view, ""));
    EXPECT_EQ(Column(CalColSummary), (std::vector<wxString>{"Dentist"}));
    ASSERT_TRUE(RunSearch(m_view, "main st"));  // the location, a row of its own from iOS 5 on
    EXPECT_EQ(Column(CalColSummary), (std::vector<wxString>{"Dentist"}));

    // Shared tool ids stop at the view (the restore's notice answered Cancel).
    EXPECT_TRUE(m_ui.messages.empty());
    int frameCommands = 0;
    m_ui.answers = {wxCANCEL};
    // Menu commands travel up to the parent window unless handled. These handlers on the frame
    // would count any that got past the view.
    for (int id : {int(wxID_DELETE), 1002}) m_frame->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++frameCommands; }, id);
    for (int id : {int(wxID_DELETE), 1002}) SendCommand(m_view, id);
    EXPECT_EQ(frameCommands, 0);
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.messages[0].caption, "Notice");
}

TEST_F(CalendarViewTest, AnEventWithoutAStartIsListedButLeftOutOfTheICalendarFileAndItsCount) {
    // SQLite reads 9e999 as infinity, which gives the event a start that is no date, while its end
    // stays valid and is still listed.
    OpenBackup("9.3.5", "update CalendarItem set start_date=9e999 where summary='Dentist'");
    SortBy(CalColSummary);
    const std::vector<wxString> summaries = Column(CalColSummary);
    ASSERT_EQ(summaries.size(), 5u);
    EXPECT_EQ(summaries[1], "Dentist");
    EXPECT_EQ(Column(CalColStarts)[1], "");
    EXPECT_EQ(Column(CalColEnds)[1], DeviceDateTime(484582500).Format(DateTimeFormat));
    // A row deleted before the first iCalendar file stays out of it too.
    SelectRow(4);  // Trip to Lisbon
    SendCommand(m_view, wxID_DELETE);
    TempDir icsDir;
    m_ui.saveFiles = {icsDir / "Calendar.ics"};
    SendCommand(m_view, ViewExportIcal);
    // Five events, less the deleted trip and the dentist without a start, make three.
    EXPECT_EQ(m_ui.Texts(), (std::vector<wxString>{"3 records exported."}));
    wxArrayString files;
    wxDir::GetAllFiles(icsDir.Path(), &files);
    files.Sort();
    ASSERT_EQ(files.size(), 2u);
    std::string out;
    ASSERT_EQ(RunPython("import icalendar,sys\nfor p in sys.argv[1:]:\n"
                        "    c = icalendar.Calendar.from_ical(open(p,'rb').read())\n"
                        "    assert all('DTSTART' in e for e in c.walk('VEVENT'))\n"
                        "    print(c['X-WR-CALNAME'], sorted(str(e['SUMMARY']) for e in c.walk('VEVENT')))",
                        {files[0].utf8_string(), files[1].utf8_string()}, &out),
              0)
        << out;
    EXPECT_EQ(out,
              "Home [\"Mum's birthday\"]\n"
              "Work ['Call Tokyo office, \"Q3\"; bring notes\\\\slides', 'Team sync']\n");
}
