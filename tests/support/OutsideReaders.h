#pragma once
// Readers nobody here wrote, for checking the files the program writes: python3-xlrd and
// LibreOffice's headless converter for .xls.

#include <wx/string.h>

#include <ostream>
#include <string>
#include <vector>

namespace testing_support {

struct XlsCell {
    std::string sheet;  // UTF-8
    int row;
    int col;
    std::string text;   // UTF-8
    bool operator==(const XlsCell& o) const {
        return sheet == o.sheet && row == o.row && col == o.col && text == o.text;
    }
};
// For test failures: sheet!row,col="text".
void PrintTo(const XlsCell& cell, std::ostream* out);

// Every non-empty cell of every sheet as python3-xlrd reads it, sheet by sheet in row order; the
// sheet names (also of empty sheets) in sheets. False (reason in *error) when xlrd can't read it
// or a cell is not a text cell.
bool ReadXlsWithXlrd(const wxString& path, std::vector<XlsCell>& cells, std::vector<std::string>* sheets = nullptr,
                     std::string* error = nullptr);

// The first sheet of an .xls as LibreOffice converts it to CSV (UTF-8, comma, double quotes);
// false when the conversion fails.
bool ConvertXlsWithLibreOffice(const wxString& path, std::string& csv, std::string* error = nullptr);

}  // namespace testing_support
