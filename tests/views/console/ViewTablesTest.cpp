// The tables the views share: which file each page opens by iOS version, the update-UI rules of
// the tools and the entries of the export and right-button menus.

#include "views/InfoBrowser.h"
#include "views/ViewCommands.h"
#include "views/ViewMenus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Pins the file key for each page title and version. The cases sit at the last version of one file
// and the first of the next, so moving a boundary by one fails.
TEST(ViewTables, EachPageOpensTheFileOfTheBackupsIosVersion) {
    const wxString ab = "HomeDomain/Library/AddressBook/AddressBook.sqlitedb";
    const wxString recents = "HomeDomain/Library/Mail/Recents";
    const wxString oldHistory = "HomeDomain/Library/Safari/History.plist";
    const wxString appHistory = "AppDomain-com.apple.mobilesafari/Library/Safari/History.plist";
    const wxString historyDb = "AppDomain-com.apple.mobilesafari/Library/Safari/History.db";
    const wxString calls = "WirelessDomain/Library/CallHistory/call_history.db";
    const wxString callStore = "HomeDomain/Library/CallHistoryDB/CallHistory.storedata";
    const wxString notesDb = "HomeDomain/Library/Notes/notes.db";
    const wxString notesSqlite = "HomeDomain/Library/Notes/notes.sqlite";
    struct Case {
        const char* title;
        int version;
        wxString key;
    };
    // The changes are at 6 for recent email, 7 and 8 for Safari history, 8 for calls and 4 for
    // notes. Versions 0 and -1 fall on the oldest side: recent email at -1 still opens the address
    // book.
    const Case cases[] = {
        {"Recent Email", -1, ab},         {"Recent Email", 0, ab},           {"Recent Email", 5, ab},
        {"Recent Email", 6, recents},     {"Recent Email", 17, recents},     {"Safari History", 0, oldHistory},
        {"Safari History", 6, oldHistory}, {"Safari History", 7, appHistory}, {"Safari History", 8, historyDb},
        {"Safari History", 16, historyDb}, {"Call History", 3, calls},       {"Call History", 7, calls},
        {"Call History", 8, callStore},   {"Notes", 0, notesDb},             {"Notes", 3, notesDb},
        {"Notes", 4, notesSqlite},        {"Notes", 12, notesSqlite},
    };
    for (const Case& c : cases) EXPECT_EQ(InfoPageFileKey(c.title, c.version), c.key) << c.title << " " << c.version;
    // These four pages open the same file at every version tried, from 0 to 17.
    for (int v : {0, 3, 9, 17}) {
        EXPECT_EQ(InfoPageFileKey("Safari Bookmarks", v), "HomeDomain/Library/Safari/Bookmarks.db");
        EXPECT_EQ(InfoPageFileKey("Calendar", v), "HomeDomain/Library/Calendar/Calendar.sqlitedb");
        EXPECT_EQ(InfoPageFileKey("Contacts", v), ab);
        EXPECT_EQ(InfoPageFileKey("Messages", v), "HomeDomain/Library/SMS/sms.db");
    }
    // A title without a file in the table gives an empty key, which a caller can test for.
    EXPECT_EQ(InfoPageFileKey("Camera Roll", 9), "");
}

// Checks the enabling rules in two parts: first the tools that depend on loading alone, tried on
// every view, then a table of single combinations of view, tool and state.
TEST(ViewTables, ToolsFollowTheViewsStateAndSelection) {
    const InfoView all[] = {InfoView::Contacts, InfoView::Messages, InfoView::CallHistory, InfoView::Calendar,
                            InfoView::Notes, InfoView::RecentEmail, InfoView::SafariBookmarks, InfoView::SafariHistory};
    ViewToolState unloaded, loaded;
    loaded.loaded = true;
    // Copied after loaded.loaded is set, so each of these states differs from a plain loaded view
    // only in its selection.
    ViewToolState one = loaded, two = loaded, root = loaded;
    one.selected = 1;
    two.selected = 2;
    root.selected = 1;
    // The root counts as a selected item, so selected stays 1 and only this flag tells it from an
    // ordinary single selection. In the bookmarks it can be opened but not deleted.
    root.rootSelected = true;
    // The tools every view enables while loaded, whatever the selection.
    for (InfoView view : all)
        for (int id : {int(ViewExport), int(ViewRestore), ViewSearchControl}) {
            EXPECT_FALSE(ViewToolEnabled(view, id, unloaded)) << int(view) << " " << id;
            EXPECT_TRUE(ViewToolEnabled(view, id, loaded)) << int(view) << " " << id;
        }
    // One expectation: the tool's id, asked for in this view and state, must come out enabled or
    // not.
    struct Case {
        InfoView view;
        int id;
        ViewToolState state;
        bool enabled;
    };
    // Messages have their own counters: messagesSelected for the chosen messages and messages for
    // those held. Both are apart from selected, which counts conversations in this view.
    ViewToolState oneMessage = loaded, twoMessages = loaded, messagesHeld = loaded;
    oneMessage.messagesSelected = 1;
    twoMessages.messagesSelected = 2;
    messagesHeld.messages = 3;
    // Three messages are held but the view is not loaded, which shows that exporting a
    // conversation needs both.
    ViewToolState heldUnloaded = messagesHeld;
    heldUnloaded.loaded = false;
    // Open takes exactly one item, so one enables it and two does not, while the delete tools
    // accept one or more. The rows come in pairs where possible, so that a rule that always
    // answers the same would fail.
    const Case cases[] = {
        {InfoView::Messages, ViewImport, loaded, true},
        {InfoView::Messages, ViewImport, unloaded, false},
        {InfoView::Notes, ViewNew, loaded, true},
        {InfoView::Notes, ViewNew, unloaded, false},
        {InfoView::Contacts, ViewDelete, loaded, false},
        {InfoView::Contacts, ViewDelete, one, true},
        {InfoView::Calendar, ViewDelete, two, true},
        {InfoView::CallHistory, ViewDelete, one, true},
        {InfoView::Notes, ViewDelete, unloaded, false},
        // Delete follows the selection even while the view is not loaded.
        {InfoView::RecentEmail, ViewDelete, [] { ViewToolState s; s.selected = 1; return s; }(), true},
        {InfoView::SafariBookmarks, ViewDelete, one, true},
        {InfoView::SafariBookmarks, ViewDelete, root, false},
        {InfoView::SafariBookmarks, ViewOpen, root, true},
        {InfoView::SafariBookmarks, ViewOpen, loaded, false},
        {InfoView::SafariHistory, ViewOpen, one, true},
        {InfoView::SafariHistory, ViewOpen, two, false},
        {InfoView::Notes, ViewOpen, one, true},
        {InfoView::Notes, ViewOpen, loaded, false},
        {InfoView::Messages, ViewOpen, oneMessage, true},
        {InfoView::Messages, ViewOpen, twoMessages, false},
        {InfoView::Messages, ViewOpen, one, false},  // a selected conversation is not a message
        {InfoView::Messages, ViewDeleteMessage, twoMessages, true},
        {InfoView::Messages, ViewDeleteMessage, loaded, false},
        {InfoView::Messages, ViewExportConversation, messagesHeld, true},
        {InfoView::Messages, ViewExportConversation, loaded, false},
        {InfoView::Messages, ViewExportConversation, heldUnloaded, false},
        // The menus' own entries have no rule.
        {InfoView::Contacts, ViewExportExcel, unloaded, true},
        {InfoView::Calendar, ViewExportIcal, unloaded, true},
        {InfoView::CallHistory, ViewSelectAll, unloaded, true},
    };
    // The view and the id are printed on a failure, as a table row can't be told from the line
    // number alone.
    for (const Case& c : cases)
        EXPECT_EQ(ViewToolEnabled(c.view, c.id, c.state), c.enabled) << int(c.view) << " " << c.id;
    // ViewToolEnabled answers true for an id without a rule, so this second question tells "always
    // enabled" from "enabled just now".
    EXPECT_FALSE(ViewToolHasRule(InfoView::Contacts, ViewExportCsv));
    EXPECT_TRUE(ViewToolHasRule(InfoView::Contacts, ViewDelete));
}

namespace {
// Entries as "id text", separators as "-".
std::vector<std::string> Lines(const ViewMenuEntries& entries) {
    // Turns a menu into plain strings, so that ids, texts, separators and order are all compared
    // at once and a failure prints readable lines.
    std::vector<std::string> lines;
    // An id of 0 marks a separator, whose text is ignored. An entry with id 2021 becomes "2021
    // Export as CSV text file".
    for (const ViewMenuEntry& e : entries) lines.push_back(e.id ? std::to_string(e.id) + " " + e.text : "-");
    return lines;
}
using L = std::vector<std::string>;
}  // namespace

// Fixes the drop-down of the export tool for each view. The original file comes first everywhere,
// and Excel comes before CSV.
TEST(ViewTables, ExportDropDowns) {
    // The basic menu, used as it stands by four views; the others add their own formats to these
    // three entries.
    const L plain{"1025 Export as original database file", "2020 Export as Excel file", "2021 Export as CSV text file"};
    for (InfoView v : {InfoView::Messages, InfoView::Notes, InfoView::RecentEmail, InfoView::CallHistory})
        EXPECT_EQ(Lines(ExportMenuEntries(v)), plain) << int(v);
    // The two vCard entries follow the basic three.
    EXPECT_EQ(Lines(ExportMenuEntries(InfoView::Contacts)),
              (L{"1025 Export as original database file", "2020 Export as Excel file", "2021 Export as CSV text file",
                 "2024 Export as vCard file", "2025 Export as multiple vCard files"}));
    EXPECT_EQ(Lines(ExportMenuEntries(InfoView::Calendar)),
              (L{"1025 Export as original database file", "2020 Export as Excel file", "2021 Export as CSV text file",
                 "2023 Export as ICAL file"}));
    // The first entry says "plist" here although its id is the usual 1025. HTML goes between the
    // original and Excel, not at the end.
    EXPECT_EQ(Lines(ExportMenuEntries(InfoView::SafariHistory)),
              (L{"1025 Export as original plist file", "2022 Export as HTML file", "2020 Export as Excel file",
                 "2021 Export as CSV text file"}));
    EXPECT_EQ(Lines(ExportMenuEntries(InfoView::SafariBookmarks)),
              (L{"1025 Export as original database file", "2022 Export as HTML file", "2020 Export as Excel file",
                 "2021 Export as CSV text file"}));
}

// Fixes the right-button menus. Unlike the drop-downs they put CSV before Excel and call the
// latter "Excel XLS file", though the ids 2020 and 2021 are the same.
TEST(ViewTables, RightButtonMenus) {
    // Entries shared by several menus, spelled once. Entries with a different text or id are
    // written out where they are expected.
    const std::string orig = "1025 Export as original database file", csv = "2021 Export as CSV text file",
                      xls = "2020 Export as Excel XLS file", del = "5038 Delete selected item(s)",
                      restore = "1002 Restore to device", all = "5037 Select all", html = "2022 Export as HTML file";
    // With true as second argument, Messages gives a short menu with ids of its own: 2026 and 1027
    // in place of 5037 and 5038, though the delete text is the same.
    EXPECT_EQ(Lines(ListMenuEntries(InfoView::Messages, true)),
              (L{"2026 Select all items", "1027 Delete selected item(s)"}));
    // Its selecting entry reads "Select all items" and has no separator after it, so the shared
    // text can't be used.
    EXPECT_EQ(Lines(ListMenuEntries(InfoView::Messages)),
              (L{"5037 Select all items", del, "-", orig, csv, xls, "-", restore}));
    // Notes and contacts have no entry to select all, so their menus begin with the deletion.
    EXPECT_EQ(Lines(ListMenuEntries(InfoView::Notes)), (L{del, "-", orig, csv, xls, "-", restore}));
    EXPECT_EQ(Lines(ListMenuEntries(InfoView::Contacts)),
              (L{del, "-", orig, csv, xls, "2024 Export as vCard file", "2025 Export as multiple vCard files", "-",
                 restore}));
    for (InfoView v : {InfoView::RecentEmail, InfoView::CallHistory})
        EXPECT_EQ(Lines(ListMenuEntries(v)), (L{all, "-", del, "-", orig, csv, xls, "-", restore})) << int(v);
    // The extra format follows the common exports, inside the same group and before the separator.
    EXPECT_EQ(Lines(ListMenuEntries(InfoView::Calendar)),
              (L{all, "-", del, "-", orig, csv, xls, "2023 Export as ICAL file", "-", restore}));
    // Both Safari menus open with id 5000, but the history says "Open URL" and the bookmarks say
    // just "Open".
    EXPECT_EQ(Lines(ListMenuEntries(InfoView::SafariHistory)),
              (L{"5000 Open URL", "-", all, "-", del, "-", orig, html, csv, xls, "-", restore}));
    EXPECT_EQ(Lines(ListMenuEntries(InfoView::SafariBookmarks)),
              (L{"5000 Open", "-", all, "-", del, "-", orig, html, csv, xls, "-", restore}));
}
