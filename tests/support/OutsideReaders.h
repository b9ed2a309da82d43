#pragma once
// Readers nobody here wrote, for checking the files the program writes: python3-xlrd and
// LibreOffice's headless converter for .xls, Python's html.parser read strictly for HTML.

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

// What a strict reading of an HTML file finds wrong (Python's html.parser, with the open
// elements kept on a stack): an end tag that is not the innermost open element's, an element
// never closed, a table part or list item outside its parent, a table inside inline text. Empty
// when the markup is well formed; one problem, the reader's failure, when it can't be read.
std::vector<std::string> StrictHtmlProblems(const wxString& path);

// Every address an HTML file's elements point at (href, src, action, formaction, background,
// poster, data, as Python's html.parser reads them), in file order, and its text as a reader shows
// it (tags dropped, entities read). Empty, and false, when the file can't be read as UTF-8.
bool HtmlTargetsAndText(const wxString& path, std::vector<std::string>& targets, std::string& text);

}  // namespace testing_support
