// The call history page on both schemas: the tree with names from the backup's address book,
// deletes written back at once (read back by Python's sqlite3), searches and the exports.

#include "views/CallHistoryView.h"

#include "platform/AppServices.h"
#include "tests/support/CallHistoryFixture.h"
#include "tests/support/MessagesFixture.h"
#include "tests/support/OutsideReaders.h"
#include "tests/views/InfoViewTesting.h"
#include "views/ViewMenus.h"

#include <wx/dir.h>

using namespace info_view_testing;

namespace {

// These keys do two jobs: they name the database that a test opens, and comparing m_key with
// kOldKey later tells which schema the stored file has. Adding "-wal" to the new key gives the key
// of its write-ahead log.
const wxString kOldKey = "WirelessDomain/Library/CallHistory/call_history.db";
const wxString kNewKey = "HomeDomain/Library/CallHistoryDB/CallHistory.storedata";

// Each test opens a backup with Open, drives the page through tree selections and Command, and
// then compares two sides: what the tree shows (Groups, Texts) and what the stored file holds
// (StoredIds). Checking the file on its own matters because a delete could vanish from the tree
// without reaching the backup.
class CallHistoryViewTest : public ViewTest<CCallHistoryView> {
protected:
    // iOS 5 (call_history.db) or 12 (CallHistory.storedata, its newest call in the log).
    void Open(int major) {
        // Only 5 selects the old database; any other number gives the 12.4.1 backup. The address
        // book goes in beside the calls, since without it the rows could show no names.
        OpenBackup(major == 5 ? "5.1.1" : "12.4.1", major == 5 ? kOldKey : kNewKey, [](BackupFixtureSpec& spec, int m) {
            AddSampleCalls(spec, m);
            AddStoredFile(spec, "HomeDomain", "Library/AddressBook/AddressBook.sqlitedb", SampleAddressBook());
        });
    }
    xxTreeListCtrl* Tree() { return m_view->Tree(); }
    // The items directly below the root: groups and single calls alike. A delete or a search reads
    // the tree again, so ids from before it must not be kept; the tests call this anew after each
    // command.
    std::vector<wxTreeItemId> Groups() {
        std::vector<wxTreeItemId> items;
        wxTreeItemIdValue cookie;
        const wxTreeItemId root = Tree()->GetRootItem();
        for (wxTreeItemId item = Tree()->GetFirstChild(root, cookie); item.IsOk();
             item = Tree()->GetNextChild(root, cookie))
            items.push_back(item);
        return items;
    }
    // Column 0 of every item below the root, depth first ("  " before a group's calls).
    std::string Texts() {
        std::string out;
        const wxTreeItemId root = Tree()->GetRootItem();
        // GetNext walks into collapsed groups too, so a group's calls are listed without expanding
        // it. Starting from the root's successor leaves the root's own text out.
        for (wxTreeItemId item = Tree()->GetNext(root); item.IsOk(); item = Tree()->GetNext(item))
            out += (Tree()->GetItemParent(item) == root ? "" : "  ") + Tree()->GetItemText(item, 0).utf8_string() + "\n";
        return out;
    }
    // Both queries sort by key, so the joined ids can be compared as one text, such as "1 2 3"; a
    // table without rows gives "".
    std::string StoredIds() {
        return StoredSql(m_key == kOldKey ? "select ROWID from call order by ROWID" : "select Z_PK from ZCALLRECORD order by Z_PK");
    }
};

// Six calls in five top-level rows. A group's row stands for its newest call and its children for
// the others, so "(2)" has one child. Only neighbouring calls are grouped: Ben Carter's older
// call, after Clo's, keeps a row of its own. A number that no contact has is shown bare.
const char kSampleTree[] =
    "Ben Carter[+447700900456] (2)\n  Ben Carter[+447700900456]\n+447700900999\nClo[+44 (7700) 900-789]\n"
    "Ben Carter[+447700900456]\nN/A\n";

}  // namespace

TEST_F(CallHistoryViewTest, BothSchemasShowTheSampleTreeWithNamesAndMissedCallsInRed) {
    for (int major : {5, 12}) {
        Open(major);
        const wxTreeItemId root = Tree()->GetRootItem();
        ASSERT_TRUE(root.IsOk());
        EXPECT_EQ(Tree()->GetItemText(root), "Call History");
        EXPECT_TRUE(Tree()->IsExpanded(root));
        EXPECT_EQ(Texts(), kSampleTree) << major;
        const std::vector<wxTreeItemId> groups = Groups();
        ASSERT_EQ(groups.size(), 5u);
        EXPECT_FALSE(Tree()->IsExpanded(groups[0]));
        // GetItemData returns the toolkit's base type; the cast gives null if the row carries
        // other data, and the assertion stops the test before the pointer is used.
        auto* data = dynamic_cast<CHistoryTreeData*>(Tree()->GetItemData(groups[0]));
        ASSERT_TRUE(data);
        // The group's row carries the id of its newest call, 6; call 5 is the child below it.
        EXPECT_EQ(data->m_id, 6);
        EXPECT_EQ(data->m_text, "Ben Carter[+447700900456]");  // without the count
        EXPECT_EQ(Tree()->GetItemText(groups[2], 2), "Outgoing FaceTime Call");
        // 3725 seconds: 1 hour, 2 minutes and 5 seconds, so the hours are covered as well as the
        // minutes.
        EXPECT_EQ(Tree()->GetItemText(groups[2], 3), "01:02:05");
        EXPECT_EQ(Tree()->GetItemTextColour(groups[1]), wxColour(255, 0, 0));  // missed
        // A row that is not a missed call must keep another colour, or painting every row red
        // would pass too.
        EXPECT_NE(Tree()->GetItemTextColour(groups[0]), wxColour(255, 0, 0));
        EXPECT_EQ(Tree()->GetColumnCount(), 4);
        EXPECT_EQ(Tree()->GetColumnText(3), "Duration");
    }
    // The view's copy of the address book went with the reading; its own copy stays until closed.
    wxArrayString copies;
    wxDir::GetAllFiles(wxGetApp().m_tempFolder, &copies);
    for (const wxString& copy : copies) EXPECT_EQ(copy.Find("AddressBook"), wxNOT_FOUND) << copy;
    EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(CallHistoryViewTest, DeletesGoIntoTheBackupAtOnce) {
    for (int major : {5, 12}) {
        Open(major);
        // A group goes with every call in it; a question comes first.
        Tree()->SelectItem(Groups()[0]);
        // The answer is queued before the command, because the question is asked and answered
        // inside it. With "no" the stored rows must stay as they were.
        m_ui.answers = {wxNO};
        Command(wxID_DELETE);
        // iOS 12's newest call is still in the stored log, which Python doesn't see here.
        EXPECT_EQ(StoredIds(), major == 5 ? "1 2 3 4 5 6" : "1 2 3 4 5");
        m_ui.answers = {wxYES};
        Command(wxID_DELETE);
        EXPECT_EQ(m_ui.messages.back().text, "Do you want delete selected call history records?");
        EXPECT_EQ(m_ui.messages.back().caption, "Notice");
        // Calls 5 and 6 were the group. On iOS 12, call 6 existed only in the log, so it must not
        // reappear in the main file when the log is merged.
        EXPECT_EQ(StoredIds(), "1 2 3 4") << major;
        // The delete is already in the backup, so nothing may be left marked for a later save.
        EXPECT_FALSE(m_view->m_modified);
        EXPECT_EQ(Groups().size(), 4u);  // read again
        // The root with other items deletes those items only.
        Tree()->SelectItem(Tree()->GetRootItem());
        // The last argument keeps the earlier selection, so the root and the first group are
        // selected together. Without it the root would be dropped and the mixed case not tested.
        Tree()->SelectItem(Groups()[0], wxTreeItemId(), false);
        m_ui.answers = {wxYES};
        Command(wxID_DELETE);
        EXPECT_EQ(StoredIds(), "1 2 3") << major;
        // The root alone: everything.
        Tree()->SelectItem(Tree()->GetRootItem());
        m_ui.answers = {wxYES};
        Command(wxID_DELETE);
        EXPECT_EQ(m_ui.messages.back().text, "Do you want delete all call history records?");
        EXPECT_EQ(StoredIds(), "") << major;
        // An emptied history still counts as loaded; no rows is not the same as a failed read.
        EXPECT_TRUE(m_view->m_loaded);
    }
    // The stored log is empty: a device would otherwise replay the old calls over the delete.
    EXPECT_EQ(ReadBytes(Stored(kNewKey + "-wal")), "");
}

TEST_F(CallHistoryViewTest, DeletingAllWhileASearchIsShownTakesOnlyTheListedCalls) {
    Open(12);
    Search("Carter");
    // The group of calls 6 and 5, and the single call 2: three calls in two rows.
    EXPECT_EQ(Groups().size(), 2u);
    Tree()->SelectItem(Tree()->GetRootItem());
    m_ui.answers = {wxYES};
    Command(wxID_DELETE);
    EXPECT_EQ(m_ui.messages.back().text, "Do you want delete all listed call history records?");
    EXPECT_EQ(StoredIds(), "1 3 4");
    EXPECT_EQ(SearchField(m_view)->GetValue(), "Carter");
    // The reread applies the search that is still in the field, so the tree is empty although
    // calls 1, 3 and 4 remain. Clearing the search brings them back.
    EXPECT_TRUE(Groups().empty());
    Search("");
    EXPECT_EQ(Groups().size(), 3u);
}

TEST_F(CallHistoryViewTest, AnEncryptedBackupRefusesTheDelete) {
    Open(5);
    // Set after opening, so the database itself is readable and only the flag can cause the
    // refusal.
    m_backup->m_encrypted = true;
    Tree()->SelectItem(Tree()->GetRootItem());
    Command(wxID_DELETE);
    // The refusal is the only message, so no question was asked before it.
    EXPECT_EQ(m_ui.Texts(), (std::vector<wxString>{"Can't modify an encrypted backup."}));
    EXPECT_EQ(StoredIds(), "1 2 3 4 5 6");
}

TEST_F(CallHistoryViewTest, ExportsFollowTheTreeAndOutsideReadersReadThem) {
    Open(12);
    // No file name is queued yet, so this call only records the dialog and its suggested name.
    m_view->Export(ExportOriginal);
    ASSERT_EQ(m_ui.saveDialogs.size(), 1u);
    EXPECT_EQ(m_ui.saveDialogs[0].title, "Export to database file");
    EXPECT_EQ(m_ui.saveDialogs[0].defaultName, "CallHistory.storedata");
    EXPECT_EQ(m_ui.saveDialogs[0].filter, "SQLite Database File (*.storedata)|*.storedata");

    Search("Ben");
    const wxString db = m_dir / "calls.storedata", csv = m_dir / "calls.csv", xls = m_dir / "calls.xls";
    // Taken in order, one for each dialog, so the list must match the order of the exports below.
    m_ui.saveFiles = {db, csv, xls};
    m_view->Export(ExportOriginal);
    m_view->Export(ExportCsv);
    m_view->Export(ExportXls);
    m_view->Export(ExportOwnFormat);  // not a kind of this view: no dialog
    // One from the first export and three from these. Index 2 is therefore the CSV dialog and
    // index 3 the Excel one.
    ASSERT_EQ(m_ui.saveDialogs.size(), 4u);
    EXPECT_EQ(m_ui.saveDialogs[2].defaultName, "call_history.csv");
    EXPECT_EQ(m_ui.saveDialogs[3].defaultName, "call_history.xls");
    // The search leaves three calls, a group of two and a single one. The database export adds no
    // message of its own.
    EXPECT_EQ(m_ui.Texts(), (std::vector<wxString>{"3 records exported.", "3 records exported."}));

    std::string out;
    // The exported database holds every call, the one from the log too.
    ASSERT_EQ(RunPython("import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('select count(*) from "
                        "ZCALLRECORD').fetchone()[0])",
                        {db.utf8_string()}, &out),
              0);
    // All six: the search narrows the CSV and Excel files but not the copied database.
    EXPECT_EQ(out, "6\n");
    // Column 1 is left out of the printed rows; the Excel part below compares it with the tree's
    // own text.
    ASSERT_EQ(RunPython("import csv,sys\nfor r in csv.reader(open(sys.argv[1], encoding='utf-8', newline='')): "
                        "print('|'.join(r[:1] + r[2:]))",
                        {csv.utf8_string()}, &out),
              0);
    EXPECT_EQ(out,
              "Address|Type|Duration\n"
              "Ben Carter[+447700900456]|Incoming Regular Call|00:02:05\n"
              "Ben Carter[+447700900456]|Outgoing Regular Call|Cancelled\n"
              "Ben Carter[+447700900456]|Incoming Regular Call|00:01:00\n");
    std::vector<XlsCell> cells;
    std::string error;
    ASSERT_TRUE(ReadXlsWithXlrd(xls, cells, nullptr, &error)) << error;
    // Four rows of four columns, header included, stored row by row: cell 4 starts row 1, and cell
    // 9 is row 2, column 1 (2 * 4 + 1).
    ASSERT_EQ(cells.size(), 16u);
    EXPECT_EQ(cells[4].text, "Ben Carter[+447700900456]");
    wxTreeItemIdValue cookie;
    const wxTreeItemId second = Tree()->GetFirstChild(Groups()[0], cookie);
    EXPECT_EQ(cells[9].text, Tree()->GetItemText(second, 1).utf8_string());  // row 2: the group's second call
}

TEST_F(CallHistoryViewTest, TheMenuAndSelectAllReachTheView) {
    Open(5);
    std::vector<int> shown;
    const ViewMenuPopup previous = SetViewMenuPopup([&](wxWindow* view, wxMenu& menu, const wxPoint&) {
        // Runs the update handlers first, so that the enabled states read below are the current
        // ones.
        menu.UpdateUI(view->GetEventHandler());
        // A disabled item is noted as its negative id, so one list checks both the order and the
        // states.
        for (wxMenuItem* item : menu.GetMenuItems())
            if (!item->IsSeparator()) shown.push_back(item->IsEnabled() ? item->GetId() : -item->GetId());
    });
    wxMouseEvent press(wxEVT_RIGHT_DOWN);
    press.SetEventObject(Tree());
    Tree()->GetEventHandler()->ProcessEvent(press);
    // Put back before the locals go: the lambda holds a reference to shown.
    SetViewMenuPopup(previous);
    // Select all, Delete (nothing selected), the three exports, Restore.
    EXPECT_EQ(shown, (std::vector<int>{wxID_SELECTALL, -wxID_DELETE, 1025, 2021, 2020, 1002}));
    Command(wxID_SELECTALL);
    wxArrayTreeItemIds selected;
    // The groups are collapsed after opening, so equal counts mean that the calls hidden inside
    // them are selected too.
    EXPECT_EQ(Tree()->GetSelections(selected), Tree()->GetCount());
    EXPECT_TRUE(Enabled(wxID_DELETE));
}
