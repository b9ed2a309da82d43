// The backups tree's nodes, labels and lookups, the summary page and the model table.
#include "BackupSummary.h"
#include "DeviceModels.h"
#include "backup/TextHelpers.h"
#include "editors/SysBrowser.h"
#include "media/MediaBrowser.h"
#include "platform/Paths.h"
#include "tests/app/FrameFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/WindowDriving.h"
#include "views/InfoBrowser.h"

#include <wx/image.h>

#include <algorithm>
#include <map>
#include <set>

using frame_testing::FrameTest;
using testing_support::RecordingUi;

namespace {

// Appends a folder record to the backup, which owns it from then on. No parent folders are added
// along with it, so a test chooses which levels are missing; an empty path stands for the root of
// the domain itself.
void AddFolder(CBackupDeviceInfo& backup, const wxString& domain, const wxString& path) {
    auto entry = std::make_unique<CBackupFileInfo>();
    entry->SetDomain(domain);
    entry->SetRelativePath(path);
    entry->SetMode(FolderMode);
    backup.m_files.push_back(std::move(entry));
}

// Like AddFolder, but with a mode other than FolderMode and with a size, so that the record counts
// as a file in the summary and makes no node in the tree.
void AddFile(CBackupDeviceInfo& backup, const wxString& domain, const wxString& path, uint64_t size) {
    auto entry = std::make_unique<CBackupFileInfo>();
    entry->SetDomain(domain);
    entry->SetRelativePath(path);
    entry->SetMode(0x81A4);
    entry->SetSize(size);
    backup.m_files.push_back(std::move(entry));
}

// Registers an app both in the owning list and in the lookup by bundle id. Without this call an
// app domain has no display name to be labelled with, which some tests rely on.
void AddApp(CBackupDeviceInfo& backup, const wxString& bundleId, const wxString& name) {
    auto app = std::make_unique<CBackupAppInfo>();
    app->m_appKey = app->m_bundleId = bundleId;
    app->m_displayName = name;
    // The raw pointer has to be taken before the move below empties app. It stays valid
    // afterwards, because moving a unique_ptr leaves the object where it is.
    backup.m_appsByBundleId[bundleId] = app.get();
    backup.m_apps.push_back(std::move(app));
}

}  // namespace

// Pins the size of the table as well as the lookups, so a model added to it must raise the counts
// here too, and a new picture the second one.
TEST(DeviceModels, LookupsAndFamilyFallbacks) {
    EXPECT_EQ(DeviceModelCount, 159u);
    std::set<wxString> types, pictures;
    for (size_t i = 0; i < DeviceModelCount; ++i) {
        types.insert(DeviceModelTable[i].productType);
        pictures.insert(DeviceModelTable[i].pictureFile);
    }
    // As many distinct types as rows means that no product type is listed twice, so a lookup can't
    // depend on the order of the rows.
    EXPECT_EQ(types.size(), 159u);
    EXPECT_EQ(pictures.size(), 22u);
    // An unlisted type with a known family gets the bare family name and a picture: iPhone99,9
    // gives "iPhone" with IPhone71.png. The family must match completely and in its exact case, so
    // "iphone10,4", "iPa", another family and the empty string give an empty name and an empty
    // picture.
    struct Case {
        const char* type;
        const char* name;
        const char* picture;
    } cases[] = {
        {"iPhone10,4", "iPhone 8", "IPhone71.png"},
        {"iPhone10,1", "iPhone 8", "IPhone72.png"},
        {"iPad6,3", "iPad Pro (9.7 inch)", "IPad44.png"},
        {"iPad6,4", "iPad Pro (9.7 inch)", "IPad44.png"},
        {"iPad1,2", "iPad", "IPad44.png"},
        {"iPod8,1", "iPod", "iPod_touch_5G.png"},
        {"iPhone99,9", "iPhone", "IPhone71.png"},
        {"iPod9,1", "iPod Touch 7G", "iPod_touch_5G.png"},
        {"iphone10,4", "", ""},
        {"Watch3,1", "", ""},
        {"iPa", "", ""},
        {"", "", ""},
    };
    // The checks don't stop the loop, so each one prints the type to tell which case failed.
    for (const Case& c : cases) {
        const DeviceModel model = FindDeviceModel(c.type);
        EXPECT_EQ(model.displayName, c.name) << c.type;
        EXPECT_EQ(model.pictureFile, c.picture) << c.type;
    }
}

// Loads each picture named in the table from the image folder and judges it by its pixels: it must
// differ from the others, and its outline must have the proportions of the family it is shown for.
TEST(DeviceModels, EveryPictureIsShippedAndTellsItsFamily) {
    // Each picture once, with the family of the first model shown with it.
    std::map<wxString, wxString> families;
    for (size_t i = 0; i < DeviceModelCount; ++i) {
        const wxString name = DeviceModelTable[i].displayName;
        // A name that starts with neither iPad nor iPod is taken for a phone, so a further family
        // in the table would need a branch of its own here.
        const wxString family = name.StartsWith("iPad") ? "iPad" : name.StartsWith("iPod") ? "iPod" : "iPhone";
        // emplace leaves a key that is already there untouched, which is how the first model's
        // family stays with a shared picture.
        families.emplace(DeviceModelTable[i].pictureFile, family);
    }
    ASSERT_EQ(families.size(), 22u);
    std::set<std::string> looks;
    for (const auto& [file, family] : families) {
        const wxString path = platform::ImagePath(file);
        wxImage image;
        ASSERT_TRUE(image.LoadFile(path)) << path;
        // Without an alpha channel GetAlpha has no data to return, and both the key below and the
        // outline are read from it.
        ASSERT_TRUE(image.HasAlpha()) << path;
        // The key is the three colour bytes of each pixel followed by one alpha byte for each: a
        // picture of 2 by 3 pixels gives 18 + 6 = 24 bytes. The lengths are passed explicitly
        // because a zero byte is ordinary pixel data and would otherwise end the string.
        looks.insert(std::string(reinterpret_cast<const char*>(image.GetData()),
                                 size_t(image.GetWidth()) * size_t(image.GetHeight()) * 3) +
                     std::string(reinterpret_cast<const char*>(image.GetAlpha()),
                                 size_t(image.GetWidth()) * size_t(image.GetHeight())));
        // The outline: an iPad is wide, a phone or an iPod narrow.
        int left = image.GetWidth(), right = -1, top = image.GetHeight(), bottom = -1;
        // The bounds start inverted, so the first pixel that counts sets all four of them. Pixels
        // with an alpha of 128 or less, such as soft edges, don't widen the outline.
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (image.GetAlpha(x, y) > 128) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        // A picture with no pixel above the threshold still has right at -1 and left at its width.
        // Stopping here keeps such bounds out of the ratio.
        ASSERT_GE(right, left) << path;
        // Both bounds belong to the outline, hence the + 1: columns 10 to 59 are 50 wide. With 100
        // rows the ratio is 0.5, which passes for a phone and fails for an iPad.
        const double ratio = double(right - left + 1) / double(bottom - top + 1);
        // The two limits leave a gap on purpose wide enough to separate the shapes: a ratio of
        // 0.62 fails for either family.
        if (family == "iPad")
            EXPECT_GT(ratio, 0.65) << file;
        else
            EXPECT_LT(ratio, 0.6) << file;
    }
    // No two pictures alike.
    EXPECT_EQ(looks.size(), families.size());
}

// AppDomainLabel gets the names through a function, so the labels can be tested without a backup
// or a tree.
TEST(BackupTreeLabels, AppDomainsOfEachGroup) {
    const std::map<wxString, wxString> apps = {{"com.example.mail", "Mail"},
                                               {"com.example.shared", "Shared"}};
    // An empty result means that the app is unknown, and the label then falls back on text taken
    // from the domain.
    auto name = [&](const wxString& id) {
        auto found = apps.find(id);
        return found == apps.end() ? wxString() : found->second;
    };
    // The fallback depends on the group. An unknown user app keeps the whole domain, while groups
    // and placeholders lose their known prefix; a group domain without "group." after the prefix
    // stays whole. A plugin is split at its last dot: com.example.mail.widget is looked up as
    // com.example.mail, giving "Mail" and then ".widget".
    struct Case {
        int32_t type;
        const char* domain;
        const char* label;
    } cases[] = {
        {UserAppFilesNode, "AppDomain-com.example.mail", "Mail"},
        {UserAppFilesNode, "AppDomain-com.example.notes", "AppDomain-com.example.notes"},
        {UserAppFilesNode, "AppDomain-", "AppDomain-"},
        {AppGroupFilesNode, "AppDomainGroup-group.com.example.shared", "Shared"},
        {AppGroupFilesNode, "AppDomainGroup-group.com.example.other", "com.example.other"},
        {AppGroupFilesNode, "AppDomainGroup-3L4KX.shared", "AppDomainGroup-3L4KX.shared"},
        {AppPlaceholderFilesNode, "AppDomainPlaceholder-com.example.mail", "Mail"},
        {AppPlaceholderFilesNode, "AppDomainPlaceholder-com.example.gone", "com.example.gone"},
        {AppPluginFilesNode, "AppDomainPlugin-com.example.mail.widget", "Mail.widget"},
        {AppPluginFilesNode, "AppDomainPlugin-com.example.gone.widget", "com.example.gone.widget"},
        {AppPluginFilesNode, "AppDomainPlugin-nodot", ".AppDomainPlugin-nodot"},
    };
    // The domain is printed on failure, as several cases share a node type or a label.
    for (const Case& c : cases) EXPECT_EQ(AppDomainLabel(c.type, c.domain, name), c.label) << c.domain;
}

// Builds group nodes by hand over a backup that exists only in memory, then follows one tree
// through filling, searching, adding and deleting. The steps build on each other, so their order
// matters.
TEST_F(FrameTest, GroupNodesFoldersAndDomainPaths) {
    Build();
    // This record lives on the stack and the nodes only point at it, which is why the test has to
    // empty the tree before it ends.
    CBackupDeviceInfo backup;
    // Child first: the parents are made on the way and found later.
    AddFolder(backup, "HomeDomain", "Library/Caches");
    AddFolder(backup, "HomeDomain", "Library");
    AddFolder(backup, "HomeDomain", "");
    AddFolder(backup, "Zeta", "");
    AddFolder(backup, "alpha", "");
    AddFolder(backup, "AppDomain-com.example.zoo", "Documents");
    AddFolder(backup, "AppDomain-com.example.bee", "");
    AddFolder(backup, "AppDomain-com.example.notes", "");
    AddFolder(backup, "AppDomainGroup-group.com.example.bee", "");
    AddFolder(backup, "AppDomainPlugin-com.example.zoo.share", "");
    AddFile(backup, "HomeDomain", "Library/Caches/a.db", 10);
    // The lower-case first letter is deliberate: an ordinal sort would put this name last, a sort
    // that ignores case puts it first.
    AddApp(backup, "com.example.zoo", "aardvark Zoo");
    AddApp(backup, "com.example.bee", "Bee");

    // The node data carries the group type and the backup, and the tree control deletes it
    // together with the item. The domain path is empty because a group is not a domain.
    const wxTreeItemId system = Tree()->AppendItem(m_frame->m_backupsRoot, "System Files", 1, -1,
                                                   new CMyBakTreeData(SystemFilesNode, &backup, ""));
    m_frame->AddSystemDomainNodes(system, &backup);
    // One level at a time: the domains now, their folders when they open.
    EXPECT_EQ(Tree()->GetChildrenCount(system, true), 3u);
    wxTreeItemIdValue cookie;
    const wxTreeItemId firstDomain = Tree()->GetFirstChild(system, cookie);
    // HomeDomain must offer to open although no folder node exists below it yet; otherwise the
    // user would have no way to reach its folders.
    EXPECT_TRUE(Tree()->ItemHasChildren(firstDomain));
    EXPECT_FALSE(Tree()->ItemHasChildren(Tree()->GetLastChild(system)));  // alpha: its root alone
    // Ordinal insertion order below "System Files": upper case before lower case.
    EXPECT_EQ(ChildLabels(system), (std::vector<wxString>{"HomeDomain", "Zeta", "alpha"}));
    const wxTreeItemId home = Child(system, "HomeDomain");
    const wxTreeItemId library = Child(home, "Library");
    const wxTreeItemId caches = Child(library, "Caches");
    ASSERT_TRUE(caches.IsOk());
    EXPECT_EQ(Tree()->GetChildrenCount(home, true), 2u);  // files never make nodes
    // A path is the domain, then a slash and the relative path; the node of the domain itself has
    // no trailing slash. Searches and deletions compare against this text.
    EXPECT_EQ(Data(home)->m_domainPath, "HomeDomain");
    EXPECT_EQ(Data(library)->m_domainPath, "HomeDomain/Library");
    EXPECT_EQ(Data(caches)->m_domainPath, "HomeDomain/Library/Caches");
    // Nodes below a group take over its type, backup and image, so code handling a folder needn't
    // climb to the group to learn them.
    EXPECT_EQ(Data(caches)->m_nodeType, SystemFilesNode);
    EXPECT_EQ(Data(caches)->m_backup, &backup);
    EXPECT_EQ(Tree()->GetItemImage(caches), 1);

    const wxTreeItemId apps = Tree()->AppendItem(m_frame->m_backupsRoot, "User App Files", 1, -1,
                                                 new CMyBakTreeData(UserAppFilesNode, &backup, ""));
    // Only the plain AppDomain- folders belong here. The group and plugin domains added above
    // share their bundle ids but must not appear in this list.
    m_frame->AddUserAppNodes(apps, &backup);
    // Relabelled with the apps' names, then sorted without regard to case.
    EXPECT_EQ(ChildLabels(apps),
              (std::vector<wxString>{"aardvark Zoo", "AppDomain-com.example.notes", "Bee"}));
    // A search goes through levels not opened yet.
    const wxTreeItemId documents = m_frame->FindBackupPathItem(m_frame->m_backupsRoot, "AppDomain-com.example.zoo/Documents");
    ASSERT_TRUE(documents.IsOk());
    const wxTreeItemId zoo = Child(apps, "aardvark Zoo");
    // The folder found must be the one below the relabelled app node, not a second copy made
    // elsewhere by the search.
    EXPECT_EQ(Tree()->GetItemParent(documents), zoo);
    EXPECT_EQ(Data(zoo)->m_domainPath, "AppDomain-com.example.zoo");
    EXPECT_EQ(Data(Child(zoo, "Documents"))->m_domainPath, "AppDomain-com.example.zoo/Documents");

    // The search covers the whole subtree; the path is compared exactly.
    EXPECT_EQ(m_frame->FindBackupPathItem(m_frame->m_backupsRoot, "HomeDomain/Library/Caches"), caches);
    EXPECT_FALSE(m_frame->FindBackupPathItem(m_frame->m_backupsRoot, "homedomain/Library").IsOk());

    // An imported folder below the selected node.
    Tree()->SelectItem(library);
    // One call makes both missing levels, New and Deep. The slash at the end is dropped, as the
    // path kept in Deep shows.
    m_frame->AddBackupPathNodes("HomeDomain/Library/New/Deep/", &backup);
    const wxTreeItemId deep = Child(Child(library, "New"), "Deep");
    ASSERT_TRUE(deep.IsOk());
    EXPECT_EQ(Data(deep)->m_domainPath, "HomeDomain/Library/New/Deep");
    // Deep sits below New, so it goes away with it.
    m_frame->DeleteBackupTreeChild("HomeDomain/Library/New");
    EXPECT_FALSE(Child(library, "New").IsOk());
    // The nodes point at the local backup, which is destroyed when the test body ends; they have
    // to go first.
    Tree()->DeleteChildren(m_frame->m_backupsRoot);
}

// Levels are filled on demand by more than one route, so this checks that a level filled once
// isn't filled again by a search, by opening it or by opening it a second time.
TEST_F(FrameTest, AFolderOpenedAgainListsItsFoldersOnce) {
    Build();
    CBackupDeviceInfo backup;
    AddFolder(backup, "HomeDomain", "");
    AddFolder(backup, "HomeDomain", "Library");
    AddFolder(backup, "HomeDomain", "Library/Caches");
    AddFolder(backup, "HomeDomain", "Documents");
    const wxTreeItemId system = Tree()->AppendItem(m_frame->m_backupsRoot, "System Files", 1, -1,
                                                   new CMyBakTreeData(SystemFilesNode, &backup, ""));
    m_frame->AddSystemDomainNodes(system, &backup);
    // A search makes the levels it passes through; opening them later makes nothing more.
    ASSERT_TRUE(m_frame->FindBackupPathItem(m_frame->m_backupsRoot, "HomeDomain/Library/Caches").IsOk());
    const wxTreeItemId home = Child(system, "HomeDomain");
    ASSERT_TRUE(home.IsOk());
    // The first round opens levels the search has already filled, the second opens levels that
    // were open before.
    for (int i = 0; i < 2; ++i) {
        Tree()->Expand(home);
        const wxTreeItemId library = Child(home, "Library");
        ASSERT_TRUE(library.IsOk());
        Tree()->Expand(library);
        Tree()->Collapse(library);
        Tree()->Collapse(home);
    }
    // The exact list matters: a second filling would show as Documents and Library twice.
    // Documents also comes first although its record was added after that of Library.
    EXPECT_EQ(ChildLabels(home), (std::vector<wxString>{"Documents", "Library"}));
    EXPECT_EQ(ChildLabels(Child(home, "Library")), (std::vector<wxString>{"Caches"}));
    Tree()->DeleteChildren(m_frame->m_backupsRoot);
}

// Runs the main window over three backups in the root and one opened from elsewhere, and checks
// the order of the tree, the page shown for each kind of node and the lookups.
TEST_F(FrameTest, RefreshListsTheRootNewestLastFirstThenOpenedFolders) {
    using testing_support::BackupLayout;
    auto spec = testing_support::SampleSpec(BackupLayout::Mbdb);
    // This app has no domain in the backup, so it must not turn up among the User App Files nodes
    // checked further down.
    spec.apps.push_back({"com.example.none", "Nothing Here"});
    for (const char* name : {"A", "B", "C"}) {
        spec.displayName = name;
        // Each backup in the root gets an identifier of its own, forty times the same letter: A
        // gets forty a's.
        spec.uniqueIdentifier = std::string(40, name[0] == 'A' ? 'a' : name[0] == 'B' ? 'b' : 'c');
        WriteBackup(spec, wxString(name));
    }
    testing_support::TempDir outside;
    // Only the name changes here, so this backup shares its identifier with C. It still has to get
    // its own node, since it lies in another folder.
    spec.displayName = "Outside";
    const wxString opened = WriteBackup(spec, outside / "x");

    RecordingUi ui;
    // The answer is laid ready before the command runs, as the Open command asks for a folder and
    // takes it from here.
    ui.folders = {opened};
    Build();
    m_frame->InitAfterShow();
    Command(wxID_OPEN);
    ASSERT_EQ(m_frame->m_openedFolders.size(), 1u);
    // The rebuild must bring back the opened folder too, which is not in the root and is known
    // only from m_openedFolders.
    m_frame->RefreshBackupTree();
    // The message text is evaluated only when the check fails, and then there is at least one
    // message, so the index is valid.
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;

    std::vector<wxString> names;
    // A label is the name followed by the date in brackets. Cutting at the first space yields the
    // name because none of the four names contains one.
    for (const wxString& label : ChildLabels(m_frame->m_backupsRoot)) names.push_back(label.BeforeFirst(' '));
    // The list's order, reversed; the opened folder after the root's backups.
    std::vector<wxString> expected;
    // If the list held A, B and C in that order, the nodes would read C, B, A. The opened backup
    // is left out here wherever it stands in the list and is appended after the loop.
    for (auto it = m_frame->m_backupInfo.m_backups.rbegin(); it != m_frame->m_backupInfo.m_backups.rend(); ++it)
        if ((*it)->m_displayName != "Outside") expected.push_back((*it)->m_displayName);
    expected.push_back("Outside");
    EXPECT_EQ(names, expected);

    const wxTreeItemId first = FirstBackupNode();
    // A rebuild replaces the nodes, so the selection has to be set anew; it lands on the first
    // backup, which is also opened.
    EXPECT_EQ(Tree()->GetSelection(), first);
    EXPECT_TRUE(Tree()->IsExpanded(first));
    EXPECT_EQ(ChildLabels(first),
              (std::vector<wxString>{"System Files", "User App Files", "User Information Manager",
                                     "Multimedia File Manager", "App Group Files",
                                     "App Placeholder Files", "App Plugin Files"}));
    EXPECT_EQ(Tree()->GetItemText(first), expected[0] + " (" +
                                               Data(first)->m_backup->m_lastBackupDate.Format(DateTimeFormat) + ")");
    // Selecting the backup showed its page and made it the current backup.
    EXPECT_EQ(m_frame->m_currentBackup, Data(first)->m_backup);
    EXPECT_TRUE(m_frame->m_panelBackupSummary->IsShown());
    EXPECT_TRUE(m_frame->m_backupSummaryHtml->ToText().Contains("What's In Backup"));
    // Notebook has a display name, the other app is shown by its bundle id, and both are sorted
    // together.
    EXPECT_EQ(ChildLabels(Child(first, "User App Files")),
              (std::vector<wxString>{"com.example.weather", "Notebook"}));
    EXPECT_EQ(ChildLabels(Child(first, "System Files")),
              (std::vector<wxString>{"HomeDomain", "MediaDomain"}));

    // A group node shows its own page and still sets the current backup; the root clears it.
    Tree()->SelectItem(Child(first, "User Information Manager"));
    EXPECT_TRUE(m_frame->m_infoBrowser->IsShown());
    EXPECT_FALSE(m_frame->m_panelBackupSummary->IsShown());
    EXPECT_EQ(m_frame->m_currentBackup, Data(first)->m_backup);
    Tree()->SelectItem(Child(first, "Multimedia File Manager"));
    EXPECT_TRUE(m_frame->m_mediaBrowser->IsShown());
    EXPECT_FALSE(m_frame->m_infoBrowser->IsShown());
    Tree()->SelectItem(Child(first, "System Files"));
    EXPECT_TRUE(m_frame->m_sysBrowser->IsShown());
    // The root belongs to no backup, so commands must not find the one selected before.
    Tree()->SelectItem(m_frame->m_backupsRoot);
    EXPECT_EQ(m_frame->m_currentBackup, nullptr);

    // Lookups by folder, record, group and path.
    CBackupDeviceInfo* backup = Data(first)->m_backup;
    EXPECT_EQ(m_frame->FindBackupItem(backup->m_folder), first);
    // The folder is compared as text, so the same folder written with a slash at the end isn't
    // found.
    EXPECT_FALSE(m_frame->FindBackupItem(backup->m_folder + "/").IsOk());
    // An empty path selects the group node itself; with a path, the folder inside that group is
    // selected.
    m_frame->SelectBackupNode(backup, "", UserAppFilesNode);
    EXPECT_EQ(Tree()->GetSelection(), Child(first, "User App Files"));
    m_frame->SelectBackupNode(backup, "HomeDomain/Library/SMS", SystemFilesNode);
    EXPECT_EQ(Data(Tree()->GetSelection())->m_domainPath, "HomeDomain/Library/SMS");
    // A path that doesn't exist and a missing record are each reported and otherwise survived. The
    // calls run in the order in which the two messages are expected.
    m_frame->SelectBackupNode(backup, "HomeDomain/Nowhere", SystemFilesNode);
    m_frame->SelectBackupNode(nullptr, "", SystemFilesNode);
    // The whole list is compared, so this also proves that nothing earlier in the test showed a
    // message.
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"assert: backup tree data error: path not found:[HomeDomain/Nowhere]",
                                                 "assert: backup tree data error: no backup info assigned."}));
}

// Reloading reads the folder again but keeps the tree node, so the node, the list of backups and
// the current backup must all end up at the same record.
TEST_F(FrameTest, ReloadKeepsTheLabelAndAFolderThatNoLongerLoadsLosesItsNode) {
    auto spec = testing_support::SampleSpec(testing_support::BackupLayout::ManifestDb);
    const wxString folder = WriteBackup(spec, "one");
    RecordingUi ui;
    Build();
    m_frame->InitAfterShow();
    const wxTreeItemId node = FirstBackupNode();
    const wxString label = Tree()->GetItemText(node);

    // The backup is written again into the same folder with another name and date, so a changed
    // label would show at once.
    spec.displayName = "Renamed";
    spec.lastBackupDate = "2020-05-05T05:05:05Z";
    WriteBackup(spec, "one");
    ASSERT_TRUE(m_frame->ReloadBackupNode(node));
    // The label keeps the old name and date, while the summary page below already shows the new
    // name.
    EXPECT_EQ(Tree()->GetItemText(node), label);
    // Seven is one set of group nodes; groups that weren't cleared before the reload would make it
    // fourteen.
    EXPECT_EQ(Tree()->GetChildrenCount(node, false), 7u);
    EXPECT_EQ(m_frame->m_currentBackup, Data(node)->m_backup);
    EXPECT_TRUE(m_frame->m_backupSummaryHtml->ToText().Contains("Renamed"));
    // The reloaded backup takes the place of the old one in the list instead of being added to it.
    EXPECT_EQ(m_frame->m_backupInfo.m_backups.size(), 1u);

    // Only the node of a backup can be reloaded. A group node is refused with false and a report,
    // although its data names a backup too.
    EXPECT_FALSE(m_frame->ReloadBackupNode(Child(node, "System Files")));
    EXPECT_EQ(ui.Texts().back(), "assert:Invalid tree item data.");

    // The folder is gone: no node may keep the dropped record.
    ASSERT_EQ(testing_support::RunPython("import shutil,sys; shutil.rmtree(sys.argv[1])",
                                        {std::string(folder.utf8_str())}),
              0);
    // True is returned here as well, although nothing could be loaded, so a caller can't conclude
    // from it that the node still exists. The item id must not be used after this call.
    EXPECT_TRUE(m_frame->ReloadBackupNode(node));
    EXPECT_EQ(Tree()->GetChildrenCount(m_frame->m_backupsRoot, false), 0u);
    EXPECT_TRUE(m_frame->m_backupInfo.m_backups.empty());
    EXPECT_EQ(m_frame->m_currentBackup, nullptr);
}

// Fills a record by hand with values that contain markup and checks the page as text, then lets a
// real parser read it.
TEST(BackupSummaryPage, ValuesEscapedCountsAndFallbacks) {
    CBackupDeviceInfo backup;
    backup.m_displayName = "Eve's <b>phone</b> & co";
    backup.m_productType = "iPhone10,4";
    backup.m_productVersion = "12.4";
    backup.m_buildVersion = "16G<1>";
    backup.m_serialNumber = "SER";
    backup.m_uniqueIdentifier = "abc";
    backup.m_imei = "<script>";
    backup.m_folder = "/tmp/a <b> folder";
    AddApp(backup, "com.a", "A");
    AddApp(backup, "com.b", "B");
    AddApp(backup, "com.c", "C");
    AddFile(backup, "HomeDomain", "a", 1000);
    // Files of app groups count on the system line: together with the file above that makes 2
    // files and 1000 + 2048 = 3048 bytes.
    AddFile(backup, "AppDomainGroup-group.x", "b", 2048);
    // Folders aren't counted, so the apps line still says 0 data files although this domain
    // belongs to a known app.
    AddFolder(backup, "AppDomain-com.a", "");
    const wxString html = BuildBackupSummaryHtml(backup);
    EXPECT_TRUE(html.StartsWith("<html><body style='font-family: Arial, sans-serif;'>"));
    EXPECT_TRUE(html.Contains("<h3 style='color: #2E8B57;'>iPhone&nbsp;8</h3>"));
    EXPECT_TRUE(html.Contains("IPhone71.png' style='max-width: 100%; height: auto;'/>"));
    // The apostrophe may be written either way, as both show the same. Spaces turn into
    // non-breaking ones, and the markup in the name must arrive as plain text.
    EXPECT_TRUE(html.Contains("<strong>Eve&apos;s&nbsp;&lt;b&gt;phone&lt;/b&gt;&nbsp;&amp;&nbsp;co</strong>") ||
                html.Contains("<strong>Eve's&nbsp;&lt;b&gt;phone&lt;/b&gt;&nbsp;&amp;&nbsp;co</strong>"))
        << html;
    // The phone number was never set, and an unset value is shown as n/a.
    EXPECT_TRUE(html.Contains("<strong>Phone Number: </strong>n/a<br><br>"));
    EXPECT_FALSE(html.Contains("<script>"));
    EXPECT_FALSE(html.Contains("<b> folder"));
    EXPECT_TRUE(html.Contains("(build 16G&lt;1&gt;)"));
    EXPECT_EQ(FormatSize(3048), "3.0 kB");
    EXPECT_TRUE(html.Contains("<strong>Total: </strong>2 Files, 3.0 kB"));
    EXPECT_TRUE(html.Contains("<a href=system>2 Files, 3.0 kB</a>"));
    EXPECT_TRUE(html.Contains("<a href=apps>3 Apps, 0 Data Files, 0 bytes</a>"));
    EXPECT_TRUE(html.EndsWith("</body></html>"));

    // Any HTML parser reads the page as well-formed enough to find every link.
    const wxString path = wxFileName::CreateTempFileName("summary");
    // The page goes through a file because the script reads it from a path. CreateTempFileName has
    // already created that file, so the test has to remove it.
    ASSERT_TRUE(testing_support::WriteBytes(path, std::string(html.utf8_str())));
    std::string out;
    ASSERT_EQ(testing_support::RunPython(
        "import sys, html.parser\n"
        "class P(html.parser.HTMLParser):\n"
        "    links=[]\n"
        "    def handle_starttag(self, t, a):\n"
        "        if t=='a': self.links.append(dict(a)['href'])\n"
        "p=P(); p.feed(open(sys.argv[1], encoding='utf-8').read()); print(' '.join(p.links))\n",
        {std::string(path.utf8_str())}, &out), 0);
    wxRemoveFile(path);
    // The script prints the link targets in page order, so this fixes their order as well as their
    // names. The same words are what the window receives when a link is clicked.
    EXPECT_EQ(out, "system contact message history calendar note email bookmark shistory photo "
                   "voicemail voicememo others apps\n");

    // A product type of no known family gives an empty heading and an empty picture source, and
    // the rest of the page is still built.
    CBackupDeviceInfo other;
    other.m_productType = "Watch1,1";
    const wxString plain = BuildBackupSummaryHtml(other);
    EXPECT_TRUE(plain.Contains("<h3 style='color: #2E8B57;'></h3>"));
    EXPECT_TRUE(plain.Contains("<img src='' style="));
}

TEST_F(FrameTest, SummaryLinksOpenTheirPagesAndGroups) {
    WriteBackup(testing_support::SampleSpec(testing_support::BackupLayout::Mbdb), "one");
    RecordingUi ui;
    Build();
    m_frame->InitAfterShow();
    const wxTreeItemId node = FirstBackupNode();
    // Sends the event a click on the page would cause. The backup node is selected first each
    // time, because the click before may have moved the selection to a group.
    auto click = [&](const wxString& href) {
        Tree()->SelectItem(node);
        wxHtmlLinkInfo info(href);
        wxHtmlLinkEvent event(GUIFrame::ID_SUMMARY_HTML, info);
        event.SetEventObject(m_frame->m_backupSummaryHtml);
        m_frame->m_backupSummaryHtml->GetEventHandler()->ProcessEvent(event);
    };
    // A null book marks links that only select a group node; for the others the page chosen inside
    // the browser is checked too.
    struct Case {
        const char* href;
        const char* group;
        wxAuiNotebook* book;
        const char* page;
    } cases[] = {
        {"contact", "User Information Manager", m_frame->m_infoBrowser, "Contacts"},
        {"shistory", "User Information Manager", m_frame->m_infoBrowser, "Safari History"},
        {"email", "User Information Manager", m_frame->m_infoBrowser, "Recent Email"},
        {"others", "Multimedia File Manager", m_frame->m_mediaBrowser, "Other Multimedia files"},
        {"voicememo", "Multimedia File Manager", m_frame->m_mediaBrowser, "Voice Memo"},
        {"apps", "User App Files", nullptr, nullptr},
        {"system", "System Files", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        click(c.href);
        EXPECT_EQ(Tree()->GetItemText(Tree()->GetSelection()), c.group) << c.href;
        if (c.book) {
            EXPECT_EQ(c.book->GetPageText(c.book->GetSelection()), c.page) << c.href;
        }
    }
    // A target that isn't one of the page's own words must leave the selection on the backup and
    // show nothing.
    click("http://example.com/");
    EXPECT_EQ(Tree()->GetSelection(), node);
    EXPECT_TRUE(ui.messages.empty());
}

// Browsing devices only: the backups' tree goes, and with it the page of the backup selected, so
// that no command of its browser acts on a backup the user can't see.
TEST_F(FrameTest, BrowsingDevicesOnlyTakesTheBackupsPagesAway) {
    WriteBackup(testing_support::SampleSpec(testing_support::BackupLayout::Mbdb), "one");
    RecordingUi ui;
    Build();
    // The frame must really be shown, since IsShownOnScreen also asks for every parent window to
    // be visible.
    m_frame->Show();
    m_frame->InitAfterShow();
    const wxTreeItemId node = FirstBackupNode();
    ASSERT_TRUE(node.IsOk());
    Tree()->SelectItem(Child(node, "System Files"));
    testing_support::Settle(3);
    // These two checks make sure there is a page and a current backup to take away; otherwise the
    // checks after the switch would prove nothing.
    ASSERT_TRUE(m_frame->m_sysBrowser->IsShownOnScreen());
    ASSERT_NE(m_frame->m_currentBackup, nullptr);

    wxGetApp().m_config->Write("Options/Browse Backups", false);
    wxGetApp().m_config->Write("Options/Browse Devices", true);
    // The options are read again by this call, so running it a second time applies them to the
    // window that is already open.
    m_frame->InitAfterShow();
    testing_support::Settle(3);
    EXPECT_FALSE(m_frame->m_mgr.GetPane("m_panelBackups").IsShown());
    EXPECT_FALSE(m_frame->m_sysBrowser->IsShownOnScreen());
    EXPECT_EQ(m_frame->m_currentBackup, nullptr);
    for (int id : {int(GUIFrame::ID_CLEAN), int(GUIFrame::ID_RESTORE)}) {
        // The update event is sent by hand, so the state of both commands can be read without
        // opening a menu.
        wxUpdateUIEvent update(id);
        update.SetEventObject(m_frame);
        m_frame->GetEventHandler()->ProcessEvent(update);
        EXPECT_FALSE(update.GetEnabled()) << id;
    }
    // The settings belong to the application object and not to this frame, so the option is
    // switched back on at the end.
    wxGetApp().m_config->Write("Options/Browse Backups", true);
}
