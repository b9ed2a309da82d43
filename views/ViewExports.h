#pragma once
// The export conventions every view shares: the file dialogs of each kind, the text and Excel
// files with their messages ("%ld records exported." and the failures), and the generic list
// writers that turn what a list shows, in its current order, into CSV or .xls.

#include "platform/AtomicFile.h"
#include "platform/XlsWorkbook.h"

#include <wx/string.h>

#include <future>
#include <string>
#include <string_view>
#include <vector>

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

// Whether text converts to UTF-8. A text read from a damaged database may hold a code point that
// UTF-8 can't carry, and the toolkit's conversion then gives an empty text in its place.
bool ConvertsToUtf8(const wxString& text);
// The report of an export that stopped at such a text: "The export was stopped: ..."; no file
// was written.
void ReportUnconvertibleText();

// Writes text (the whole file, built in memory) as UTF-8 without a byte-order mark through a
// temporary file renamed over path, then shows "%ld records exported." with records; or "Could
// not open file for writing." / "Error while writing to file." (no file is left half-written). A
// text that doesn't convert (ConvertsToUtf8) writes no file and says so.
bool WriteTextFile(const wxString& path, const wxString& text, long records);
// The same without the count, for exports of several files: the caller reports once at the end.
bool WriteTextFileQuietly(const wxString& path, const wxString& text);
// Shows "%ld records exported." with records.
void ReportExported(long records);

// WriteTextFile for a text already in UTF-8.
bool WriteUtf8File(const wxString& path, const std::string& utf8, long records);
// QuoteCsvField of a UTF-8 text, appended to out.
void AppendCsvField(std::string& out, const std::string& utf8);

// An export file written piece by piece (UTF-8) into a temporary file that Finish renames into
// place, so a large export never needs its whole text in memory and a failure leaves nothing
// under the chosen name. Says "Could not open file for writing." or "Error while writing to
// file." itself, once.
class ExportFile {
public:
    ExportFile() = default;
    ~ExportFile();
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    bool Open(const wxString& path);
    // Buffers text and writes it in large pieces; false once anything failed.
    bool Write(const std::string& utf8);
    bool Finish();

private:
    // Hands the buffer to the writer; false when an earlier piece failed.
    bool Drain();
    // Waits for the piece being written; false when it failed (the file is then discarded).
    bool AwaitWriter();
    // Discards the file and says so, once; false.
    bool Fail();
    // On the writer's thread: a flush of what is written begun when enough is, unless one runs.
    void FlushAhead();
    // Waits for the flush under way; false when it or an earlier one failed.
    bool AwaitFlusher();
    platform::AtomicFile m_file;
    std::string m_buffer, m_writing;
    // The piece before is written while the next is made: the export's work and the disk's overlap.
    std::future<bool> m_writer;
    // The writer's: the disk flushes what it wrote before while it writes on, so that Finish's
    // flush finds little left.
    std::future<bool> m_flusher;
    size_t m_unflushed = 0;  // bytes written since the last flush began
    bool m_flushFailed = false;
    bool m_failed = false;
};

// One workbook with one worksheet for a view's Excel export. What a worksheet can't hold is
// left out the same way on every page: rows past the 65,535 below the header are not written,
// texts longer than a cell holds are cut, and Finish says how many of each.
class XlsExport {
public:
    explicit XlsExport(const wxString& sheetName);
    ~XlsExport();
    XlsExport(const XlsExport&) = delete;
    XlsExport& operator=(const XlsExport&) = delete;
    // How many of records data rows (below the header) the worksheet takes; the rest are
    // counted as left out. Asked before the work for the rows, so none is done in vain; the sheet
    // makes room for columns cells in each.
    long RowsToWrite(long records, uint32_t columns = 0);
    // Counts rows left out by a writer that learns of them as it goes.
    void LeaveOut(long rows) { m_rowsLeftOut += rows; }
    // A text cell; a text over 32,767 characters is cut there (never inside a surrogate pair)
    // and counted. A cell outside the sheet, or a text that doesn't convert, makes Finish
    // refuse the file.
    void Cell(uint32_t row, uint32_t col, const wxString& text);
    // The same for a text already in valid UTF-8 (a device text read as CellUtf8 gives).
    void CellUtf8(uint32_t row, uint32_t col, const std::string& utf8);
    // What Cell would write of text, cut and in UTF-8, for CellUtf8 later (counted as Cell
    // counts it).
    std::string CellUtf8Of(const wxString& text);
    // Writes the file and shows "%ld records exported." with records, and what was left out or
    // cut; or "Can't create XLS file." and why.
    bool Finish(const wxString& path, long records);

    long RowsLeftOut() const { return m_rowsLeftOut; }
    long CellsCut() const { return m_cellsCut; }

private:
    // Cells wait in a batch, their texts one after the other, that a worker labels while the
    // next one fills: the texts are gathered and the workbook's strings interned at once.
    struct Batch {
        struct Entry {
            uint32_t row, col;
            size_t offset, length;
        };
        std::string text;
        std::vector<Entry> cells;
    };
    void Put(uint32_t row, uint32_t col, std::string_view utf8);
    // Hands the batch to the worker once it has labelled the one before.
    void HandOn();
    // Waits for the worker; m_firstError then holds the first refusal of the cells so far.
    void AwaitLabels();
    static int Label(xls::Worksheet* sheet, const Batch& batch);

    xls::Workbook m_book;
    xls::Worksheet* m_sheet;
    Batch m_batch, m_labelling;  // the worker's, while m_labeller runs
    std::future<int> m_labeller;
    int m_firstError = xls::Ok;
    bool m_unconvertible = false;
    long m_rowsLeftOut = 0;
    long m_cellsCut = 0;
};

// The rows a worksheet holds below its header row.
constexpr long XlsDataRows = long(xls::MaxRows) - 1;

// At most max UTF-16 code units of text, never half a character.
wxString CutToUtf16(const wxString& text, size_t max);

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
