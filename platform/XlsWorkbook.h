#pragma once
// Excel 97-2003 workbooks (.xls): BIFF8 records in the "Workbook" stream of an OLE2 compound
// file, text cells only. Debian has no writer of this format, so this is our own, with the calls
// the views' exports make: a workbook, its sheets by name, text labels by row and column, and a
// dump to a file.
//
// A text of ASCII alone is stored one byte a character, every other one as UTF-16 (BIFF8's 8-bit
// strings are Latin-1, so UTF-8 bytes would turn into mojibake). The format's limits are enforced
// rather than wrapped: 65,536 rows and 256 columns per sheet, 32,767 characters per cell and 31
// characters per sheet name.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

constexpr uint32_t MaxRows = 65536;
constexpr uint32_t MaxColumns = 256;
constexpr uint32_t MaxCellChars = 32767;  // UTF-16 code units
constexpr uint32_t MaxSheetNameChars = 31;

// What label and Dump return: 0 is success.
enum Result : int {
    Ok = 0,
    RowLimit = 1,       // row 65,536 or beyond
    ColumnLimit = 2,    // column 256 or beyond
    CellTooLong = 3,    // more than 32,767 characters
    NoSheet = 4,        // a workbook without sheets
    CantWrite = 5,      // the file could not be written
    RejectedCells = 6,  // Dump after a label was refused: the workbook would not be whole
};

class Workbook;

class Worksheet {
public:
    // Puts a text cell (UTF-8; invalid bytes become U+FFFD) at row, col; a later label of the
    // same cell replaces it. Returns Ok, or why the cell was not written.
    int label(uint32_t row, uint32_t col, std::string_view utf8);
    // Room for cells more labels, so that a large export grows nothing while it fills.
    void Reserve(size_t cells);

    const std::u16string& Name() const { return m_name; }

private:
    friend class Workbook;
    Worksheet(Workbook& book, std::u16string name) : m_book(book), m_name(std::move(name)) {}

    struct Cell {
        uint32_t row;
        uint32_t col;
        uint32_t sst;    // index of the text in the shared string table
        uint32_t order;  // the label call's sequence, so that the last one wins
    };
    Workbook& m_book;
    std::u16string m_name;
    std::vector<Cell> m_cells;
};

class Workbook {
public:
    Workbook();
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // A new sheet named name (UTF-8), placed after the others; null when the name is empty,
    // longer than 31 characters, holds one of : \ / ? * [ ] or is already taken (ignoring case).
    // The workbook owns the sheet.
    Worksheet* sheet(const std::string& name);

    // Writes the workbook to path (UTF-8) through a temporary file renamed into place, so a
    // failure leaves no half-written file. Returns Ok or why nothing was written.
    int Dump(const std::string& path);

    // The whole file as bytes, or empty with the reason in *result.
    std::string Serialize(int* result) const;

private:
    friend class Worksheet;
    // A distinct text, kept as valid UTF-8 in m_text: with broken bytes already replaced, equal
    // UTF-8 means equal UTF-16, so texts are compared and hashed without converting them.
    struct Text {
        size_t offset;
        uint32_t bytes;
        uint32_t units;  // UTF-16 code units
        uint64_t hash;
    };
    uint32_t Intern(std::string_view utf8, uint32_t units);
    void Rehash(size_t slots);

    std::vector<std::unique_ptr<Worksheet>> m_sheets;
    std::string m_text;  // every distinct text, one after the other
    std::vector<Text> m_strings;
    // Open addressing: index + 1 of a string, 0 for an empty slot; a power of two in size.
    std::vector<uint32_t> m_slots;
    std::string m_repaired;  // the label being interned when its bytes needed replacing
    uint32_t m_labels = 0;
    bool m_rejected = false;
};

// UTF-8 to UTF-16; invalid or truncated sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);

}  // namespace xls
