#pragma once
// The export conventions every view shares: the file dialogs of each kind, the text and Excel
// files with their messages ("%ld records exported." and the failures), and the generic list
// writers that turn what a list shows, in its current order, into CSV or .xls.

#include "platform/XlsWorkbook.h"

#include <wx/string.h>

class CSortListCtrlBase;
class wxListCtrl;
class wxWindow;

namespace view_export {

// The dialog title (English, translated when shown) and file types of one export.
struct FileType {
    const char* title;
    wxString filter;
};
FileType DatabaseFile(const wxString& extension);  // "SQLite Database File (*.db)|*.db"
FileType PlistFile();
FileType CsvFile();
FileType XlsFile();
FileType HtmlFile();
FileType IcalFile();
FileType VCardFile();
FileType VCardFiles();

// The save dialog of an export, parented on the view; the chosen path, empty when cancelled.
wxString AskPath(wxWindow* view, const FileType& type, const wxString& defaultName);

// Writes text (the whole file, built in memory) as UTF-8 without a byte-order mark through a
// temporary file renamed over path, then shows "%ld records exported." with records; or "Could
// not open file for writing." / "Error while writing to file." (no file is left half-written).
bool WriteTextFile(const wxString& path, const wxString& text, long records);
// The same without the count, for exports of several files: the caller reports once at the end.
bool WriteTextFileQuietly(const wxString& path, const wxString& text);
// Shows "%ld records exported." with records.
void ReportExported(long records);

// One workbook with one worksheet for a view's Excel export.
class XlsExport {
public:
    explicit XlsExport(const wxString& sheetName);
    // A text cell; a cell the format can't hold (row 65,536 or more, column 256 or more, more
    // than 32,767 characters) makes Finish refuse the file.
    void Cell(uint32_t row, uint32_t col, const wxString& text);
    // Writes the file and shows "%ld records exported." with records, or "Can't create XLS
    // file." and why; a workbook that lost a cell is never written.
    bool Finish(const wxString& path, long records);

private:
    xls::Workbook m_book;
    xls::Worksheet* m_sheet;
    int m_firstError = xls::Ok;
};

// The header text of a list column; empty when the list has no such column.
wxString GetListColumnTitle(wxListCtrl* list, int column);

// The generic list writers: the column titles, then every row in the list's current order with
// the text of every column; CSV fields quoted where they need it.
wxString ListCsvText(CSortListCtrlBase* list);
bool WriteListCsv(CSortListCtrlBase* list, const wxString& path);
bool WriteListXls(CSortListCtrlBase* list, const wxString& path, const wxString& sheetName);

// Selects every row of a list from the first (each row's selected event fires).
void SelectAllRows(wxListCtrl* list);

}  // namespace view_export
