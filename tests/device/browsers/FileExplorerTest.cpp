// The device file explorer against the simulator: the tree and list of a device's media area,
// search, locating a path, the selection summary, the enabling rules, the menus, new folders,
// renames and deletes.
#include "tests/device/browsers/ExplorerFixture.h"

#include "editors/EditorBase.h"
#include "platform/AppServices.h"
#include "tests/support/WindowDriving.h"

#include <sys/stat.h>

#include <wx/datetime.h>
#include <wx/srchctrl.h>
#include <wx/statusbr.h>

#include <fstream>

namespace {

using explorer_tests::ExplorerTest;
using Pane = explorer_tests::ExplorerProbe::Pane;
using explorer_tests::ShownMenu;

// The script of the device's media area. A key ending in a slash makes a folder, a string gives a
// file's contents and "size" a file of that many bytes. The sizes 1023 and 1024 sit on both sides
// of the change of unit: the list shows "1023 bytes" for one and "1.0 kB" for the other. Most
// tests here spell out the rows, counts and sums that follow from this tree, so an entry added to
// it changes what they must expect.
const char kMedia[] = R"(
    "/DCIM/100APPLE/IMG_0001.JPG": {"size": 1024}, "/DCIM/100APPLE/img_0002.jpg": {"size": 1024},
    "/DCIM/100APPLE/IMG_0003.MOV": {"size": 1024}, "/DCIM/Jpgs/": {},
    "/Downloads/": {}, "/Demo.app/Info.plist": "i", "/Demo.app/Sub/": {},
    "/README": "r", "/.config.plist": "c", "/a.qqzx": {"size": 1023})";

TEST_F(ExplorerTest, TheRootHasNoParentRowAndASubfolderListsItFirstWithoutADate) {
    ASSERT_NO_FATAL_FAILURE(Show(kMedia));
    // Each row reads name, size and type. The type is the extension followed by " File", so a name
    // without one keeps the blank in front, and .config.plist, which begins with its dot, is shown
    // the same way.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"DCIM||Folder", "Downloads||Folder", "Demo.app||Folder",
                                                 "README|1 byte| File", ".config.plist|1 byte| File", "a.qqzx|1023 bytes|qqzx File"}));
    // Folders get an expand button only when they hold more than "..".
    const wxTreeItemId root = m_explorer->Tree()->GetRootItem();
    // The cookie carries the position of the walk from GetFirstChild to GetNextChild, so both
    // calls must be given the same variable.
    wxTreeItemIdValue cookie;
    std::vector<std::string> expandable;
    for (wxTreeItemId child = m_explorer->Tree()->GetFirstChild(root, cookie); child.IsOk();
         child = m_explorer->Tree()->GetNextChild(root, cookie))
        if (m_explorer->Tree()->ItemHasChildren(child))
            expandable.push_back(m_explorer->Tree()->GetItemText(child).ToStdString());
    // Downloads is empty and therefore gets no button. Demo.app counts as a folder like DCIM and
    // has one, as it holds Sub.
    EXPECT_EQ(expandable, (std::vector<std::string>{"DCIM", "Demo.app"}));

    Go("/DCIM");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"..||Folder", "100APPLE||Folder", "Jpgs||Folder"}));
    // The folder above has no time of its own here: its record's 1970 is not shown.
    EXPECT_EQ(m_explorer->List()->GetCellText(0, 3), "");
    Go("/DCIM/100APPLE");
    EXPECT_EQ(m_explorer->List()->GetCellText(Row("IMG_0001.JPG"), 1), "1.0 kB");
}

// The rows build on each other, as the explorer is not shown anew between them. The first selects
// a deep folder, "/" leads back to the root, and the three misses after it must end there: a
// trailing slash, another case of the letters, and a file where a folder is wanted.
TEST_F(ExplorerTest, LocatePathFollowsTheTreeComponentByComponent) {
    ASSERT_NO_FATAL_FAILURE(Show(kMedia));
    struct Case {
        const char* path;
        bool found;
        const char* selected;  // the tree's folder afterwards
    };
    const Case cases[] = {{"/DCIM/100APPLE", true, "/DCIM/100APPLE"},
                          {"/", true, "/"},
                          {"/DCIM/", false, "/"},
                          {"/dcim", false, "/"},
                          {"/DCIM/100APPLE/IMG_0001.JPG", false, "/"}};
    for (const Case& c : cases) {
        EXPECT_EQ(m_explorer->LocatePath(c.path).IsOk(), c.found) << c.path;
        EXPECT_EQ(m_explorer->GetCurrentPath(), c.selected) << c.path;
    }
}

TEST_F(ExplorerTest, SearchListsMatchesOfEveryDepthWithTheirFoldersUntilATreeFolderIsChosen) {
    ASSERT_NO_FATAL_FAILURE(Show(kMedia));
    testing_support::RecordingUi ui;
    // ChangeValue sets the text without sending a text event, so the search starts with the event
    // sent here by hand, just as if Enter had been pressed in the box.
    const auto search = [this](const wxString& keyword) {
        m_explorer->Search()->ChangeValue(keyword);
        wxCommandEvent event(wxEVT_SEARCH, m_explorer->Search()->GetId());
        event.SetEventObject(m_explorer->Search());
        m_explorer->Search()->GetEventHandler()->ProcessEvent(event);
    };
    search("JPG");
    std::vector<std::string> found;
    // While a search is on, the list has a fifth column, index 4, with the folder of each match.
    // The keyword ignores case and matches folders as well as files: "JPG" finds Jpgs and
    // img_0002.jpg, but not IMG_0003.MOV.
    for (long row = 0; row < m_explorer->List()->GetItemCount(); ++row)
        found.push_back((m_explorer->List()->GetCellText(row, 0) + " in " + m_explorer->List()->GetCellText(row, 4))
                            .ToStdString());
    EXPECT_EQ(found, (std::vector<std::string>{"Jpgs in /DCIM/", "IMG_0001.JPG in /DCIM/100APPLE/",
                                               "img_0002.jpg in /DCIM/100APPLE/"}));
    EXPECT_EQ(m_explorer->List()->GetColumnCount(), 5);

    // An empty keyword is answered with a message, which RecordingUi takes instead of a dialog.
    // The three rows of the search before it stay in the list.
    search("");
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"Please enter a keyword for search."}));
    EXPECT_EQ(m_explorer->List()->GetItemCount(), 3);

    Go("/DCIM");
    EXPECT_TRUE(m_explorer->m_searchText.empty());
    EXPECT_TRUE(m_explorer->Search()->GetValue().empty());
    EXPECT_EQ(m_explorer->List()->GetColumnCount(), 4);
    EXPECT_EQ(Names(), (std::vector<std::string>{"..", "100APPLE", "Jpgs"}));
}

// The test replaces the device functions of the editor services with ones that go through the
// explorer's own CiFuse, and the text editor with a lambda that either rewrites the local copy or
// leaves it alone. Opening both files then shows that a changed copy goes back to the device and
// that an unchanged one does no harm.
TEST_F(ExplorerTest, AFileOpenedAndChangedIsWrittenBackToTheDevice) {
    ASSERT_NO_FATAL_FAILURE(Show(R"("/Downloads/notes.txt": "old", "/Downloads/same.txt": "same")"));
    // The device's files through the explorer's own layer, and an editor that saves or only looks.
    const EditorServices saved = CurrentEditorServices();
    EditorServices services = saved;
    // The stat record starts zeroed, so the attributes have defined values even when GetAttr
    // fails. Its result is handed on for the caller to judge.
    services.getDeviceAttributes = [](CiFuse* fuse, const std::string& path, DeviceFileAttributes& attributes) {
        struct stat st {};
        const int result = fuse->GetAttr(path, &st);
        attributes.size = uint64_t(st.st_size);
        attributes.mode = uint32_t(st.st_mode);
        attributes.modifiedTime = int64_t(st.st_mtime);
        return result;
    };
    // The two copy functions only adapt the arguments to those of CiFuse. The message parameter at
    // the end stays unwritten, so a failure shows in the returned value alone.
    services.copyFromDevice = [](CiFuse* fuse, const std::string& local, const std::string& device, uint64_t total,
                                 ui::ProgressReporter* progress, wxString&) {
        return fuse->CopyFileFromDevice(local, device, total, progress, nullptr, wxEmptyString, 0);
    };
    services.copyToDevice = [](CiFuse* fuse, const std::string& device, const std::string& local, uint64_t sizeMB,
                               uint64_t total, ui::ProgressReporter* progress, wxString&) {
        return fuse->CopyFileToDevice(nullptr, device, local, sizeMB, total, progress, nullptr, wxEmptyString, 0);
    };
    std::vector<wxString> opened;
    // The stream is a temporary, so the new text is flushed and closed by the end of the
    // statement, before the editor returns and the explorer looks at the local file again. The
    // lambda holds a reference to opened and must not outlive this test.
    services.textEditor = [&opened](wxWindow*, const wxString& path, const wxString& name) {
        opened.push_back(name);
        if (name.EndsWith("notes.txt")) std::ofstream(std::string(path.fn_str()), std::ios::binary) << "new text";
    };
    SetEditorServices(services);
    testing_support::RecordingUi ui;
    Go("/Downloads");

    Select({"notes.txt"});
    Command(wxID_OPEN);
    Select({"same.txt"});
    Command(wxID_OPEN);
    // The services are put back before the first ASSERT, because a failing ASSERT leaves the
    // function at once and the installed editor would then refer to a vector that is gone.
    SetEditorServices(saved);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(Device("/Downloads/notes.txt").data, "new text");
    // The row must show the new size: "new text" has 8 characters, where "old" had 3.
    EXPECT_EQ(m_explorer->List()->GetCellText(Row("notes.txt"), 1), "8 bytes");
    EXPECT_EQ(Device("/Downloads/same.txt").data, "same");
    EXPECT_TRUE(ui.messages.empty()) << ui.Texts()[0];
}

TEST_F(ExplorerTest, TheStatusBarSumsTheSelectedFilesUnlessAFolderIsAmongThem) {
    ASSERT_NO_FATAL_FAILURE(Show(kMedia));
    Go("/DCIM/100APPLE");
    // The status text is brought up to date by a timer. Its event is delivered by hand, so the
    // text in pane 1 can be read at once without waiting for a tick.
    const auto status = [this](const std::vector<wxString>& names) {
        Select(names);
        wxTimerEvent tick(m_explorer->m_statusTimer);
        m_explorer->GetEventHandler()->ProcessEvent(tick);
        return m_frame->GetStatusBar()->GetStatusText(1);
    };
    // Three files of 1024 bytes make 3072, shown as 3.0 kB. A folder among the rows, even "..",
    // leaves the count and drops the size, while an empty selection still gets a sum of 0 bytes.
    EXPECT_EQ(status({"IMG_0001.JPG", "img_0002.jpg", "IMG_0003.MOV"}), "3 items selected:     Size: 3.0 kB");
    EXPECT_EQ(status({"..", "IMG_0001.JPG"}), "2 items selected");
    EXPECT_EQ(status({"IMG_0001.JPG"}), "1 item selected:     Size: 1.0 kB");
    EXPECT_EQ(status({}), "0 items selected:     Size: 0 bytes");
}

TEST_F(ExplorerTest, EachCommandIsEnabledByItsRule) {
    ASSERT_NO_FATAL_FAILURE(Show(kMedia));
    Go("/DCIM");
    // The three flags are the expected states of wxID_EDIT, wxID_DELETE and command 1025, in that
    // order. Open is expected off in every row, as the rows used here are folders.
    struct Case {
        std::vector<wxString> rows;
        Pane focus;
        bool rename, del, exportable;
    };
    // Rename wants a single row that is not "..". Delete and export are content when one real row
    // is among the selected ones, so "..", "Jpgs" allows them but no rename. With the focus
    // elsewhere, delete and export go off while rename stays on.
    const Case cases[] = {
        {{".."}, Pane::List, false, false, false},
        {{"Jpgs"}, Pane::List, true, true, true},
        {{"..", "Jpgs"}, Pane::List, false, true, true},
        {{"Jpgs"}, Pane::Other, true, false, false},
    };
    for (const Case& c : cases) {
        Select(c.rows);
        m_explorer->m_focus = c.focus;
        EXPECT_EQ(Enabled(wxID_EDIT), c.rename) << c.rows.size();
        EXPECT_EQ(Enabled(wxID_DELETE), c.del) << c.rows.size();
        EXPECT_EQ(Enabled(1025), c.exportable) << c.rows.size();
        EXPECT_FALSE(Enabled(wxID_OPEN));
    }

    // Inside an app bundle nothing is made, renamed or deleted from the list.
    Go("/Demo.app");
    Select({"Info.plist"});
    m_explorer->m_focus = Pane::List;
    EXPECT_TRUE(Enabled(wxID_OPEN));
    EXPECT_TRUE(Enabled(2000));
    for (int id : {int(wxID_EDIT), int(wxID_NEW), 1026, int(wxID_DELETE)}) EXPECT_FALSE(Enabled(id)) << id;
    // The tree's own folder may go, the root never.
    m_explorer->m_focus = Pane::Tree;
    EXPECT_TRUE(Enabled(wxID_DELETE));
    Go("/");
    EXPECT_FALSE(Enabled(wxID_DELETE));
    EXPECT_TRUE(Enabled(1025));
}

// The focus leaves the list for a dialog (an export's folder choice, its progress) or the tool
// bar: the list's commands still follow its selection.
TEST_F(ExplorerTest, TheListsCommandsFollowItsSelectionWhileTheFocusIsAway) {
    ASSERT_NO_FATAL_FAILURE(Show(kMedia));
    Go("/DCIM");
    // From here on the real focus of the windows counts instead of a value set in m_focus, so the
    // test has to move the focus itself.
    m_explorer->m_realFocus = true;
    EXPECT_FALSE(Enabled(1025));  // never focused: nothing to follow
    // A focus change may need events to be handled before it takes effect. The lambda lets them
    // run for up to 20 rounds of 10 ms, then reports whether the window really has the focus, and
    // the ASSERTs around it stop the test if not.
    const auto focus = [](wxWindow* window) {
        window->SetFocus();
        for (int i = 0; i < 20 && wxWindow::FindFocus() != window; ++i) {
            wxYield();
            wxMilliSleep(10);
        }
        return wxWindow::FindFocus() == window;
    };
    m_frame->Raise();
    ASSERT_TRUE(focus(m_explorer->List()));
    Select({"Jpgs"});
    EXPECT_TRUE(Enabled(1025));
    ASSERT_TRUE(focus(m_explorer->Search()));
    EXPECT_TRUE(Enabled(1025));
    EXPECT_TRUE(Enabled(wxID_DELETE));
    ASSERT_TRUE(focus(m_explorer->Tree()));
    EXPECT_TRUE(Enabled(1025));  // the tree's folder
}

TEST_F(ExplorerTest, TheMenusCarryTheCommandsAndGotoAppearsForOneSearchResult) {
    ASSERT_NO_FATAL_FAILURE(Show(kMedia));
    RecordMenus();
    // The right click is sent as an event, and the menu it would open is recorded in m_menus. The
    // last entry is the one this click produced.
    const auto listMenu = [this] {
        // Below every row: the selection stays as it is.
        wxMouseEvent click(wxEVT_RIGHT_DOWN);
        click.SetPosition(wxPoint(5, 550));
        click.SetEventObject(m_explorer->List());
        m_explorer->List()->GetEventHandler()->ProcessEvent(click);
        return m_menus.back();
    };
    Go("/DCIM");
    Select({"Jpgs"});
    ShownMenu menu = listMenu();
    EXPECT_EQ(menu.labels,
              (std::vector<std::string>{"Select all", "-", "Delete selected item(s)", "-", "Export selected item(s)",
                                        "Import files(s)", "Import folder", "-", "Open with Built-in Editor",
                                        "Open with System Default Editor", "-", "Rename selected item"}));

    m_explorer->Search()->ChangeValue("jpg");
    wxCommandEvent search(wxEVT_SEARCH, m_explorer->Search()->GetId());
    m_explorer->Search()->GetEventHandler()->ProcessEvent(search);
    Select({"IMG_0001.JPG"});
    menu = listMenu();
    EXPECT_EQ(menu.labels.back(), "Goto file location");
    EXPECT_EQ(menu.ids.back(), 2002);
    Select({"IMG_0001.JPG", "img_0002.jpg"});
    // With two results selected there is no single location to go to, so the menu ends with the
    // rename entry again.
    EXPECT_EQ(listMenu().labels.back(), "Rename selected item");

    // Goto brings the file's folder into the tree and ends the search.
    Select({"IMG_0001.JPG"});
    Command(2002);
    EXPECT_EQ(m_explorer->GetCurrentPath(), "/DCIM/100APPLE");
    EXPECT_TRUE(m_explorer->m_searchText.empty());

    // The tree's menu acts on the folder it was opened on.
    wxTreeEvent treeMenu(wxEVT_TREE_ITEM_MENU, m_explorer->Tree(), m_explorer->Tree()->GetRootItem());
    m_explorer->Tree()->GetEventHandler()->ProcessEvent(treeMenu);
    EXPECT_EQ(m_menus.back().labels, (std::vector<std::string>{"Export folder", "-", "Import File(s)",
                                                               "Import a Folder", "-", "Delete"}));
    EXPECT_EQ(m_explorer->GetCurrentPath(), "/");
}

TEST_F(ExplorerTest, ANewFolderTakesTheFirstNameNoRowShowsAndIsNamedInPlace) {
    // The names tried are the bare one, then 1, then 2. "new folder 2" differs from "New Folder 2"
    // in case only, and the comparison respects case, so that name counts as free.
    ASSERT_NO_FATAL_FAILURE(Show(R"("/Work/New Folder/": {}, "/Work/New Folder 1/": {}, "/Work/new folder 2/": {})"));
    Go("/Work");
    m_explorer->Tree()->Expand(m_explorer->Tree()->GetSelection());
    Command(wxID_NEW);
    EXPECT_EQ(Device("/Work/New Folder 2").type, "dir");
    EXPECT_GE(Row("New Folder 2"), 0);
    EXPECT_NE(m_explorer->List()->GetEditControl(), nullptr);
    EXPECT_EQ(m_explorer->m_oldLabel, "New Folder 2");
    const wxTreeItemId made = m_explorer->FindTreeItem(m_explorer->Tree()->GetSelection(),
                                                       m_explorer->RowNode(Row("New Folder 2")));
    EXPECT_TRUE(made.IsOk());
    // Enter without a change touches nothing on the device.
    ASSERT_TRUE(Simulator().ClearLog());
    m_explorer->List()->EndEditLabel(false);
    EXPECT_EQ(Simulator().Log().Count("afc", "RenamePath"), 0u);
}

TEST_F(ExplorerTest, ARenameTheDeviceRefusesKeepsTheOldNameAndAnAcceptedOneRenamesTheTreeFolder) {
    ASSERT_NO_FATAL_FAILURE(Show(R"("/Work/Old/": {}, "/Work/a.txt": "a")"));
    // The injected error holds for one call. The first rename therefore fails and the same rename
    // succeeds when it is tried again below.
    ASSERT_TRUE(Simulator().SetError(m_udid, "afc.RenamePath", R"({"error": "PermDenied", "times": 1})"));
    Go("/Work");
    m_explorer->Tree()->Expand(m_explorer->Tree()->GetSelection());
    testing_support::RecordingUi ui;
    // The event is built by hand with the row and its new text, and m_oldLabel is set as the start
    // of an edit would leave it. A handler that refuses the name vetoes the event, which IsAllowed
    // then reports as false.
    const auto rename = [this](const wxString& from, const wxString& to) {
        m_explorer->m_oldLabel = from;
        wxListEvent end(wxEVT_LIST_END_LABEL_EDIT, m_explorer->List()->GetId());
        end.m_itemIndex = Row(from);
        end.m_item.m_text = to;
        end.m_item.m_itemId = end.m_itemIndex;
        m_explorer->List()->GetEventHandler()->ProcessEvent(end);
        return end.IsAllowed();
    };
    EXPECT_FALSE(rename("Old", "New"));
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"Can't change file/folder name.\nPlease make ture the folder name is valid."}));
    EXPECT_TRUE(Device("/Work/Old").exists);

    EXPECT_TRUE(rename("Old", "New"));
    EXPECT_EQ(Device("/Work/New").type, "dir");
    wxTreeItemIdValue cookie;
    EXPECT_EQ(m_explorer->Tree()->GetItemText(m_explorer->Tree()->GetFirstChild(m_explorer->Tree()->GetSelection(), cookie)),
              "New");
    // A name that would leave the folder never reaches the device.
    EXPECT_FALSE(rename("a.txt", "../a.txt"));
    EXPECT_TRUE(Device("/Work/a.txt").exists);
}

TEST_F(ExplorerTest, DeletingRowsCountsTheParentRowAndRemovesTheRest) {
    ASSERT_NO_FATAL_FAILURE(Show(R"("/Bin/a.txt": "a", "/Bin/b.txt": "b", "/Bin/Sub/x.txt": "x")"));
    Go("/Bin");
    testing_support::RecordingUi ui;
    ui.answers = {wxYES};
    // The parent row is counted in the question, hence 4 items, but it is not deleted: afterwards
    // /Bin is empty and still there. Sub holds a file, so the delete must also cope with a folder
    // that isn't empty.
    Select({"..", "Sub", "a.txt", "b.txt"});
    Command(wxID_DELETE);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_TRUE(ui.messages[0].text.EndsWith("Do you really want to remove 4 item(s) from the device?"));
    EXPECT_EQ(ui.messages[0].caption, "Remove Files");
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(Device("/Bin").names, std::vector<std::string>{});
    EXPECT_EQ(Names(), std::vector<std::string>{".."});

    // Anywhere but the list or the tree, Delete does nothing.
    m_explorer->m_focus = Pane::Other;
    Command(wxID_DELETE);
    EXPECT_EQ(ui.messages.size(), 1u);
}

TEST_F(ExplorerTest, AFolderDeleteTheDeviceRefusesIsReportedAndStaysSelected) {
    ASSERT_NO_FATAL_FAILURE(Show(R"("/Keep/x.txt": "x", "/Other/": {})"));
    // The error is tied to the path /Keep and has no limit on its uses, so /Other can still be
    // deleted below. After the yes, a second message reports the refusal.
    ASSERT_TRUE(Simulator().SetError(m_udid, "afc.RemovePath./Keep", R"({"error": "PermDenied"})"));
    Go("/Keep");
    m_explorer->m_focus = Pane::Tree;
    testing_support::RecordingUi ui;
    ui.answers = {wxYES};
    Command(wxID_DELETE);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].caption, "Remove Folder");
    EXPECT_EQ(ui.messages[1].text, "Could not delete /Keep");
    EXPECT_EQ(m_explorer->GetCurrentPath(), "/Keep");

    // No: the parent is selected all the same.
    ui.answers = {wxNO};
    Command(wxID_DELETE);
    EXPECT_EQ(m_explorer->GetCurrentPath(), "/");
    EXPECT_TRUE(Device("/Keep").exists);

    Go("/Other");
    ui.answers = {wxYES};
    Command(wxID_DELETE);
    EXPECT_FALSE(Device("/Other").exists);
    EXPECT_EQ(m_explorer->GetCurrentPath(), "/");
    EXPECT_EQ(Row("Other"), -1);
}

TEST(FileExplorerTools, WithoutADeviceTheToolsSharedWithTheMainWindowAreOffAndStayInTheBrowser) {
    // The helper is given a function that builds the panel inside the frame it provides, so the
    // same check can serve other panels.
    testing_support::ExpectSharedToolsStayInPanel([](wxWindow* frame) {
        return new CFileExplorer(frame, 1020, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    });
}

}  // namespace
