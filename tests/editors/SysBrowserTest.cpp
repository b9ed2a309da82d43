// The backup file browser on fixture backups: listings per node kind, search, history, status
// texts and tool states, opening with write-back, export, import, delete and restore.

#include "editors/SysBrowser.h"

#include "backup/BackupRecords.h"
#include "editors/EditorBase.h"
#include "platform/AppServices.h"
#include "tests/backup/StoreEdits.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowDriving.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include <map>
#include <set>

#include <unistd.h>

using namespace testing_support;
using store_edits::Load;

namespace {

// The main window's side: a tree of the folders selected so far, item n naming the n-th.
class RecordingHost : public SysBrowserHost {
public:
    explicit RecordingHost(CSysBrowser& browser) : m_browser(browser) {}

    // Records the request and then does what a tree would do, so the browser's ShowFolder is
    // entered again from inside its own call.
    void SelectBackupNode(CBackupDeviceInfo*, const wxString& path, int kind) override {
        selectedNodes.push_back(path);
        Select(path, kind);
    }
    void SelectBackupTreeItem(wxTreeItemId item) override {
        // The id is no real pointer but a number counted from 1, because a null id is what
        // wxTreeItemId treats as invalid. The value 3 stands for m_nodes[2].
        const size_t n = size_t(reinterpret_cast<uintptr_t>(item.GetID()));
        // An invalid id or one past the end is ignored, leaving the selection and the listing as
        // they were.
        if (n == 0 || n > m_nodes.size()) return;
        // Going back to an earlier item moves the selection without adding a node, so ids the
        // browser keeps in its history stay meaningful.
        m_selected = n;
        m_browser.ShowFolder(m_nodes[n - 1].first, m_nodes[n - 1].second);
    }
    wxTreeItemId SelectedBackupTreeItem() override {
        // Builds the same numbered id that SelectBackupTreeItem takes apart, or an invalid one
        // when nothing was selected yet.
        return m_selected ? wxTreeItemId(reinterpret_cast<void*>(uintptr_t(m_selected))) : wxTreeItemId();
    }
    void AddBackupPathNodes(const wxString& path, CBackupDeviceInfo*) override { addedNodes.push_back(path); }
    void DeleteBackupTreeChild(const wxString& path) override { deletedNodes.push_back(path); }
    bool RestoreToDevice(wxString& folder, CBackupDeviceInfo* backup, wxString& udid, wxString& version,
                         int kind) override {
        // No device is involved. The two device strings are joined, so a single comparison with an
        // empty text shows that both were empty.
        restores.push_back({folder, backup, udid + version, kind});
        return false;
    }

    // The user selects the node of a folder in the tree.
    void Select(const wxString& path, int kind) {
        // Selecting the same folder twice adds a second node. Nodes are not removed or reordered,
        // so an item number keeps naming the same folder.
        m_nodes.push_back({path, kind});
        m_selected = m_nodes.size();
        m_browser.ShowFolder(path, kind);
    }

    struct Restore {
        wxString folder;
        CBackupDeviceInfo* backup;
        wxString device;
        int kind;
    };
    std::vector<wxString> selectedNodes, addedNodes, deletedNodes;
    std::vector<Restore> restores;

private:
    // A reference back to the browser that owns this host, which is why the host is created inside
    // the browser's constructor.
    CSysBrowser& m_browser;
    std::vector<std::pair<wxString, int>> m_nodes;
    // Counted from 1, with 0 for no selection.
    size_t m_selected = 0;
};

// Opens the browser's protected parts to the tests and sends it events the way the window system
// would. The pop-up menu is captured instead of shown, since a shown one would wait for a user.
class BrowserProbe : public CSysBrowser {
public:
    explicit BrowserProbe(wxWindow* parent)
        : CSysBrowser(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL) {
        auto host = std::make_unique<RecordingHost>(*this);
        // The plain pointer is kept before ownership moves to the browser, so tests can still read
        // what the host recorded.
        this->host = host.get();
        SetHost(std::move(host));
    }
    CFileListCtrl* List() const { return m_listCtrl; }
    wxSearchCtrl* SearchField() const { return m_searchCtrl; }
    // Gives -1 when no row has the name, so callers check for 0 or more before using it.
    long Row(const wxString& name) const { return m_listCtrl->FindItem(-1, name); }
    std::vector<wxString> Column(int column) const {
        std::vector<wxString> texts;
        for (long row = 0; row < m_listCtrl->GetItemCount(); ++row) texts.push_back(m_listCtrl->GetItemText(row, column));
        return texts;
    }
    // A set ignores the sort order and merges equal names, so tests that care about the number of
    // rows check the item count as well.
    std::set<wxString> Names() const {
        const auto names = Column(0);
        return {names.begin(), names.end()};
    }
    // Calls the handler directly with the given row, even one the list does not have, which the
    // closed backup test uses.
    void Activate(long row) {
        wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, m_listCtrl->GetId());
        event.m_itemIndex = row;
        OnItemActivated(event);
    }
    // Selects exactly the rows of these names.
    void SelectNamed(const std::vector<wxString>& names) {
        // Clears first, so an earlier selection does not add to the new one. The mask limits the
        // change to the selected state and leaves the focus alone.
        for (long row = 0; row < m_listCtrl->GetItemCount(); ++row) m_listCtrl->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        for (const wxString& name : names) {
            const long row = Row(name);
            // This ends the helper but not the test that called it.
            ASSERT_GE(row, 0) << name;
            m_listCtrl->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
    }
    // Sends the command through the panel's event handling without asking whether the tool is
    // enabled, so a handler can be tested while its tool is off.
    void Command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(this);
        ProcessWindowEvent(event);
    }
    bool Enabled(int id) {
        wxUpdateUIEvent event(id);
        event.SetEventObject(this);
        ProcessWindowEvent(event);
        // GetSetEnabled is true once a handler has called Enable. A tool no handler answers for
        // therefore counts as disabled, although GetEnabled alone could say otherwise.
        return event.GetSetEnabled() && event.GetEnabled();
    }
    void RightClick() {
        wxMouseEvent event(wxEVT_RIGHT_DOWN);
        event.SetEventObject(m_listCtrl);
        // Delivered to the list itself, because mouse events are not passed up to parent windows.
        m_listCtrl->GetEventHandler()->ProcessEvent(event);
    }

    // Not owned here; SetHost gave the object to the browser.
    RecordingHost* host = nullptr;
    std::vector<wxString> menu;  // the labels of the last pop-up menu, "-" for a separator

protected:
    void ShowPopupMenu(wxMenu& popup, const wxPoint&) override {
        // Each pop-up replaces the labels of the one before.
        menu.clear();
        for (const wxMenuItem* item : popup.GetMenuItems())
            menu.push_back(item->IsSeparator() ? wxString("-") : item->GetItemLabelText());
    }
};

// A main window with the two status fields the browser writes.
class StatusFrame {
public:
    StatusFrame() : frame(nullptr, wxID_ANY, "browser") {
        // The browser's text goes to the second field, index 1, which Status reads.
        frame.CreateStatusBar(2);
        // The application's frame pointer is swapped for the life of this object. The destructor
        // puts it back before the frame member is destroyed, so the pointer does not outlive the
        // window.
        m_previous = wxGetApp().m_frame;
        wxGetApp().m_frame = &frame;
    }
    ~StatusFrame() { wxGetApp().m_frame = m_previous; }
    wxString Status() const { return frame.GetStatusBar()->GetStatusText(1); }
    wxFrame frame;

private:
    wxFrame* m_previous;
};

namespace ids = sys_browser_ids;

FixtureStoredFile Folder(const std::string& domain, const std::string& path) { return {domain, path, "", true}; }
FixtureStoredFile File(const std::string& domain, const std::string& path, const std::string& content) {
    return {domain, path, content};
}

// Domains of every node kind, apps known and unknown.
BackupFixtureSpec KindsSpec() {
    BackupFixtureSpec spec;
    spec.layout = BackupLayout::ManifestDb;
    spec.productVersion = "12.4.1";
    // Two apps are known to the backup, one with an empty name; com.unknown.app further down
    // belongs to neither.
    spec.apps = {{"com.example.notebook", "Notebook"}, {"com.example.weather", ""}};
    // Other tests count on these contents: a.plist and b.plist hold 10 and 5 bytes, and exactly
    // five names in all the domains end in .plist.
    spec.files = {
        Folder("HomeDomain", "Library"),
        Folder("HomeDomain", "Library/Preferences"),
        File("HomeDomain", "Library/Preferences/a.plist", "0123456789"),
        File("HomeDomain", "Library/Preferences/b.plist", "01234"),
        Folder("MediaDomain", "Media"),
        Folder("AppDomain-com.example.notebook", "Documents"),
        File("AppDomain-com.example.notebook", "Documents/todo.txt", "milk\n"),
        Folder("AppDomain-com.example.weather", "Library"),
        Folder("AppDomain-com.unknown.app", "Documents"),
        File("AppDomainGroup-group.com.example.notebook", "Library/group.plist", "g"),
        File("AppDomainGroup-group.com.other.shared", "x.plist", "x"),
        File("AppDomainPlaceholder-com.example.notebook", "Library/holder.txt", "h"),
        File("AppDomainPlugin-com.example.notebook.widget", "Library/p.plist", "p"),
    };
    return spec;
}

// Joins a written backup, its loaded record and a browser on a real frame. Tests call Open inside
// ASSERT_NO_FATAL_FAILURE, since a failed assertion in it returns from Open alone.
struct BrowserTest : testing::Test {
    void Open(const BackupFixtureSpec& spec) {
        folder = dir / "backup";
        std::string reason;
        ASSERT_TRUE(WriteBackupFixture(folder, spec, &reason)) << reason;
        backup = Load(folder);
        // The browser gets a plain pointer and the fixture keeps the ownership, so the record must
        // stay until the browser is closed or destroyed.
        browser.m_backup = backup.get();
    }
    RecordingUi ui;
    TempDir dir;
    wxString folder;
    std::unique_ptr<CBackupDeviceInfo> backup;
    StatusFrame status;
    // Declared last, so it is destroyed first. The panel takes itself off its parent then, and the
    // frame does not try to delete a member of this fixture.
    BrowserProbe browser{&status.frame};
};

TEST_F(BrowserTest, EachNodeKindListsItsDomainsByAppName) {
    ASSERT_NO_FATAL_FAILURE(Open(KindsSpec()));
    // App names replace bundle ids inside longer domains too: com.example.notebook.widget becomes
    // Notebook.widget under kind 7. Under kind 5 an unknown group loses its group prefix and shows
    // as com.other.shared.
    const struct {
        int kind;
        std::set<wxString> names;
    } cases[] = {
        {1, {"HomeDomain", "MediaDomain"}},
        // An app without a display name shows its bundle id; a domain of no app its whole text.
        {2, {"Notebook", "com.example.weather", "AppDomain-com.unknown.app"}},
        {5, {"Notebook", "com.other.shared"}},
        {6, {"Notebook"}},
        {7, {"Notebook.widget"}},
        {3, {}},
    };
    for (const auto& c : cases) {
        // An empty path asks for the top level of the kind, where rows are domains instead of
        // files.
        browser.ShowFolder(wxEmptyString, c.kind);
        EXPECT_EQ(browser.Names(), c.names) << c.kind;
        EXPECT_EQ(browser.m_currentFolder, "");
    }

    // One level below, with or without the trailing "/"; a folder shows the total below it.
    for (const char* path : {"HomeDomain/Library", "HomeDomain/Library/"}) {
        browser.ShowFolder(path, 1);
        // Both spellings end up as the same folder text with its slash, which later comparisons
        // and the history rely on.
        EXPECT_EQ(browser.m_currentFolder, "HomeDomain/Library/");
        ASSERT_EQ(browser.Names(), std::set<wxString>{"Preferences"});
        // The 10 bytes of a.plist and the 5 of b.plist, added up from the records below the
        // folder.
        EXPECT_EQ(browser.List()->GetItemText(0, 1), "15 bytes");
        EXPECT_EQ(browser.List()->GetItemText(0, 2), "drwxr-xr-x");
    }
    EXPECT_EQ(status.Status(), "Total: 1 Selected: 0 Selected Size: 0 bytes");
}

TEST(SysBrowser, PermissionsReadAsTheFileSystemsDo) {
    // The first mode, 0x41ED, is 0x4000 for a folder plus 0x1ED, which is octal 755. That gives
    // the letter d followed by rwxr-xr-x.
    const struct {
        uint16_t mode;
        const char* text;
    } cases[] = {
        {0x41ED, "drwxr-xr-x"},
        {0xA1FF, "lrwxrwxrwx"},
        {0x81A4, "-rw-r--r--"},
        {0x8000, "----------"},
        // Set-user-id and set-group-id show as "s" with or without the execute bit; sticky not at all.
        {0x8000 | 0x800 | 0x400 | 0x180 | 0x20, "-rwsr-s---"},
        {0x8000 | 0x800 | 0x40 | 0x400 | 0x8 | 0x200 | 0x7, "---s--srwx"},
    };
    // The mode is printed in hexadecimal on a failure, to match the table.
    for (const auto& c : cases) EXPECT_EQ(FormatPermissions(c.mode), c.text) << std::hex << c.mode;
}

TEST_F(BrowserTest, SearchFindsNamesWithTheirFolderAndTheListingDropsTheColumnAgain) {
    ASSERT_NO_FATAL_FAILURE(Open(KindsSpec()));
    browser.ShowFolder("HomeDomain", 1);
    // A variable, not a literal, because SearchFiles takes the text by reference and hands it back
    // in lower case.
    wxString text = "PLIST";
    browser.SearchFiles(text, false);
    EXPECT_EQ(text, "plist");
    // Under System Files the group and plugin domains are searched too, the app domains not.
    EXPECT_EQ(browser.Names(), (std::set<wxString>{"a.plist", "b.plist", "group.plist", "x.plist", "p.plist"}));
    // A search adds a sixth column with the full path, as its rows come from different folders. An
    // ordinary listing has five.
    ASSERT_EQ(browser.List()->GetColumnCount(), 6);
    const long group = browser.Row("group.plist");
    ASSERT_GE(group, 0);
    EXPECT_EQ(browser.List()->GetItemText(group, 5), "AppDomainGroup-group.com.example.notebook/Library/group.plist");
    // The search does not move the browser: the folder listed before it stays the current one.
    EXPECT_EQ(browser.m_currentFolder, "HomeDomain/");
    // The listing and the search are one entry each.
    ASSERT_EQ(browser.m_history.size(), 2u);
    EXPECT_TRUE(browser.m_history[1]->isSearch);
    EXPECT_EQ(browser.m_history[1]->text, "plist");

    // An empty text changes nothing.
    wxString empty;
    browser.SearchFiles(empty, false);
    EXPECT_EQ(browser.List()->GetItemCount(), 5);
    EXPECT_EQ(browser.m_history.size(), 2u);

    // An ordinary listing after a search has to take the path column away again.
    browser.ShowFolder(wxEmptyString, 2);
    EXPECT_EQ(browser.List()->GetColumnCount(), 5);
    text = "todo";
    browser.SearchFiles(text, false);
    // Under kind 2 the path starts with the bundle id alone, without the AppDomain- prefix, while
    // the group domain found under kind 1 kept its whole text.
    EXPECT_EQ(browser.Column(5), std::vector<wxString>{"com.example.notebook/Documents/todo.txt"});
}

TEST_F(BrowserTest, HistoryStepsBackAndForwardAndANewListingDropsWhatLayAhead) {
    ASSERT_NO_FATAL_FAILURE(Open(KindsSpec()));
    EXPECT_FALSE(browser.Enabled(ids::Backward));
    EXPECT_FALSE(browser.Enabled(ids::Forward));
    // Selected through the host and not by ShowFolder alone, so that a history step has a tree
    // item to go back to.
    browser.host->Select("HomeDomain", 1);               // A
    browser.host->Select("HomeDomain/Library", 1);       // B
    EXPECT_TRUE(browser.Enabled(ids::Backward));
    browser.Command(ids::Backward);
    EXPECT_EQ(browser.m_currentFolder, "HomeDomain/");
    EXPECT_TRUE(browser.Enabled(ids::Forward));
    browser.host->Select("MediaDomain", 1);              // C
    // Going back from B left it ahead of the position. Listing C cuts it off, so A and C remain.
    ASSERT_EQ(browser.m_history.size(), 2u);
    EXPECT_EQ(browser.m_history[0]->folder, "HomeDomain/");
    EXPECT_EQ(browser.m_history[1]->folder, "MediaDomain/");
    // The position counts the entries up to and including the current one, so it equals the size
    // when nothing lies ahead.
    EXPECT_EQ(browser.m_historyPos, 2u);

    // A search is replayed as a search, with its text in the field.
    wxString text = "plist";
    browser.SearchFiles(text, false);
    browser.Command(ids::Backward);
    EXPECT_EQ(browser.m_currentFolder, "MediaDomain/");
    EXPECT_EQ(browser.List()->GetColumnCount(), 5);
    browser.Command(ids::Forward);
    EXPECT_EQ(browser.SearchField()->GetValue(), "plist");
    EXPECT_EQ(browser.List()->GetItemCount(), 5);
    // Replaying an entry moves the position and adds nothing. Otherwise each step back would grow
    // the list.
    EXPECT_EQ(browser.m_history.size(), 3u);

    EXPECT_FALSE(browser.Enabled(ids::Forward));
    // The tool is off, but Command sends the event regardless, and the handler answers with a
    // message instead of stepping past the end.
    browser.Command(ids::Forward);
    // Three entries allow two steps back, from position 3 to 1. The further one below the check
    // produces the second message.
    browser.Command(ids::Backward);
    browser.Command(ids::Backward);
    EXPECT_FALSE(browser.Enabled(ids::Backward));
    browser.Command(ids::Backward);
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"assert: no operation for forward.", "assert: no operation for backward."}));
}

TEST_F(BrowserTest, SelectionSetsTheStatusAndTheTools) {
    ASSERT_NO_FATAL_FAILURE(Open(KindsSpec()));
    browser.ShowFolder("HomeDomain/Library/Preferences", 1);
    for (int id : {ids::Open, ids::OpenWithSystem, ids::Delete, ids::Export, ids::Restore}) EXPECT_FALSE(browser.Enabled(id)) << id;
    // Import needs a folder to put files in, not a selected row.
    EXPECT_TRUE(browser.Enabled(ids::Import));
    browser.SelectNamed({"a.plist"});
    for (int id : {ids::Open, ids::OpenWithSystem, ids::Delete, ids::Export, ids::Restore}) EXPECT_TRUE(browser.Enabled(id)) << id;
    EXPECT_EQ(status.Status(), "Total: 2 Selected: 1 Selected Size: 10 bytes");
    browser.SelectNamed({"a.plist", "b.plist"});
    // Opening works on a single row, while the size in the status adds up both, 10 and 5 bytes.
    EXPECT_FALSE(browser.Enabled(ids::Open));
    EXPECT_EQ(status.Status(), "Total: 2 Selected: 2 Selected Size: 15 bytes");

    // A folder is not opened, and adds nothing to the selected size.
    browser.ShowFolder("HomeDomain/Library", 1);
    browser.Command(ids::SelectAll);
    EXPECT_EQ(status.Status(), "Total: 1 Selected: 1 Selected Size: 0 bytes");
    EXPECT_FALSE(browser.Enabled(ids::Open));
    EXPECT_TRUE(browser.Enabled(ids::Delete));
    // Nothing to import into at the top, nor into a per-file backup.
    browser.ShowFolder(wxEmptyString, 1);
    EXPECT_FALSE(browser.Enabled(ids::Import));
    // The flag is changed on the loaded record, which spares a second fixture with another layout.
    backup->m_indexed = false;
    browser.ShowFolder("HomeDomain/Library", 1);
    EXPECT_FALSE(browser.Enabled(ids::Import));
}

TEST_F(BrowserTest, AClosedBackupLeavesNothingThatReachesIt) {
    ASSERT_NO_FATAL_FAILURE(Open(KindsSpec()));
    browser.host->Select("HomeDomain/Library", 1);
    browser.host->Select("HomeDomain/Library/Preferences", 1);
    ASSERT_EQ(browser.List()->GetItemCount(), 2);
    // Must come before the record is freed: it drops the rows, the history and the pointer that
    // would still lead there.
    browser.CloseBackup();
    backup.reset();  // the main window frees the record after a reload
    // A sort click, a history step and an activation read nothing freed.
    wxListEvent click(wxEVT_LIST_COL_CLICK, browser.List()->GetId());
    // Column 1 holds the sizes, so sorting by it would have to read the records behind the rows.
    click.m_col = 1;
    click.SetEventObject(browser.List());
    browser.List()->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(browser.List()->GetItemCount(), 0);
    EXPECT_TRUE(browser.m_history.empty());
    EXPECT_FALSE(browser.Enabled(ids::Backward));
    browser.Activate(0);
    // Exactly one message, from the activation; the sort click and the check of the tool said
    // nothing.
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Assert: No tree item selected."});
}

TEST_F(BrowserTest, FilesOpenWithTheirWriteBackAndFoldersThroughTheTree) {
    BackupFixtureSpec spec;
    // Each match overwrites the one before, so the last sample with this layout is used.
    for (const SampleBackup& sample : SampleBackups())
        if (sample.spec.layout == BackupLayout::ManifestDb) spec = sample.spec;
    ASSERT_NO_FATAL_FAILURE(Open(spec));
    browser.ShowFolder(wxEmptyString, 1);
    browser.Activate(browser.Row("HomeDomain"));
    // A domain row is not listed directly. The browser asks the host to select its node, and the
    // host's ShowFolder call then changes the current folder.
    EXPECT_EQ(browser.host->selectedNodes, std::vector<wxString>{"HomeDomain"});
    EXPECT_EQ(browser.m_currentFolder, "HomeDomain/");

    browser.ShowFolder("HomeDomain/Library/Notes", 1);
    const long row = browser.Row("readme.txt");
    ASSERT_GE(row, 0);
    EXPECT_EQ("-rw-r--r--", browser.List()->GetItemText(row, 2));

    // An activated file opens in its editor, and the row shows the size written back.
    EditorServices saved = CurrentEditorServices();
    EditorServices services = saved;
    std::vector<wxString> opened;
    services.textEditor = [&](wxWindow*, const wxString& path, const wxString& name) {
        opened.push_back(name);
        // Plays a user who saves: the temporary file grows to 2000 bytes, and the browser must
        // notice this when the editor returns.
        WriteBytes(path, std::string(2000, 'n'));
    };
    SetEditorServices(services);
    browser.Activate(row);
    SetEditorServices(saved);
    EXPECT_EQ(std::vector<wxString>{"HomeDomain/Library/Notes/readme.txt"}, opened);
    EXPECT_EQ("2.0 kB", browser.List()->GetItemText(row, 1));
    const int64_t index = backup->FindEntry("HomeDomain/Library/Notes/readme.txt");
    ASSERT_GE(index, 0);
    // The record has to change along with the row, or the next listing would show the old size
    // again.
    EXPECT_EQ(2000u, backup->m_files[size_t(index)]->Size());

    // A link is not opened.
    browser.ShowFolder("HomeDomain/Library/Preferences", 1);
    browser.Activate(browser.Row("com.apple.carrier.plist"));
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"This is a symbolic link, can't be view or edit."});
}

// --- export ---

// Every file below folder, relative, with its bytes.
std::map<wxString, std::string> Tree(const wxString& folder) {
    std::map<wxString, std::string> files;
    wxArrayString found;
    // Hidden names are included, as the .bashrc check needs. Folders are entered but not returned,
    // so an empty folder leaves no trace in the map.
    wxDir::GetAllFiles(folder, &found, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    // The extra 1 drops the slash after the folder, leaving paths like Foo/a.txt as keys.
    for (const wxString& path : found) files[path.Mid(folder.length() + 1)] = ReadBytes(path);
    return files;
}

// Unlike Tree, diff -r also reports folders found on one side only, empty ones included. It exits
// with 0 when both sides are equal.
bool Diff(const wxString& a, const wxString& b, wxString* output) {
    wxArrayString out, errors;
    // The command is split at spaces, so neither path may contain one.
    const long rc = wxExecute("diff -r " + a + " " + b, out, errors, wxEXEC_SYNC | wxEXEC_NODISABLE);
    for (const wxString& line : out) *output += line + "\n";
    return rc == 0;
}

BackupFixtureSpec ExportSpec() {
    BackupFixtureSpec spec;
    spec.layout = BackupLayout::Mbdb;
    // Foo and FooBar share the start of their names, so a comparison without the slash would take
    // the sibling along. Deep/er has no folder records, and some paths hold ".." or a colon.
    spec.files = {
        Folder("HomeDomain", "Library"),
        Folder("HomeDomain", "Library/Foo"),
        File("HomeDomain", "Library/Foo/a.txt", "alpha"),
        Folder("HomeDomain", "Library/Foo/Sub"),
        File("HomeDomain", "Library/Foo/Sub/b:c.txt", "beta"),
        File("HomeDomain", "Library/Foo/Deep/er/d.txt", "no folder records above it"),
        File("HomeDomain", "Library/Foo/../../../../up.txt", "crafted"),
        Folder("HomeDomain", "Library/FooBar"),
        File("HomeDomain", "Library/FooBar/not.txt", "sibling"),
        File("HomeDomain", "Library/../../../.bashrc", "crafted"),
        Folder("HomeDomain", "Library/Gone"),
        File("HomeDomain", "Library/Gone/here.txt", "here"),
    };
    FixtureStoredFile link = File("HomeDomain", "Library/Foo/link", "/etc/passwd");
    link.link = true;
    spec.files.push_back(link);
    // The record is in the manifest but its stored file is not, so exporting it has to fail while
    // the rest goes on.
    FixtureStoredFile missing = File("HomeDomain", "Library/Gone/gone.txt", "never stored");
    missing.missing = true;
    spec.files.push_back(missing);
    return spec;
}

TEST_F(BrowserTest, AFolderExportsAsItsTreeBelowTheChosenFolderOnly) {
    ASSERT_NO_FATAL_FAILURE(Open(ExportSpec()));
    // Nested this deep so that a path climbing with ".." would still land inside the temporary
    // folder. From out/Foo, four steps up lead to deep, where the scan further down would see the
    // file.
    const wxString out = dir / "deep/a/b/out";
    ASSERT_TRUE(wxFileName::Mkdir(out, 0755, wxPATH_MKDIR_FULL));
    browser.ShowFolder("HomeDomain/Library", 1);
    browser.SelectNamed({"Foo"});
    ui.folders.push_back(out);
    browser.Command(ids::Export);

    // Built by hand as the wanted result: each ".." and the colon in b:c.txt turn into an
    // underscore, so Foo/../../../../up.txt becomes Foo/_/_/_/_/up.txt.
    const wxString expected = dir / "expected";
    WriteBytes(expected + "/Foo/a.txt", "alpha");
    WriteBytes(expected + "/Foo/Sub/b_c.txt", "beta");
    WriteBytes(expected + "/Foo/Deep/er/d.txt", "no folder records above it");
    WriteBytes(expected + "/Foo/_/_/_/_/up.txt", "crafted");
    for (const char* folderName : {"/Foo", "/Foo/Sub", "/Foo/Deep/er", "/Foo/_/_/_/_"})
        wxFileName::Mkdir(expected + folderName, 0755, wxPATH_MKDIR_FULL);
    wxString diff;
    // The comparison works both ways, so an extra file such as the link or something of FooBar
    // would fail it too.
    EXPECT_TRUE(Diff(expected, out, &diff)) << diff;
    ASSERT_EQ(ui.progress.size(), 1u);
    EXPECT_EQ(ui.progress[0].title, "Exporting files...");
    // The four are a.txt, b:c.txt, d.txt and up.txt. Folders are not counted.
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"4 file(s) exported to:\n" + out});

    // The whole of Library: the crafted ".." path stays inside the chosen folder.
    const wxString out2 = dir / "deep/a/b/out2";
    ASSERT_TRUE(wxFileName::Mkdir(out2, 0755, wxPATH_MKDIR_FULL));
    browser.ShowFolder("HomeDomain", 1);
    browser.SelectNamed({"Library"});
    ui.folders.push_back(out2);
    ui.answers = {wxOK, wxNO};  // the missing stored file: its message, then no retry
    browser.Command(ids::Export);
    EXPECT_EQ(ReadBytes(out2 + "/Library/_/_/_/.bashrc"), "crafted");
    // Scans the whole temporary folder, not just the target, to catch a file that landed
    // elsewhere. The hand-made tree is skipped because it has an up.txt of its own.
    for (const auto& [name, bytes] : Tree(dir.Path()))
        if ((name.EndsWith(".bashrc") || name.EndsWith("up.txt")) && !name.StartsWith("expected/")) {
            EXPECT_TRUE(name.StartsWith("deep/a/b/out")) << name;
        }
    EXPECT_FALSE(wxFileName::Exists(out2 + "/Library/Foo/link"));
    // The seven are the four below Foo, not.txt, .bashrc and here.txt. The one that failed is
    // gone.txt, and the link is in neither number.
    EXPECT_EQ(ui.messages.back().text, "7 file(s) exported to:\n" + out2 + "\n\n1 file(s) could not be exported.");
}

TEST_F(BrowserTest, ExportAsksAboutWhatIsThereAndFollowsNoLinkInTheTarget) {
    ASSERT_NO_FATAL_FAILURE(Open(ExportSpec()));
    const wxString out = dir / "out";
    ASSERT_TRUE(wxFileName::Mkdir(out, 0755, wxPATH_MKDIR_FULL));
    browser.ShowFolder("HomeDomain/Library", 1);
    browser.SelectNamed({"Foo"});
    ui.folders.push_back(out);
    // The first export just fills the target; its message is cleared so that the next checks see
    // the second run alone.
    browser.Command(ids::Export);
    ui.messages.clear();

    // Again: the folder is used for all, the files skipped for all; skipped files count apart.
    ui.folders.push_back(out);
    // The true in each pair applies the answer to the rest. That is why two questions are enough
    // for several folders and four files.
    ui.conflictAnswers = {{ui::ConflictOk, true}, {ui::ConflictNo, true}};
    browser.Command(ids::Export);
    ASSERT_EQ(ui.conflicts.size(), 2u);
    EXPECT_EQ(ui.conflicts[0].kind, ui::ConflictKind::FolderExists);
    EXPECT_EQ(ui.conflicts[0].path, out + "/Foo");
    EXPECT_EQ(ui.conflicts[1].kind, ui::ConflictKind::FileExists);
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"0 file(s) exported to:\n" + out + "\n\n4 existing file(s) skipped."});

    // A link to a folder elsewhere stands where the export's folder goes: nothing goes through it.
    const wxString trap = dir / "trap";
    const wxString elsewhere = dir / "elsewhere";
    ASSERT_TRUE(wxFileName::Mkdir(trap, 0755) && wxFileName::Mkdir(elsewhere, 0755));
    ASSERT_EQ(::symlink(elsewhere.fn_str(), (trap + "/Foo").fn_str()), 0);
    ui.messages.clear();
    ui.conflicts.clear();
    ui.folders.push_back(trap);
    ui.conflictAnswers = {{ui::ConflictOk, false}};
    // Answers the error message that follows, so the export ends after the folder it could not
    // make.
    ui.answers = {wxNO};
    browser.Command(ids::Export);
    // The link target is looked at directly, since a file written through trap/Foo would appear
    // there.
    EXPECT_TRUE(Tree(elsewhere).empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.StartsWith("Error occurred when create folder:\n" + trap + "/Foo\n"));

    // A link at a file's place is replaced, not written through.
    const wxString victim = dir / "victim.txt";
    WriteBytes(victim, "keep");
    const wxString trap2 = dir / "trap2";
    ASSERT_TRUE(wxFileName::Mkdir(trap2, 0755));
    ASSERT_EQ(::symlink(victim.fn_str(), (trap2 + "/a.txt").fn_str()), 0);
    browser.ShowFolder("HomeDomain/Library/Foo", 1);
    browser.SelectNamed({"a.txt"});
    ui.folders.push_back(trap2);
    // Yes to replacing: the link itself has to go, so that the bytes end up in a new file and not
    // in victim.txt.
    ui.conflictAnswers = {{ui::ConflictYes, false}};
    browser.Command(ids::Export);
    EXPECT_EQ(ReadBytes(victim), "keep");
    EXPECT_EQ(ReadBytes(trap2 + "/a.txt"), "alpha");
    // With these flags the check looks at the path itself and asks whether it is still a link. A
    // plain check would follow it.
    EXPECT_FALSE(wxFileName::Exists(trap2 + "/a.txt", wxFILE_EXISTS_SYMLINK | wxFILE_EXISTS_NO_FOLLOW));

    // A folder that is not there is refused before anything is written.
    ui.messages.clear();
    ui.folders.push_back(dir / "nowhere");
    browser.Command(ids::Export);
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Folder not exists, please select an exist folder."});
}

TEST_F(BrowserTest, ARecordedSizeOfAllOnesIsMoreThanAnyDiskHolds) {
    BackupFixtureSpec spec = ExportSpec();
    FixtureStoredFile huge = File("HomeDomain", "Library/Foo/huge.bin", "small on disk");
    // Adding the 5 bytes of a.txt would wrap as well: in 64 bits the sum is 4. The total must
    // therefore stay at the maximum instead of starting over.
    huge.recordedSize = UINT64_MAX;  // with a megabyte's rounding it would wrap to almost nothing
    spec.files.push_back(huge);
    ASSERT_NO_FATAL_FAILURE(Open(spec));
    const wxString out = dir / "out";
    ASSERT_TRUE(wxFileName::Mkdir(out, 0755, wxPATH_MKDIR_FULL));
    browser.ShowFolder("HomeDomain/Library/Foo", 1);
    // Selected together with an ordinary file, so the empty target below shows that the check
    // comes before the first write.
    browser.SelectNamed({"huge.bin", "a.txt"});
    ui.folders.push_back(out);
    browser.Command(ids::Export);
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Disk free space not enough, please select a folder on another drive."});
    EXPECT_TRUE(Tree(out).empty());
}

// --- import ---

std::map<wxString, std::string> Snapshot(const wxString& folder) { return Tree(folder); }

TEST_F(BrowserTest, ImportedFileGetsItsRowItsRecordAndItsHashedName) {
    ASSERT_NO_FATAL_FAILURE(Open(SampleSpec(BackupLayout::ManifestDb)));
    WriteBytes(dir / "x.txt", "imported text");
    browser.ShowFolder("HomeDomain/Library", 1);
    // Answers are queued before the command, because the command asks its questions while it runs.
    ui.conflictAnswers = {{ui::ConflictYes, false}};  // not a well-known place: import all the same
    wxArrayString chosen;
    chosen.push_back(dir / "x.txt");
    ui.openFiles.push_back(chosen);
    browser.Command(ids::Import);
    ASSERT_EQ(ui.openDialogs, std::vector<wxString>{"Import Files"});
    ASSERT_EQ(ui.conflicts.size(), 1u);
    EXPECT_EQ(ui.conflicts[0].kind, ui::ConflictKind::InvalidPath);
    EXPECT_EQ(ui.conflicts[0].path, "HomeDomain/Library/x.txt");
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"1 files imported to backup."});
    EXPECT_GE(browser.Row("x.txt"), 0);
    ASSERT_EQ(ui.progress.size(), 1u);
    EXPECT_EQ(ui.progress[0].title, "Importing files...");

    std::string output;
    // Reads the database and the stored file without the program's own code. The file id is the
    // SHA-1 of the domain, a hyphen and the relative path, and its first two hex digits name the
    // subfolder.
    const int rc = RunPython(R"(
import hashlib, os, sqlite3, sys
folder = sys.argv[1]
want = hashlib.sha1(b"HomeDomain-Library/x.txt").hexdigest()
rows = sqlite3.connect(os.path.join(folder, "Manifest.db")).execute(
    "select fileID, domain, relativePath, flags from Files where relativePath = 'Library/x.txt'").fetchall()
assert rows == [(want, "HomeDomain", "Library/x.txt", 1)], rows
with open(os.path.join(folder, want[:2], want), "rb") as f:
    assert f.read() == b"imported text"
)",
                             {std::string(folder.utf8_str())}, &output);
    // A failed assert in the script makes Python exit with a code other than 0, and its output
    // then explains the failure.
    EXPECT_EQ(rc, 0) << output;
}

TEST_F(BrowserTest, CancelledImportLeavesTheBackupAsItWas) {
    ASSERT_NO_FATAL_FAILURE(Open(SampleSpec(BackupLayout::ManifestDb)));
    std::vector<wxString> files;
    for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
        files.push_back(dir / name);
        WriteBytes(files.back(), std::string("bytes of ") + name);
    }
    browser.ShowFolder("HomeDomain/Library/Notes", 1);
    // Taken after the listing, so that just the import lies between the two snapshots.
    const auto before = Snapshot(folder);
    ui.cancelAfterUpdates = 0;
    // Called directly with the paths, so no file dialog takes part.
    browser.ImportFiles(files);
    EXPECT_EQ(Snapshot(folder), before);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(browser.Names(), std::set<wxString>{"readme.txt"});
    // A negative index means no record. The cancel must undo the record in memory as well as the
    // files on disk.
    EXPECT_LT(backup->FindEntry("HomeDomain/Library/Notes/one.txt"), 0);
}

TEST_F(BrowserTest, ImportedFolderLeavesHiddenFilesAndLinksOut) {
    ASSERT_NO_FATAL_FAILURE(Open(SampleSpec(BackupLayout::Mbdb)));
    const wxString pack = dir / "pack";
    WriteBytes(pack + "/a.txt", "a");
    WriteBytes(pack + "/.hidden", "secret");
    WriteBytes(pack + "/sub/b.txt", "b");
    WriteBytes(dir / "outside.txt", "not chosen");
    // The link leads back to the folder being imported, so following it would never come to an
    // end.
    ASSERT_EQ(::symlink(pack.fn_str(), (pack + "/sub/loop").fn_str()), 0);  // a cycle
    ASSERT_EQ(::symlink((dir / "outside.txt").fn_str(), (pack + "/outside").fn_str()), 0);
    browser.ShowFolder("HomeDomain/Library/Notes", 1);
    ui.folders.push_back(pack);
    browser.Command(ids::ImportFolder);
    // a.txt and sub/b.txt; the hidden file and both links are left out, and folders are not
    // counted.
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"2 files imported to backup."});
    EXPECT_TRUE(ui.conflicts.empty());  // below Library/Notes is a well-known place
    EXPECT_EQ(browser.Names(), (std::set<wxString>{"readme.txt", "pack"}));
    // Both new folders need a tree node. They are compared as sets, so the order in which they
    // were reported does not matter.
    EXPECT_EQ(std::set<wxString>(browser.host->addedNodes.begin(), browser.host->addedNodes.end()),
              (std::set<wxString>{"HomeDomain/Library/Notes/pack/", "HomeDomain/Library/Notes/pack/sub/"}));

    // Manifest.mbdb holds them for the next load, and nothing else.
    auto reloaded = Load(folder);
    std::set<wxString> below;
    for (const auto& entry : reloaded->m_files)
        if (entry->RelativePath().StartsWith("Library/Notes/pack")) below.insert(entry->RelativePath());
    EXPECT_EQ(below, (std::set<wxString>{"Library/Notes/pack", "Library/Notes/pack/a.txt", "Library/Notes/pack/sub",
                                         "Library/Notes/pack/sub/b.txt"}));

    // An encrypted backup takes nothing, and nothing is asked.
    ui.messages.clear();
    // Set on the record already loaded, and the refusal must come before the file dialog opens.
    backup->m_encrypted = true;
    browser.Command(ids::Import);
    EXPECT_TRUE(ui.openDialogs.empty());
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Can't import file to an encrypted backup."});
}

// --- delete, restore, menus ---

BackupFixtureSpec DocsSpec() {
    BackupFixtureSpec spec;
    spec.layout = BackupLayout::ManifestDb;
    spec.productVersion = "12.4.1";
    // Else/e.txt lies outside Docs, which lets a test see whether an action reaches further than
    // the chosen rows.
    spec.files = {
        Folder("HomeDomain", "Docs"),
        File("HomeDomain", "Docs/a.txt", "first"),
        File("HomeDomain", "Docs/b.txt", "second"),
        Folder("HomeDomain", "Docs/sub"),
        File("HomeDomain", "Docs/sub/c.txt", "third"),
        File("HomeDomain", "Else/e.txt", "other"),
    };
    return spec;
}

TEST_F(BrowserTest, DeletedRowsLeaveTheOthersNamingTheirOwnFiles) {
    ASSERT_NO_FATAL_FAILURE(Open(DocsSpec()));
    // Visited first, so the history holds an entry for the folder that is deleted later on.
    browser.host->Select("HomeDomain/Docs/sub", 1);
    browser.host->Select("HomeDomain/Docs", 1);
    browser.SelectNamed({"a.txt"});
    // Answers the confirmation, whose text is checked once the command has returned.
    ui.answers = {wxYES};
    browser.Command(ids::Delete);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].caption, "Delete Files");
    EXPECT_EQ(ui.messages[0].text,
              "Notice: Delete some files from backup may cause your device works incorrectly after restore.\n\n"
              "Do you really want delete 1 item(s) that you selected?");
    EXPECT_EQ(browser.Names(), (std::set<wxString>{"b.txt", "sub"}));

    // The second file opens with its own content.
    EditorServices saved = CurrentEditorServices();
    EditorServices services = saved;
    std::string opened;
    services.textEditor = [&](wxWindow*, const wxString& path, const wxString&) { opened = ReadBytes(path); };
    SetEditorServices(services);
    browser.SelectNamed({"b.txt"});
    browser.Command(ids::Open);
    SetEditorServices(saved);
    EXPECT_EQ(opened, "second");

    // A folder goes with everything below it, its tree node and its history.
    browser.SelectNamed({"sub"});
    ui.answers = {wxYES};
    browser.Command(ids::Delete);
    EXPECT_EQ(browser.host->deletedNodes, std::vector<wxString>{"HomeDomain/Docs/sub"});
    EXPECT_EQ(browser.Names(), std::set<wxString>{"b.txt"});
    // The entry for sub went with the folder and the position moved from 2 to 1, so it still names
    // the listing of Docs.
    ASSERT_EQ(browser.m_history.size(), 1u);
    EXPECT_EQ(browser.m_history[0]->folder, "HomeDomain/Docs/");
    EXPECT_EQ(browser.m_historyPos, 1u);
    // A fresh load shows that the deletions reached the manifest on disk and not just the list.
    auto reloaded = Load(folder);
    EXPECT_LT(reloaded->FindEntry("HomeDomain/Docs/a.txt"), 0);
    EXPECT_LT(reloaded->FindEntry("HomeDomain/Docs/sub/c.txt"), 0);
    EXPECT_GE(reloaded->FindEntry("HomeDomain/Docs/b.txt"), 0);

    // No is no.
    browser.SelectNamed({"b.txt"});
    ui.answers = {wxNO};
    browser.Command(ids::Delete);
    EXPECT_EQ(browser.Names(), std::set<wxString>{"b.txt"});
}

TEST_F(BrowserTest, RestoreSelectsTheRowsAndStartsThePartialRestore) {
    ASSERT_NO_FATAL_FAILURE(Open(DocsSpec()));
    // Leaves every record of the domain selected, so the restore must clear old marks before it
    // sets its own.
    for (auto& entry : backup->m_files) entry->SetSelected(entry->Domain() == "HomeDomain");  // a restore before
    browser.ShowFolder("HomeDomain/Docs", 1);
    browser.SelectNamed({"a.txt", "sub"});
    browser.Command(ids::Restore);
    ASSERT_EQ(browser.host->restores.size(), 1u);
    const auto& restore = browser.host->restores[0];
    EXPECT_EQ(restore.folder, backup->m_folder);
    EXPECT_EQ(restore.backup, backup.get());
    EXPECT_EQ(restore.device, "");
    EXPECT_EQ(restore.kind, 1);
    std::set<wxString> selected;
    for (const auto& entry : backup->m_files)
        if (entry->Selected()) selected.insert(entry->EntryKey());
    // The folder row brings its own record and c.txt below it. The earlier marks on b.txt, Docs
    // and Else/e.txt are gone.
    EXPECT_EQ(selected, (std::set<wxString>{"HomeDomain/Docs/a.txt", "HomeDomain/Docs/sub", "HomeDomain/Docs/sub/c.txt"}));

    browser.RightClick();
    EXPECT_EQ(browser.menu, (std::vector<wxString>{"Select all", "-", "Delete selected item(s)", "-",
                                                   "Export selected item(s)", "-", "Open with Built-in Editor",
                                                   "Open with System Default Editor", "-",
                                                   "Restore selected item(s) to device"}));
    // Opening the menu must not change which rows are selected, as its entries act on them.
    EXPECT_EQ(browser.List()->GetSelectedItemCount(), 2);
}

TEST(SysBrowserTools, WithoutABackupTheToolsSharedWithTheMainWindowAreOffAndStayInTheBrowser) {
    // The helper supplies the frame and the checks and gets a way to create the panel, which here
    // has no backup set. The frame owns the new panel, as wxWidgets parents delete their children.
    testing_support::ExpectSharedToolsStayInPanel([](wxWindow* frame) {
        return new CSysBrowser(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    });
}

}  // namespace
