// The handlers every information page shares: the export commands of its drop-down and
// right-button menus, "Select all", the search and the restore to a device, page by page on a
// sample backup.

#include "views/CalendarView.h"
#include "views/CallHistoryView.h"
#include "views/ContactsView.h"
#include "views/InfoBrowser.h"
#include "views/MessageView.h"
#include "views/NotesView.h"
#include "views/RecentEmailView.h"
#include "views/SafariBookmarksView.h"
#include "views/SafariHistoryView.h"
#include "views/ViewMenus.h"
#include "views/ViewRestore.h"

#include "controls/TreeListCtrl.h"
#include "tests/backup/StoreEdits.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/DeviceDatabaseFixture.h"
#include "tests/support/RecordingRestore.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/aui/auibar.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/srchctrl.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// A page whose exports are recorded instead of run (sink null: the view's own exports).
template <class View>
class Recorded : public View {
public:
    // The sink is borrowed and must outlive the page; the fixture passes its own m_exports.
    Recorded(wxWindow* parent, std::vector<int>* sink) : View(parent), m_sink(sink) {}
    void Export(int kind) override {
        if (m_sink)
            m_sink->push_back(kind);
        else
            View::Export(kind);
    }

private:
    std::vector<int>* m_sink;
};

// What a test needs to handle the pages alike. The window from make belongs to its parent, and
// control expects a window that the same Page's make returned.
struct Page {
    InfoView view;
    const char* title;  // the notebook's page title
    std::function<wxWindow*(wxWindow* parent, std::vector<int>* exports)> make;
    std::function<wxWindow*(wxWindow* view)> control;  // the list or tree of the right-button menu
};

// View is deduced from the accessor's class, so the accessor must be declared in the page's class
// itself: a pointer to an inherited member has the base's type, and make would then build the
// base.
template <class View, class Control>
Page MakePage(InfoView view, const char* title, Control* (View::*control)() const) {
    return {view, title, [](wxWindow* parent, std::vector<int>* sink) { return new Recorded<View>(parent, sink); },
            [control](wxWindow* w) -> wxWindow* { return (dynamic_cast<View*>(w)->*control)(); }};
}

// Built once and kept for the whole run, so the references handed out, and the fixture's m_page,
// stay valid.
const std::vector<Page>& Pages() {
    static const std::vector<Page> pages = {
        MakePage(InfoView::Contacts, "Contacts", &CContactsView::List),
        MakePage(InfoView::Messages, "Messages", &CMessageView::ChatList),
        MakePage(InfoView::Notes, "Notes", &CNotesView::List),
        MakePage(InfoView::CallHistory, "Call History", &CCallHistoryView::Tree),
        MakePage(InfoView::Calendar, "Calendar", &CCalendarView::List),
        MakePage(InfoView::RecentEmail, "Recent Email", &CRecentEmailView::List),
        MakePage(InfoView::SafariBookmarks, "Safari Bookmarks", &CSafariBookmarksView::Tree),
        MakePage(InfoView::SafariHistory, "Safari History", &CSafariHistoryView::List),
    };
    return pages;
}

// Throws for a view that isn't in the table, so a caller never gets a dangling or empty page.
const Page& PageOf(InfoView view) {
    for (const Page& page : Pages())
        if (page.view == view) return page;
    throw std::logic_error("no such page");
}

// The store's database, which a restore is expected to take along whichever page starts it.
const wxString StoreKey = "HomeDomain/Library/com.apple.itunesstored/itunesstored2.sqlitedb";

// Searches depth first, beginning with w itself, and returns the first match or null. With several
// controls of one type in a page, the earliest in child order wins.
template <class T>
T* Find(wxWindow* w) {
    if (auto* t = dynamic_cast<T*>(w)) return t;
    for (wxWindow* c : w->GetChildren())
        if (T* t = Find<T>(c)) return t;
    return nullptr;
}

// The order is LoadSample(), then OpenPage(), then commands, searches or menus on the open page.
// m_window and m_view are the same object seen through two base classes, set and cleared together.
// The view works on m_backup through a raw pointer, so it has to be closed before the backup is
// replaced.
class ViewHandlersTest : public testing::Test {
protected:
    ViewHandlersTest() {
        m_frame = new wxFrame(nullptr, wxID_ANY, "views", wxDefaultPosition, wxSize(700, 300));
        // OpenPage() adds the page to this sizer, so it fills the frame. The frame is only 300
        // pixels high, which leaves long lists partly out of view.
        m_frame->SetSizer(new wxBoxSizer(wxVERTICAL));
        m_frame->Show();
    }
    ~ViewHandlersTest() override {
        // The popup hook goes first, then the view while m_backup is still alive, as members are
        // destroyed after this body. A frame's Destroy() only schedules the deletion; the idle
        // call carries it out before the next test.
        SetViewMenuPopup(nullptr);
        CloseView();
        m_frame->Destroy();
        wxTheApp->ProcessIdle();
    }

    // Writes a backup of that iOS version (12 or 5) with every page's sample data and the store's
    // folder, and loads it. The specs are made once: their databases take a while.
    void LoadSample(int major) {
        // The open view still points to the old backup and may write to it while closing, so it
        // must go before the reset.
        CloseView();
        m_backup.reset();
        // The first call makes both specs, even when the test loads just one. Other majors have no
        // spec, and specs.at() throws for them.
        static const std::map<int, BackupFixtureSpec> specs = [] {
            std::map<int, BackupFixtureSpec> made;
            for (int v : {5, 12}) {
                BackupFixtureSpec spec =
                    SampleViewsSpec(v == 12 ? BackupLayout::ManifestDb : BackupLayout::Mbdb, v == 12 ? "12.4.1" : "5.1.1");
                // The content is a plain word, not a database: the restore tests only look for
                // this file's key among the selected entries.
                AddStoredFile(spec, "HomeDomain", "Library/com.apple.itunesstored/itunesstored2.sqlitedb", "store");
                made[v] = spec;
            }
            return made;
        }();
        // The folder name carries the major ("sample-12", "sample-5"), so a test can load both
        // versions without mixing their files.
        const wxString folder = m_dir / ("sample-" + std::to_string(major));
        std::string reason;
        ASSERT_TRUE(WriteBackupFixture(folder, specs.at(major), &reason)) << reason;
        m_backup = store_edits::Load(folder);
        AgeStoredFiles(*m_backup);
    }
    // Makes the page and opens it on the loaded backup, as the notebook does.
    void OpenPage(const Page& page, bool recordExports = false) {
        CloseView();
        // Emptied for each page, so a test sees only the exports of the page that is open.
        m_exports.clear();
        m_window = page.make(m_frame, recordExports ? &m_exports : nullptr);
        m_view = dynamic_cast<PanelBase*>(m_window);
        ASSERT_TRUE(m_view);
        // Keeps the address, so page must be an element of Pages() and not a temporary.
        m_page = &page;
        m_frame->GetSizer()->Add(m_window, 1, wxEXPAND);
        m_frame->Layout();
        // The backup key of the file behind the page depends on the title and the iOS version; the
        // restore test later looks for this key among the selected files.
        m_key = InfoPageFileKey(page.title, m_backup->m_iosMajor);
        // A failed ASSERT leaves only this method, not the test that called it.
        ASSERT_TRUE(m_view->Open(m_backup.get(), "", m_key)) << page.title;
    }
    // Does nothing when no page is open, so it can be called from LoadSample(), OpenPage() and the
    // destructor alike. Close() runs while the window and its controls still exist.
    void CloseView() {
        if (!m_window) return;
        m_view->Close();
        m_frame->GetSizer()->Detach(m_window);
        m_window->Destroy();
        m_window = nullptr;
        m_view = nullptr;
    }

    // Handled before the method returns. A command event that the page doesn't handle travels on
    // to its parents, here the bare frame.
    void Command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_window);
        m_window->GetEventHandler()->ProcessEvent(event);
    }
    bool Enabled(int id) {
        wxUpdateUIEvent event(id);
        event.SetEventObject(m_window);
        m_window->GetEventHandler()->ProcessEvent(event);
        // An id that no handler answers counts as enabled, as in wxWidgets. A false result
        // therefore proves that a handler turned the command off, while a true one may just mean
        // that none spoke up.
        return !event.GetSetEnabled() || event.GetEnabled();
    }
    // Opens a menu of the page and chooses each enabled entry that choose accepts, as a click does;
    // returns the ids shown (disabled ones negated).
    std::vector<int> UseMenu(bool dropDown, const std::function<bool(int)>& choose) {
        std::vector<int> shown;
        // Stands in for showing the menu, which would wait for a user. The view builds the menu as
        // usual and hands it to this function.
        SetViewMenuPopup([&](wxWindow* view, wxMenu& menu, const wxPoint&) {
            // Brings the entries to the state they would have on screen; without it IsEnabled()
            // would not reflect the page's update handlers.
            menu.UpdateUI(view->GetEventHandler());
            for (wxMenuItem* item : menu.GetMenuItems()) {
                if (item->IsSeparator()) continue;
                // A disabled entry with id 2020 is recorded as -2020, so a search for the positive
                // id finds enabled entries only.
                shown.push_back(item->IsEnabled() ? item->GetId() : -item->GetId());
                if (!item->IsEnabled() || !choose(item->GetId())) continue;
                // The entry's command goes straight to the view and is carried out before the next
                // entry is looked at.
                wxCommandEvent chosen(wxEVT_MENU, item->GetId());
                chosen.SetEventObject(&menu);
                view->GetEventHandler()->ProcessEvent(chosen);
            }
        });
        if (dropDown) {
            wxAuiToolBar* bar = Find<wxAuiToolBar>(m_window);
            EXPECT_TRUE(bar);
            if (!bar) return shown;
            wxAuiToolBarEvent press(wxEVT_AUITOOLBAR_TOOL_DROPDOWN, ViewExport);
            // Marks the press as one on the arrow part of the tool, not on the button itself.
            press.SetDropDownClicked(true);
            press.SetEventObject(bar);
            bar->GetEventHandler()->ProcessEvent(press);
        } else {
            wxWindow* control = CurrentPage().control(m_window);
            wxMouseEvent press(wxEVT_RIGHT_DOWN);
            press.SetPosition(wxPoint(2, 2));
            press.SetEventObject(control);
            control->GetEventHandler()->ProcessEvent(press);
        }
        // The hook refers to shown and choose, which end with this call, so it must not stay
        // installed.
        SetViewMenuPopup(nullptr);
        return shown;
    }
    void Search(const wxString& text) {
        wxSearchCtrl* field = Find<wxSearchCtrl>(m_window);
        ASSERT_TRUE(field);
        // ChangeValue() sends no text event, unlike SetValue(), so the search event below is the
        // only one the page gets.
        field->ChangeValue(text);
        wxCommandEvent event(wxEVT_SEARCH, field->GetId());
        event.SetEventObject(field);
        field->GetEventHandler()->ProcessEvent(event);
    }
    // Rows of the page's list, or items of its tree.
    long Rows() {
        wxWindow* control = CurrentPage().control(m_window);
        if (auto* list = dynamic_cast<wxListCtrl*>(control)) return list->GetItemCount();
        if (auto* tree = dynamic_cast<xxTreeListCtrl*>(control)) return long(tree->GetCount());
        // Neither a list nor a tree. SearchSavesFirstThenReloadsWithTheText requires a count above
        // 0, so it would stop there.
        return -1;
    }
    const Page& CurrentPage() { return *m_page; }
    // One flag per backup entry in file order, so two snapshots of the same backup can be compared
    // directly.
    std::vector<bool> SelectedFlags() {
        std::vector<bool> flags;
        for (const auto& entry : m_backup->m_files) flags.push_back(entry->Selected());
        return flags;
    }
    // Some entries selected, as another restore or the file browser may leave them.
    void SelectSome() {
        // Selects entries 0, 3, 6 and so on. The mixture shows up a restore that clears, extends
        // or forgets the earlier selection.
        for (size_t i = 0; i < m_backup->m_files.size(); ++i) m_backup->m_files[i]->SetSelected(i % 3 == 0);
    }

    RecordingUi m_ui;
    RecordingRestore m_restore;
    TempDir m_dir;
    wxFrame* m_frame;
    wxWindow* m_window = nullptr;
    PanelBase* m_view = nullptr;
    const Page* m_page = nullptr;
    std::vector<int> m_exports;
    std::unique_ptr<CBackupDeviceInfo> m_backup;
    wxString m_key;
};

}  // namespace

TEST_F(ViewHandlersTest, ExportCommandsOfBothMenusRunTheirKinds) {
    // Per page: each export entry's id and the kind it exports, the same from the Export tool's
    // drop-down and from the right-button menu (whichever of the two shows the entry).
    const std::map<InfoView, std::map<int, int>> kinds = {
        {InfoView::Contacts, {{1025, 0}, {2020, 2}, {2021, 1}, {2024, 3}, {2025, 4}}},
        {InfoView::Messages, {{1025, 0}, {2020, 2}, {2021, 1}}},
        {InfoView::Notes, {{1025, 0}, {2020, 2}, {2021, 1}}},
        {InfoView::CallHistory, {{1025, 0}, {2020, 2}, {2021, 1}}},
        {InfoView::Calendar, {{1025, 0}, {2020, 2}, {2021, 1}, {2023, 3}}},
        {InfoView::RecentEmail, {{1025, 0}, {2020, 2}, {2021, 1}}},
        {InfoView::SafariBookmarks, {{1025, 0}, {2020, 2}, {2021, 1}, {2022, 3}}},
        {InfoView::SafariHistory, {{1025, 0}, {2020, 2}, {2021, 1}, {2022, 3}}},
    };
    LoadSample(12);
    for (const Page& page : Pages()) {
        OpenPage(page, true);
        const std::map<int, int>& expected = kinds.at(page.view);
        for (bool dropDown : {true, false}) {
            std::vector<int> chosen;
            // Called only for enabled entries and just before the entry's command runs, so chosen
            // and m_exports grow in the same order.
            UseMenu(dropDown, [&](int id) {
                if (!expected.count(id)) return false;
                chosen.push_back(id);
                return true;
            });
            // Without this check a menu showing none of the expected entries would pass, as two
            // empty lists are equal.
            EXPECT_FALSE(chosen.empty()) << page.title << (dropDown ? " drop-down" : " menu");
            std::vector<int> want;
            // Turns the ids into kinds in the order of the menu: 1025, 2020, 2021 become 0, 2, 1.
            // Comparing the whole list also catches an entry that exports twice.
            for (int id : chosen) want.push_back(expected.at(id));
            EXPECT_EQ(m_exports, want) << page.title << (dropDown ? " drop-down" : " menu");
            // Empties the record for the second menu, and for the check of unbound ids after the
            // loop.
            m_exports.clear();
        }
        // The ids a page doesn't bind go past it (to the main window), exporting nothing.
        for (int id : {2020, 2021, 2022, 2023, 2024, 2025})
            if (!expected.count(id)) Command(id);
        EXPECT_TRUE(m_exports.empty()) << page.title;
    }
}

TEST_F(ViewHandlersTest, SelectAllSelectsEveryRowAlsoThoseOutOfView) {
    LoadSample(12);
    for (const Page& page : Pages()) {
        // Single-selection pages (contacts, notes, Safari bookmarks) have no "Select all" to give.
        if (page.view == InfoView::Contacts || page.view == InfoView::Notes || page.view == InfoView::SafariBookmarks)
            continue;
        OpenPage(page);
        wxWindow* control = page.control(m_window);
        // Far more rows than the short window shows, a tree's in a folded branch.
        if (auto* list = dynamic_cast<CSortListCtrlBase*>(control)) {
            // This kind of list takes its rows through AppendRows() together with their data, here
            // 1000 to 1299. It is tried before wxListCtrl so that it doesn't get bare inserted
            // items.
            std::vector<CSortListCtrlBase::Row> rows;
            for (int i = 0; i < 300; ++i) rows.emplace_back(std::vector<wxString>{wxString::Format("row %d", i)}, 1000 + i);
            list->AppendRows(std::move(rows));
        } else if (auto* list = dynamic_cast<wxListCtrl*>(control)) {
            for (int i = 0; i < 300; ++i) list->InsertItem(list->GetItemCount(), wxString::Format("row %d", i));
        } else if (auto* tree = dynamic_cast<xxTreeListCtrl*>(control)) {
            const wxTreeItemId branch = tree->AppendItem(tree->GetRootItem(), "branch");
            for (int i = 0; i < 300; ++i) tree->AppendItem(branch, wxString::Format("item %d", i));
            // Folding hides the 300 new items, so a "Select all" that walks only the visible ones
            // would miss them.
            tree->Collapse(branch);
        }
        UseMenu(false, [](int id) { return id == wxID_SELECTALL; });
        if (auto* list = dynamic_cast<wxListCtrl*>(control)) {
            EXPECT_EQ(list->GetSelectedItemCount(), list->GetItemCount()) << page.title;
        } else {
            auto* tree = dynamic_cast<xxTreeListCtrl*>(control);
            ASSERT_TRUE(tree);
            wxArrayTreeItemIds selected;
            // GetCount() includes the items in the folded branch, so the numbers agree only if
            // those were selected too.
            EXPECT_EQ(tree->GetSelections(selected), tree->GetCount()) << page.title;
        }
    }
}

TEST_F(ViewHandlersTest, SearchSavesFirstThenReloadsWithTheText) {
    LoadSample(12);
    for (const Page& page : Pages()) {
        OpenPage(page);
        const long all = Rows();
        ASSERT_GT(all, 0) << page.title;
        // Set by hand, with no real change behind it: the search must clear the flag by saving
        // first, or pending edits would be lost in the reload.
        m_view->m_modified = true;
        Search("no such text anywhere");
        EXPECT_FALSE(m_view->m_modified) << page.title;  // written back before the reload
        // Requires only fewer rows, not none, so the same check serves lists and trees.
        EXPECT_LT(Rows(), all) << page.title;
        EXPECT_EQ(Find<wxSearchCtrl>(m_window)->GetValue(), "no such text anywhere");
        EXPECT_TRUE(m_view->m_loaded) << page.title;
        Search("");
        // The count returns to its old value, so the save and the filtered reload removed nothing
        // from the data.
        EXPECT_EQ(Rows(), all) << page.title;
    }
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Texts()[0];
}

TEST_F(ViewHandlersTest, RestoreAsksSavesSelectsThePagesFilesAndHandsTheBackupOver) {
    LoadSample(12);
    std::vector<wxString> pageKeys;
    // The files behind all the pages, used below to check that a restore of one page doesn't take
    // another page's file.
    for (const Page& page : Pages()) pageKeys.push_back(InfoPageFileKey(page.title, 12));
    for (const Page& page : Pages()) {
        OpenPage(page);
        // On iOS 12 these two pages start the restore without a question, so they skip the Cancel
        // part and expect no message.
        const bool asks = page.view != InfoView::CallHistory && page.view != InfoView::RecentEmail;
        SelectSome();
        // Taken after SelectSome(), so a cancelled restore must leave exactly this mixed selection
        // behind.
        const std::vector<bool> before = SelectedFlags();
        m_view->m_modified = true;
        m_ui.messages.clear();

        // Cancel: nothing saved, nothing selected, no restore.
        if (asks) {
            m_ui.answers = {wxCANCEL};
            Command(ViewRestore);
            ASSERT_EQ(m_ui.messages.size(), 1u) << page.title;
            EXPECT_EQ(m_ui.messages[0].caption, "Notice");
            EXPECT_EQ(m_ui.messages[0].style & (wxOK | wxCANCEL), wxOK | wxCANCEL);
            // Still unsaved: the question comes before the save on these pages, unlike the iOS 5
            // address question tested further down.
            EXPECT_TRUE(m_view->m_modified) << page.title;
            EXPECT_EQ(SelectedFlags(), before) << page.title;
            EXPECT_TRUE(m_restore.calls.empty()) << page.title;
            m_ui.messages.clear();
        }

        // OK, from the right-button menu, whose entry is on while the page is loaded.
        const std::vector<int> shown = UseMenu(false, [](int id) { return id == ViewRestore; });
        // UseMenu() negates disabled ids, so finding the positive one shows that the entry was on.
        EXPECT_NE(std::find(shown.begin(), shown.end(), int(ViewRestore)), shown.end()) << page.title;
        EXPECT_TRUE(Enabled(ViewRestore)) << page.title;
        EXPECT_EQ(m_ui.messages.size(), asks ? 1u : 0u) << page.title;
        EXPECT_FALSE(m_view->m_modified) << page.title;
        ASSERT_EQ(m_restore.calls.size(), 1u) << page.title;
        // A reference into m_restore.calls, valid only until the clear() further down.
        const RecordingRestore::Call& call = m_restore.calls[0];
        EXPECT_EQ(call.backupFolder, m_backup->m_folder);
        EXPECT_EQ(call.backup, m_backup.get());
        // The page names no device, so both fields are handed over empty.
        EXPECT_TRUE(call.deviceUdid.empty() && call.deviceVersion.empty());
        EXPECT_EQ(call.mode, 1);
        auto selected = [&](const wxString& key) {
            return std::find(call.selected.begin(), call.selected.end(), key) != call.selected.end();
        };
        EXPECT_TRUE(selected(m_key)) << page.title;
        EXPECT_TRUE(selected(StoreKey)) << page.title;
        for (const wxString& other : pageKeys)
            if (other != m_key) {
                // SelectSome() may have selected other pages' files beforehand, so this also
                // requires the restore to drop what was selected earlier.
                EXPECT_FALSE(selected(other)) << page.title << ": " << other;
            }
        EXPECT_TRUE(m_view->m_loaded) << page.title;  // the page stays as it is
        m_restore.calls.clear();

        // Closed, the page offers no restore.
        m_view->Close();
        EXPECT_FALSE(Enabled(ViewRestore)) << page.title;
    }
}

TEST_F(ViewHandlersTest, TheTextOfANoticeAndTheRecentAddressesOfIos5) {
    LoadSample(12);
    OpenPage(PageOf(InfoView::Notes));
    // No answer is queued, as only the wording of the question matters here.
    Command(ViewRestore);
    EXPECT_EQ(m_ui.Texts(), (std::vector<wxString>{
                                "This will restore all notes from this backup and overwrite notes on your device, do you "
                                "really want to continue?\n\nIf you want to continue, please take your device, go to the "
                                "iOS's 'Settings' app, tap 'iCloud', then turn off 'Notes' item. After restore you can "
                                "turn it on if you need."}));

    // Before iOS 6 the addresses are the address book's: asked after the save; No restores
    // nothing and leaves the selection as it was.
    LoadSample(5);
    OpenPage(PageOf(InfoView::RecentEmail));
    SelectSome();
    const std::vector<bool> before = SelectedFlags();
    m_view->m_modified = true;
    // Drops the Notes question, and the line after it any restore that followed, so the checks
    // below see only what the iOS 5 page does.
    m_ui.messages.clear();
    m_restore.calls.clear();
    m_ui.answers = {wxNO};
    Command(ViewRestore);
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.messages[0].text, "For iOS 5 or before, recent email address stored in database of contacts.\nDo "
                                     "you want restore contacts from this backup?");
    EXPECT_EQ(m_ui.messages[0].caption, "Notice");
    EXPECT_EQ(m_ui.messages[0].style & wxYES_NO, wxYES_NO);
    // The save happens before the question, so answering No still leaves the changes written back.
    EXPECT_FALSE(m_view->m_modified);
    EXPECT_EQ(SelectedFlags(), before);
    EXPECT_TRUE(m_restore.calls.empty());

    // The same page is used again after No, which shows that declining leaves it able to restore.
    m_ui.answers = {wxYES};
    Command(ViewRestore);
    ASSERT_EQ(m_restore.calls.size(), 1u);
    const std::vector<wxString>& selected = m_restore.calls[0].selected;
    // Yes has to select the address book database, because that is where iOS 5 keeps the recent
    // addresses.
    EXPECT_NE(std::find(selected.begin(), selected.end(), "HomeDomain/Library/AddressBook/AddressBook.sqlitedb"),
              selected.end());
}
