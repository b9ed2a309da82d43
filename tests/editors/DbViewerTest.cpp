#include "editors/DbEditorDialog.h"

#include "tests/support/DeviceDatabaseFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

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
        CDbEditorDlg viewer(nullptr);
        ASSERT_TRUE(viewer.OpenDatabase(path, "HomeDomain/Library/odd.sqlite"));
        EXPECT_EQ("HomeDomain/Library/odd.sqlite", viewer.GetTitle());
        wxTreeCtrl* tree = viewer.m_treeCtrl;
        const wxTreeItemId root = tree->GetRootItem();
        ASSERT_EQ("Database", tree->GetItemText(root));
        const wxTreeItemId tables = Child(tree, root, "Tables"), views = Child(tree, root, "Views");
        ASSERT_TRUE(tables.IsOk() && views.IsOk());
        EXPECT_EQ(3u, tree->GetChildrenCount(tables));
        EXPECT_EQ(2u, tree->GetChildrenCount(views));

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
        EXPECT_EQ((std::vector<wxString>{"1.5", ""}), Row(viewer.m_grid, 0));
        EXPECT_EQ((std::vector<wxString>{
                      "2.5", wxString::FromUTF8("bad\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD")}),
                  Row(viewer.m_grid, 1));
        EXPECT_EQ((std::vector<wxString>{"3.5", "hi"}), Row(viewer.m_grid, 2));

        // Both columns of one name, each with its own value.
        tree->SelectItem(Child(tree, views, "twins"));
        EXPECT_EQ((std::vector<wxString>{"1", "quote"}), Row(viewer.m_grid, 0));

        // Selecting a group leaves the grid as it was.
        tree->SelectItem(tables);
        EXPECT_EQ((std::vector<wxString>{"1", "quote"}), Row(viewer.m_grid, 0));
        EXPECT_TRUE(ui.messages.empty());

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
    EXPECT_FALSE(viewer.OpenDatabase(text, "notes.db"));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ("these are not the pages of a database, just words", ReadBytes(text));
}

TEST_F(DbViewerTest, ALongTableShowsTheLimitWithOneNotice) {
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

TEST_F(DbViewerTest, ExportCopiesTheFileUnderTheLastPartOfItsName) {
    CDbEditorDlg viewer(nullptr);
    ASSERT_TRUE(viewer.OpenDatabase(path, "HomeDomain/Library/odd.sqlite"));
    const wxString target = dir / "export.sqlite";
    ui.saveFiles = {target};
    wxCommandEvent exportCommand(wxEVT_MENU, wxID_SAVEAS);
    viewer.GetEventHandler()->ProcessEvent(exportCommand);
    ASSERT_EQ(1u, ui.saveDialogs.size());
    EXPECT_EQ("odd.sqlite", ui.saveDialogs[0].defaultName);
    EXPECT_EQ("All Files (*.*)|*.*", ui.saveDialogs[0].filter);
    EXPECT_EQ(bytes, ReadBytes(target));
    EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
