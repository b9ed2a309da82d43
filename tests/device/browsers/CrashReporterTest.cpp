// The crash report panel against the simulator's crash-report services: the device's folder and
// tree, search, the selection summary, the enabling rules, opening, export and delete.
#include "device/browsers/BrowserCommon.h"
#include "device/CiDevice.h"
#include "device/browsers/CrashReporter.h"
#include "editors/EditorBase.h"
#include "platform/AppServices.h"
#include "tests/device/DeviceTestSupport.h"
#include "tests/support/DeviceFiles.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/srchctrl.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include <unistd.h>

#include <algorithm>
#include <memory>

namespace {

using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

// Opens the panel's inner parts to the tests and lets them choose the focused pane. Real keyboard
// focus depends on the window system and would make the enabling rules unpredictable.
class CrashProbe : public CCrashReporter {
public:
    explicit CrashProbe(wxWindow* parent) : CCrashReporter(parent, 1023, wxDefaultPosition, wxSize(900, 600), 0) {}
    using CCrashReporter::Pane;
    using CCrashReporter::RowItem;
    CLocalFileListCtrl* List() const { return m_listCtrl; }
    wxTreeCtrl* Tree() const { return m_treeCtrl; }
    wxSearchCtrl* Search() const { return m_searchCtrl; }
    Pane m_focus = Pane::List;

protected:
    Pane FocusedPane() const override { return m_focus; }
};

class CrashReporterTest : public device_tests::SimulatorTest {
protected:
    // Log messages go to the standard error stream instead of a dialog that would wait for a
    // click. The settings folder is redirected to a temporary one, so the crash logs of these
    // tests never land in the user's own.
    CrashReporterTest() : m_previousLog(wxLog::SetActiveTarget(new wxLogStderr)) {
        wxGetEnv("XDG_CONFIG_HOME", &m_previousConfig);
        wxSetEnv("XDG_CONFIG_HOME", m_config.Path());
    }
    ~CrashReporterTest() override {
        wxSetEnv("XDG_CONFIG_HOME", m_previousConfig);
        // SetActiveTarget hands back the target made in the constructor, which belongs to this
        // class and is deleted here once the old one is active again.
        delete wxLog::SetActiveTarget(m_previousLog);
    }
    void TearDown() override {
        // The application's pointer is cleared before the frame is deleted, so nothing can reach a
        // dead window through it. Deleting the frame also deletes the panel, its child. This comes
        // before the base class takes down the simulator, while the panel's device still exists.
        wxGetApp().m_frame = nullptr;
        delete m_frame;
        m_frame = nullptr;
        SimulatorTest::TearDown();
    }

    // A device with these crash logs, shown in a new panel.
    void Show(const std::string& tree) {
        // The list of files may span several lines; turning line feeds into spaces leaves the JSON
        // unchanged in meaning and puts the script on one line.
        std::string script = "\"afc\": {\"crashreports\": {" + tree + "}}";
        std::replace(script.begin(), script.end(), '\n', ' ');
        m_udid = PlugDevice(script);
        // A failed ASSERT leaves only this helper, so the tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE and stop before they touch a null panel.
        ASSERT_TRUE(m_device.Connect(m_udid.c_str())) << m_device.m_error;
        m_frame = new wxFrame(nullptr, wxID_ANY, "crash", wxDefaultPosition, wxSize(1000, 700));
        // Two fields are needed: the selection summary is read from the second one, index 1.
        m_frame->CreateStatusBar(2);
        wxGetApp().m_frame = m_frame;
        // Made after the frame has its status bar and is registered with the application, and
        // before SetDevice fills it.
        m_panel = new CrashProbe(m_frame);
        m_frame->Show();
        ASSERT_TRUE(m_panel->SetDevice(&m_device));
    }
    wxString Folder() { return CrashLogFolderOf(wxString::FromUTF8(m_udid)); }
    // The rows' names, sorted (a folder lists in the order the file system keeps).
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (long row = 0; row < m_panel->List()->GetItemCount(); ++row)
            names.push_back(m_panel->List()->GetItemText(row).ToStdString());
        std::sort(names.begin(), names.end());
        return names;
    }
    long Row(const wxString& name) {
        for (long row = 0; row < m_panel->List()->GetItemCount(); ++row)
            if (m_panel->List()->GetItemText(row) == name) return row;
        return -1;
    }
    // Clears every row first, so the selection is exactly these names. A name that isn't listed
    // fails the test instead of being skipped.
    void Select(const std::vector<wxString>& names) {
        for (long row = 0; row < m_panel->List()->GetItemCount(); ++row)
            m_panel->List()->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        for (const wxString& name : names) {
            ASSERT_GE(Row(name), 0) << name;
            m_panel->List()->SetItemState(Row(name), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
    }
    // Looks only at the direct children of the root; a deeper folder such as "Old" isn't found and
    // the selection then stays as it was.
    void SelectFolder(const wxString& label) {
        wxTreeItemIdValue cookie;
        const wxTreeItemId root = m_panel->Tree()->GetRootItem();
        for (wxTreeItemId child = m_panel->Tree()->GetFirstChild(root, cookie); child.IsOk();
             child = m_panel->Tree()->GetNextChild(root, cookie))
            if (m_panel->Tree()->GetItemText(child) == label) m_panel->Tree()->SelectItem(child);
    }
    // Delivers the command straight to the panel without asking whether it is enabled, so a
    // handler has to refuse by itself what it must not do.
    void Command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        m_panel->GetEventHandler()->ProcessEvent(event);
    }
    bool Enabled(int id) {
        wxUpdateUIEvent event(id);
        m_panel->GetEventHandler()->ProcessEvent(event);
        // True only if a handler set the state. An event that nobody answered counts as disabled,
        // so a wrong id can't pass as enabled.
        return event.GetSetEnabled() && event.GetEnabled();
    }
    void Search(const wxString& keyword) {
        // ChangeValue sends no text event, so the search runs once, from the event below.
        m_panel->Search()->ChangeValue(keyword);
        wxCommandEvent event(wxEVT_SEARCH, m_panel->Search()->GetId());
        m_panel->Search()->GetEventHandler()->ProcessEvent(event);
    }

    TempDir m_config;
    wxString m_previousConfig;
    wxLog* m_previousLog;
    std::string m_udid;
    // Declared in the fixture and not in Show, because the panel keeps using the device until
    // TearDown deletes it.
    CiDevice m_device;
    wxFrame* m_frame = nullptr;
    CrashProbe* m_panel = nullptr;
};

// Two nested folders, Retired and Old, make three tree items with the root. The first name ends in
// ".synced", but the panel shows it as "Maps.ips".
const char kLogs[] = R"("/Maps.ips.synced": {"size": 1000}, "/Reader.ips": {"size": 2048},
    "/Jetsam.ips": {"size": 1048576}, "/Retired/Notes.ips": "n", "/Retired/Old/maps-old.ips": "o")";

TEST_F(CrashReporterTest, TheDevicesLogsLandInAFolderNamedByItsUdidAndStayThereForTheNextVisit) {
    ASSERT_NO_FATAL_FAILURE(Show(kLogs));
    EXPECT_EQ(m_panel->m_folder, m_config.Path() + "/OstrelSoft/Morvath/CrashLogs/" + wxString::FromUTF8(m_udid));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Jetsam.ips", "Maps.ips", "Reader.ips", "Retired"}));
    // The folder comes first although its name sorts last.
    EXPECT_EQ(m_panel->List()->GetItemText(0), "Retired");
    // The logs are moved, not copied: after the visit the device has none left, so the local
    // folder holds the only copy.
    EXPECT_EQ(testing_support::ListSimulatedFiles(Simulator(), m_udid, "crashreports"), std::vector<std::string>{});
    // The whole tree is there at once.
    EXPECT_EQ(m_panel->Tree()->GetCount(), 3u);
    EXPECT_EQ(m_panel->List()->GetCellText(Row("Retired"), 2), "Folder");

    ASSERT_TRUE(testing_support::WriteSimulatedFile(Simulator(), m_udid, "crashreports", "/New.ips", "\"new\""));
    // The device now offers just New.ips. The four earlier entries can therefore only come from
    // the local folder, and the new file joins them. The tree is rebuilt, not added to, so it
    // still counts three.
    ASSERT_TRUE(m_panel->SetDevice(&m_device));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Jetsam.ips", "Maps.ips", "New.ips", "Reader.ips", "Retired"}));
    EXPECT_EQ(m_panel->Tree()->GetCount(), 3u);

    // A device name or UDID never picks a folder outside.
    EXPECT_TRUE(CrashLogFolderOf("..").EndsWith("/CrashLogs/_"));
    // Each slash becomes an underscore, which leaves a single folder name; dots inside a longer
    // name can't lead upwards, while ".." alone is replaced as a whole.
    EXPECT_TRUE(CrashLogFolderOf("a/../b").EndsWith("/CrashLogs/a_.._b"));
}

TEST_F(CrashReporterTest, SearchResultsShowTheirFolderBelowTheDevicesFolder) {
    ASSERT_NO_FATAL_FAILURE(Show(kLogs));
    // The keyword is in capitals and both names are in other cases, so the search has to ignore
    // case. It also has to go down two folders to reach maps-old.ips.
    Search("MAPS");
    std::vector<std::string> found;
    // Column 4 holds the folder, given relative to the device's folder: "/" for the top,
    // "/Retired/Old/" for the nested one.
    for (long row = 0; row < m_panel->List()->GetItemCount(); ++row)
        found.push_back((m_panel->List()->GetCellText(row, 0) + " in " + m_panel->List()->GetCellText(row, 4))
                            .ToStdString());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"Maps.ips in /", "maps-old.ips in /Retired/Old/"}));

    // Going to a result's folder ends the search there.
    Select({"maps-old.ips"});
    Command(2002);
    EXPECT_TRUE(m_panel->m_searchText.empty());
    EXPECT_EQ(m_panel->Tree()->GetItemText(m_panel->Tree()->GetSelection()), "Old");
    EXPECT_EQ(Names(), std::vector<std::string>{"maps-old.ips"});
}

TEST_F(CrashReporterTest, TheStatusBarSumsTheSelectedFilesAndTheRulesFollowTheFocus) {
    ASSERT_NO_FATAL_FAILURE(Show(kLogs));
    const auto status = [this](const std::vector<wxString>& names) {
        Select(names);
        // A hand-made tick of the panel's own timer updates the summary at once, without waiting
        // for the real one.
        wxTimerEvent tick(m_panel->m_statusTimer);
        m_panel->GetEventHandler()->ProcessEvent(tick);
        return m_frame->GetStatusBar()->GetStatusText(1);
    };
    // 1000 + 2048 + 1048576 = 1051624 bytes, which is 1.003 MB and shows as 1.0.
    EXPECT_EQ(status({"Maps.ips", "Reader.ips", "Jetsam.ips"}), "3 items selected:     Size: 1.0 MB");
    // With a folder in the selection no size is given, only the count.
    EXPECT_EQ(status({"Retired", "Maps.ips"}), "2 items selected");

    Select({"Maps.ips"});
    EXPECT_TRUE(Enabled(wxID_OPEN));
    EXPECT_TRUE(Enabled(wxID_DELETE));
    Select({"Retired"});
    EXPECT_FALSE(Enabled(2000));
    // Nothing was picked in the tree, so its root is current: it can be exported but not deleted.
    // With the focus in neither pane both commands are off.
    m_panel->m_focus = CrashProbe::Pane::Tree;
    EXPECT_FALSE(Enabled(wxID_DELETE));
    EXPECT_TRUE(Enabled(1025));
    m_panel->m_focus = CrashProbe::Pane::Other;
    EXPECT_FALSE(Enabled(wxID_DELETE));
    EXPECT_FALSE(Enabled(1025));
}

TEST_F(CrashReporterTest, OpeningAFileShowsItAndDatesItNow) {
    ASSERT_NO_FATAL_FAILURE(Show(kLogs));
    const EditorServices saved = CurrentEditorServices();
    EditorServices services = saved;
    wxString shown;
    services.textEditor = [&shown](wxWindow*, const wxString& path, const wxString&) { shown = path; };
    // Both editors record the path, so the test doesn't depend on which of them is chosen for this
    // file.
    services.hexEditor = services.textEditor;
    SetEditorServices(services);
    const wxString before = wxDateTime::Now().Format(DateTimeFormat);
    Select({"Reader.ips"});
    Command(wxID_OPEN);
    SetEditorServices(saved);
    EXPECT_EQ(shown, Folder() + "/Reader.ips");
    const wxString after = wxDateTime::Now().Format(DateTimeFormat);
    // The time is taken before and after opening, because the clock may move on in between; either
    // text is accepted.
    const wxString date = m_panel->List()->GetCellText(Row("Reader.ips"), 3);
    EXPECT_TRUE(date == before || date == after) << date;
}

TEST_F(CrashReporterTest, ExportCopiesTheFolderWithEverythingBelowIt) {
    ASSERT_NO_FATAL_FAILURE(Show(kLogs));
    // The tree has the focus, so the exported item is the selected folder itself: "Retired"
    // appears in the target with its two files, one of them a level deeper.
    SelectFolder("Retired");
    m_panel->m_focus = CrashProbe::Pane::Tree;
    TempDir target;
    testing_support::RecordingUi ui;
    ui.folders = {target.Path()};
    Command(1025);
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"2 files exported."}));
    EXPECT_EQ(ReadBytes(target / "Retired/Notes.ips"), "n");
    EXPECT_EQ(ReadBytes(target / "Retired/Old/maps-old.ips"), "o");
    ASSERT_EQ(ui.progress.size(), 1u);
    EXPECT_EQ(ui.progress[0].values.back(), 100);

    // The list's rows go into the folder itself; an existing file is asked about.
    m_panel->m_focus = CrashProbe::Pane::List;
    // Selecting the folder earlier also made the list show its contents, so Notes.ips is a row
    // here.
    Select({"Notes.ips"});
    WriteBytes(target / "Notes.ips", "mine");
    ui.folders = {target.Path()};
    ui.conflictAnswers = {{ui::ConflictNo, false}};
    ui.messages.clear();
    Command(1025);
    EXPECT_EQ(ui.conflicts.size(), 1u);
    EXPECT_EQ(ReadBytes(target / "Notes.ips"), "mine");
    // A file the user chose to keep isn't counted as exported.
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"0 files exported."}));
}

TEST_F(CrashReporterTest, LinksToFoldersAreNeitherShownNorWalkedNorEmptied) {
    ASSERT_NO_FATAL_FAILURE(Show(kLogs));
    // A folder outside, reached through links in the device's folder and in one of its folders.
    TempDir outside;
    WriteBytes(outside / "keep-maps.ips", "k");
    const std::string elsewhere = outside.Path().ToStdString();
    // The links are made after the first visit, so SetDevice has to run again to list the folder
    // with them in it. One lies at the top and one inside Retired, to cover both the listing and
    // the recursive walks.
    ASSERT_EQ(symlink(elsewhere.c_str(), (Folder() + "/Elsewhere").ToStdString().c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), (Folder() + "/Retired/Elsewhere").ToStdString().c_str()), 0);
    ASSERT_TRUE(m_panel->SetDevice(&m_device));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Jetsam.ips", "Maps.ips", "Reader.ips", "Retired"}));
    EXPECT_EQ(m_panel->Tree()->GetCount(), 3u);

    // The only name with this word lies behind the links, so a single hit would mean that the
    // search followed one.
    Search("keep");
    EXPECT_EQ(m_panel->List()->GetItemCount(), 0);

    SelectFolder("Retired");
    m_panel->m_focus = CrashProbe::Pane::Tree;
    TempDir target;
    testing_support::RecordingUi ui;
    ui.folders = {target.Path()};
    Command(1025);
    // Still the two real files: following the link would have made it three.
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"2 files exported."}));
    EXPECT_FALSE(wxFileName::Exists(target / "Retired/Elsewhere"));

    // Deleting the folder takes the link with it and leaves what it pointed at.
    m_panel->m_focus = CrashProbe::Pane::List;
    // Back to the root, since Retired is a row only in its parent's list.
    m_panel->Tree()->SelectItem(m_panel->Tree()->GetRootItem());
    Select({"Retired"});
    ui.messages.clear();
    ui.answers = {wxYES};
    Command(wxID_DELETE);
    // NO_FOLLOW looks at the entry itself, so even a link with a lost target would count as still
    // there.
    EXPECT_FALSE(wxFileName::Exists(Folder() + "/Retired", wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW));
    EXPECT_EQ(ReadBytes(outside / "keep-maps.ips"), "k");
}

TEST_F(CrashReporterTest, DeletingTwoFilesAndAFolderAsksOnceAndListsWhatIsLeft) {
    ASSERT_NO_FATAL_FAILURE(Show(kLogs));
    testing_support::RecordingUi ui;
    ui.answers = {wxYES};
    Select({"Retired", "Maps.ips", "Reader.ips"});
    Command(wxID_DELETE);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Do you really want to remove 3 item(s)?");
    EXPECT_EQ(ui.messages[0].caption, "Remove Files");
    EXPECT_EQ(Names(), std::vector<std::string>{"Jetsam.ips"});
    EXPECT_FALSE(wxFileName::DirExists(Folder() + "/Retired"));
    // Only the root is left: deleting Retired also removed Old from the tree.
    EXPECT_EQ(m_panel->Tree()->GetCount(), 1u);

    // The root folder itself is never deleted from the tree.
    m_panel->m_focus = CrashProbe::Pane::Tree;
    // The command reaches the handler although it would be disabled in the menu. The message count
    // stays at 1, so the handler gave up before asking.
    Command(wxID_DELETE);
    EXPECT_EQ(ui.messages.size(), 1u);
}

}  // namespace
