// The Safari bookmarks page: the folder tree, open, the deletes of bookmarks and folders
// written back (checked by Python's sqlite3) and the exports of what the tree shows.

#include "views/SafariBookmarksView.h"

#include "tests/support/OutsideReaders.h"
#include "tests/support/SafariFixture.h"
#include "tests/views/InfoViewTesting.h"

using namespace info_view_testing;

namespace {

// Drives the Safari bookmarks page on a fixture database and compares the tree with the stored
// file and the exports. The helpers find items by title and turn a branch into one line of text,
// so a whole tree is checked with one string. Deletes change a working copy, which reaches the
// stored file when the view closes or a new search is made. A search builds a new tree, so items
// are looked up again after it instead of being kept.
class SafariBookmarksViewTest : public ViewTest<CSafariBookmarksView> {
protected:
    void Open(const std::vector<FixtureBookmark>& rows = SampleBookmarks()) {
        OpenBackup("9.3.5", "HomeDomain/Library/Safari/Bookmarks.db", [&](BackupFixtureSpec& spec, int) {
            AddStoredFile(spec, "HomeDomain", "Library/Safari/Bookmarks.db", SqliteDatabaseBytes(BookmarksDbSql(rows)));
        });
    }
    xxTreeListCtrl* Tree() { return m_view->Tree(); }
    // The item whose title (column 0 for folders, 1 for bookmarks) is title.
    wxTreeItemId Item(const wxString& title) {
        // Walks from the root and returns the first exact match, so a title used twice finds the
        // earlier item. With no match the returned item fails IsOk.
        for (wxTreeItemId item = Tree()->GetRootItem(); item.IsOk(); item = Tree()->GetNext(item))
            if (Tree()->GetItemText(item, 0) == title || Tree()->GetItemText(item, 1) == title) return item;
        return wxTreeItemId();
    }
    void Select(const wxString& title) {
        const wxTreeItemId item = Item(title);
        // A failed ASSERT leaves this helper only; the test goes on with the old selection.
        ASSERT_TRUE(item.IsOk()) << title;
        Tree()->SelectItem(item);
    }
    // Folders as "Title[...]", bookmarks by title, as the tree shows them.
    std::string Shape(const wxTreeItemId& parent) {
        std::string out;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = Tree()->GetFirstChild(parent, cookie); item.IsOk();
             item = Tree()->GetNextChild(parent, cookie)) {
            if (!out.empty()) out += " ";
            const wxString folder = Tree()->GetItemText(item, 0);
            // An empty column 0 marks a bookmark; otherwise the item is a folder and its children
            // are added by recursion. Travel holding Flights and a Europe folder gives
            // "Travel[Flights Europe[Paris Rome]]", and a folder with nothing in it gives
            // "Favorites[]".
            out += folder.empty() ? Tree()->GetItemText(item, 1).utf8_string() : folder.utf8_string() + "[" + Shape(item) + "]";
        }
        return out;
    }
};

}  // namespace

TEST_F(SafariBookmarksViewTest, TheTreeShowsEveryFolderAndFiltersTheBookmarks) {
    Open();
    const wxTreeItemId root = Tree()->GetRootItem();
    EXPECT_EQ(Tree()->GetItemText(root), "Bookmarks");
    EXPECT_TRUE(Tree()->IsExpanded(root));
    EXPECT_FALSE(Tree()->IsExpanded(Item("Travel")));
    EXPECT_EQ(Shape(root),
              "Apple Favorites[Wikipedia BBC News] Recipes & Ideas[Soup Bread <basics>] "
              "Travel[Flights Europe[Paris Rome]] com.apple.ReadingList[]");
    auto* data = dynamic_cast<CBookmarkData*>(Tree()->GetItemData(Item("BBC News")));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->m_id, 5);
    EXPECT_EQ(data->m_parentId, 1);
    // Order counts from 0 within the folder: BBC News comes second in Favorites, after Wikipedia.
    EXPECT_EQ(data->m_orderIndex, 1);
    EXPECT_FALSE(data->m_isFolder);
    EXPECT_EQ(Tree()->GetItemText(Item("BBC News"), 2), "https://www.bbc.co.uk/news");
    Search("Rome");  // a new tree
    // A search filters bookmarks but keeps folders, even empty ones. The root is fetched anew
    // because the one held above belongs to the earlier tree.
    EXPECT_EQ(Shape(Tree()->GetRootItem()), "Favorites[] Recipes & Ideas[] Travel[Europe[Rome]] com.apple.ReadingList[]");
    Search("");
    EXPECT_EQ(Tree()->GetColumnCount(), 3);  // reading again adds no columns
}

TEST_F(SafariBookmarksViewTest, DeletesOfBookmarksAndFoldersKeepTheOrderOfWhatStays) {
    Open();
    // The root can't go; the tools say so.
    Tree()->SelectItem(Tree()->GetRootItem());
    EXPECT_FALSE(Enabled(wxID_DELETE));
    // Sent although the tool is disabled; the row count checked before saving shows that nothing
    // was lost.
    Command(wxID_DELETE);
    Select("Apple");  // order 1 in the top folder
    EXPECT_TRUE(Enabled(wxID_DELETE));
    Command(wxID_DELETE);
    // The next delete in the same folder uses the order the first one left: no gap, no twin.
    Select("Recipes & Ideas");
    Command(wxID_DELETE);
    EXPECT_EQ(Shape(Tree()->GetRootItem()), "Favorites[Wikipedia BBC News] Travel[Flights Europe[Paris Rome]] com.apple.ReadingList[]");
    EXPECT_TRUE(m_view->m_modified);
    // Fourteen rows are the thirteen items of the tree plus the root's own row, id 0.
    EXPECT_EQ(StoredSql("select count(*) from bookmarks"), "14");  // the copy only, until saved
    m_view->Close();
    // The top folder had five children and lost two. The three left are numbered 0, 1 and 2 in
    // their old sequence, and num_children falls to 3 with them.
    EXPECT_EQ(StoredSql("select id,order_index from bookmarks where parent=0 order by order_index"), "1:0 9:1 13:2");
    EXPECT_EQ(StoredSql("select num_children from bookmarks where id=0"), "3");
    // Four rows go: Apple, the Recipes & Ideas folder and the two bookmarks inside it, so deleting
    // a folder takes its contents too.
    EXPECT_EQ(StoredSql("select count(*) from bookmarks where id in (2,6,7,8)"), "0");
    EXPECT_EQ(StoredSql("select count(*) from bookmark_title_words where bookmark_id in (2,7,8)"), "0");
    EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(SafariBookmarksViewTest, AFolderThatMayNotGoIsEmptiedWhenTheUserAgrees) {
    Open();
    Select("Favorites");
    m_ui.answers = {wxNO};
    Command(wxID_DELETE);
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.messages[0].text, "This folder name can't be delete, do you want to delete all bookmarks in this "
                                     "folder and keep the folder name?");
    EXPECT_EQ(m_ui.messages[0].caption, "Delete Bookmarks");
    // Answering No leaves the working copy unchanged, so there is nothing to save.
    EXPECT_FALSE(m_view->m_modified);
    // With a search shown the tree holds none of the folder's bookmarks: the file's all go.
    Search("Rome");
    Select("Favorites");
    m_ui.answers = {wxYES};
    Command(wxID_DELETE);
    // Yes empties the folder but keeps its item in the tree.
    EXPECT_TRUE(Item("Favorites").IsOk());
    Search("");  // saves first
    EXPECT_EQ(StoredSql("select count(*) from bookmarks where parent=1"), "0");
    EXPECT_EQ(StoredSql("select title,num_children from bookmarks where id=1"), "Favorites:0");
    // Read from the tree rebuilt after the save, so it shows the stored state and not the filtered
    // view from before.
    EXPECT_EQ(Shape(Item("Favorites")), "");
}

TEST_F(SafariBookmarksViewTest, DeletesOfAnEncryptedBackupAreRefused) {
    Open();
    m_backup->m_encrypted = true;
    Select("Travel");
    Command(wxID_DELETE);
    EXPECT_EQ(m_ui.Texts(), (std::vector<wxString>{"Can't modify an encrypted backup."}));
    // Paris lies two folders below Travel, so finding it shows that the branch was left whole.
    EXPECT_TRUE(Item("Paris").IsOk());
}

TEST_F(SafariBookmarksViewTest, OpenShowsWebPagesAndTogglesFolders) {
    // Never handed to the view: it collects the addresses to be opened simply by being alive, so
    // it has to exist before the first open command.
    RecordingOpener opener;
    std::vector<FixtureBookmark> rows = SampleBookmarks();
    // The top folder already has five items, at 0 to 4, so this one takes order 5.
    rows.push_back({20, 0, false, "Bookmarklet", "javascript:alert(1)", 5});
    Open(rows);
    Select("Soup");
    Command(wxID_OPEN);
    Select("Travel");
    Command(wxID_OPEN);
    EXPECT_TRUE(Tree()->IsExpanded(Item("Travel")));
    Command(wxID_OPEN);
    EXPECT_FALSE(Tree()->IsExpanded(Item("Travel")));
    Select("Bookmarklet");
    Command(wxID_OPEN);
    // One address for four open commands: Travel expands and then collapses, and the javascript:
    // bookmark gets a message instead.
    EXPECT_EQ(opener.urls, (std::vector<wxString>{"https://soup.example/"}));
    EXPECT_EQ(m_ui.Texts(), (std::vector<wxString>{"Only web pages (http and https addresses) are opened in the browser."}));
}

TEST_F(SafariBookmarksViewTest, ExportsWriteWhatTheTreeShows) {
    Open();
    m_view->Export(ExportOriginal);
    ASSERT_EQ(m_ui.saveDialogs.size(), 1u);
    EXPECT_EQ(m_ui.saveDialogs[0].defaultName, "Bookmarks.db");
    EXPECT_EQ(m_ui.saveDialogs[0].filter, "SQLite Database File (*.db)|*.db");
    // Leaves three of the eight bookmarks: Soup, Bread <basics> and Flights.
    Search("example");
    const wxString html = m_dir / "b.html", csv = m_dir / "b.csv", xls = m_dir / "b.xls";
    // Handed out in the order of the exports below, so the two lists must stay in step.
    m_ui.saveFiles = {html, csv, xls};
    m_view->Export(ExportOwnFormat);
    m_view->Export(ExportCsv);
    m_view->Export(ExportXls);
    EXPECT_EQ(m_ui.saveDialogs[1].title, "Export to HTML file");
    EXPECT_EQ(m_ui.saveDialogs[1].defaultName, "Bookmarks.html");
    EXPECT_EQ(m_ui.saveDialogs[2].defaultName, "Bookmarks.csv");
    EXPECT_EQ(m_ui.saveDialogs[3].defaultName, "Bookmarks.xls");
    // The bookmark file says nothing when it was written.
    EXPECT_EQ(m_ui.Texts(), (std::vector<wxString>{"3 records exported.", "3 records exported."}));
    const std::string file = ReadBytes(html);
    // Checks the escaping of & in a folder name, the CRLF line ends and the extra four spaces of
    // indent for a bookmark inside its folder.
    EXPECT_NE(file.find("\r\n    <DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\">Recipes &amp; Ideas</H3>\r\n    <DL><p>\r\n"
                        "        <DT><A HREF=\"https://soup.example/\""),
              std::string::npos);
    // The tree still shows Favorites as an empty folder, but the HTML export leaves it out.
    EXPECT_EQ(file.find("Favorites"), std::string::npos);  // no bookmark shown in it
    std::string out;
    ASSERT_EQ(RunPython("import csv,sys\nfor r in csv.reader(open(sys.argv[1], encoding='utf-8', newline='')): "
                        "print('|'.join(r))",
                        {csv.utf8_string()}, &out),
              0);
    EXPECT_EQ(out, "Folder|Title|URL\nRecipes & Ideas|Soup|https://soup.example/\n"
                   "Recipes & Ideas|Bread <basics>|http://bread.example/?a=1&b=2\nTravel|Flights|https://flights.example/\n");
    std::vector<XlsCell> cells;
    std::vector<std::string> sheets;
    std::string error;
    ASSERT_TRUE(ReadXlsWithXlrd(xls, cells, &sheets, &error)) << error;
    EXPECT_EQ(sheets, (std::vector<std::string>{"Bookmarks"}));
    // Four rows of three columns, headings included. Cell 10 is 3 * 3 + 1, the title of the third
    // bookmark.
    ASSERT_EQ(cells.size(), 12u);
    EXPECT_EQ(cells[10].text, "Flights");
}
