/*
 * Drives the database viewer dialog over SQLite files that each test builds from SQL, then reads
 * the result back from its tree and grid. A table is shown by selecting it in the tree or by
 * calling ShowTable() directly. Message boxes and save dialogs go to a recorder, so a test can
 * tell a quiet refusal from one that gives a reason. The fixture keeps the bytes of its sample
 * file to prove that viewing and exporting leave the content as it was.
 */
#include "editors/DbEditorDialog.h"

#include "tests/support/DeviceDatabaseFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace testing_support;

namespace {

// Names that need quoting, a view with two columns of one name, and a view whose table is gone.
const char kSchema[] = R"(
CREATE TABLE "we""ird" (id INTEGER, "na""me" TEXT);
INSERT INTO "we""ird" VALUES (1, 'quote'), (2, NULL);
CREATE TABLE "select" ("from" TEXT);
INSERT INTO "select" VALUES ('keyword');
CREATE TABLE "a b" (x REAL, y BLOB);
INSERT INTO "a b" VALUES (1.5, x'FFD8FFE000'), (2.5, cast(x'626164FF00ED'||x'A080' as text)), (3.5, x'6869');
CREATE TABLE gone (v TEXT);
CREATE VIEW twins AS SELECT id AS n, "na""me" AS n FROM "we""ird";
CREATE VIEW broken AS SELECT v FROM gone;
DROP TABLE gone;
)";

// Looks among the direct children only. Without a match it returns an invalid item, so callers can
// test IsOk(). The cookie carries the position from one call to the next.
wxTreeItemId Child(wxTreeCtrl* tree, const wxTreeItemId& parent, const wxString& text) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = tree->GetFirstChild(parent, cookie); item.IsOk(); item = tree->GetNextChild(parent, cookie))
        if (tree->GetItemText(item) == text) return item;
    return wxTreeItemId();
}

std::vector<wxString> Row(wxGrid* grid, int row) {
    std::vector<wxString> cells;
    for (int c = 0; c < grid->GetNumberCols(); ++c) cells.push_back(grid->GetCellValue(row, c));
    return cells;
}

std::vector<wxString> Labels(wxGrid* grid) {
    std::vector<wxString> labels;
    for (int c = 0; c < grid->GetNumberCols(); ++c) labels.push_back(grid->GetColLabelValue(c));
    return labels;
}

class DbViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir / "odd.sqlite";
        // An empty result is taken as a failed build, which stops the test before it opens a
        // useless file.
        bytes = SqliteDatabaseBytes(kSchema);
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(WriteBytes(path, bytes));
    }

    RecordingUi ui;
    TempDir dir;
    wxString path;
    std::string bytes;
};

TEST_F(DbViewerTest, TablesAndViewsWithAnyNameShowTheirRows) {
    {
        // The inner block closes the viewer before the file is compared, so anything written on
        // closing would show up as well.
        CDbEditorDlg viewer(nullptr);
        ASSERT_TRUE(viewer.OpenDatabase(path, "HomeDomain/Library/odd.sqlite"));
        EXPECT_EQ("HomeDomain/Library/odd.sqlite", viewer.GetTitle());
        wxTreeCtrl* tree = viewer.m_treeCtrl;
        const wxTreeItemId root = tree->GetRootItem();
        ASSERT_EQ("Database", tree->GetItemText(root));
        const wxTreeItemId tables = Child(tree, root, "Tables"), views = Child(tree, root, "Views");
        ASSERT_TRUE(tables.IsOk() && views.IsOk());
        // The dropped table "gone" isn't listed, which leaves three tables. The view that reads
        // from it still counts, because SQLite keeps its definition.
        EXPECT_EQ(3u, tree->GetChildrenCount(tables));
        EXPECT_EQ(2u, tree->GetChildrenCount(views));

        // Selecting the item is what fills the grid. The tree shows the plain name with one quote,
        // and the viewer has to quote it again for its query.
        tree->SelectItem(Child(tree, tables, "we\"ird"));
        EXPECT_EQ((std::vector<wxString>{"id", "na\"me"}), Labels(viewer.m_grid));
        ASSERT_EQ(2, viewer.m_grid->GetNumberRows());
        EXPECT_EQ((std::vector<wxString>{"1", "quote"}), Row(viewer.m_grid, 0));
        // NULL shows as an empty cell.
        EXPECT_EQ((std::vector<wxString>{"2", ""}), Row(viewer.m_grid, 1));

        tree->SelectItem(Child(tree, tables, "select"));
        EXPECT_EQ((std::vector<wxString>{"keyword"}), Row(viewer.m_grid, 0));
        // A text with bad bytes, a NUL and a surrogate shows whole, U+FFFD in their places; a
        // blob that is no text shows empty, one that is text as its text.
        tree->SelectItem(Child(tree, tables, "a b"));
        EXPECT_EQ((std::vector<wxString>{"x", "y"}), Labels(viewer.m_grid));
        ASSERT_EQ(3, viewer.m_grid->GetNumberRows());
        // FF D8 FF E0 00 is a blob that doesn't read as text, so the cell stays empty.
        EXPECT_EQ((std::vector<wxString>{"1.5", ""}), Row(viewer.m_grid, 0));
        // After "bad" come the bytes FF, 00, ED, A0 and 80. Each one turns into its own U+FFFD,
        // which makes five: the surrogate alone accounts for three.
        EXPECT_EQ((std::vector<wxString>{
                      "2.5", wxString::FromUTF8("bad\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD")}),
                  Row(viewer.m_grid, 1));
        // The bytes 68 69 are a blob too, but they read as "hi".
        EXPECT_EQ((std::vector<wxString>{"3.5", "hi"}), Row(viewer.m_grid, 2));

        // Both columns of one name, each with its own value.
        tree->SelectItem(Child(tree, views, "twins"));
        // Values looked up by column name would give the same one twice. Here they must be 1 and
        // "quote".
        EXPECT_EQ((std::vector<wxString>{"1", "quote"}), Row(viewer.m_grid, 0));

        // Selecting a group leaves the grid as it was.
        tree->SelectItem(tables);
        EXPECT_EQ((std::vector<wxString>{"1", "quote"}), Row(viewer.m_grid, 0));
        EXPECT_TRUE(ui.messages.empty());

        // The view is listed like the others and fails only when its rows are read. The box names
        // the missing table, and the grid is emptied so the rows of "twins" don't stand under the
        // wrong name.
        tree->SelectItem(Child(tree, views, "broken"));
        ASSERT_EQ(1u, ui.messages.size());
        EXPECT_EQ("Database Error", ui.messages[0].caption);
        EXPECT_NE(wxNOT_FOUND, ui.messages[0].text.Find("gone"));
        EXPECT_EQ(0, viewer.m_grid->GetNumberRows());
    }
    // Viewing changes nothing in the file.
    EXPECT_EQ(bytes, ReadBytes(path));
}

TEST_F(DbViewerTest, AFileThatIsNoDatabaseIsRefusedQuietly) {
    const wxString text = dir / "notes.db";
    ASSERT_TRUE(WriteBytes(text, "these are not the pages of a database, just words"));
    CDbEditorDlg viewer(nullptr);
    // The return value is the caller's only sign of the refusal, since no box is shown.
    EXPECT_FALSE(viewer.OpenDatabase(text, "notes.db"));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ("these are not the pages of a database, just words", ReadBytes(text));
}

TEST_F(DbViewerTest, ALongTableShowsTheLimitWithOneNotice) {
    // The recursive query counts from 1 to 5003, three rows past the limit, so the grid must stop
    // at the limit and say so once.
    std::string sql = "CREATE TABLE t (n INTEGER); WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
                      "WHERE n < 5003) INSERT INTO t SELECT n FROM c;";
    const wxString big = dir / "big.db";
    ASSERT_TRUE(WriteBytes(big, SqliteDatabaseBytes(sql)));
    CDbEditorDlg viewer(nullptr);
    ASSERT_TRUE(viewer.OpenDatabase(big, "big.db"));
    viewer.ShowTable("t");
    EXPECT_EQ(DbViewerRowLimit, viewer.m_grid->GetNumberRows());
    ASSERT_EQ(1u, ui.messages.size());
    EXPECT_EQ("The table contain more than 5000 rows, only show 5000 rows here.", ui.messages[0].text);
}

// The grid fills in well under the statement's time whatever the table holds: 5,000 rows of 60
// columns, and rows whose cells are a million characters each. A cell shows a bounded part of
// its value; the whole value is there on demand.
double SecondsToShow(CDbEditorDlg& viewer, const wxString& table) {
    const auto start = std::chrono::steady_clock::now();
    viewer.ShowTable(table);
    // Handles the events that filling the grid has queued, so that their work counts towards the
    // measured time.
    wxYield();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(DbViewerTest, AWideLongTableShowsWithinASecondOrTwo) {
    std::string columns, values;
    for (int c = 0; c < 60; ++c) {
        columns += (c ? ", " : "") + std::string("c") + std::to_string(c) + " TEXT";
        // Builds one SQL expression for each column. For column 59 it is 'some text of a message '
        // || n || ' in column 59', so each cell tells its own row and column.
        values += (c ? ", " : "") + std::string("'some text of a message ' || n || ' in column ") + std::to_string(c) + "'";
    }
    const std::string sql = "CREATE TABLE wide (" + columns + "); WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 "
                            "FROM s WHERE n < 5000) INSERT INTO wide SELECT " + values + " FROM s;";
    const wxString file = dir / "wide.db";
    ASSERT_TRUE(WriteBytes(file, SqliteDatabaseBytes(sql)));
    CDbEditorDlg viewer(nullptr);
    // Shown before the timing starts, so that a visible grid is what gets measured.
    viewer.Show();
    ASSERT_TRUE(viewer.OpenDatabase(file, "wide.db"));
    const double seconds = SecondsToShow(viewer, "wide");
    EXPECT_LT(seconds, 2.0);
    ASSERT_EQ(5000, viewer.m_grid->GetNumberRows());
    ASSERT_EQ(60, viewer.m_grid->GetNumberCols());
    // Grid rows count from 0 and n counts from 1, so row 4320 holds message 4321.
    EXPECT_EQ("some text of a message 4321 in column 59", viewer.m_grid->GetCellValue(4320, 59));
    EXPECT_EQ("c59", viewer.m_grid->GetColLabelValue(59));
    // Every column is wide enough for its header and no wider than a bounded share of the window.
    for (int c = 0; c < 60; ++c) {
        // "c59" is measured once for each column and serves as the header width for all of them.
        EXPECT_GE(viewer.m_grid->GetColSize(c), viewer.m_grid->GetTextExtent("c59").GetWidth()) << c;
        EXPECT_LE(viewer.m_grid->GetColSize(c), 400) << c;
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(DbViewerTest, MillionCharacterCellsShowCutWithTheWholeValueOnDemand) {
    // The table stores just 400 small numbers, and the view makes the long texts while it is read.
    // hex() writes two digits for each of the 500,000 zero bytes, so one cell has a million zeros
    // followed by n. Held in full, the column would come to some 400 million characters.
    const std::string sql = "CREATE TABLE t (n INTEGER); WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s "
                            "WHERE n < 400) INSERT INTO t SELECT n FROM s; CREATE VIEW huge AS SELECT n, "
                            "hex(zeroblob(500000)) || n AS big, 'short' AS small FROM t;";
    const wxString file = dir / "huge.db";
    ASSERT_TRUE(WriteBytes(file, SqliteDatabaseBytes(sql)));
    CDbEditorDlg viewer(nullptr);
    viewer.Show();
    ASSERT_TRUE(viewer.OpenDatabase(file, "huge.db"));
    const double seconds = SecondsToShow(viewer, "huge");
    EXPECT_LT(seconds, 5.0);
    ASSERT_EQ(400, viewer.m_grid->GetNumberRows());
    // Row 6 has n = 7. The cut text starts with the zeros and ends long before the 7.
    const wxString shown = viewer.m_grid->GetCellValue(6, 1);
    EXPECT_LE(shown.length(), 1000u);
    EXPECT_TRUE(shown.StartsWith("000000"));
    EXPECT_EQ("short", viewer.m_grid->GetCellValue(6, 2));
    EXPECT_LE(viewer.m_grid->GetColSize(1), 400);
    const wxString whole = viewer.WholeCellText(6, 1);
    // A million zeros and the single digit 7 make 1,000,001 characters. The ending "07" shows that
    // the value was read to its last character.
    EXPECT_EQ(1000001u, whole.length());
    EXPECT_TRUE(whole.EndsWith("07"));
    EXPECT_EQ("short", viewer.WholeCellText(6, 2));
    // The tip of a cut cell says how to see the rest; an uncut one needs none.
    EXPECT_NE(wxNOT_FOUND, viewer.CellTip(6, 1).Find("Double-click"));
    EXPECT_TRUE(viewer.CellTip(6, 2).empty());
    EXPECT_TRUE(ui.messages.empty());
}

// A schema too large to read within the statement's time is refused with the reason.
TEST_F(DbViewerTest, ADatabaseWhoseListingRunsOutOfTimeSaysSo) {
    CDbEditorDlg viewer(nullptr);
    // Must be set before the database is opened, because listing the tables and views runs under
    // this limit. One millisecond is meant to be too short for the 800 views below.
    viewer.m_budgetMs = 1;
    std::string sql = "CREATE TABLE t (n INTEGER);";
    for (int v = 0; v < 800; ++v) sql += "CREATE VIEW v" + std::to_string(v) + " AS SELECT n FROM t;";
    const wxString file = dir / "views.db";
    ASSERT_TRUE(WriteBytes(file, SqliteDatabaseBytes(sql)));
    EXPECT_FALSE(viewer.OpenDatabase(file, "views.db"));
    // Unlike a file that is no database, this one is refused with a box, as the user would
    // otherwise not know why.
    ASSERT_EQ(1u, ui.messages.size());
    EXPECT_NE(wxNOT_FOUND, ui.messages[0].text.Find("too long")) << ui.messages[0].text;
}

TEST_F(DbViewerTest, ExportCopiesTheFileUnderTheLastPartOfItsName) {
    CDbEditorDlg viewer(nullptr);
    ASSERT_TRUE(viewer.OpenDatabase(path, "HomeDomain/Library/odd.sqlite"));
    const wxString target = dir / "export.sqlite";
    ui.saveFiles = {target};
    // Sent as the menu command itself, so the test covers the event binding as well as the
    // copying.
    wxCommandEvent exportCommand(wxEVT_MENU, wxID_SAVEAS);
    viewer.GetEventHandler()->ProcessEvent(exportCommand);
    ASSERT_EQ(1u, ui.saveDialogs.size());
    EXPECT_EQ("odd.sqlite", ui.saveDialogs[0].defaultName);
    EXPECT_EQ("All Files (*.*)|*.*", ui.saveDialogs[0].filter);
    // The export is a byte-for-byte copy of the file, not a new database built from its tables.
    EXPECT_EQ(bytes, ReadBytes(target));
    EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
