// The export conventions the views share: the generic list writers (what the list shows, in its
// current order), the text file's messages and the Excel file's limits.

#include "views/ViewExports.h"

#include "controls/SortListCtrl.h"
#include "platform/AtomicFile.h"
#include "tests/support/OutsideReaders.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/frame.h>

using namespace testing_support;

namespace {

// A real list control with two text columns and a numeric one, filled by Row and sorted by SortBy,
// from which the writers under test take their cells. Messages land in m_ui and files in m_dir, so
// each test can check both in full.
class ListExportTest : public testing::Test {
protected:
    ListExportTest() {
        // The sort state isn't part of the list made here, so without the reset the direction of a
        // sort could depend on the tests run before.
        sort_toggle_for_tests::Reset();
        m_frame = new wxFrame(nullptr, wxID_ANY, "lists");
        m_list = new CCommonSortListCtrl(m_frame, wxID_ANY);
        // The comma in this title makes the header line need quotes too, not only the cells.
        m_list->InsertColumn(0, "Name, first");
        m_list->InsertColumn(1, "Address");
        m_list->InsertColumn(2, "Count");
        // Makes the column sort by value: 9, 10, 100. Sorted as text, "9" would come last.
        m_list->AddNumericColumn(2);
    }
    ~ListExportTest() override {
        m_frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    // Cells given in UTF-8.
    void Row(const char* a, const char* b, const char* c) {
        // Appends: the index asked for is the current count. The returned index is the one used
        // for the other cells.
        const long row = m_list->InsertItem(m_list->GetItemCount(), wxString::FromUTF8(a));
        m_list->SetItem(row, 1, wxString::FromUTF8(b));
        m_list->SetItem(row, 2, wxString::FromUTF8(c));
        // Each row gets a different number as its item data, so rows can be told apart when a sort
        // moves them.
        m_list->SetItemData(row, row);
    }
    void SortBy(int column) {
        // Calls the handler with a made-up header click, so the sort takes the same path as the
        // user's without needing the mouse.
        wxListEvent click(wxEVT_LIST_COL_CLICK, m_list->GetId());
        click.m_col = column;
        m_list->OnColumnClick(click);
    }

    RecordingUi m_ui;
    TempDir m_dir;
    wxFrame* m_frame;
    CCommonSortListCtrl* m_list;
};

}  // namespace

TEST_F(ListExportTest, CsvQuotesWhatNeedsItAndFollowsTheSortTheUserChose) {
    Row("Zoë", "zoe@example.com", "10");
    Row("Smith, Ann", "say \"hi\"", "9");
    Row("Ben", "two\nlines", "100");
    SortBy(2);  // numeric: 9, 10, 100 (or the reverse)
    // Read from the list and not assumed, as a click may sort either way.
    const bool descending = m_list->m_sortDescending != 0;
    // In ascending order of the last column. A comma, a quote or a line break puts a cell in
    // quotes, and a quote inside is doubled: say "hi" becomes "say ""hi""". Zoë needs none, as a
    // letter outside ASCII is no reason to quote.
    const std::string body[] = {"\"Smith, Ann\",\"say \"\"hi\"\"\",9\n", "Zoë,zoe@example.com,10\n",
                                "Ben,\"two\nlines\",100\n"};
    std::string expected = "\"Name, first\",Address,Count\n";
    // For a descending sort the same three lines are taken from the end: index 2, 1, 0.
    for (int i = 0; i < 3; ++i) expected += body[descending ? 2 - i : i];
    // The text is checked before the file is, so a failure shows whether the formatting or the
    // writing went wrong.
    EXPECT_EQ(view_export::ListCsvText(m_list).utf8_string(), expected);

    const wxString path = m_dir / "list.csv";
    ASSERT_TRUE(view_export::WriteListCsv(m_list, path));
    EXPECT_EQ(ReadBytes(path), expected);  // UTF-8, no byte-order mark, "\n" alone
    EXPECT_EQ(m_ui.Texts(), (std::vector<wxString>{"3 records exported."}));
    EXPECT_EQ(m_ui.messages[0].caption, "Message");
}

TEST_F(ListExportTest, AnEmptyListWritesItsHeaderAlone) {
    const wxString path = m_dir / "empty.csv";
    // An empty list still counts as a success and is reported with a zero.
    ASSERT_TRUE(view_export::WriteListCsv(m_list, path));
    EXPECT_EQ(ReadBytes(path), "\"Name, first\",Address,Count\n");
    EXPECT_EQ(m_ui.Texts(), (std::vector<wxString>{"0 records exported."}));
}

TEST_F(ListExportTest, ExcelHoldsTheHeaderAndEveryCellAsText) {
    Row("Zoë", "zoe@example.com", "10");
    Row("Ben", "", "100");
    const wxString path = m_dir / "list.xls";
    ASSERT_TRUE(view_export::WriteListXls(m_list, path, "Recents"));
    EXPECT_EQ(m_ui.Texts(), (std::vector<wxString>{"2 records exported."}));
    std::vector<XlsCell> cells;
    std::vector<std::string> sheets;
    std::string error;
    ASSERT_TRUE(ReadXlsWithXlrd(path, cells, &sheets, &error)) << error;
    EXPECT_EQ(sheets, (std::vector<std::string>{"Recents"}));
    // The header takes sheet row 0, so list row 0 is found in sheet row 1. The counts come back as
    // "10" and "100" in text form, and the empty address is still there as an empty cell.
    EXPECT_EQ(cells, (std::vector<XlsCell>{{"Recents", 0, 0, "Name, first"},
                                           {"Recents", 0, 1, "Address"},
                                           {"Recents", 0, 2, "Count"},
                                           {"Recents", 1, 0, "Zoë"},
                                           {"Recents", 1, 1, "zoe@example.com"},
                                           {"Recents", 1, 2, "10"},
                                           {"Recents", 2, 0, "Ben"},
                                           {"Recents", 2, 1, ""},
                                           {"Recents", 2, 2, "100"}}));
}

TEST_F(ListExportTest, AListLongerThanAWorksheetKeepsItsFirstRowsAndLongCellsAreCut) {
    // The 32,767th unit of the long cell is the first half of an emoji: the cut goes before it.
    const std::string emoji = "\xF0\x9F\x98\x80";
    // The emoji takes two UTF-16 units, 32,767 and 32,768. Cutting at the limit would keep half of
    // it, so only the 32,766 letters before it may remain; the 8,000 after it are lost in any
    // case.
    const std::string longCell = std::string(32766, 'x') + emoji + std::string(8000, 'y');
    // Keeps the control from repainting during more than 65,000 insertions.
    m_list->Freeze();
    // Two rows more than fit below the header: 65,537 in all, of which "row 0" to "row 65534" are
    // kept and two reported as left out.
    for (long r = 0; r < view_export::XlsDataRows + 2; ++r) {
        const std::string name = "row " + std::to_string(r);
        // The long cell sits in list row 1, which is sheet row 2 once the header is counted; the
        // script below reads it there.
        Row(name.c_str(), r == 1 ? longCell.c_str() : "", "1");
    }
    m_list->Thaw();
    const wxString path = m_dir / "long.xls";
    ASSERT_TRUE(view_export::WriteListXls(m_list, path, "History"));
    EXPECT_EQ(m_ui.Texts(),
              (std::vector<wxString>{"65535 records exported.\n2 rows were left out: an Excel 97-2003 worksheet holds "
                                     "at most 65,536 rows. Export to a CSV text file for all of them.\n1 cells were cut "
                                     "to 32,767 characters, the most an Excel 97-2003 cell holds."}));

    std::string out;
    ASSERT_EQ(RunPython(R"(
import sys, xlrd
s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
print(s.nrows, s.cell_value(s.nrows - 1, 0), len(s.cell_value(2, 1)), s.cell_value(2, 1) == 'x' * 32766)
)",
                        {path.utf8_string()}, &out),
              0)
        << out.substr(0, 400);
    // The row count includes the header, the last row kept is "row 65534", and the long cell holds
    // exactly its 32,766 letters.
    EXPECT_EQ(out, "65536 row 65534 32766 True\n");
    std::string csv, error;
    // A second, independent reader: the file must open in LibreOffice as well as in xlrd, with the
    // same cut cell and the same last row.
    ASSERT_TRUE(ConvertXlsWithLibreOffice(path, csv, &error)) << error;
    EXPECT_NE(csv.find("row 1," + std::string(32766, 'x') + ",1\n"), std::string::npos);
    const std::string last = "\nrow 65534,,1\n";
    EXPECT_TRUE(csv.size() > last.size() && csv.compare(csv.size() - last.size(), last.size(), last) == 0)
        << csv.substr(csv.size() - 40);
}

TEST_F(ListExportTest, ACellOutsideTheWorksheetIsRefusedInsteadOfWritingABrokenFile) {
    const wxString path = m_dir / "big.xls";
    view_export::XlsExport rows("Messages");
    rows.Cell(0, 0, "Header");
    // Rows count from 0, so 65535 is the last one allowed. The call itself reports nothing; the
    // refusal shows when Finish returns false.
    rows.Cell(65536, 0, "one too many");
    EXPECT_FALSE(rows.Finish(path, 65536));
    view_export::XlsExport columns("Notes");
    // The same for columns: 0 to 255 exist, and 256 would be the 257th.
    columns.Cell(0, 256, "one too far");
    EXPECT_FALSE(columns.Finish(path, 1));
    // Both attempts used this path, so neither left a file there, not even a partial one.
    EXPECT_FALSE(wxFileName::FileExists(path));
    EXPECT_EQ(m_ui.Texts(),
              (std::vector<wxString>{
                  "Can't create XLS file.\nAn Excel 97-2003 worksheet holds at most 65,536 rows; export to a CSV text "
                  "file instead.",
                  "Can't create XLS file.\nAn Excel 97-2003 worksheet holds at most 256 columns."}));
    // Surrogate pairs count twice and are never cut in half.
    EXPECT_EQ(view_export::CutToUtf16(wxString::FromUTF8("ab\xf0\x9f\x91\x8b"), 3), "ab");
    // "ab" and the emoji make four units. A limit of 3 would split the pair, so the result above
    // is "ab" alone; a limit of 4 keeps everything.
    EXPECT_EQ(view_export::CutToUtf16(wxString::FromUTF8("ab\xf0\x9f\x91\x8b"), 4),
              wxString::FromUTF8("ab\xf0\x9f\x91\x8b"));
}

TEST_F(ListExportTest, AFileThatCantBeCreatedIsSaid) {
    // The parent folders don't exist, so creating the file must fail whoever runs the test.
    const wxString path = m_dir / "no/such/folder/list.csv";
    EXPECT_FALSE(view_export::WriteTextFile(path, "a\n", 1));
    view_export::XlsExport book("Notes");
    book.Cell(0, 0, "a");
    EXPECT_FALSE(book.Finish(m_dir / "no/such/folder/list.xls", 1));
    // One message for each failure and no "records exported" beside them.
    EXPECT_EQ(m_ui.Texts(), (std::vector<wxString>{"Could not open file for writing.", "Can't create XLS file."}));
}

// The file is written piece by piece while the next piece is made: every piece in its place, and
// a disk that refuses one leaves nothing behind, the old file included.
TEST_F(ListExportTest, ALargeExportFileArrivesWholeOrNotAtAll) {
    std::string expected;
    // Goes on until 5 MiB are reached. The numbered lines are all different, so a piece lost,
    // repeated or out of place would change the result.
    for (int i = 0; expected.size() < (5u << 20); ++i) expected += "line " + std::to_string(i) + "\n";
    const wxString path = m_dir / "big.vcf";
    // Used twice, first freely and then under the size limit. An early return destroys the file
    // object without Finish, which must not replace what is at the path.
    const auto writeAll = [&] {
        view_export::ExportFile file;
        if (!file.Open(path)) return false;
        // Pieces of 4,000 bytes don't line up with the text's lines; substr shortens the last
        // piece to what is left.
        for (size_t at = 0; at < expected.size(); at += 4000)
            if (!file.Write(expected.substr(at, 4000))) return false;
        return file.Finish();
    };
    ASSERT_TRUE(writeAll());
    EXPECT_TRUE(ReadBytes(path) == expected);
    EXPECT_TRUE(m_ui.Texts().empty());

    // Files may grow to 2 MiB only; past that a write fails (EFBIG) instead of raising a signal.
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Copied so that only the soft limit changes. With the hard limit untouched, the process may
    // raise the soft one again afterwards.
    struct rlimit limited = before;
    limited.rlim_cur = 2u << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The result is kept and checked later: limit and signal handler are put back first, so that a
    // failing check can't leave them in force for other tests.
    const bool written = writeAll();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(m_ui.Texts(), std::vector<wxString>{"Error while writing to file."});
    // Compared with EXPECT_TRUE, so a failure doesn't print two texts of 5 MiB.
    EXPECT_TRUE(ReadBytes(path) == expected);  // the file from before, untouched
    EXPECT_EQ(TreeSnapshot(m_dir.Path()).size(), 1u);  // no temporary file left
}

namespace {
// A disk whose first flush fails: a later one may then succeed, as Linux reports a lost write
// to one flush only.
std::atomic<int> g_flushes{0};
// The increment yields the old count, so only the call that finds 0 fails and later ones really
// flush. The counter is atomic, so calls from different threads can't both see 0.
int FailFirstFlush(int fd) { return g_flushes++ == 0 ? -1 : ::fsync(fd); }
}  // namespace

TEST_F(ListExportTest, AFlushThatFailsWhileTheExportGoesOnFailsTheFile) {
    const std::string piece(4000, 'x');
    const wxString path = m_dir / "big.vcf";
    // The counter outlives a test, so it starts again from zero here; otherwise no flush would
    // fail when the test is repeated.
    g_flushes = 0;
    const auto previous = platform::SetFileSyncFunction(&FailFirstFlush);
    view_export::ExportFile file;
    bool written = file.Open(path);
    // Up to 40 MiB, enough for a flush to happen during the writing, and the loop ends at the
    // first piece refused.
    for (size_t at = 0; written && at < (40u << 20); at += piece.size()) written = file.Write(piece);
    // The failure may show in a Write or only in Finish; either way written ends up false.
    written = written && file.Finish();
    // Put back before the checks, so later files are flushed by the usual function again.
    platform::SetFileSyncFunction(previous);
    EXPECT_FALSE(written);
    // Proves that the failing function was called at all; without that, the test would say nothing
    // about flushes.
    EXPECT_GE(g_flushes.load(), 1);
    EXPECT_EQ(m_ui.Texts(), std::vector<wxString>{"Error while writing to file."});
    EXPECT_TRUE(TreeSnapshot(m_dir.Path()).empty());
}

TEST_F(ListExportTest, SelectAllSelectsEveryRowOneByOne) {
    for (const char* name : {"a", "b", "c"}) Row(name, "", "");
    int selected = 0;
    // Counts events as well as rows, since a handler that follows the selection has to hear of
    // each row.
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [&](wxListEvent&) { ++selected; });
    view_export::SelectAllRows(m_list);
    EXPECT_EQ(m_list->GetSelectedItemCount(), 3);
    EXPECT_EQ(selected, 3);
}
