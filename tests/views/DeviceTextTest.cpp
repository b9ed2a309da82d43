// One hostile database per page: a text with invalid bytes, a NUL and an encoded surrogate shows
// in the list and the page with U+FFFD in their places and nothing cut off, and every export
// format holds it so, read back by strict readers (Python's strict UTF-8 with csv and
// html.parser, xlrd, vobject, icalendar).

#include "tests/support/AddressBookFixture.h"
#include "tests/support/CalendarFixture.h"
#include "tests/support/CallHistoryFixture.h"
#include "tests/support/DeviceDatabaseFixture.h"
#include "tests/support/MessagesFixture.h"
#include "tests/support/RecentsFixture.h"
#include "tests/support/SafariFixture.h"
#include "tests/support/SmsDbFixture.h"
#include "tests/views/InfoViewTesting.h"
#include "views/CalendarEvents.h"
#include "views/CalendarView.h"
#include "views/CallHistoryView.h"
#include "views/ContactsView.h"
#include "views/MessageView.h"
#include "views/NotesView.h"
#include "views/RecentEmailView.h"
#include "views/SafariBookmarksView.h"
#include "views/SafariHistoryView.h"

#include <wx/html/htmlwin.h>
#include <wx/htmllbox.h>

#include <string>
#include <utility>
#include <vector>

using namespace testing_support;

namespace {

// As a damaged or hostile file holds it, and as every reader must get it.
const char kHostileBytes[] = "bad \xFF\xFE byte \xC3 end\0after\xED\xA0\x80tail";
// The length is given because the bytes hold a NUL: built from the pointer alone, the string would
// stop after "end". sizeof is 31 here and counts the literal's closing NUL, so 30 bytes remain.
const std::string kHostile(kHostileBytes, sizeof kHostileBytes - 1);
// One U+FFFD for each bad byte: two for FF FE, one for C3 (a lead byte followed by a space), one
// for the NUL and three for ED A0 80, as A0 can't follow ED in valid UTF-8. The seven replacements
// take 21 bytes, so the text grows from 30 bytes to 44. The literal is split before "after"
// because a hex escape takes in every hex digit that follows, and "a" is one.
const std::string kShown =
    "bad \xEF\xBF\xBD\xEF\xBF\xBD byte \xEF\xBF\xBD end\xEF\xBF\xBD"
    "after\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDtail";

// For comparing with cells and for building file names. kShown must stay valid UTF-8: FromUTF8
// gives an empty string for anything else, and a search for an empty string would succeed
// everywhere.
wxString Shown() { return wxString::FromUTF8(kShown); }

// The hostile text as an SQL value.
std::string HostileSql() { return "cast(" + SqlBlob(kHostile) + " as text)"; }

// Runs sql on the stored database at path of spec (fixtures written as SQL can't hold a NUL).
void Poison(BackupFixtureSpec& spec, const std::string& path, const std::string& sql) {
    // The file must already be in spec, since its bytes are replaced by those of the edited
    // database. The domain isn't compared, and a path that matches no file changes nothing; the
    // test then fails later, when it looks for the text in the view.
    for (FixtureStoredFile& file : spec.files)
        if (file.path == path) file.content = SqliteDatabaseBytesWith(file.content, sql);
}

// Every file read strictly by its kind's reader, which must find the shown text whole in it
// (a page's non-breaking spaces read as spaces) and no NUL or surrogate anywhere.
void ExpectStrictExports(const std::vector<std::pair<std::string, wxString>>& files) {
    // The expected text travels as an argument, which is possible because its NUL has become
    // U+FFFD: a program argument ends at its first NUL.
    std::vector<std::string> args = {kShown};
    // Kind and path alternate after the text, and the script pairs them up again with its two
    // slices: argv[2] and argv[3] are the first file, argv[4] and argv[5] the second.
    for (const auto& [kind, path] : files) {
        args.push_back(kind);
        args.push_back(path.utf8_string());
    }
    // Takes what the script prints, so that a failure shows which file lacked the text and what it
    // held instead.
    std::string report;
    // Each file has its own try block, so one that can't be parsed, or whose reader isn't
    // installed, is reported without hiding the others. The exit code is 1 as soon as one problem
    // was noted. Line ends are read untranslated (newline=''), and an HTML page's text pieces are
    // joined with nothing between them, so tags or entities inside the text don't break the match.
    EXPECT_EQ(RunPython(R"(
import csv, html.parser, io, sys
shown, problems = sys.argv[1], []
class Text(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.values = []
    def handle_data(self, data): self.values.append(data)
for kind, path in zip(sys.argv[2::2], sys.argv[3::2]):
    try:
        if kind == 'xls':
            import xlrd
            book = xlrd.open_workbook(path)
            values = [str(c.value) for s in book.sheets() for r in range(s.nrows) for c in s.row(r)]
        else:
            text = open(path, encoding='utf-8', errors='strict', newline='').read()
            if kind == 'csv':
                values = [field for row in csv.reader(io.StringIO(text, newline='')) for field in row]
            elif kind == 'html':
                p = Text(); p.feed(text); p.close(); values = [''.join(p.values)]
            elif kind == 'vcf':
                import vobject
                values = [str(line.value) for card in vobject.readComponents(text) for line in card.getChildren()]
            elif kind == 'ics':
                import icalendar
                values = [str(v) for c in icalendar.Calendar.from_ical(text).walk() for v in c.values()]
        joined = '\n'.join(values)
        if '\0' in joined or any('\ud800' <= c <= '\udfff' for c in joined):
            problems.append('%s: a NUL or a surrogate' % path)
        if shown not in joined.replace('\xa0', ' '):
            problems.append('%s: %r not in %r' % (path, shown, joined[:400]))
    except Exception as e:
        problems.append('%s %s: %r' % (kind, path, e))
print('\n'.join(problems))
sys.exit(1 if problems else 0)
)",
                        args, &report),
              0)
        << report;
}

// The base class depends on View, so its members are reached through this-> in here. The tests
// below derive from the aliases, which are ordinary classes, and can name m_view and m_dir
// directly.
template <class View>
class DeviceTextTest : public info_view_testing::ViewTest<View> {
protected:
    // The path lies in the test's temporary folder. Export and ExpectStrictExports must be given
    // the same name, or the reader looks for a file that was not written.
    wxString Out(const char* name) { return this->m_dir / name; }
    // The export kinds given, each to the next path.
    void Export(const std::vector<std::pair<int, wxString>>& kinds) {
        // All the answers are queued before the first export asks for one. The nth kind belongs to
        // the nth path, so a kind that asked for no path would shift those after it.
        for (const auto& kind : kinds) this->m_ui.saveFiles.push_back(kind.second);
        // The exports run one after another on the same view, with the list as it stands, so a
        // test selects or loads what it needs before this call.
        for (const auto& kind : kinds) this->m_view->Export(kind.first);
    }
    // Searches depth first in child order and returns the first HTML window, however deeply it is
    // nested in panels and splitters. The window itself isn't tested, only what lies below it.
    static wxHtmlWindow* Html(wxWindow* window) {
        for (wxWindow* child : window->GetChildren()) {
            if (auto* html = dynamic_cast<wxHtmlWindow*>(child)) return html;
            if (wxHtmlWindow* html = Html(child)) return html;
        }
        return nullptr;
    }
    // Selects the row and then sends the selection event by hand, with the row and the list filled
    // in for the handler. ProcessEvent returns after the handlers have run, so the page can be
    // read straight after the call. The row must exist: callers assert that it isn't -1 first.
    void Click(CCommonSortListCtrl* list, long row) {
        list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        wxListEvent selected(wxEVT_LIST_ITEM_SELECTED, list->GetId());
        selected.m_itemIndex = row;
        selected.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(selected);
    }
    // The row of list whose column shows the hostile text, or -1.
    static long RowShowing(CCommonSortListCtrl* list, int column) {
        // Looks for the text within the cell, not for a cell equal to it, so a contact shown with
        // " Lee" after the hostile name is found too. Tests that need an exact cell compare it
        // afterwards.
        for (long r = 0; r < list->GetItemCount(); ++r)
            if (list->GetCellText(r, column).Contains(Shown())) return r;
        return -1;
    }
    // Walks from the root through GetNext until it yields an invalid item, so nested entries are
    // looked at as well as the top level. An empty tree has no valid root and gives false.
    static bool TreeShows(xxTreeListCtrl* tree, int column) {
        for (wxTreeItemId item = tree->GetRootItem(); item.IsOk(); item = tree->GetNext(item))
            if (tree->GetItemText(item, column).Contains(Shown())) return true;
        return false;
    }
};

using NotesText = DeviceTextTest<CNotesView>;
using CalendarText = DeviceTextTest<CCalendarView>;
using ContactsText = DeviceTextTest<CContactsView>;
using CallsText = DeviceTextTest<CCallHistoryView>;
using RecentsText = DeviceTextTest<CRecentEmailView>;
using HistoryText = DeviceTextTest<CSafariHistoryView>;
using BookmarksText = DeviceTextTest<CSafariBookmarksView>;
using MessagesText = DeviceTextTest<CMessageView>;

}  // namespace

TEST_F(NotesText, ListPreviewAndExports) {
    // The sample notes come first because Poison edits the database already in spec. Both updates
    // hit note 1, one its title and the other the body it owns, so the row found by its title is
    // also the one whose page must show the text.
    OpenBackup("9.3.5", "HomeDomain/Library/Notes/notes.sqlite", [](BackupFixtureSpec& spec, int) {
        AddSampleNotes(spec, false, false);
        Poison(spec, "Library/Notes/notes.sqlite",
               "update znote set ztitle=" + HostileSql() +
                   " where z_pk=1;update znotebody set zcontent=" + HostileSql() + " where zowner=1");
    });
    const long row = RowShowing(m_view->List(), 1);
    ASSERT_GE(row, 0);
    // RowShowing accepts a cell with more around the text; this comparison proves that the title
    // is the text alone.
    EXPECT_EQ(m_view->List()->GetCellText(row, 1), Shown());
    Click(m_view->List(), row);
    // Stops the test here if the view has no HTML window, since the next line uses the pointer.
    ASSERT_TRUE(Html(m_view));
    EXPECT_NE(Html(m_view)->ToText().Find(Shown()), wxNOT_FOUND) << Html(m_view)->ToText();
    Export({{ExportCsv, Out("notes.csv")}, {ExportXls, Out("notes.xls")}});
    ExpectStrictExports({{"csv", Out("notes.csv")}, {"xls", Out("notes.xls")}});
}

TEST_F(CalendarText, ListAndExports) {
    OpenBackup("9.3.5", "HomeDomain/Library/Calendar/Calendar.sqlitedb", [](BackupFixtureSpec& spec, int major) {
        CalendarDbBuilder db(major);
        // The sample calendar must be filled first: it supplies the id the new event refers to.
        const int64_t calendar = FillSampleCalendar(db).home;
        CalEvent event;
        event.calendar = calendar;
        // The event's strings take the hostile bytes directly, NUL included, so this test needs no
        // Poison.
        event.summary = kHostile;
        event.description = kHostile;
        event.start = 484470000;
        event.end = 484473600;
        event.zone = "Europe/London";
        db.Add(event);
        // Bytes() comes after Add, so that the stored database includes the event.
        AddStoredFile(spec, "HomeDomain", "Library/Calendar/Calendar.sqlitedb", db.Bytes());
    });
    // The summary finds the row and the description is then checked in that same row, so both must
    // belong to the added event.
    const long row = RowShowing(m_view->List(), CalColSummary);
    ASSERT_GE(row, 0);
    EXPECT_EQ(m_view->List()->GetCellText(row, CalColDescription), Shown());
    Export(
        {{ExportCsv, Out("Calendar.csv")}, {ExportXls, Out("Calendar.xls")}, {ExportOwnFormat, Out("Calendar.ics")}});
    ExpectStrictExports({{"csv", Out("Calendar.csv")}, {"xls", Out("Calendar.xls")}, {"ics", Out("Calendar.ics")}});
}

TEST_F(ContactsText, ListCardAndExports) {
    OpenBackup("9.3.5", "HomeDomain/Library/AddressBook/AddressBook.sqlitedb", [](BackupFixtureSpec& spec, int major) {
        // The hostile text is the first name and "Lee" the last, which is why the name column is
        // expected to read as the shown text, a space and "Lee".
        AbPerson person = PersonWithPhone(kHostile, "Lee", "+44 7700 900999");
        person.note = kHostile;
        person.organization = kHostile;
        // A value held directly and, in the next line, an address held as named parts with its own
        // value left empty: the text enters the book both ways.
        person.values.push_back({kAbEmail, kAbHome, kHostile, {}});
        person.values.push_back({kAbAddress, kAbHome, "", {{"Street", kHostile}, {"City", kHostile}}});
        AddStoredFile(spec, "HomeDomain", "Library/AddressBook/AddressBook.sqlitedb",
                      SampleContactsBook(major, {person}));
    });
    const long row = RowShowing(m_view->List(), 1);
    ASSERT_GE(row, 0);
    // The whole name is compared, so a name that ended at the NUL would fail here, with " Lee"
    // following too early.
    EXPECT_EQ(m_view->List()->GetCellText(row, 1), Shown() + " Lee");
    EXPECT_EQ(m_view->List()->GetCellText(row, 2), Shown());
    Click(m_view->List(), row);
    EXPECT_NE(m_view->Card()->ToText().Find(Shown()), wxNOT_FOUND) << m_view->Card()->ToText();
    EXPECT_EQ(m_view->CardLabel(4), "Notes: " + Shown());
    // Four kinds and four paths in the same order. The last path is only the stem of what is read
    // back below.
    Export({{ExportCsv, Out("AddressBook.csv")},
            {ExportXls, Out("AddressBook.xls")},
            {ExportOwnFormat, Out("AddressBook.vcf")},
            {ExportVCards, Out("cards.vcf")}});
    // The separate cards don't go to cards.vcf itself: the contact's name is put between "cards-"
    // and ".vcf". The replaced text must therefore also work as part of a file name, where a NUL
    // could not stand.
    ExpectStrictExports({{"csv", Out("AddressBook.csv")},
                         {"xls", Out("AddressBook.xls")},
                         {"vcf", Out("AddressBook.vcf")},
                         {"vcf", m_dir / ("cards-" + Shown() + " Lee.vcf")}});
}

TEST_F(CallsText, TreeAndExports) {
    // Only the call with the lowest ROWID is changed, found by a subquery so that the test doesn't
    // depend on the ids the sample uses. The other calls stay as they were.
    OpenBackup("5.1.1", "WirelessDomain/Library/CallHistory/call_history.db", [](BackupFixtureSpec& spec, int major) {
        AddSampleCalls(spec, major);
        Poison(spec, "Library/CallHistory/call_history.db",
               "update call set address=" + HostileSql() + " where ROWID=(select min(ROWID) from call)");
    });
    // Either of the first two columns may show the address; the test doesn't fix which.
    EXPECT_TRUE(TreeShows(m_view->Tree(), 0) || TreeShows(m_view->Tree(), 1));
    Export({{ExportCsv, Out("calls.csv")}, {ExportXls, Out("calls.xls")}});
    ExpectStrictExports({{"csv", Out("calls.csv")}, {"xls", Out("calls.xls")}});
}

TEST_F(RecentsText, ListAndExports) {
    // Two statements run as one string: the first changes the address of a single entry, the
    // second the display name of every contact. The text is thus present whether the view shows a
    // name or an address.
    OpenBackup("12.4.1", "HomeDomain/Library/Mail/Recents", [](BackupFixtureSpec& spec, int major) {
        AddSampleRecents(spec, major);
        Poison(spec, "Library/Mail/Recents",
               "update recents set address=" + HostileSql() +
                   " where ROWID=(select min(ROWID) from recents);"
                   "update contacts set display_name=" +
                   HostileSql());
    });
    // RowShowing gives -1 for a column without the text, so one column at 0 or above is enough.
    EXPECT_TRUE(RowShowing(m_view->List(), 0) >= 0 || RowShowing(m_view->List(), 1) >= 0);
    Export({{ExportCsv, Out("Recents.csv")}, {ExportXls, Out("Recents.xls")}});
    ExpectStrictExports({{"csv", Out("Recents.csv")}, {"xls", Out("Recents.xls")}});
}

TEST_F(HistoryText, ListAndExports) {
    OpenBackup("12.4.1", "AppDomain-com.apple.mobilesafari/Library/Safari/History.db",
               [](BackupFixtureSpec& spec, int) {
                   // The database has to be built and stored before Poison can change it. Every
                   // visit then gets the hostile title, so whichever row comes first shows it.
                   AddStoredFile(spec, "AppDomain-com.apple.mobilesafari", "Library/Safari/History.db",
                                 SqliteDatabaseBytes(SafariHistoryDbSql(SampleHistoryItems())));
                   Poison(spec, "Library/Safari/History.db", "update history_visits set title=" + HostileSql());
               });
    // Finds the row by its first column, which is then compared whole to show that nothing stands
    // around the title.
    const long row = RowShowing(m_view->List(), 0);
    ASSERT_GE(row, 0);
    EXPECT_EQ(m_view->List()->GetCellText(row, 0), Shown());
    Export({{ExportCsv, Out("History.csv")}, {ExportXls, Out("History.xls")}, {ExportOwnFormat, Out("History.html")}});
    ExpectStrictExports({{"csv", Out("History.csv")}, {"xls", Out("History.xls")}, {"html", Out("History.html")}});
}

TEST_F(BookmarksText, TreeAndExports) {
    OpenBackup("9.3.5", "HomeDomain/Library/Safari/Bookmarks.db", [](BackupFixtureSpec& spec, int) {
        AddStoredFile(spec, "HomeDomain", "Library/Safari/Bookmarks.db",
                      SqliteDatabaseBytes(BookmarksDbSql(SampleBookmarks())));
        // Rows of another type keep their sample titles, so the tree holds ordinary and hostile
        // entries side by side.
        Poison(spec, "Library/Safari/Bookmarks.db", "update bookmarks set title=" + HostileSql() + " where type=0");
    });
    EXPECT_TRUE(TreeShows(m_view->Tree(), 1));
    Export({{ExportCsv, Out("Bookmarks.csv")},
            {ExportXls, Out("Bookmarks.xls")},
            {ExportOwnFormat, Out("Bookmarks.html")}});
    ExpectStrictExports(
        {{"csv", Out("Bookmarks.csv")}, {"xls", Out("Bookmarks.xls")}, {"html", Out("Bookmarks.html")}});
}

TEST_F(MessagesText, ListConversationAndExports) {
    OpenBackup("9.3.5", "HomeDomain/Library/SMS/sms.db", [](BackupFixtureSpec& spec, int major) {
        // Handle, chat and message are added in that order because each takes the ids made before
        // it. Body and subject both carry the hostile text, and the bytes are taken only once the
        // message is in.
        SmsDbBuilder sms(major);
        const int64_t handle = sms.AddHandle("+447700900456");
        const int64_t chat = sms.AddChat(45, "+447700900456", "SMS", {handle});
        SmsDbBuilder::Message message(chat, handle, SqlValue(kHostile), 500000000);
        message.subject = SqlValue(kHostile);
        sms.AddMessage(message);
        AddStoredFile(spec, "HomeDomain", "Library/SMS/sms.db", sms.Bytes());
        AddStoredFile(spec, "HomeDomain", "Library/AddressBook/AddressBook.sqlitedb", SampleAddressBook());
    });
    // Exactly one conversation, so row 0, selected next, is surely the one with the hostile
    // message.
    ASSERT_EQ(m_view->ChatList()->GetItemCount(), 1);
    m_view->ChatList()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // Loaded by a direct call, so the messages are there before the count is checked, whether or
    // not selecting the row has already loaded them.
    m_view->LoadSelectedConversation();
    ASSERT_EQ(m_view->MessageList()->GetCount(), 1u);
    // The page escapes the text: a space after a space or none is itself.
    EXPECT_TRUE(m_view->MessageList()->GetString(0).Contains(Shown())) << m_view->MessageList()->GetString(0);
    Export({{ExportCsv, Out("messages.csv")}, {ExportXls, Out("messages.xls")}});
    // Queued only after the CSV and Excel exports have run, so chat.html is the answer to the next
    // question, the one the tool event below raises.
    m_ui.saveFiles.push_back(Out("chat.html"));
    // This page is saved through the view's event handlers, as a tool click would do it, not
    // through Export.
    wxCommandEvent conversation(wxEVT_TOOL, 1028);
    m_view->GetEventHandler()->ProcessEvent(conversation);
    ExpectStrictExports({{"csv", Out("messages.csv")}, {"xls", Out("messages.xls")}, {"html", Out("chat.html")}});
}
