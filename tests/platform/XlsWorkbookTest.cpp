// The Excel 97-2003 writer, checked by readers nobody here wrote: python3-xlrd and LibreOffice.

#include "platform/XlsWorkbook.h"

#include "tests/support/OutsideReaders.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <string>
#include <vector>

using testing_support::XlsCell;

namespace {

std::string Repeat(const std::string& unit, size_t times) {
    std::string s;
    s.reserve(unit.size() * times);
    for (size_t i = 0; i < times; ++i) s += unit;
    return s;
}

// How the shared string table of an .xls lies in its SST and CONTINUE records, read through
// xlrd's compound-file reader: one line per string whose header ends a record (its first
// character must come with it), whose surrogate pair a record splits, or whose record leaves an
// odd byte of UTF-16; then the number of strings walked and how many of them are one byte a
// character.
std::string SharedStringSplits(const wxString& path) {
    std::string out;
    const int code = testing_support::RunPython(R"(
import sys, struct
from xlrd import compdoc
stream = compdoc.CompDoc(open(sys.argv[1], 'rb').read()).get_named_stream('Workbook')
records, at = [], 0
while at + 4 <= len(stream):
    rid, size = struct.unpack_from('<HH', stream, at)
    records.append((rid, stream[at + 4:at + 4 + size]))
    at += 4 + size
    if rid == 0x000A: break  # the end of the workbook's globals
first = next(i for i, r in enumerate(records) if r[0] == 0x00FC)
parts = [records[first][1]]
for rid, body in records[first + 1:]:
    if rid != 0x003C: break
    parts.append(body)
unique = struct.unpack_from('<I', parts[0], 4)[0]
part, at, narrow = 0, 8, 0
for s in range(unique):
    if at == len(parts[part]): part, at = part + 1, 0
    count, flags = struct.unpack_from('<HB', parts[part], at)
    at += 3
    width = 2 if flags & 1 else 1
    narrow += width == 1
    units = []
    while len(units) < count:
        body = parts[part]
        if at + width > len(body):
            if at != len(body): print('string %d: an odd byte ends record %d' % (s, part))
            elif not units: print('string %d: its header ends record %d' % (s, part))
            elif 0xD800 <= units[-1] <= 0xDBFF: print('string %d: record %d splits a surrogate pair' % (s, part))
            part, at = part + 1, 1
            width = 2 if parts[part][0] & 1 else 1  # the flags a continued string restates
            continue
        units.append(struct.unpack_from('<H' if width == 2 else '<B', body, at)[0])
        at += width
print('%d strings, %d narrow' % (unique, narrow))
)",
                                                {path.utf8_string()}, &out);
    return code == 0 ? out : "python failed: " + out;
}

}  // namespace

TEST(XlsWorkbook, XlrdAndLibreOfficeReadEverySheetAndCell) {
    testing_support::TempDir dir;
    // 20,000 characters of two bytes each push the table past one record: CONTINUE, with the
    // string split across it.
    const std::string longText = Repeat("\xC3\xA9", 19990) + "0123456789";
    const std::vector<XlsCell> written = {
        {"Notes", 0, 0, "Create"},
        {"Notes", 0, 1, "Title"},
        {"Notes", 1, 0, "Crème brûlée, \"quoted\""},
        {"Notes", 1, 1, "日本語のメモ 😀"},
        {"Notes", 2, 0, "line one\nline two"},
        {"Notes", 2, 1, longText},
        {"Notes", 3, 255, "last column"},
        {"Zweite Ü", 0, 0, "Create"},  // a text the first sheet holds too: one shared string
        {"Zweite Ü", 5, 2, "after empty rows"},
    };
    xls::Workbook book;
    xls::Worksheet* first = book.sheet("Notes");
    xls::Worksheet* second = book.sheet("Zweite Ü");
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->label(3, 255, "replaced below"), xls::Ok);
    for (const XlsCell& cell : written) {
        xls::Worksheet* sheet = cell.sheet == "Notes" ? first : second;
        ASSERT_EQ(sheet->label(uint32_t(cell.row), uint32_t(cell.col), cell.text), xls::Ok);
    }
    const wxString path = dir / "book.xls";
    ASSERT_EQ(book.Dump(path.utf8_string()), xls::Ok);

    std::vector<XlsCell> cells;
    std::vector<std::string> sheets;
    std::string error;
    ASSERT_TRUE(testing_support::ReadXlsWithXlrd(path, cells, &sheets, &error)) << error;
    EXPECT_EQ(sheets, (std::vector<std::string>{"Notes", "Zweite Ü"}));
    EXPECT_EQ(cells, written);

    std::string csv;
    ASSERT_TRUE(testing_support::ConvertXlsWithLibreOffice(path, csv, &error)) << error;
    const std::string lastRow = Repeat(",", 255) + "last column\n";
    EXPECT_EQ(csv, "Create,Title" + Repeat(",", 254) + "\n" +
                       "\"Crème brûlée, \"\"quoted\"\"\",日本語のメモ 😀" + Repeat(",", 254) + "\n" +
                       "\"line one\nline two\"," + longText + Repeat(",", 254) + "\n" + lastRow);
}

TEST(XlsWorkbook, EmojiAcrossTheSharedStringRecordsReadBackWhole) {
    // Where a record ends depends on what came before: a string of 4,104 UTF-16 letters leaves
    // room for a header and one unit only, the first record of a string holds an even number of
    // units after one letter, every CONTINUE an odd number.
    const std::string emoji = "\xF0\x9F\x98\x80";
    const std::vector<std::string> texts = {"\xC3\xA9" + std::string(4103, 'a'), Repeat(emoji, 10), "b" + Repeat(emoji, 16000),
                                            Repeat(emoji, 16383), "c" + Repeat(emoji, 3) + "d"};
    testing_support::TempDir dir;
    xls::Workbook book;
    xls::Worksheet* sheet = book.sheet("Messages");
    ASSERT_TRUE(sheet);
    std::vector<XlsCell> written;
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(sheet->label(uint32_t(i), 0, texts[i]), xls::Ok);
        written.push_back({"Messages", int(i), 0, texts[i]});
    }
    const wxString path = dir / "emoji.xls";
    ASSERT_EQ(book.Dump(path.utf8_string()), xls::Ok);
    // xlrd and LibreOffice take a header cut from its first character; the format does not.
    EXPECT_EQ(SharedStringSplits(path), "5 strings, 0 narrow\n");

    std::vector<XlsCell> cells;
    std::string error;
    ASSERT_TRUE(testing_support::ReadXlsWithXlrd(path, cells, nullptr, &error)) << error.substr(0, 400);
    EXPECT_EQ(cells, written);
    std::string csv;
    ASSERT_TRUE(testing_support::ConvertXlsWithLibreOffice(path, csv, &error)) << error;
    std::string expected;
    for (const std::string& text : texts) expected += text + "\n";
    EXPECT_EQ(csv, expected);
}

TEST(XlsWorkbook, AsciiTextsOfOneByteACharacterContinueBesideUtf16Ones) {
    // 8,213 letters fill the table's first record exactly; a UTF-16 text then opens the next;
    // a cell's worth of letters runs over several CONTINUE records, each restating its flags.
    const std::vector<std::string> texts = {std::string(8213, 'a'), "\xC3\xA9" + std::string(100, 'b'),
                                            std::string(xls::MaxCellChars, 'c'), "tail \xF0\x9F\x98\x80",
                                            std::string(8220, 'd') + "\xC3\xA9", "e"};
    testing_support::TempDir dir;
    xls::Workbook book;
    xls::Worksheet* sheet = book.sheet("Notes");
    ASSERT_TRUE(sheet);
    std::vector<XlsCell> written;
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(sheet->label(uint32_t(i), 0, texts[i]), xls::Ok);
        written.push_back({"Notes", int(i), 0, texts[i]});
    }
    const wxString path = dir / "ascii.xls";
    ASSERT_EQ(book.Dump(path.utf8_string()), xls::Ok);
    EXPECT_EQ(SharedStringSplits(path), "6 strings, 3 narrow\n");

    std::vector<XlsCell> cells;
    std::string error;
    ASSERT_TRUE(testing_support::ReadXlsWithXlrd(path, cells, nullptr, &error)) << error.substr(0, 400);
    EXPECT_EQ(cells, written);
    std::string csv;
    ASSERT_TRUE(testing_support::ConvertXlsWithLibreOffice(path, csv, &error)) << error;
    std::string expected;
    for (const std::string& text : texts) expected += text + "\n";
    EXPECT_EQ(csv, expected);
}

TEST(XlsWorkbook, AFullSheetOf65536RowsReadsBackWhole) {
    testing_support::TempDir dir;
    xls::Workbook book;
    xls::Worksheet* sheet = book.sheet("Rows");
    ASSERT_TRUE(sheet);
    for (uint32_t r = 0; r < xls::MaxRows; ++r) ASSERT_EQ(sheet->label(r, 0, "row " + std::to_string(r)), xls::Ok);
    const wxString path = dir / "rows.xls";
    ASSERT_EQ(book.Dump(path.utf8_string()), xls::Ok);

    std::string out;
    ASSERT_EQ(testing_support::RunPython(R"(
import sys, xlrd
s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
bad = [r for r in range(s.nrows) if s.cell_value(r, 0) != 'row %d' % r]
print(s.nrows, s.ncols, len(bad))
)",
                                         {path.utf8_string()}, &out),
              0)
        << out;
    EXPECT_EQ(out, "65536 1 0\n");
}

TEST(XlsWorkbook, ALargeFileNeedsMoreFatSectorsThanTheHeaderLists) {
    // Over 109 FAT sectors (about 7 MB) the sector list continues in DIFAT sectors.
    testing_support::TempDir dir;
    xls::Workbook book;
    xls::Worksheet* sheet = book.sheet("Big");
    ASSERT_TRUE(sheet);
    for (uint32_t r = 0; r < 300; ++r)
        ASSERT_EQ(sheet->label(r, 0, std::to_string(r) + Repeat("x", xls::MaxCellChars - 8)), xls::Ok);
    const wxString path = dir / "big.xls";
    ASSERT_EQ(book.Dump(path.utf8_string()), xls::Ok);
    ASSERT_GT(wxFileName::GetSize(path), wxULongLong(8 * 1024 * 1024));

    std::string out;
    ASSERT_EQ(testing_support::RunPython(R"(
import sys, xlrd
s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
ok = all(s.cell_value(r, 0) == str(r) + 'x' * (32767 - 8) for r in range(s.nrows))
print(s.nrows, ok)
)",
                                         {path.utf8_string()}, &out),
              0)
        << out;
    EXPECT_EQ(out, "300 True\n");
}

TEST(XlsWorkbook, WhatTheFormatCantHoldIsRefusedAndNothingIsWritten) {
    testing_support::TempDir dir;
    xls::Workbook book;
    xls::Worksheet* sheet = book.sheet("Limits");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->label(xls::MaxRows - 1, xls::MaxColumns - 1, "corner"), xls::Ok);
    EXPECT_EQ(sheet->label(0, 0, std::string(xls::MaxCellChars, 'a')), xls::Ok);
    // Characters count in UTF-16 units: one emoji is two.
    EXPECT_EQ(sheet->label(0, 1, std::string(xls::MaxCellChars - 1, 'a') + "😀"), xls::CellTooLong);
    EXPECT_EQ(sheet->label(0, 2, std::string(xls::MaxCellChars + 1, 'a')), xls::CellTooLong);
    EXPECT_EQ(sheet->label(xls::MaxRows, 0, "below"), xls::RowLimit);
    EXPECT_EQ(sheet->label(0, xls::MaxColumns, "right"), xls::ColumnLimit);
    const wxString path = dir / "refused.xls";
    EXPECT_EQ(book.Dump(path.utf8_string()), xls::RejectedCells);
    EXPECT_FALSE(wxFileName::FileExists(path));

    xls::Workbook empty;
    EXPECT_EQ(empty.Dump(path.utf8_string()), xls::NoSheet);
    EXPECT_EQ(empty.Dump((dir / "no/such/folder.xls").utf8_string()), xls::NoSheet);
    ASSERT_TRUE(empty.sheet("Sheet"));
    EXPECT_EQ(empty.Dump((dir / "no/such/folder.xls").utf8_string()), xls::CantWrite);
}

TEST(XlsWorkbook, SheetNamesFollowTheFormatsRules) {
    xls::Workbook book;
    EXPECT_TRUE(book.sheet("History"));
    EXPECT_FALSE(book.sheet("history"));  // taken, whatever the case
    EXPECT_FALSE(book.sheet(""));
    EXPECT_TRUE(book.sheet(std::string(xls::MaxSheetNameChars, 'n')));
    EXPECT_FALSE(book.sheet(std::string(xls::MaxSheetNameChars + 1, 'n')));
    for (const char* bad : {"a:b", "a\\b", "a/b", "a?b", "a*b", "[a]"}) EXPECT_FALSE(book.sheet(bad)) << bad;
}

TEST(XlsWorkbook, Utf8BecomesUtf16WithReplacementsForBrokenBytes) {
    EXPECT_EQ(xls::Utf8ToUtf16("aé€😀"), u"aé€😀");
    EXPECT_EQ(xls::Utf8ToUtf16("\xFF"), u"\uFFFD");
    EXPECT_EQ(xls::Utf8ToUtf16("\xE2\x82"), u"\uFFFD");          // truncated
    EXPECT_EQ(xls::Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");    // overlong
    EXPECT_EQ(xls::Utf8ToUtf16("\xED\xA0\x80z"), u"\uFFFDz");    // a surrogate's code
}
