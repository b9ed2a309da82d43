// Bookmarks.db as a tree (rows in any order, filters, damaged parents), its deletes, and the
// bookmark file and CSV rows read back by Python.

#include "views/SafariBookmarksData.h"

#include "backup/DeviceDatabase.h"
#include "tests/support/DeviceDatabaseFixture.h"
#include "tests/support/SafariFixture.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

class BookmarksData : public testing::Test {
protected:
    void Open(const std::vector<FixtureBookmark>& rows, const std::string& extraSql = "") {
        OpenSql(BookmarksDbSql(rows) + extraSql);
    }
    void OpenSql(const std::string& sql) {
        if (m_db.IsOpen()) m_db.Close();
        ASSERT_TRUE(WriteBytes(m_path, SqliteDatabaseBytes(sql)));
        OpenDeviceDatabase(m_db, m_path);
    }
    // The tree as text: "Folder[child child]" for folders, the title for bookmarks.
    static std::string Shape(const BookmarkNode& node) {
        std::string text;
        for (const BookmarkNode& child : node.children) {
            if (!text.empty()) text += " ";
            text += child.title.utf8_string();
            if (child.isFolder) text += "[" + Shape(child) + "]";
        }
        return text;
    }
    std::string Rows(const char* sql) {
        std::string out;
        wxSQLite3ResultSet rows = m_db.ExecuteQuery(sql);
        while (rows.NextRow()) {
            if (!out.empty()) out += " ";
            for (int c = 0; c < rows.GetColumnCount(); ++c) out += (c ? ":" : "") + rows.GetAsString(c).utf8_string();
        }
        return out;
    }

    TempDir m_dir;
    wxString m_path = m_dir / "Bookmarks.db";
    wxSQLite3Database m_db;
};

// Folder 7 with five bookmarks at order 0 to 4, in a top folder 0.
std::vector<FixtureBookmark> FolderSeven() {
    std::vector<FixtureBookmark> rows{{0, -1, true, "", "", 0, false}, {7, 0, true, "Seven", "", 0},
                                      {20, 0, false, "Other", "https://other.example/", 1}};
    for (int i = 0; i < 5; ++i)
        rows.push_back({30 + i, 7, false, "B" + std::to_string(i), "https://b" + std::to_string(i) + ".example/", i});
    return rows;
}

}  // namespace

TEST_F(BookmarksData, EveryFolderHoldsItsBookmarksThenItsSubFoldersWhateverTheRowOrder) {
    Open(SampleBookmarks());
    const BookmarkNode root = ReadBookmarkTree(m_db, "");
    EXPECT_EQ(root.id, 0);
    // "Europe" (id 3) lies in "Travel" (id 9): its row comes first when ordered by parent.
    EXPECT_EQ(Shape(root),
              "Apple Favorites[Wikipedia BBC News] Recipes & Ideas[Soup Bread <basics>] "
              "Travel[Flights Europe[Paris Rome]] com.apple.ReadingList[]");
    const BookmarkNode& favorites = root.children.at(1);
    EXPECT_TRUE(favorites.isFolder);
    EXPECT_FALSE(favorites.deletable);
    EXPECT_EQ(favorites.children.at(1).url, "https://www.bbc.co.uk/news");
    EXPECT_EQ(favorites.children.at(1).parentId, 1);
    EXPECT_EQ(favorites.children.at(1).orderIndex, 1);
}

TEST_F(BookmarksData, AFilterKeepsEveryFolderAndTheMatchingBookmarks) {
    Open(SampleBookmarks());
    const struct {
        const char* filter;
        const char* shape;
    } cases[] = {
        {"example", "Favorites[] Recipes & Ideas[Soup Bread <basics>] Travel[Flights Europe[]] com.apple.ReadingList[]"},
        {"'", "Favorites[] Recipes & Ideas[] Travel[Europe[]] com.apple.ReadingList[]"},  // literally
        {"R_me", "Favorites[] Recipes & Ideas[] Travel[Europe[Rome]] com.apple.ReadingList[]"},  // a LIKE pattern
    };
    for (const auto& c : cases) EXPECT_EQ(Shape(ReadBookmarkTree(m_db, c.filter)), c.shape) << c.filter;
}

TEST_F(BookmarksData, DamagedParentsLeaveOutOnlyWhatCantBePlaced) {
    // No top row: parent 0 is the top. A loop of two folders, a folder whose parent is missing,
    // and two folders with one id (a damaged file: ids are unique in a device's table).
    Open({{1, 0, true, "A", "", 0},
          {2, 1, false, "in A", "https://a.example/", 0},
          {3, 4, true, "loop 3", "", 0},
          {4, 3, true, "loop 4", "", 0},
          {5, 99, true, "orphan", "", 0},
          {6, 5, false, "in orphan", "https://o.example/", 0}});
    EXPECT_EQ(Shape(ReadBookmarkTree(m_db, "")), "A[in A]");

    // Ids are unique in a device's table; a damaged one without the key may repeat one.
    OpenSql("CREATE TABLE bookmarks (id INTEGER, type INTEGER, parent INTEGER, title TEXT, url TEXT, deletable INTEGER,"
            " order_index INTEGER);"
            "INSERT INTO bookmarks VALUES (1, 1, 0, 'A', NULL, 1, 0), (2, 1, 0, 'B', NULL, 1, 1),"
            " (1, 1, 0, 'A again', NULL, 1, 2), (7, 0, 1, 'child', 'https://c.example/', 1, 0);");
    EXPECT_EQ(Shape(ReadBookmarkTree(m_db, "")), "A[child] B[] A again[]");

    // A chain deeper than the tree takes is cut there, without running out of stack.
    std::vector<FixtureBookmark> chain;
    for (int i = 1; i <= int(MaxBookmarkDepth) + 50; ++i) chain.push_back({i, i - 1, true, "f", "", 0});
    Open(chain);
    const BookmarkNode root = ReadBookmarkTree(m_db, "");
    size_t depth = 0;
    for (const BookmarkNode* node = &root; !node->children.empty(); node = &node->children.front()) ++depth;
    EXPECT_EQ(depth, MaxBookmarkDepth);
}

TEST_F(BookmarksData, DeletingABookmarkClosesTheGapAmongItsSiblings) {
    Open(FolderSeven());
    const char* others = "select id,parent,order_index,num_children from bookmarks where id not in (7,30,31,32,33,34)";
    const std::string before = Rows(others);
    DeleteBookmarkRow(m_db, 32, 7, 2);
    EXPECT_EQ(Rows("select id,order_index from bookmarks where parent=7 order by id"), "30:0 31:1 33:2 34:3");
    EXPECT_EQ(Rows("select order_index,num_children from bookmarks where id=7"), "0:4");
    EXPECT_EQ(Rows(others), before);
    EXPECT_EQ(Rows("select count(*) from bookmark_title_words where bookmark_id=32"), "0");  // the file's trigger ran
}

TEST_F(BookmarksData, DeletingAFolderTakesItsWholeSubtreeWhateverTheTreeShows) {
    Open(SampleBookmarks());
    // Travel (9, order 3 in the top folder) holds Flights and Europe with Paris and Rome, whether
    // a search shows them or not.
    DeleteBookmarkRow(m_db, 9, 0, 3);
    EXPECT_EQ(Rows("select count(*) from bookmarks where id in (3,9,10,11,12)"), "0");
    EXPECT_EQ(Rows("select count(*) from bookmarks"), "9");
    EXPECT_EQ(Rows("select num_children from bookmarks where id=0"), "4");
    EXPECT_EQ(Rows("select order_index from bookmarks where id=13"), "3");  // the Reading List moved up
    EXPECT_EQ(Shape(ReadBookmarkTree(m_db, "")),
              "Apple Favorites[Wikipedia BBC News] Recipes & Ideas[Soup Bread <basics>] com.apple.ReadingList[]");

    // Emptying a folder that may not go keeps it, with nothing below it.
    DeleteBookmarkContents(m_db, 1);
    EXPECT_EQ(Rows("select count(*) from bookmarks where parent=1"), "0");
    EXPECT_EQ(Rows("select title,num_children from bookmarks where id=1"), "Favorites:0");
}

TEST_F(BookmarksData, AFailedDeleteLeavesEveryRow) {
    Open(SampleBookmarks(),
         "CREATE TRIGGER locked BEFORE DELETE ON bookmarks WHEN OLD.id=11 BEGIN SELECT RAISE(ABORT, 'locked'); END;");
    EXPECT_THROW(DeleteBookmarkRow(m_db, 9, 0, 3), wxSQLite3Exception);
    EXPECT_THROW(DeleteBookmarkContents(m_db, 9), wxSQLite3Exception);
    EXPECT_EQ(Rows("select count(*) from bookmarks"), "14");
    EXPECT_EQ(Rows("select num_children from bookmarks where id=0"), "5");
    EXPECT_EQ(Rows("select order_index from bookmarks where id=13"), "4");
}

TEST_F(BookmarksData, TheBookmarkFileIndentsEachLevelAndEscapesEveryText) {
    BookmarkNode root;
    BookmarkNode top{2, false, true, 0, 0, "Top & <first>", "https://a.example/?x=1&y=\"2\"", {}};
    BookmarkNode inner{5, false, true, 4, 0, "Inner", "https://b.example/", {}};
    BookmarkNode folder{4, true, true, 0, 1, "Folder <1>", "", {inner}};
    BookmarkNode empty{6, true, true, 0, 2, "Empty", "", {}};
    root.children = {top, folder, empty};
    EXPECT_EQ(BookmarkFileText(root),
              "<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n"
              "<!-- This is an automatically generated file.\r\n"
              "It will be read and overwritten.\r\n"
              "Do Not Edit! -->\r\n"
              "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\r\n"
              "<TITLE>Bookmarks</TITLE>\r\n"
              "<H1>Bookmarks</H1>\r\n"
              "<DL><p>\r\n"
              "    <DT><A HREF=\"https://a.example/?x=1&amp;y=&quot;2&quot;\" ADD_DATE=\"0\" LAST_VISIT=\"0\" "
              "LAST_MODIFIED=\"0\">Top &amp; &lt;first&gt;</A>\r\n"
              "    <DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\">Folder &lt;1&gt;</H3>\r\n"
              "    <DL><p>\r\n"
              "        <DT><A HREF=\"https://b.example/\" ADD_DATE=\"0\" LAST_VISIT=\"0\" LAST_MODIFIED=\"0\">Inner</A>\r\n"
              "    </DL><p>\r\n"
              "</DL><p>\r\n");
    EXPECT_EQ(BookmarkFileText(BookmarkNode()).Freq('\n'), 9u);  // header and closing line only
}

TEST_F(BookmarksData, PythonReadsTheSampleBookmarkFileBackAsTheSameTree) {
    Open(SampleBookmarks());
    const BookmarkNode root = ReadBookmarkTree(m_db, "");
    const wxString path = m_dir / "Bookmarks.html";
    const wxString text = BookmarkFileText(root);
    const wxScopedCharBuffer utf8 = text.utf8_str();
    ASSERT_TRUE(WriteBytes(path, std::string(utf8.data(), utf8.length())));
    std::string out;
    ASSERT_EQ(RunPython(R"(
import html.parser, sys
class P(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.out, self.depth, self.text, self.href = [], 0, None, None
    def handle_starttag(self, tag, attrs):
        if tag == 'dl': self.depth += 1
        if tag in ('a', 'h3'): self.text, self.href = '', dict(attrs).get('href')
    def handle_endtag(self, tag):
        if tag == 'dl': self.depth -= 1
        if tag in ('a', 'h3'):
            self.out.append('  ' * (self.depth - 1) + (self.text + ' ' + self.href if tag == 'a' else self.text + '/'))
            self.text = None
    def handle_data(self, data):
        if self.text is not None: self.text += data
p = P()
p.feed(open(sys.argv[1], encoding='utf-8', newline='').read())
print('\n'.join(p.out))
)",
                        {path.utf8_string()}, &out),
              0);
    // The empty Reading List is left out.
    EXPECT_EQ(out,
              "Apple https://www.apple.com/\n"
              "Favorites/\n  Wikipedia https://en.wikipedia.org/\n  BBC News https://www.bbc.co.uk/news\n"
              "Recipes & Ideas/\n  Soup https://soup.example/\n  Bread <basics> http://bread.example/?a=1&b=2\n"
              "Travel/\n  Flights https://flights.example/\n  Europe/\n    Paris https://en.parisinfo.com/\n"
              "    Rome https://www.turismoroma.it/\n");
}

TEST_F(BookmarksData, CsvRowsCarryTheFolderMetLastAndPythonReadsThem) {
    Open(SampleBookmarks());
    const wxString titles[3] = {"Folder", "Title", "URL"};
    long records = 0;
    const wxString text = BookmarksCsvText(ReadBookmarkTree(m_db, ""), titles, &records);
    EXPECT_EQ(records, 8);
    const wxString path = m_dir / "b.csv";
    const wxScopedCharBuffer utf8 = text.utf8_str();
    ASSERT_TRUE(WriteBytes(path, std::string(utf8.data(), utf8.length())));
    std::string out;
    ASSERT_EQ(RunPython("import csv,sys\nfor r in csv.reader(open(sys.argv[1], encoding='utf-8', newline='')): "
                        "print('|'.join(r))",
                        {path.utf8_string()}, &out),
              0);
    // Apple comes before any folder; a folder's bookmarks carry its title.
    EXPECT_EQ(out,
              "Folder|Title|URL\n|Apple|https://www.apple.com/\nFavorites|Wikipedia|https://en.wikipedia.org/\n"
              "Favorites|BBC News|https://www.bbc.co.uk/news\nRecipes & Ideas|Soup|https://soup.example/\n"
              "Recipes & Ideas|Bread <basics>|http://bread.example/?a=1&b=2\nTravel|Flights|https://flights.example/\n"
              "Europe|Paris|https://en.parisinfo.com/\nEurope|Rome|https://www.turismoroma.it/\n");
    // A bookmark after a sub-folder's bookmarks, in the same folder, carries the sub-folder's title.
    BookmarkNode root, folder{1, true, true, 0, 0, "Outer", "", {}}, sub{2, true, true, 1, 0, "Sub", "", {}};
    sub.children.push_back({3, false, true, 2, 0, "s", "https://s.example/", {}});
    folder.children = {sub, {4, false, true, 1, 1, "after", "https://after.example/", {}}};
    root.children = {folder};
    const std::vector<BookmarkRow> rows = BookmarkRows(root);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].folder, "Sub");
}
