// The notes page: its list of both schemas, search, delete, the three exports read back by
// outside readers, and its menus and tool rules.

#include "views/NotesView.h"

#include "backup/BackupRecords.h"
#include "controls/EmptyNote.h"
#include "forms/NoteEditDlg.h"
#include "platform/AppServices.h"
#include "views/DeviceDate.h"
#include "views/ViewExports.h"
#include "views/ViewMenus.h"
#include "tests/backup/StoreEdits.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/DeviceDatabaseFixture.h"
#include "tests/support/OutsideReaders.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowDriving.h"
#include "tests/views/InfoViewTesting.h"
#include "tests/views/ViewTesting.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/filesys.h>
#include <wx/html/htmlwin.h>
#include <wx/uiaction.h>

using namespace testing_support;

namespace {

// Drives a CNotesView on backups built for each test, with notes.db for iOS 3 and notes.sqlite for
// later versions. Edits go to the view's working copy and reach the backup's file when the view
// closes or a search starts; the list shows the first state and StoredCount() reads the second. A
// recording UI stands in for message boxes and file dialogs, ModalScripts plays the user in the
// note editor, and the exported files are read back by Python. The list's sort state outlives a
// view, so it is reset for each test.
const wxString kSqliteKey = "HomeDomain/Library/Notes/notes.sqlite";
const wxString kDbKey = "HomeDomain/Library/Notes/notes.db";

class NotesViewTest : public info_view_testing::ViewTest<CNotesView> {
protected:
    // A column click in one test would otherwise decide the order in which the next test's list is
    // sorted.
    NotesViewTest() { sort_toggle_for_tests::Reset(); }
    // Opens the view on a backup of that iOS version (3: notes.db), as the notebook does.
    void OpenBackup(const std::string& version) {
        // The key and the schema have to agree: "3.1.3" gives notes.db with the old tables, while
        // "9.3.5" gives notes.sqlite. The test looks at the first character alone.
        ViewTest::OpenBackup(version, version[0] == '3' ? kDbKey : kSqliteKey,
                             [](BackupFixtureSpec& spec, int major) { AddSampleNotes(spec, major == 3, false); });
    }
    // Reads the file the backup stores, not the view's copy, so it shows what has been saved so
    // far. It opens read-only, so a check can't alter what the next one sees.
    int64_t StoredCount(const char* sql) {
        wxSQLite3Database db;
        db.Open(Stored(), wxEmptyString, WXSQLITE_OPEN_READONLY);
        return db.ExecuteScalar(sql);
    }
    // The titles come in the order the list shows them, so comparing the result checks the sort as
    // well as the content.
    std::vector<wxString> Titles() {
        std::vector<wxString> titles;
        for (long r = 0; r < m_view->List()->GetItemCount(); ++r) titles.push_back(m_view->List()->GetCellText(r, 1));
        return titles;
    }
    // Adds to the selection without clearing the rows selected before.
    void SelectRow(long row) {
        m_view->List()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    // A row the user clicks: selected, and the list says so.
    void ClickRow(long row) {
        SelectRow(row);
        wxListEvent selected(wxEVT_LIST_ITEM_SELECTED, m_view->List()->GetId());
        // The event carries the row itself, and the row is selected before the event is sent, so a
        // handler finds the same answer whichever of the two it reads.
        selected.m_itemIndex = row;
        selected.SetEventObject(m_view->List());
        m_view->List()->GetEventHandler()->ProcessEvent(selected);
    }
};

}  // namespace

TEST_F(NotesViewTest, BothSchemasListNewestFirstWithTheirDatesAndKeys) {
    size_t count = 0;
    const SampleNote* notes = SampleNotes(&count);
    for (const char* version : {"3.1.3", "9.3.5"}) {
        OpenBackup(version);
        // An ASSERT, because the loop below reads this many rows from the list.
        ASSERT_EQ(m_view->List()->GetItemCount(), long(count)) << version;
        for (size_t i = 0; i < count; ++i) {
            // The samples are stored newest first, so list row i must be sample i.
            EXPECT_EQ(m_view->List()->GetCellText(long(i), 1), wxString::FromUTF8(notes[i].title));
            // notes.sqlite stores a fraction of a second: the whole second shows.
            EXPECT_EQ(m_view->List()->GetCellText(long(i), 0), FormatDeviceDate(notes[i].created));
            // The row data is the note's key in the database. It ties a row to its record however
            // the list is sorted.
            EXPECT_EQ(long(m_view->List()->RowData(long(i))), notes[i].key);
        }
        EXPECT_EQ(view_export::GetListColumnTitle(m_view->List(), 0), "Create");
        // The same view serves both versions, so it lets go of the first backup before the second
        // is opened.
        m_view->Close();
    }
}

TEST_F(NotesViewTest, SearchSavesFirstThenShowsOnlyMatchesAndCancelShowsAll) {
    OpenBackup("9.3.5");
    SelectRow(0);
    Command(wxID_DELETE);  // "Packing list"
    ASSERT_TRUE(m_view->m_modified);
    Search("plumb");
    EXPECT_EQ(Titles(), (std::vector<wxString>{"Call the plumber"}));
    EXPECT_FALSE(m_view->m_modified);
    // Five notes less the deleted one. Without the save, the search would lose the delete or list
    // the note again.
    EXPECT_EQ(StoredCount("select count(*) from znote"), 4);  // written back before the search
    EXPECT_TRUE(m_view->m_loaded);
    Search("'");  // a quote is only a character of the pattern
    EXPECT_TRUE(Titles().empty());
    EXPECT_TRUE(m_view->m_loaded);
    Search("_");  // LIKE's wildcards keep their meaning; a note without a body never matches
    // The underscore matches any one character. Of the four notes left, one has no body, so three
    // match, while the empty search below lists all four.
    EXPECT_EQ(Titles().size(), 3u);
    Search("");
    EXPECT_EQ(Titles().size(), 4u);
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.messages[0].text;
}

TEST_F(NotesViewTest, DeleteChangesOnlyTheCopyUntilTheViewIsSaved) {
    OpenBackup("9.3.5");
    SelectRow(1);  // "Call the plumber", key 2
    Command(wxID_DELETE);
    // The list has dropped the note while the stored file still counts five: the delete has
    // reached the working copy alone.
    EXPECT_EQ(m_view->List()->GetItemCount(), 4);
    EXPECT_TRUE(m_view->m_modified);
    EXPECT_EQ(StoredCount("select count(*) from znote"), 5);
    m_view->Close();
    EXPECT_EQ(StoredCount("select count(*) from znote where z_pk=2"), 0);
    // The body is a row of its own, so a delete that forgot it would leave text behind that no
    // note owns.
    EXPECT_EQ(StoredCount("select count(*) from znotebody where zowner=2"), 0);
    EXPECT_EQ(StoredCount("select count(*) from znote"), 4);

    OpenBackup("3.1.3");
    SelectRow(1);
    Command(wxID_DELETE);
    m_view->Close();
    EXPECT_EQ(StoredCount("select count(*) from Note where ROWID=2"), 0);
    EXPECT_EQ(StoredCount("select count(*) from note_bodies where note_id=2"), 1);  // kept, as the device does
    // The old schema also logs each change: type 2 stands for this delete, and type 0 for the new
    // note in the editor's test.
    EXPECT_EQ(StoredCount("select count(*) from NoteChanges where record=2 and type=2"), 1);
    EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(NotesViewTest, AnEncryptedBackupRefusesTheDelete) {
    OpenBackup("9.3.5");
    // The sample itself is not encrypted. Setting the flag after opening shows that the command
    // looks at it when it runs.
    m_backup->m_encrypted = true;
    SelectRow(0);
    Command(wxID_DELETE);
    EXPECT_EQ(m_ui.Texts(), (std::vector<wxString>{"Can't modify an encrypted backup."}));
    EXPECT_EQ(m_view->List()->GetItemCount(), 5);
    EXPECT_FALSE(m_view->m_modified);
}

TEST_F(NotesViewTest, EachExportKindWritesAFileThatOutsideReadersRead) {
    OpenBackup("9.3.5");
    // Cancelled dialogs write nothing and say nothing.
    m_view->Export(ExportOriginal);
    // No file names are queued yet, so both dialogs come back as cancelled.
    m_view->Export(ExportCsv);
    ASSERT_EQ(m_ui.saveDialogs.size(), 2u);
    EXPECT_EQ(m_ui.saveDialogs[0].title, "Export to database file");
    EXPECT_EQ(m_ui.saveDialogs[0].defaultName, "notes.sqlite");
    EXPECT_EQ(m_ui.saveDialogs[0].filter, "SQLite Database File (*.sqlite)|*.sqlite");
    EXPECT_EQ(m_ui.saveDialogs[0].parent, m_view);
    EXPECT_EQ(m_ui.saveDialogs[1].title, "Export to CSV text file");
    EXPECT_EQ(m_ui.saveDialogs[1].defaultName, "notes.csv");
    EXPECT_TRUE(m_ui.messages.empty());

    const wxString db = m_dir / "out.sqlite", csv = m_dir / "out.csv", xls = m_dir / "out.xls";
    // Handed out one to each dialog, in the order of the three exports below.
    m_ui.saveFiles = {db, csv, xls};
    m_view->Export(ExportOriginal);
    // The user sorts by title before the other two exports: they follow the list's order.
    wxListEvent click(wxEVT_LIST_COL_CLICK, m_view->List()->GetId());
    // Column 1 is the title. The click is passed straight to the list's handler, and Titles() is
    // read after it to fix the order that both exports must follow.
    click.m_col = 1;
    m_view->List()->OnColumnClick(click);
    const std::vector<wxString> sorted = Titles();
    m_view->Export(ExportCsv);
    m_view->Export(ExportXls);
    m_view->Export(ExportOwnFormat);  // a kind the notes view lacks: no dialog
    // Two cancelled dialogs and three answered ones; the kind the view lacks adds none. Index 4 is
    // therefore the Excel dialog.
    EXPECT_EQ(m_ui.saveDialogs.size(), 5u);
    EXPECT_EQ(m_ui.saveDialogs[4].title, "Export to Excel file");
    EXPECT_EQ(m_ui.saveDialogs[4].filter, "Microsoft Excel File (*.xls)|*.xls");
    // Only the CSV and Excel exports report a count: the copy of the original file adds no
    // message.
    EXPECT_EQ(m_ui.Texts(), (std::vector<wxString>{"5 records exported.", "5 records exported."}));

    std::string out;
    ASSERT_EQ(RunPython("import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('select count(*) from znote')"
                        ".fetchone()[0])",
                        {db.utf8_string()}, &out),
              0);
    EXPECT_EQ(out, "5\n");

    // The raw bytes are checked first, since a CSV reader would hide the line endings. The file
    // must have no byte order mark and no carriage returns.
    const std::string bytes = ReadBytes(csv);
    EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
    // Line breaks inside a field are printed as a backslash and an n, so each record stays on one
    // line and the output can be compared as a single string.
    ASSERT_EQ(RunPython(R"(
import csv, sys
rows = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))
for r in rows:
    print('|'.join(x.replace('\n', '\\n') for x in r))
)",
                        {csv.utf8_string()}, &out),
              0);
    std::string expected = "Create|Title|Content\n";
    size_t count = 0;
    const SampleNote* notes = SampleNotes(&count);
    // Rebuilds the expected text in the list's order by finding each title among the samples. This
    // needs the titles to be unique, or a note would be added more than once.
    for (const wxString& title : sorted) {
        for (size_t i = 0; i < count; ++i) {
            if (wxString::FromUTF8(notes[i].title) != title) continue;
            // A note without a body has a null pointer here and exports as an empty last field.
            std::string body = notes[i].body ? notes[i].body : "";
            // The replacement is two characters long, so the search goes on at p + 2: in "a\nb"
            // the break at 1 becomes two characters and the next search starts at 3, on the b.
            for (size_t p = body.find('\n'); p != std::string::npos; p = body.find('\n', p + 2)) body.replace(p, 1, "\\n");
            expected += FormatDeviceDate(notes[i].created).utf8_string() + "|" + notes[i].title + "|" + body + "\n";
        }
    }
    EXPECT_EQ(out, expected);

    std::vector<XlsCell> cells;
    std::vector<std::string> sheets;
    std::string error;
    ASSERT_TRUE(ReadXlsWithXlrd(xls, cells, &sheets, &error)) << error;
    EXPECT_EQ(sheets, (std::vector<std::string>{"Notes"}));
    ASSERT_GE(cells.size(), 3u);
    EXPECT_EQ(cells[0].text, "Create");
    EXPECT_EQ(cells[2].text, "Content");
    // Row by row as the list shows it, the body in column 2.
    for (const XlsCell& cell : cells) {
        if (cell.row > 0 && cell.col == 1) {
            // Row 0 of the sheet is the header, so sheet row 1 belongs to sorted[0].
            EXPECT_EQ(wxString::FromUTF8(cell.text.c_str()), sorted[size_t(cell.row - 1)]);
        }
    }
    // The cup is outside Latin-1, so this text comes back whole only if the export keeps Unicode.
    EXPECT_EQ(std::count_if(cells.begin(), cells.end(),
                            [](const XlsCell& c) { return c.text == "Ask Anna for the recipe ☕"; }),
              1);
}

TEST_F(NotesViewTest, ToolsAndMenuEntriesFollowTheViewsState) {
    std::vector<std::pair<int, bool>> shown;
    wxPoint at;
    int choose = 0;
    // The hook takes the place of the real popup, which would wait for a user. It captures locals
    // of this test by reference, so the previous hook has to be put back at the end.
    const ViewMenuPopup previous = SetViewMenuPopup([&](wxWindow* view, wxMenu& menu, const wxPoint& point) {
        at = point;
        // Runs the view's update handlers on the menu, so the enabled states recorded next are the
        // ones a user would see.
        menu.UpdateUI(view->GetEventHandler());
        shown.clear();
        for (wxMenuItem* item : menu.GetMenuItems())
            if (!item->IsSeparator()) shown.push_back({item->GetId(), item->IsEnabled()});
        // Zero means the menu is dismissed; any other id is sent to the view as the user's choice.
        if (choose) {
            wxCommandEvent chosen(wxEVT_MENU, choose);
            chosen.SetEventObject(&menu);
            view->GetEventHandler()->ProcessEvent(chosen);
        }
    });

    // Not loaded: the menu still opens; the original file and Restore are off, CSV and Excel on.
    SendMouse(m_view->List(), wxEVT_RIGHT_DOWN, wxPoint(20, 30));
    EXPECT_EQ(shown, (std::vector<std::pair<int, bool>>{
                         {wxID_DELETE, false}, {1025, false}, {2021, true}, {2020, true}, {1002, false}}));
    // The popup's point is in the view's coordinates, while the press was given in the list's,
    // hence the way through the screen.
    EXPECT_EQ(at, m_view->ScreenToClient(m_view->List()->ClientToScreen(wxPoint(20, 30))));
    EXPECT_FALSE(Enabled(1025));
    EXPECT_FALSE(Enabled(wxID_NEW));

    OpenBackup("9.3.5");
    SendMouse(m_view->List(), wxEVT_RIGHT_DOWN, wxPoint(5, 5));
    EXPECT_EQ(shown, (std::vector<std::pair<int, bool>>{
                         {wxID_DELETE, false}, {1025, true}, {2021, true}, {2020, true}, {1002, true}}));
    EXPECT_EQ(m_view->List()->GetSelectedItemCount(), 0);  // the press selects nothing
    SelectRow(2);
    EXPECT_TRUE(Enabled(wxID_DELETE));
    EXPECT_TRUE(Enabled(1025));
    // Choosing an entry runs the view's command: here the CSV export's dialog (cancelled).
    choose = 2021;
    SendMouse(m_view->List(), wxEVT_RIGHT_DOWN, wxPoint(5, 5));
    ASSERT_EQ(m_ui.saveDialogs.size(), 1u);
    EXPECT_EQ(m_ui.saveDialogs[0].defaultName, "notes.csv");

    // The Export tool, clicked for real: a press beside the arrow exports the original file once
    // and opens nothing; a press on the arrow opens the drop-down under the tool, which stays
    // pressed while it is open.
    wxAuiToolBar* bar = FindToolBar(m_view);
    ASSERT_TRUE(bar);
    // The simulator moves the real pointer and clicks whatever window lies under it, so the frame
    // has to be on top.
    m_frame->Raise();
    Settle();
    const wxRect tool = bar->GetToolRect(1025);
    wxUIActionSimulator sim;
    choose = 0;
    bool popped = false, stickyWhileOpen = false;
    // The sticky state must be read inside the hook, because it is cleared again once the menu has
    // closed. No entry is chosen here, so the drop-down runs no command.
    SetViewMenuPopup([&](wxWindow* view, wxMenu& menu, const wxPoint& point) {
        popped = true;
        at = point;
        stickyWhileOpen = bar->GetToolSticky(1025);
        menu.UpdateUI(view->GetEventHandler());
        shown.clear();
        for (wxMenuItem* item : menu.GetMenuItems()) shown.push_back({item->GetId(), item->IsEnabled()});
    });
    // Eight pixels from the left edge is the button part of the tool; the second click, four
    // pixels from the right edge, hits the arrow.
    sim.MouseMove(bar->ClientToScreen(wxPoint(tool.x + 8, tool.y + tool.height / 2)));
    Settle();
    sim.MouseClick();
    Settle(10);
    EXPECT_FALSE(popped);
    ASSERT_EQ(m_ui.saveDialogs.size(), 2u);
    EXPECT_EQ(m_ui.saveDialogs[1].defaultName, "notes.sqlite");

    sim.MouseMove(bar->ClientToScreen(wxPoint(tool.x + tool.width - 4, tool.y + tool.height / 2)));
    Settle();
    sim.MouseClick();
    Settle(10);
    ASSERT_TRUE(popped);
    EXPECT_EQ(shown, (std::vector<std::pair<int, bool>>{{1025, true}, {2020, true}, {2021, true}}));
    // The menu hangs from the tool's lower left corner, again converted to the view's coordinates.
    EXPECT_EQ(at, m_view->ScreenToClient(bar->ClientToScreen(wxPoint(tool.x, tool.y + tool.height - 1))));
    EXPECT_TRUE(stickyWhileOpen);
    EXPECT_FALSE(bar->GetToolSticky(1025));
    // One dialog came from the CSV menu entry and one from the button, and opening the drop-down
    // adds none.
    EXPECT_EQ(m_ui.saveDialogs.size(), 2u);  // dismissed: nothing ran
    SetViewMenuPopup(previous);
}

TEST_F(NotesViewTest, SharedToolIdsNeverReachTheMainWindow) {
    int frameCommands = 0;
    // The casts give the list one element type, which a loop over a braced list needs. Command
    // events travel up to the parent window when a panel doesn't handle them, so an id that
    // slipped through would be counted here.
    for (int id : {int(wxID_DELETE), int(wxID_OPEN), int(wxID_NEW), 1002})
        m_frame->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++frameCommands; }, id);
    for (int id : {int(wxID_DELETE), int(wxID_OPEN), int(wxID_NEW), 1002}) Command(id);
    EXPECT_EQ(frameCommands, 0);
}

namespace {

// A file-system handler for the scheme "probe:" that counts what is asked of it: a preview that
// fetched what a note names would ask it.
class ProbeHandler : public wxFileSystemHandler {
public:
    // The protocol is the part before the colon: "probe:photo.png" gives "probe".
    bool CanOpen(const wxString& location) override { return GetProtocol(location) == "probe"; }
    // Notes the request and returns no file, so even a preview that asked would get nothing to
    // show.
    wxFSFile* OpenFile(wxFileSystem&, const wxString& location) override {
        asked.push_back(location);
        return nullptr;
    }
    std::vector<wxString> asked;
};

NoteEditDlg& Editor(wxDialog& dialog) {
    auto* editor = dynamic_cast<NoteEditDlg*>(&dialog);
    EXPECT_TRUE(editor);
    return *editor;
}

// A script for the note editor: set the texts, press OK.
std::function<void(wxDialog&)> EditAndOk(const wxString& title, const wxString& body) {
    // Captured by value, because the script runs later, when the arguments may be gone.
    return [title, body](wxDialog& dialog) {
        Editor(dialog).m_textTitle->SetValue(title);
        Editor(dialog).m_textBody->SetValue(body);
        Click(Editor(dialog).m_sdbSizerOK);
    };
}

}  // namespace

TEST_F(NotesViewTest, ThePreviewEscapesTheTitleFetchesNothingAndOpensLinksOnlyOnAClick) {
    OpenBackup("9.3.5");
    auto* probe = new ProbeHandler;
    wxFileSystem::AddHandler(probe);
    RecordingOpener opener;
    // The test edits the view's working copy directly, so the database has to be open before m_db
    // is used.
    m_view->OpenDatabase();
    // The note gets markup in its title and a late date. Core Data counts from 2001, so adding the
    // 978307200 seconds since 1970 gives 2214226800, more than a signed 32-bit number holds
    // (2147483647). The date also makes it the newest note, which puts it in row 0.
    m_view->m_db.ExecuteUpdate("update znote set ztitle='<b>Tom & Jerry</b>', zcreationdate=1235919600 where z_pk=4");
    m_view->m_db.ExecuteUpdate(
        "update znotebody set zcontent='<p>See <a href=\"https://example.com/x\">this</a></p>"
        "<img src=\"probe:photo.png\"><table background=\"probe:bg.png\"><tr><td>cell</td></tr></table>' "
        "where zowner=4");
    ASSERT_TRUE(m_view->Reload(m_backup.get(), ""));
    // Dates past 2038 are summed in 64 bits.
    EXPECT_EQ(m_view->List()->GetCellText(0, 0), DeviceDateTime(1235919600).Format(DateTimeFormat));
    ASSERT_EQ(m_view->List()->GetCellText(0, 1), "<b>Tom & Jerry</b>");

    wxHtmlWindow* preview = nullptr;
    // The preview is found by its type among the view's direct children.
    for (wxWindow* child : m_view->GetChildren())
        if (auto* html = dynamic_cast<wxHtmlWindow*>(child)) preview = html;
    ASSERT_TRUE(preview);
    ClickRow(0);
    // ToText() gives the text as displayed, so tags that can be read in it were escaped. The
    // body's own markup is rendered instead, and "See this" appears without its tags.
    EXPECT_TRUE(preview->ToText().Strip(wxString::both).StartsWith("<b>Tom & Jerry</b>")) << preview->ToText();
    EXPECT_NE(preview->ToText().Find("See this"), wxNOT_FOUND);
    EXPECT_TRUE(probe->asked.empty()) << probe->asked[0];

    // A click on a link goes to the shell seam, which opens web and mail addresses only; the
    // preview itself never follows it.
    const wxString page = preview->ToText();
    for (const char* href : {"https://example.com/x", "file:///etc/passwd"}) {
        wxHtmlLinkInfo link(href);
        wxHtmlLinkEvent click(preview->GetId(), link);
        click.SetEventObject(preview);
        preview->GetEventHandler()->ProcessEvent(click);
    }
    EXPECT_EQ(opener.urls, (std::vector<wxString>{"https://example.com/x"}));
    EXPECT_EQ(preview->ToText(), page);
    EXPECT_TRUE(probe->asked.empty());
    // The toolkit owns a registered handler until it is removed, so the handler is taken out first
    // and deleted here, after the last look at its list.
    wxFileSystem::RemoveHandler(probe);
    delete probe;

    // A note without a body leaves the preview as it was.
    ClickRow(4);  // "Lost body"
    EXPECT_EQ(preview->ToText(), page);
    EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(NotesViewTest, NewGoesThroughTheEditorsChecksAndWritesTheNoteAtTheTop) {
    for (const char* version : {"9.3.5", "3.1.3"}) {
        SCOPED_TRACE(version);
        OpenBackup(version);
        wxListEvent click(wxEVT_LIST_COL_CLICK, m_view->List()->GetId());
        click.m_col = 1;
        m_view->List()->OnColumnClick(click);  // sorted by title
        EXPECT_TRUE(Enabled(wxID_NEW));
        bool titleFocused = false, bodyFocused = false, stillOpen = false;
        {
            // The script runs while the dialog is modal, inside Command(). It stores what it sees
            // in locals, because the dialog is no longer open when they are checked.
            ModalScripts scripts({[&](wxDialog& dialog) {
                NoteEditDlg& editor = Editor(dialog);
                EXPECT_EQ(dialog.GetTitle(), "Note Editor");
                editor.m_textBody->SetFocus();
                Click(editor.m_sdbSizerOK);  // both empty: the title is asked for
                titleFocused = wxWindow::FindFocus() == editor.m_textTitle;
                editor.m_textTitle->SetValue(" ");  // a blank is a title
                Click(editor.m_sdbSizerOK);
                bodyFocused = wxWindow::FindFocus() == editor.m_textBody;
                stillOpen = dialog.IsModal();
                editor.m_textBody->SetValue("<div>Milk, eggs</div>");
                Click(editor.m_sdbSizerOK);
            }});
            Command(wxID_NEW);
            // OK was pressed three times in one and the same editor: a refused text doesn't close
            // it and open another.
            EXPECT_EQ(scripts.Shown(), 1);
        }
        EXPECT_EQ(m_ui.Texts(), (std::vector<wxString>{"Please enter the title of note.", "Please enter the body of note."}));
        EXPECT_TRUE(titleFocused);
        EXPECT_TRUE(bodyFocused);
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(Titles().front(), " ");  // at the top, whatever the sort
        EXPECT_EQ(Titles().size(), 6u);
        EXPECT_TRUE(m_view->m_modified);
        m_view->Close();
        if (version[0] == '9') {
            // The sample's keys end at 5, so the new note and its body both take 6 and point at
            // each other through zbody and zowner.
            EXPECT_EQ(StoredCount("select count(*) from znote where z_pk=6 and ztitle=' ' and zbody=6"), 1);
            EXPECT_EQ(StoredCount("select count(*) from znotebody where z_pk=6 and zowner=6 and "
                                  "zcontent='<div>Milk, eggs</div>'"),
                      1);
            // Core Data takes its next key from this table. Were it left at 5, the device would
            // hand out 6 a second time.
            EXPECT_EQ(StoredCount("select z_max from z_primarykey where z_name='Note'"), 6);
        } else {
            EXPECT_EQ(StoredCount("select count(*) from Note where ROWID=6 and title=' ' and summary='<div>Milk, eggs</div>'"), 1);
            EXPECT_EQ(StoredCount("select count(*) from note_bodies where note_id=6"), 1);
            EXPECT_EQ(StoredCount("select count(*) from NoteChanges where record=6 and type=0"), 1);
        }
        // The next version compares the full list of texts again, so it must start empty.
        m_ui.messages.clear();
        sort_toggle_for_tests::Reset();
    }
}

TEST_F(NotesViewTest, OpenWritesOnlyAChangedNoteAndADoubleClickOpensToo) {
    OpenBackup("9.3.5");
    SelectRow(1);  // "Call the plumber"
    {
        // Cancel, then OK with nothing changed: nothing to save either time.
        ModalScripts scripts({[](wxDialog& dialog) {
                                  EXPECT_EQ(Editor(dialog).m_textTitle->GetValue(), "Call the plumber");
                                  EXPECT_EQ(Editor(dialog).m_textBody->GetValue(), "Monday morning, about the kitchen tap.");
                                  Editor(dialog).m_textTitle->SetValue("typed, then cancelled");
                                  Click(Editor(dialog).m_sdbSizerCancel);
                              },
                              [](wxDialog& dialog) { Click(Editor(dialog).m_sdbSizerOK); }});
        Command(wxID_OPEN);
        wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, m_view->List()->GetId());
        // The row is given in the event as well, matching the selection made above.
        activated.m_itemIndex = 1;
        activated.SetEventObject(m_view->List());
        m_view->List()->GetEventHandler()->ProcessEvent(activated);
        EXPECT_EQ(scripts.Shown(), 2);
    }
    // Neither the cancelled text nor an OK on unchanged text may mark the view as modified, or
    // closing it would rewrite the backup for nothing.
    EXPECT_FALSE(m_view->m_modified);
    EXPECT_EQ(Titles()[1], "Call the plumber");
    {
        ModalScripts scripts({EditAndOk("Call the plumber today", "Tuesday instead.")});
        Command(wxID_OPEN);
    }
    EXPECT_TRUE(m_view->m_modified);
    EXPECT_EQ(Titles()[1], "Call the plumber today");
    m_view->Close();
    // The note row keeps a summary made from the body, so an edit has to update both tables.
    EXPECT_EQ(StoredCount("select count(*) from znote where z_pk=2 and ztitle='Call the plumber today' and "
                          "zsummary='Tuesday instead.'"),
              1);
    EXPECT_EQ(StoredCount("select count(*) from znotebody where zowner=2 and zcontent='Tuesday instead.'"), 1);

    // A note without a body row has nothing to edit: no editor, nothing changed.
    OpenBackup("9.3.5");
    SelectRow(4);
    {
        // With no script given, the count of 0 below says that the command opened no editor.
        ModalScripts scripts({});
        Command(wxID_OPEN);
        EXPECT_EQ(scripts.Shown(), 0);
    }
    EXPECT_FALSE(m_view->m_modified);
    EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(NotesViewTest, ALongNoteOpensWholeAndEncryptedBackupsRefuseEdits) {
    OpenBackup("9.3.5");
    wxString longBody;
    for (int i = 0; i < 3000; ++i) longBody += "b\n";  // lines: one long line is slow to lay out
    m_view->OpenDatabase();
    // The text goes into the SQL as a literal, which works because it contains no quotes.
    m_view->m_db.ExecuteUpdate("update znotebody set zcontent='" + longBody + "' where zowner=2");
    SelectRow(1);
    size_t shown = 0;
    {
        ModalScripts scripts({[&](wxDialog& dialog) {
            shown = Editor(dialog).m_textBody->GetValue().length();
            Click(Editor(dialog).m_sdbSizerOK);
        }});
        Command(wxID_OPEN);
    }
    // 3000 lines of two characters each, so the editor got the note without a limit cutting it.
    EXPECT_EQ(shown, 6000u);
    EXPECT_FALSE(m_view->m_modified);  // unchanged, so nothing was cut either

    m_backup->m_encrypted = true;
    {
        ModalScripts scripts({});
        Command(wxID_NEW);
        Command(wxID_OPEN);
        EXPECT_EQ(scripts.Shown(), 0);
    }
    // The round brackets matter: they make a list of two equal texts, one for New and one for
    // Open.
    EXPECT_EQ(m_ui.Texts(), (std::vector<wxString>(2, "Can't modify an encrypted backup.")));
    EXPECT_FALSE(m_view->m_modified);
}

// An empty notes page says why, in its list, and never shows the database's own error text.
TEST_F(NotesViewTest, AnEmptyPageSaysWhyItIsEmpty) {
    const wxString noteStore =
        "This backup keeps its notes in NoteStore.sqlite, the form of iOS 9 and later, which this page doesn't read.";
    // The right tables without a single row, which is a readable database that has no notes.
    const std::string empty = SqliteDatabaseBytes(NotesSqliteSchema());
    // Each case pairs the files in a backup with the text expected in the list. NoteStore's
    // explanation must win over "No notes." when an old, empty database lies beside it, and it
    // must be recognised by its tables when it bears the old file name.
    const struct {
        const char* what;
        std::vector<FixtureStoredFile> files;
        wxString note;
    } cases[] = {
        {"no notes database", {}, "This backup has no notes database."},
        {"a database without notes", {{"HomeDomain", "Library/Notes/notes.sqlite", empty}}, "No notes."},
        {"only NoteStore",
         {{"AppDomainGroup-group.com.apple.notes", "NoteStore.sqlite", SqliteDatabaseBytes(NoteStoreSql())}},
         noteStore},
        {"an old, empty database beside NoteStore",
         {{"HomeDomain", "Library/Notes/notes.sqlite", empty},
          {"AppDomainGroup-group.com.apple.notes", "NoteStore.sqlite", SqliteDatabaseBytes(NoteStoreSql())}},
         noteStore},
        {"NoteStore under the old name",
         {{"HomeDomain", "Library/Notes/notes.sqlite", SqliteDatabaseBytes(NoteStoreSql())}},
         noteStore},
        {"a damaged database",
         {{"HomeDomain", "Library/Notes/notes.sqlite", std::string(4096, 'x')}},
         "This backup's notes database can't be read: it is damaged or of a form this page doesn't know."},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The view still refers to the previous backup, which is destroyed when m_backup is
        // assigned below, so it has to close first.
        m_view->Close();
        BackupFixtureSpec spec;
        spec.productVersion = "10.3";
        // An unrelated file, so that the case without notes files still has something in its
        // backup.
        AddStoredFile(spec, "HomeDomain", "Library/Preferences/com.apple.springboard.plist", "<plist/>");
        for (const FixtureStoredFile& file : c.files) AddStoredFile(spec, file.domain, file.path, file.content);
        std::string reason;
        // Each case gets its own folder, case-1 to case-6, so no file of an earlier one can be
        // found.
        const wxString folder = m_dir / wxString::Format("case-%d", ++n);
        ASSERT_TRUE(WriteBackupFixture(folder, spec, &reason)) << reason;
        m_backup = store_edits::Load(folder);
        // Opened under the notes.sqlite key even where the backup has no such file. What Open
        // returns is not checked: the list and its note are what count.
        m_view->Open(m_backup.get(), "", kSqliteKey);
        EXPECT_EQ(m_view->List()->GetItemCount(), 0) << c.what;
        EXPECT_EQ(EmptyNoteOf(m_view->List()), c.note) << c.what;
    }
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.messages[0].text;

    // A search that finds nothing says so; the note goes once notes show, and with the backup.
    OpenBackup("9.3.5");
    Search("no such words anywhere");
    EXPECT_EQ(m_view->List()->GetItemCount(), 0);
    EXPECT_EQ(EmptyNoteOf(m_view->List()), "Nothing matches the search.");
    Search("");
    EXPECT_GT(m_view->List()->GetItemCount(), 0);
    m_view->Close();
    // The note belongs to the backup that was shown, so closing the view has to take it away.
    EXPECT_EQ(EmptyNoteOf(m_view->List()), "");
}

TEST_F(NotesViewTest, ACreationDateNoDeviceWritesShowsNoDate) {
    // As SQL literals (NaN is stored as NULL, which the device's reads give as 0).
    for (const char* value : {"9e999", "-9e999", "1e300", "9223372036854775807", "'nan'"}) {
        SCOPED_TRACE(value);
        // Calls the base class's version, which takes a function to fill the backup; the fixture's
        // own OpenBackup hides it.
        ViewTest::OpenBackup("9.3.5", kSqliteKey, [&](BackupFixtureSpec& spec, int major) {
            AddSampleNotes(spec, major == 3, false);
            // The sample file, damaged in its first note's date as a file of the device would be.
            TempDir dir;
            // Relies on AddSampleNotes having added the database last. The bytes go to a temporary
            // file because the date is changed with SQL.
            ASSERT_TRUE(WriteBytes(dir / "notes.sqlite", spec.files.back().content));
            {
                // The inner block closes the database before its file is read back, so the bytes
                // put into the backup include the update.
                wxSQLite3Database db;
                db.Open(dir / "notes.sqlite");
                db.ExecuteUpdate(wxString("update ZNOTE set ZCREATIONDATE=") + value + " where Z_PK=(select max(Z_PK) from ZNOTE)");
            }
            spec.files.back().content = ReadBytes(dir / "notes.sqlite");
        });
        size_t count = 0;
        SampleNotes(&count);
        ASSERT_EQ(m_view->List()->GetItemCount(), long(count));
        int empty = 0;
        for (long r = 0; r < long(count); ++r) empty += m_view->List()->GetCellText(r, 0).empty() ? 1 : 0;
        // Exactly one: the damaged note stays in the list with an empty date, and the others keep
        // theirs.
        EXPECT_EQ(empty, 1);
        m_view->Close();
    }
}
