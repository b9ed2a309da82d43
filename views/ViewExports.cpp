/*
 * Writes what a view exports, as text or as an Excel workbook, and tells the user how it ended.
 * ExportFile and XlsExport both work in two stages: the caller fills one buffer while a worker
 * thread consumes the other, and the two are swapped once the worker is done. A worker's failure
 * is therefore learned at a later hand-over or in Finish, so only Finish's result says whether the
 * export succeeded. The list writers at the end feed a list's titles and cells into these paths.
 */
#include "views/ViewExports.h"

#include "backup/TextHelpers.h"
#include "controls/SortListCtrl.h"
#include "platform/AtomicFile.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"

#include <wx/intl.h>
#include <wx/listctrl.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <system_error>

namespace view_export {

FileType DatabaseFile(const wxString& extension) {
    return {"Export to database file", wxString::Format("SQLite Database File (*.%s)|*.%s", extension, extension)};
}
FileType PlistFile() { return {"Export to plist file", "Property List File (*.plist)|*.plist"}; }
FileType CsvFile() { return {"Export to CSV text file", "Comma-Separated Values File (*.csv)|*.csv"}; }
FileType XlsFile() { return {"Export to Excel file", "Microsoft Excel File (*.xls)|*.xls"}; }
FileType HtmlFile() { return {"Export to HTML file", "HTML File (*.html)|*.html"}; }
FileType IcalFile() { return {"Export to ICAL file", "iCalendar File (*.ics)|*.ics"}; }
FileType VCardFile() { return {"Export to vCard file", "vCard File (*.vcf)|*.vcf"}; }
FileType VCardFiles() { return {"Export to multiple vCard files", "vCard File (*.vcf)|*.vcf"}; }

wxString AskPath(wxWindow* view, const FileType& type, const wxString& defaultName) {
    // A name made from a chat or a key may be longer than a file name may be.
    return ui::Ui().ChooseSaveFile(wxGetTranslation(type.title), wxEmptyString, platform::FitFileName(defaultName),
                                   type.filter, view);
}

// An empty text also converts to zero bytes, so it is told apart from a failed conversion before
// the length is looked at.
bool ConvertsToUtf8(const wxString& text) { return text.empty() || text.utf8_str().length() > 0; }

void ReportUnconvertibleText() {
    ui::ShowMessage(_("The export was stopped: a text in it could not be converted to UTF-8 (the database may be "
                      "damaged). No file was written."));
}

void ReportExported(long records) {
    ui::ShowMessage(wxString::Format(_("%ld records exported."), records));
}

bool WriteTextFile(const wxString& path, const wxString& text, long records) {
    if (!WriteTextFileQuietly(path, text)) return false;
    ReportExported(records);
    return true;
}

bool WriteTextFileQuietly(const wxString& path, const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    // Checked before Open, so a text that fails to convert never gets as far as a temporary file.
    if (!text.empty() && utf8.length() == 0) {
        ReportUnconvertibleText();
        return false;
    }
    platform::AtomicFile file;
    if (!file.Open(path)) {
        ui::ShowMessage(_("Could not open file for writing."));
        return false;
    }
    if (!file.Write(utf8.data(), utf8.length()) || !file.Commit()) {
        ui::ShowMessage(_("Error while writing to file."));
        return false;
    }
    return true;
}

// The calls stop at the first failure, and ExportFile has shown its own message by then, so this
// returns false without another.
bool WriteUtf8File(const wxString& path, const std::string& utf8, long records) {
    ExportFile file;
    if (!file.Open(path) || !file.Write(utf8) || !file.Finish()) return false;
    ReportExported(records);
    return true;
}

void AppendCsvField(std::string& out, const std::string& utf8) {
    if (utf8.find_first_of(",\"\n\r") == std::string::npos) {
        out += utf8;
        return;
    }
    out += '"';
    // Quotes inside the field are doubled: a"b comes out as "a""b".
    for (const char c : utf8) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

ExportFile::~ExportFile() {
    // The writer goes first because its thread may still start a flush and assign m_flusher;
    // waiting in the other order could miss that flush.
    if (m_writer.valid()) m_writer.wait();
    if (m_flusher.valid()) m_flusher.wait();
}

// Runs inside the write step of Drain. It shares m_flusher, m_unflushed and m_flushFailed with the
// exporting thread without a lock, so that thread may touch them only after it has waited for
// m_writer.
void ExportFile::FlushAhead() {
    if (m_flusher.valid()) {
        // A wait of zero only polls. While a flush is still running the new bytes stay counted in
        // m_unflushed, and a later piece tries again.
        if (m_flusher.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        if (!m_flusher.get()) m_flushFailed = true;
    }
    // The threshold is 16 MiB; with pieces of about 1 MiB, a flush begins at the earliest after
    // some sixteen of them.
    if (m_flushFailed || m_unflushed < (16u << 20)) return;
    m_unflushed = 0;
    try {
        m_flusher = std::async(std::launch::async, [this] { return m_file.FlushWritten(); });
    } catch (const std::system_error&) {
        // No thread to be had: Finish flushes it all.
    }
}

bool ExportFile::AwaitFlusher() {
    // get() waits and also empties the future, so the outcome is kept in m_flushFailed for later
    // calls.
    if (m_flusher.valid() && !m_flusher.get()) m_flushFailed = true;
    return !m_flushFailed;
}

bool ExportFile::Open(const wxString& path) {
    // Workers of an earlier file must end before the reset below, since they read m_writing and
    // change the counter and flag being cleared.
    AwaitWriter();
    AwaitFlusher();
    m_buffer.clear();
    m_unflushed = 0;
    m_flushFailed = false;
    m_failed = !m_file.Open(path);
    if (m_failed) ui::ShowMessage(_("Could not open file for writing."));
    return !m_failed;
}

bool ExportFile::AwaitWriter() {
    // get() leaves the future empty, so a later call judges by m_failed alone and Fail doesn't
    // show its message a second time.
    if (!m_writer.valid() || m_writer.get() || m_failed) return !m_failed;
    return Fail();
}

bool ExportFile::Fail() {
    m_failed = true;
    if (m_flusher.valid()) m_flusher.wait();  // the file stays open until its flush is done
    m_file.Discard();
    ui::ShowMessage(_("Error while writing to file."));
    return false;
}

bool ExportFile::Drain() {
    // The wait has to come before the swap: until the writer is done, m_writing is the text it is
    // reading.
    if (!AwaitWriter()) return false;
    m_writing.swap(m_buffer);
    m_buffer.clear();
    const auto write = [this] {
        if (!m_file.Write(m_writing.data(), m_writing.size())) return false;
        m_unflushed += m_writing.size();
        FlushAhead();
        // A failed flush is passed on as a failed write, so the export stops at the next hand-over
        // instead of running to its end.
        return !m_flushFailed;
    };
    try {
        m_writer = std::async(std::launch::async, write);
    } catch (const std::system_error&) {
        // No thread to be had: this piece is written here.
        std::promise<bool> done;
        // The result goes into a future that is already ready, so the next AwaitWriter treats a
        // failure here like one from a thread.
        done.set_value(write());
        m_writer = done.get_future();
    }
    return true;
}

// True may mean no more than that the text was buffered: below 1 MiB nothing is handed on, and
// even then the result belongs to the piece before.
bool ExportFile::Write(const std::string& utf8) {
    if (m_failed) return false;
    m_buffer += utf8;
    return m_buffer.size() < (1u << 20) || Drain();
}

bool ExportFile::Finish() {
    // Drain waits for the piece before and hands on the remainder; AwaitWriter then waits for that
    // last piece. Only after it can no new flush begin, so the flusher is awaited next and Commit
    // comes last.
    if (!Drain() || !AwaitWriter()) return false;
    if (!AwaitFlusher()) return Fail();
    if (!m_file.Commit()) {
        m_failed = true;
        ui::ShowMessage(_("Error while writing to file."));
        return false;
    }
    return true;
}

wxString CutToUtf16(const wxString& text, size_t max) {
    // A character takes at most two units, so max / 2 characters always fit: with max 32,767,
    // 16,383 characters need at most 32,766.
    if (text.length() <= max / 2) return text;
    size_t units = 0, chars = 0;
    for (wxUniChar c : text) {
        const size_t width = c.GetValue() > 0xFFFF ? 2 : 1;
        // With max 3, two one-unit characters and then a two-unit one give 2 + 2 > 3, so the first
        // two are kept and the third is dropped whole.
        if (units + width > max) return text.Left(chars);
        units += width;
        ++chars;
    }
    return text;
}

XlsExport::XlsExport(const wxString& sheetName) {
    const wxScopedCharBuffer name = sheetName.utf8_str();
    // A null sheet is tolerated from here on: the cell methods then do nothing, and Finish reports
    // the failure.
    m_sheet = m_book.sheet(name.data());
}

XlsExport::~XlsExport() {
    if (m_labeller.valid()) m_labeller.wait();
}

// Returns its result instead of setting m_firstError, which belongs to the exporting thread and is
// updated in AwaitLabels.
int XlsExport::Label(xls::Worksheet* sheet, const Batch& batch) {
    for (const Batch::Entry& cell : batch.cells) {
        // The first refusal stops the labels: the workbook won't be written.
        const int result = sheet->label(cell.row, cell.col, std::string_view(batch.text).substr(cell.offset, cell.length));
        if (result != xls::Ok) return result;
    }
    return xls::Ok;
}

void XlsExport::AwaitLabels() {
    if (!m_labeller.valid()) return;
    const int result = m_labeller.get();
    if (m_firstError == xls::Ok) m_firstError = result;
}

void XlsExport::HandOn() {
    AwaitLabels();
    // After a refusal the waiting cells are dropped, since the workbook won't be written; clearing
    // them keeps the batch from growing while the caller goes on.
    if (m_batch.cells.empty() || m_firstError != xls::Ok) {
        m_batch.cells.clear();
        m_batch.text.clear();
        return;
    }
    // The worker gets the full batch and this thread the finished one, whose storage is used again
    // once cleared.
    std::swap(m_batch, m_labelling);
    m_batch.cells.clear();
    m_batch.text.clear();
    try {
        m_labeller = std::async(std::launch::async, [this] { return Label(m_sheet, m_labelling); });
    } catch (const std::system_error&) {
        m_firstError = Label(m_sheet, m_labelling);  // no thread to be had
    }
}

void XlsExport::Put(uint32_t row, uint32_t col, std::string_view utf8) {
    // Offsets are stored rather than pointers because the text may move as it grows. "ab" followed
    // by "cde" gives offsets 0 and 2 with lengths 2 and 3.
    m_batch.cells.push_back({row, col, m_batch.text.size(), utf8.size()});
    m_batch.text.append(utf8.data(), utf8.size());
    // The cell limit hands on batches of short or empty texts, which would take very long to reach
    // 1 MiB.
    if (m_batch.text.size() >= (1u << 20) || m_batch.cells.size() >= 16384) HandOn();
}

long XlsExport::RowsToWrite(long records, uint32_t columns) {
    AwaitLabels();  // the worker leaves the workbook alone while it makes room
    const long rows = std::min<long>(records, XlsDataRows);
    // For 70,000 records, 65,535 are written and 4,465 are counted as left out.
    m_rowsLeftOut += records - rows;
    if (m_sheet && rows > 0 && columns > 0) m_sheet->Reserve(size_t(rows) * columns);
    return rows;
}

std::string XlsExport::CellUtf8Of(const wxString& text) {
    if (!m_sheet || m_firstError != xls::Ok || m_unconvertible) return std::string();
    const wxString cut = CutToUtf16(text, xls::MaxCellChars);
    if (cut.length() != text.length()) ++m_cellsCut;
    const wxScopedCharBuffer utf8 = cut.utf8_str();
    // The flag stays set and is reported only in Finish, so the caller's loop can run on and the
    // user sees one message.
    if (!cut.empty() && utf8.length() == 0) m_unconvertible = true;
    return std::string(utf8.data(), utf8.length());
}

void XlsExport::Cell(uint32_t row, uint32_t col, const wxString& text) {
    const std::string utf8 = CellUtf8Of(text);
    // Tested after the conversion because CellUtf8Of may have just set m_unconvertible for this
    // very text.
    if (!m_sheet || m_firstError != xls::Ok || m_unconvertible) return;
    Put(row, col, utf8);
}

// More bytes than the limit need not mean a cut: 20,000 two-byte characters are 40,000 bytes but
// only 20,000 units, so Cell measures the text again in units.
void XlsExport::CellUtf8(uint32_t row, uint32_t col, const std::string& utf8) {
    // No more bytes than a cell's UTF-16 units: nothing to cut, nothing to convert.
    if (utf8.size() > xls::MaxCellChars) return Cell(row, col, wxString::FromUTF8(utf8.data(), utf8.size()));
    if (!m_sheet || m_firstError != xls::Ok || m_unconvertible) return;
    Put(row, col, utf8);
}

bool XlsExport::Finish(const wxString& path, long records) {
    // HandOn waits for the batch before and starts the last, partly filled one; the second wait
    // collects that one's result, so m_firstError is final before it is read.
    HandOn();
    AwaitLabels();
    if (m_unconvertible) {
        ReportUnconvertibleText();
        return false;
    }
    int result = m_sheet ? m_firstError : int(xls::NoSheet);
    if (result == xls::Ok) {
        const wxScopedCharBuffer utf8 = path.utf8_str();
        result = m_book.Dump(utf8.data());
    }
    if (result == xls::Ok) {
        wxString text = wxString::Format(_("%ld records exported."), records);
        if (m_rowsLeftOut > 0)
            text += "\n" + wxString::Format(_("%ld rows were left out: an Excel 97-2003 worksheet holds at most "
                                              "65,536 rows. Export to a CSV text file for all of them."),
                                            m_rowsLeftOut);
        if (m_cellsCut > 0)
            text += "\n" + wxString::Format(_("%ld cells were cut to 32,767 characters, the most an Excel 97-2003 "
                                              "cell holds."),
                                            m_cellsCut);
        ui::ShowMessage(text);
        return true;
    }
    wxString why;
    if (result == xls::RowLimit)
        why = _("An Excel 97-2003 worksheet holds at most 65,536 rows; export to a CSV text file instead.");
    else if (result == xls::ColumnLimit)
        why = _("An Excel 97-2003 worksheet holds at most 256 columns.");
    // Results other than the two limits get the plain message without a reason.
    ui::ShowMessage(why.empty() ? _("Can't create XLS file.") : _("Can't create XLS file.") + "\n" + why);
    return false;
}

wxString GetListColumnTitle(wxListCtrl* list, int column) {
    wxListItem item;
    // The mask tells the list which fields to fill in; without the text bit the title would not be
    // fetched.
    item.SetMask(wxLIST_MASK_TEXT);
    if (!list || !list->GetColumn(column, item)) return wxEmptyString;
    return item.GetText();
}

// Each line ends in a newline, the last one included, so a list without rows gives just the title
// line.
wxString ListCsvText(CSortListCtrlBase* list) {
    const int columns = list->GetColumnCount();
    wxString text;
    for (int c = 0; c < columns; ++c) {
        if (c) text += ",";
        text += QuoteCsvField(GetListColumnTitle(list, c));
    }
    text += "\n";
    const long rows = list->GetItemCount();
    for (long r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (c) text += ",";
            text += QuoteCsvField(list->GetCellText(r, c));
        }
        text += "\n";
    }
    return text;
}

bool WriteListCsv(CSortListCtrlBase* list, const wxString& path) {
    return WriteTextFile(path, ListCsvText(list), list->GetItemCount());
}

bool WriteListXls(CSortListCtrlBase* list, const wxString& path, const wxString& sheetName) {
    XlsExport book(sheetName);
    const int columns = list->GetColumnCount();
    const long rows = list->GetItemCount();
    for (int c = 0; c < columns; ++c) book.Cell(0, uint32_t(c), GetListColumnTitle(list, c));
    // Asked before the loop, so the text of rows that won't fit is never fetched. List row 0 goes
    // to sheet row 1, below the titles.
    const long written = book.RowsToWrite(rows, uint32_t(columns));
    for (long r = 0; r < written; ++r)
        for (int c = 0; c < columns; ++c) book.Cell(uint32_t(r + 1), uint32_t(c), list->GetCellText(r, c));
    return book.Finish(path, written);
}

void SelectAllRows(wxListCtrl* list) {
    // The search begins after the item passed in, so -1 starts at the first row, and -1 as the
    // result means there are no more.
    for (long item = list->GetNextItem(-1, wxLIST_NEXT_ALL); item != -1;
         item = list->GetNextItem(item, wxLIST_NEXT_ALL))
        list->SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

}  // namespace view_export
