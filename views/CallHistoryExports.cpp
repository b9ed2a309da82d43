// The call history's workbook, apart from its readers: it needs the views' export conventions,
// which the window-free readers (fuzzed on their own) do without.
#include "views/CallHistoryData.h"
#include "views/ViewExports.h"

bool WriteCallHistoryXls(const wxString& path, const wxString titles[4], const std::vector<CallGroup>& groups) {
    view_export::XlsExport book("Call History");
    for (int c = 0; c < 4; ++c) book.Cell(0, uint32_t(c), titles[c]);
    long calls = 0;
    for (const CallGroup& group : groups) calls += long(group.calls.size());
    const long written = book.RowsToWrite(calls);
    uint32_t row = 1;
    for (const CallGroup& group : groups) {
        for (const CallLine& call : group.calls) {
            if (long(row) > written) break;
            book.Cell(row, 0, group.name);
            book.Cell(row, 1, call.texts.date);
            book.Cell(row, 2, call.texts.type);
            book.Cell(row, 3, call.texts.duration);
            ++row;
        }
    }
    return book.Finish(path, written);
}
