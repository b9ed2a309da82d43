// The file and app lists: their comparisons by column title, folders first, domain roots by app
// name, and the per-list cache of file-type icons.
#include "controls/FileListCtrl.h"
#include "platform/Paths.h"
#include "tests/controls/ListFixtures.h"

#include <wx/mimetype.h>

#include <algorithm>
#include <iterator>
#include <string>

using namespace list_fixtures;

namespace {

struct FileListTest : ::testing::Test {
    void SetUp() override { sort_toggle_for_tests::Reset(); }

    template <typename List>
    List* MakeList(std::initializer_list<const char*> titles) {
        auto* list = frame.Add<List>();
        int column = 0;
        for (const char* title : titles) list->InsertColumn(column++, title);
        return list;
    }

    // Clicks the column with that title until the list sorts in the wanted direction.
    void SortBy(CSortListCtrlBase& list, const wxString& title, bool descending) {
        // Stays -1 when no column has the title, which the assertion below turns into a failure;
        // that ends this helper only, and the calling test goes on.
        int column = -1;
        for (int c = 0; c < list.GetColumnCount(); ++c) {
            wxListItem item;
            item.SetMask(wxLIST_MASK_TEXT);
            list.GetColumn(c, item);
            if (item.GetText() == title) column = c;
        }
        ASSERT_GE(column, 0) << title;
        // A click on a new column sorts it one way and a second click reverses it, so two clicks
        // reach either direction. A list already sorted as wanted isn't clicked at all, so rows
        // added since then would stay unsorted.
        for (int i = 0; i < 2 && !(list.m_sortColumn == column && list.m_sortDescending == descending); ++i)
            ClickColumn(list, column);
        ASSERT_EQ(list.m_sortDescending, descending ? 1 : 0);
    }

    ListFrame frame;
};

}  // namespace

TEST_F(FileListTest, BackupFilesSortFoldersFirstByName) {
    CBackupDeviceInfo backup;
    // The numbers after the kind are size, modified time and created time.
    backup.m_files.push_back(Entry("HomeDomain", "notes.txt", kFile, 500, 30, 3));
    backup.m_files.push_back(Entry("HomeDomain", "Library", kFolder, 9000, 10, 1));
    backup.m_files.push_back(Entry("HomeDomain", "alpha.db", kFile, 20, 20, 2));
    backup.m_files.push_back(Entry("HomeDomain", "Documents", kFolder, 100, 40, 4));
    auto* list = MakeList<CFileListCtrl>(
        {"Name", "Size", "Permission", "Date Modified", "Date Created", "Folder", "Other"});
    list->m_backup = &backup;
    for (long i = 0; i < 4; ++i) {
        list->InsertItem(i, backup.m_files[i]->RelativePath(),
                         backup.m_files[i]->IsFolder() ? FileImageFolder : FileImageDocument);
        list->SetItemData(i, i);
    }
    SortBy(*list, "Name", false);
    EXPECT_EQ(Order(*list), (std::vector<long>{3, 1, 2, 0}));
    SortBy(*list, "Name", true);
    EXPECT_EQ(Order(*list), (std::vector<long>{0, 2, 1, 3}));
    // Unlike the name, the size doesn't put folders first: 20, 100, 500, 9000 are entries 2, 3, 0,
    // 1, with the folder Library last.
    SortBy(*list, "Size", false);
    EXPECT_EQ(Order(*list), (std::vector<long>{2, 3, 0, 1}));
    SortBy(*list, "Permission", false);  // folder modes (0x41ED) are below file modes
    EXPECT_TRUE(backup.m_files[Order(*list)[0]]->IsFolder());
    EXPECT_TRUE(backup.m_files[Order(*list)[1]]->IsFolder());
    SortBy(*list, "Date Modified", true);
    EXPECT_EQ(Order(*list), (std::vector<long>{3, 0, 2, 1}));
    SortBy(*list, "Date Created", false);
    EXPECT_EQ(Order(*list), (std::vector<long>{1, 2, 0, 3}));
    // A title without a rule leaves the order as it is.
    const auto before = Order(*list);
    SortBy(*list, "Other", false);
    EXPECT_EQ(Order(*list), before);
}

// Names of one folder share its path; their order lies in the bytes after it, also where those
// agree over eight bytes and more, or one name is the start of another.
TEST_F(FileListTest, NamesSortByTheirWholeTextAfterTheFoldersPath) {
    const char* const names[] = {"Library/Preferences/com.apple.springboard.plist",
                                 "Library/Preferences/com.apple.springboard",
                                 "Library/Preferences/com.apple.SpringBoard.plist.bak",
                                 "Library/Preferences/com.apple.springboardX",
                                 "Library/Preferences/com.apple.spring",
                                 "Library/Preferences/Caches"};
    CBackupDeviceInfo backup;
    // Entry 5, Caches, is the one folder, so it leads the ascending order and ends the descending
    // one.
    for (size_t i = 0; i < std::size(names); ++i)
        backup.m_files.push_back(Entry("HomeDomain", names[i], i == 5 ? kFolder : kFile, 1, 1, 1));
    auto* list = MakeList<CFileListCtrl>({"Name"});
    list->m_backup = &backup;
    for (long i = 0; i < long(std::size(names)); ++i) {
        list->InsertItem(i, names[i]);
        list->SetItemData(i, i);
    }
    // Lower-cased, entry 2 begins with the whole of entry 0 and goes on with ".bak", so it follows
    // it. Entry 3 comes last because '.' (0x2E) is below 'x' (0x78), the first character in which
    // it differs from entries 0 and 2.
    SortBy(*list, "Name", false);
    // The folder first; then without regard to case: ".spring" < ".springboard" < ".springboard.plist"
    // = ".SpringBoard.plist.bak"'s start < ... < ".springboardX".
    EXPECT_EQ(Order(*list), (std::vector<long>{5, 4, 1, 0, 2, 3}));
    SortBy(*list, "Name", true);
    EXPECT_EQ(Order(*list), (std::vector<long>{3, 2, 0, 1, 4, 5}));
}

// The split literal in "\xc3\xa9" "clair" matters: joined, the c would be read as a further hex
// digit of the escape.
TEST_F(FileListTest, NamesOfAsciiAndOtherLettersSortAsTheirLowerCasedTexts) {
    // ASCII names are lower-cased byte by byte, the others through the text: one order for both.
    const wxString names[] = {"Zed.txt", wxString::FromUTF8("\xc3\x89" "mile.txt"), "ember.TXT",
                              wxString::FromUTF8("\xc3\xa9" "clair"), "EMBER.txt2", "a", wxString::FromUTF8("A\xc3\x9f")};
    CBackupDeviceInfo backup;
    for (const wxString& name : names) backup.m_files.push_back(Entry("HomeDomain", name, kFile, 1, 1, 1));
    auto* list = MakeList<CFileListCtrl>({"Name"});
    list->m_backup = &backup;
    std::vector<long> expected;
    for (long i = 0; i < long(std::size(names)); ++i) {
        list->InsertItem(i, names[i]);
        list->SetItemData(i, i);
        expected.push_back(i);
    }
    // The expected order comes from the rule itself: lower-case the text, then compare its UTF-8
    // bytes. std::string compares them as unsigned, so a letter outside ASCII, whose first byte is
    // 0xC2 or more, sorts after z. With É lowered to é this gives a, aß, ember.txt, ember.txt2,
    // zed.txt, éclair, émile.txt, which is {5, 6, 2, 4, 0, 3, 1}.
    const auto key = [&](long i) { return std::string(names[size_t(i)].Lower().utf8_str()); };
    std::sort(expected.begin(), expected.end(), [&](long a, long b) { return key(a) < key(b); });
    SortBy(*list, "Name", false);
    EXPECT_EQ(Order(*list), expected);
}

// Times past 2038 sort after the earlier ones; a row whose entry is gone compares equal to the
// others and leaves the sort whole.
TEST_F(FileListTest, TimesPast2038SortLastAndARowWithoutEntryIsEqualToAll) {
    CBackupDeviceInfo backup;
    // 2147483648 is one more than a signed 32-bit number can hold. Read as signed, it and
    // 3000000000 would be negative and come before 0, so the comparison has to be unsigned or
    // wider.
    const uint32_t times[] = {3000000000u, 5, 2147483648u, 0};
    for (uint32_t time : times) backup.m_files.push_back(Entry("HomeDomain", "f", kFile, 1, time, time));
    auto* list = MakeList<CFileListCtrl>({"Date Modified", "Date Created"});
    list->m_backup = &backup;
    for (long i = 0; i < 4; ++i) {
        list->InsertItem(i, "f");
        list->SetItemData(i, i);
    }
    SortBy(*list, "Date Modified", false);
    EXPECT_EQ(Order(*list), (std::vector<long>{3, 1, 2, 0}));
    SortBy(*list, "Date Created", true);
    EXPECT_EQ(Order(*list), (std::vector<long>{0, 2, 1, 3}));
    list->InsertItem(4, "gone");
    list->SetItemData(4, 99);
    SortBy(*list, "Date Modified", false);
    // Only the count is checked: index 99 is past the four entries, and a row that equals all
    // others has no fixed place and can even disturb the order of the rest.
    EXPECT_EQ(list->GetItemCount(), 5);
}

// The browser's virtual list orders its rows as the plain list orders its items, by every column
// and both ways; a new set of rows leaves no row selected; the cells come from the owner.
TEST_F(FileListTest, TheVirtualListSortsAsThePlainList) {
    CBackupDeviceInfo backup;
    backup.m_files.push_back(Entry("HomeDomain", "notes.txt", kFile, 500, 30, 3));
    backup.m_files.push_back(Entry("HomeDomain", "Library", kFolder, 9000, 10, 1));
    backup.m_files.push_back(Entry("HomeDomain", "alpha.db", kFile, 20, 20, 2));
    backup.m_files.push_back(Entry("HomeDomain", "Documents", kFolder, 100, 40, 4));
    // Beta.db has the size and times of alpha.db, so those columns contain a tie, which both lists
    // must settle alike.
    backup.m_files.push_back(Entry("HomeDomain", "Beta.db", kFile, 20, 20, 2));
    const std::initializer_list<const char*> titles = {"Name", "Size", "Permission", "Date Modified", "Date Created"};
    auto* plain = MakeList<CFileListCtrl>(titles);
    auto* rows = MakeList<CVirtualFileListCtrl>(titles);
    plain->m_backup = rows->m_backup = &backup;
    std::vector<CSortListCtrlBase::Row> given;
    for (long i = 0; i < long(backup.m_files.size()); ++i) {
        plain->InsertItem(i, backup.m_files[size_t(i)]->RelativePath());
        plain->SetItemData(i, i);
        // MakeRow takes the entry's index along with the name; the index links a row to its entry,
        // as the item data does in the plain list.
        given.push_back(CVirtualFileListCtrl::MakeRow(size_t(i), backup.m_files[size_t(i)]->RelativePath()));
    }
    rows->SetRows(given);
    // Column 1 gets the size and the others "x", which shows below where a cell came from: column
    // 0 must hold the row's own name, not the "x".
    rows->SetCellText([](const CBackupFileInfo& entry, int column) {
        return column == 1 ? wxString::Format("%llu", static_cast<unsigned long long>(entry.Size())) : wxString("x");
    });
    for (const char* title : titles) {
        for (bool descending : {false, true}) {
            // Both lists go through the same series of sorts, so where a tie keeps something of
            // the earlier order, that earlier order is the same in both.
            SortBy(*plain, title, descending);
            SortBy(*rows, title, descending);
            std::vector<long> order;
            for (long r = 0; r < rows->GetItemCount(); ++r) order.push_back(rows->RowEntryIndex(r));
            EXPECT_EQ(order, Order(*plain)) << title << (descending ? " descending" : "");
        }
    }
    EXPECT_EQ(rows->GetItemText(0, 0), rows->RowName(0));
    EXPECT_EQ(rows->GetItemText(0, 1), wxString::Format("%llu", static_cast<unsigned long long>(rows->RowEntry(0)->Size())));
    rows->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_EQ(rows->GetSelectedItemCount(), 1);
    // Even the same rows given again must drop the selection, because a virtual list's selection
    // belongs to row numbers, which may now stand for other entries.
    rows->SetRows(given);
    EXPECT_EQ(rows->GetSelectedItemCount(), 0);
    // Without the backup the rows name nothing.
    rows->m_backup = nullptr;
    EXPECT_EQ(rows->RowEntry(0), nullptr);
    // The callback takes the entry by reference, so it can't be called for a row without one; the
    // cell is empty instead.
    EXPECT_EQ(rows->GetItemText(0, 1), "");
}

TEST_F(FileListTest, DomainRootsSortByTheirAppsName) {
    CBackupDeviceInfo backup;
    auto app = std::make_unique<CBackupAppInfo>();
    app->m_bundleId = "com.example.zeta";
    app->m_displayName = "Aardvark";
    // The map gets a plain pointer, taken before the move below. Moving the unique_ptr doesn't
    // move the app itself, so the pointer stays good as long as `m_apps` owns it.
    backup.m_appsByBundleId[app->m_bundleId] = app.get();
    backup.m_apps.push_back(std::move(app));
    backup.m_files.push_back(Entry("AppDomain-com.example.zeta", "", kFolder));     // "Aardvark"
    backup.m_files.push_back(Entry("AppDomain-com.example.alpha", "", kFolder));    // not listed
    backup.m_files.push_back(Entry("CameraRollDomain", "", kFolder));
    EXPECT_EQ(CFileListCtrl::DisplayName(backup, *backup.m_files[0]), "Aardvark");
    EXPECT_EQ(CFileListCtrl::DisplayName(backup, *backup.m_files[1]), "AppDomain-com.example.alpha");

    auto* list = MakeList<CFileListCtrl>({"Name", "Folder"});
    list->m_backup = &backup;
    for (long i = 0; i < 3; ++i) {
        list->InsertItem(i, backup.m_files[i]->Domain(), FileImageFolder);
        list->SetItemData(i, i);
    }
    // "Aardvark" comes before "AppDomain-com.example.alpha" and "CameraRollDomain". By the domains
    // themselves entry 1 would come before entry 0, alpha before zeta.
    SortBy(*list, "Name", false);
    EXPECT_EQ(Order(*list), (std::vector<long>{0, 1, 2}));
    // Here the domain text decides, not the app's name: descending gives CameraRollDomain, then
    // zeta, then alpha.
    SortBy(*list, "Folder", true);
    EXPECT_EQ(Order(*list), (std::vector<long>{2, 0, 1}));
}

TEST_F(FileListTest, RowsPointingOutsideTheRecordsCompareEqual) {
    CBackupDeviceInfo backup;
    backup.m_files.push_back(Entry("HomeDomain", "b", kFile));
    auto* list = MakeList<CFileListCtrl>({"Name"});
    list->InsertItem(0, "b");
    list->SetItemData(0, 0);
    list->InsertItem(1, "x");
    list->SetItemData(1, 99);
    ClickColumn(*list, 0);  // no backup yet
    list->m_backup = &backup;
    ClickColumn(*list, 0);
    // Two sorts, one with no backup and one where only row 0 has an entry, must run without losing
    // a row; no order is required.
    EXPECT_EQ(Order(*list).size(), 2u);
}

TEST_F(FileListTest, DeviceFilesKeepFoldersBeforeFilesWhateverTheColumn) {
    CDevFileNode root("", "/");
    CDevFileNode* big = root.AddChild("big.mov");
    big->SetStat(Status(false, 900000, 50));
    CDevFileNode* docs = root.AddChild("Docs");
    docs->SetStat(Status(true, 10, 70));
    CDevFileNode* tiny = root.AddChild("a.txt");
    tiny->SetStat(Status(false, 5, 60));
    CDevFileNode* sub = docs->AddChild("Sub");
    sub->SetStat(Status(true, 4000, 80));
    EXPECT_EQ(sub->GetPath(), "/Docs/Sub");

    auto* list = MakeList<CDevFileListCtrl>({"Name", "Size", "Date Modified", "Type", "Folder"});
    const std::pair<CDevFileNode*, const char*> rows[] = {
        {big, "Movie"}, {docs, ""}, {tiny, "Text"}, {sub, ""}};
    for (const auto& [node, type] : rows) {
        DevFileItem item{node, type};
        // The item data set below is the index of the clone just appended. Sorting moves the rows
        // only, so `m_items` must keep its order while rows refer to it.
        list->m_items.push_back(CloneDevFileItem(item));
        const long row = list->InsertItem(list->GetItemCount(), node->m_name);
        list->SetItemData(row, list->m_items.size() - 1);
    }
    // Unlike in the backup list, folders lead by size too: 10 and 4000 first, then the files with
    // 5 and 900000.
    SortBy(*list, "Size", false);
    EXPECT_EQ(Order(*list), (std::vector<long>{1, 3, 2, 0}));
    SortBy(*list, "Size", true);
    EXPECT_EQ(Order(*list), (std::vector<long>{0, 2, 3, 1}));
    SortBy(*list, "Name", false);
    EXPECT_EQ(Order(*list), (std::vector<long>{1, 3, 2, 0}));
    SortBy(*list, "Date Modified", false);
    EXPECT_EQ(Order(*list), (std::vector<long>{1, 3, 0, 2}));
    // Docs and Sub both have an empty type, a tie, so their order isn't checked; "Movie" before
    // "Text" puts big.mov third.
    SortBy(*list, "Type", false);
    EXPECT_EQ(Order(*list)[2], 0);
    // Search results: descending puts the files first, then "/Docs/Sub" before "/Docs".
    SortBy(*list, "Folder", true);
    EXPECT_EQ(Order(*list)[2], 3);
    EXPECT_EQ(Order(*list)[3], 1);
}

TEST_F(FileListTest, ParentLinksAndUnreadableNodesAreEmpty) {
    CDevFileNode root("", "/");
    // The parent's size 77 and time 9 show that ".." takes over the directory flag alone: its own
    // size and time must read 0.
    root.SetStat(Status(true, 77, 9));
    CDevFileNode* up = root.AddChild("..");
    // This node is never given a status, so it must read as an empty file and not as a folder.
    CDevFileNode* unknown = root.AddChild("gone");
    EXPECT_TRUE(up->IsDirectory());  // the parent's status
    EXPECT_EQ(up->GetSize(), 0u);
    EXPECT_EQ(up->GetModifiedTime(), 0);
    EXPECT_FALSE(unknown->IsDirectory());
    EXPECT_EQ(unknown->GetSize(), 0u);
}

TEST_F(FileListTest, LocalFilesSortByTheirRecords) {
    auto* list = MakeList<CLocalFileListCtrl>({"Name", "Size", "Date Modified", "Type", "Folder"});
    // The fields are folder, name, type, whether it is a directory, size and modified time.
    const LocalFileItem items[] = {
        {"/logs/b", "zeta.crash", "Crash", false, 300, 5000},
        {"/logs/a", "Archive", "", true, 0, 9000},
        {"/logs/c", "Alpha.ips", "Report", false, 100, 7000},
    };
    for (const auto& item : items) {
        list->m_items.push_back(CloneLocalFileItem(item));
        const long row = list->InsertItem(list->GetItemCount(), item.name);
        list->SetItemData(row, list->m_items.size() - 1);
    }
    SortBy(*list, "Name", false);
    EXPECT_EQ(Order(*list), (std::vector<long>{1, 2, 0}));
    SortBy(*list, "Name", true);
    EXPECT_EQ(Order(*list), (std::vector<long>{0, 2, 1}));
    SortBy(*list, "Size", false);
    EXPECT_EQ(Order(*list), (std::vector<long>{1, 2, 0}));
    // Archive is the newest at 9000 yet comes last: descending reverses the folders-first rule as
    // well, so the files with 7000 and 5000 lead.
    SortBy(*list, "Date Modified", true);
    EXPECT_EQ(Order(*list), (std::vector<long>{2, 0, 1}));
    SortBy(*list, "Type", false);
    EXPECT_EQ(Order(*list), (std::vector<long>{1, 0, 2}));
    SortBy(*list, "Folder", false);
    EXPECT_EQ(Order(*list), (std::vector<long>{1, 0, 2}));
}

TEST_F(FileListTest, AppsSortByNameSizesAndVersionText) {
    DeviceAppList apps;
    AppendApps(apps, {{"Maps", "9.0", 5000, 10}, {"atlas", "10.0", 90000, 30}, {"Zoo", "2.1", 700, 20}});
    auto* list = MakeList<CDevAppListCtrl>({"Name", "Version", "App Size", "Data Size"});
    list->m_apps = &apps;
    for (long i = 0; i < 3; ++i) {
        list->InsertItem(i, apps.Get(i)->name, AppImageApp);
        list->SetItemData(i, i);
    }
    SortBy(*list, "App Size", true);
    EXPECT_EQ(Order(*list), (std::vector<long>{1, 0, 2}));
    // Case is ignored: atlas, Maps, Zoo. Compared by bytes, the capitals would come first and
    // atlas last.
    SortBy(*list, "Name", false);
    EXPECT_EQ(Order(*list), (std::vector<long>{1, 0, 2}));
    SortBy(*list, "Data Size", false);
    EXPECT_EQ(Order(*list), (std::vector<long>{0, 2, 1}));
    // Version texts compare as texts: "10.0" before "2.1" before "9.0".
    SortBy(*list, "Version", false);
    EXPECT_EQ(Order(*list), (std::vector<long>{1, 2, 0}));
}

TEST_F(FileListTest, ExtensionIconsAreLookedUpOncePerExtensionAndList) {
    auto* list = MakeList<CDevFileListCtrl>({"Name"});
    wxImageList* images = list->GetImageList(wxIMAGE_LIST_SMALL);
    EXPECT_EQ(images->GetImageCount(), 5);
    EXPECT_EQ(list->GetExtensionIconIndex("jpg"), FileImageFirstType);
    EXPECT_EQ(list->GetExtensionIconIndex("jpg"), FileImageFirstType);
    // Extensions that differ in case are two entries.
    EXPECT_EQ(list->GetExtensionIconIndex("JPG"), FileImageFirstType + 1);
    // No extension and an unknown one: the generic document icon, cached like the others.
    EXPECT_EQ(list->GetExtensionIconIndex(""), FileImageFirstType + 2);
    EXPECT_EQ(list->GetExtensionIconIndex(""), FileImageFirstType + 2);
    EXPECT_EQ(list->GetExtensionIconIndex("zz-no-such-type"), FileImageFirstType + 3);
    ASSERT_EQ(list->m_iconCache.size(), 4u);
    EXPECT_EQ(list->m_iconCache[2]->extension, "");
    // The five images from the start plus one for each of the four entries; the repeated lookups
    // of "jpg" and "" added none.
    EXPECT_EQ(images->GetImageCount(), 9);
    for (int i = 0; i < images->GetImageCount(); ++i) EXPECT_TRUE(images->GetBitmap(i).IsOk()) << i;

    // Another list has its own cache.
    auto* local = MakeList<CLocalFileListCtrl>({"Name"});
    // The numbering starts again at FileImageFirstType, so an index from one list must not be used
    // with another.
    EXPECT_EQ(local->GetExtensionIconIndex("jpg"), FileImageFirstType);
    EXPECT_EQ(local->m_iconCache.size(), 1u);
}

namespace {
// Compares the colour bytes, three to a pixel. The sizes are compared first, and && stops there
// when they differ, so the two ranges read have equal length. Transparency isn't looked at.
bool SameImage(const wxBitmap& a, const wxBitmap& b) {
    const wxImage x = a.ConvertToImage(), y = b.ConvertToImage();
    return x.GetSize() == y.GetSize() &&
           std::equal(x.GetData(), x.GetData() + x.GetWidth() * x.GetHeight() * 3, y.GetData());
}
}  // namespace

TEST_F(FileListTest, FileTypesGetTheirThemeIconProgramsTheProgramIcon) {
    // A type the registry says is its own icon, as a program on some platforms is.
    wxFileTypeInfo own("application/x-morvath-own-icon", "", "", "test", "morvathown", nullptr);
    own.SetIcon("%1");
    // wxTheMimeTypesManager is shared by the whole process, so the fallback type stays registered
    // for tests that run after this one.
    wxTheMimeTypesManager->AddFallback(own);

    auto* list = MakeList<CLocalFileListCtrl>({"Name"});
    wxImageList* images = list->GetImageList(wxIMAGE_LIST_SMALL);
    const int generic = list->GetExtensionIconIndex("");
    const int jpeg = list->GetExtensionIconIndex("jpg");
    const int program = list->GetExtensionIconIndex("exe");
    const int ownIcon = list->GetExtensionIconIndex("morvathown");
    EXPECT_FALSE(SameImage(images->GetBitmap(jpeg), images->GetBitmap(generic)));
    EXPECT_FALSE(SameImage(images->GetBitmap(program), images->GetBitmap(generic)));
    wxImage programIcon(platform::ImagePath("file_program.png"));
    ASSERT_TRUE(programIcon.IsOk());
    EXPECT_TRUE(SameImage(images->GetBitmap(ownIcon), wxBitmap(programIcon)));
}

TEST_F(FileListTest, IconCacheEntriesAppendAndANegativeIndexIsTriedAgain) {
    ExtensionIconCache cache;
    EXPECT_EQ(cache.Add("txt", 7), 7);
    // Add doesn't look for an existing entry, so a second "txt" makes two. Avoiding duplicates is
    // up to the lookup that calls it.
    EXPECT_EQ(cache.Add("txt", 7), 7);
    EXPECT_EQ(cache.size(), 2u);
    cache.Add("bad", -1);
    wxImageList images(16, 16);
    EXPECT_EQ(LookUpExtensionIcon(&images, cache, "txt"), 7);
    EXPECT_EQ(cache.size(), 3u);
    // A stored -1 doesn't count as a hit, so the icon is fetched again: it becomes the first image
    // of the empty list, index 0, and its entry is appended beside the old one, making 4.
    EXPECT_EQ(LookUpExtensionIcon(&images, cache, "bad"), 0);
    EXPECT_EQ(cache.size(), 4u);
    // The cache holds plain pointers, so the entries are freed by hand, and `cache` must not be
    // used for lookups afterwards.
    for (IconCacheEntry* entry : cache) DeleteIconCacheEntry(entry);
    DeleteIconCacheEntry(nullptr);
}
