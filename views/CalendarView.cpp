/*
 * Fills the calendar page's list from the events database and drives search, deletion and export
 * on it. Reload reads the cells the list shows and keeps one small record per event; the events'
 * texts are added by ReadBodies at the first iCalendar export and last until ClearList drops the
 * records. Rows and records are matched by the ROWID each row carries as its data. CSV and Excel
 * exports take the list as it stands, while the iCalendar export joins the listed rows to their
 * records. A deletion changes the database at once, and a later SaveChanges follows it up.
 */
#include "views/CalendarView.h"

#include "backup/BackupRecords.h"
#include "backup/Extraction.h"
#include "controls/ListColumns.h"
#include "platform/AtomicFile.h"
#include "platform/UserInterface.h"
#include "views/CalendarEvents.h"
#include "views/ViewExports.h"
#include "views/ViewMenus.h"
#include "views/ViewRestore.h"

#include <wx/intl.h>

#include <unordered_map>

// The list and search controls already exist here, because the base form's constructor has run.
// These four menu commands are bound by id; the form's other events arrive through the overridden
// handlers.
CCalendarView::CCalendarView(wxWindow* parent) : PanelCalendar(parent) {
    Bind(wxEVT_MENU, &CCalendarView::OnExportExcel, this, ViewExportExcel);
    Bind(wxEVT_MENU, &CCalendarView::OnExportCsv, this, ViewExportCsv);
    Bind(wxEVT_MENU, &CCalendarView::OnExportIcal, this, ViewExportIcal);
    Bind(wxEVT_MENU, &CCalendarView::OnSelectAll, this, ViewSelectAll);
    // Columns go in by ascending index so that the CalCol constants serve as column numbers
    // everywhere: in the cells of a row, in its sort keys and in GetCellText.
    for (int c = 0; c < CalColumnCount; ++c)
        m_listCtrl->InsertColumn(c, wxGetTranslation(CalendarColumnTitles[c]), wxLIST_FORMAT_LEFT,
                                 CalendarColumnWidths[c]);
    // Reload supplies sort keys for these two columns, so they order by date and not by the text
    // shown.
    m_listCtrl->AddDateColumn(CalColStarts);
    m_listCtrl->AddDateColumn(CalColEnds);
    // "Never" or the date the repetition ends: wide enough for the date.
    FitDateColumn(m_listCtrl, CalColEndRepeat);
}

CCalendarView::~CCalendarView() {
    // Unbind finds a handler only by the same event, method, object and id, so this list must
    // mirror the constructor's.
    Unbind(wxEVT_MENU, &CCalendarView::OnExportExcel, this, ViewExportExcel);
    Unbind(wxEVT_MENU, &CCalendarView::OnExportCsv, this, ViewExportCsv);
    Unbind(wxEVT_MENU, &CCalendarView::OnExportIcal, this, ViewExportIcal);
    Unbind(wxEVT_MENU, &CCalendarView::OnSelectAll, this, ViewSelectAll);
}

// The backup argument is not used: the data comes from whatever OpenDatabase opens. A database
// error gives false, and m_loaded then stays false.
bool CCalendarView::Reload(CBackupDeviceInfo* /*backup*/, const wxString& filter) {
    m_loaded = false;
    // ChangeValue sets the text without sending a text event, so showing the filter can't set off
    // another search.
    m_searchCtrl->ChangeValue(filter);
    ClearList();
    std::vector<CSortListCtrlBase::Row> rows;
    bool ok = true;
    try {
        OpenDatabase();
        // wxDateTime counts milliseconds since 1970, and the reader is given whole seconds:
        // 5000123 becomes 5000.
        const int64_t now = wxDateTime::Now().GetValue().GetValue() / 1000;
        // The list never shows the events' iCalendar text: the export builds it.
        ReadCalendarEvents(m_db, m_iosVersion, filter, now, [&](CalendarEventRecord& event) {
            // The calendar's title comes with the bodies, for the export that needs it.
            auto item = std::make_unique<CCalendarEventItem>();
            item->m_rowId = event.rowId;
            item->m_calendarId = event.calendarId;
            m_events.push_back(std::move(item));
            CSortListCtrlBase::Row& row = rows.emplace_back();
            row.cells.resize(CalColumnCount);
            // The swap takes the texts out of the event and leaves it empty cells, so anything
            // that needs event.cells must come before this loop.
            for (int c = 0; c < CalColumnCount; ++c) row.cells[size_t(c)].swap(event.cells[c]);
            // The ROWID travels as the row's data and stays with the row when the list is sorted.
            // OnDelete and WriteICalendar turn it back with the reverse casts.
            row.data = wxUIntPtr(long(event.rowId));
            // Both date columns' keys in one vector made at its size.
            row.keys.assign(size_t(CalColEnds) + 1, CSortListCtrlBase::NoSortKey);
            // An event without a valid start keeps the NoSortKey filled in above; the end is
            // treated the same way.
            if (event.startShown.IsValid())
                row.KeepSortKey(CalColStarts, CCommonSortListCtrl::DateSortKey(event.startShown));
            if (event.endShown.IsValid())
                row.KeepSortKey(CalColEnds, CCommonSortListCtrl::DateSortKey(event.endShown));
        }, CalendarRead::Cells);
    } catch (const wxSQLite3Exception&) {
        ok = false;  // the page says it can't read the file
    }
    // The rows read before an error stay listed.
    m_listCtrl->AppendRows(std::move(rows));
    // Titles are long where locations and descriptions are often empty.
    ShareColumnsByContent(m_listCtrl, {CalColSummary, CalColLocation, CalColDescription});
    // This leaves before m_loaded is set, so ToolState reports the page as not loaded even when
    // some rows are listed.
    if (!ok) return false;
    m_loaded = true;
    return true;
}

// Rows, records and flag go together. A flag left true would make ReadBodies skip the next load's
// records, and their iCalendar texts would stay empty.
void CCalendarView::ClearList() {
    m_listCtrl->DeleteAllRows();
    m_events.clear();
    m_bodiesRead = false;
}

// Gathers the texts in a map first and hands them to the records only after the whole read has
// succeeded, so an error leaves both records and flag as they were and the next export tries
// again.
bool CCalendarView::ReadBodies() {
    if (m_bodiesRead) return true;
    struct Read {
        wxString calendar, vevent;
    };
    std::unordered_map<int64_t, Read> bodies;
    try {
        OpenDatabase();
        const int64_t now = wxDateTime::Now().GetValue().GetValue() / 1000;
        // The list's filter is not applied here. Events that have no record are read too and
        // simply find no match below.
        ReadCalendarEvents(m_db, m_iosVersion, wxEmptyString, now, [&](CalendarEventRecord& event) {
            // Swapped, not copied: the toolkit's texts have no move. The first read of a ROWID wins.
            const auto added = bodies.emplace(event.rowId, Read());
            if (!added.second) return;
            added.first->second.calendar.swap(event.cells[CalColCalendar]);
            added.first->second.vevent.swap(event.vevent);
        });
    } catch (const wxSQLite3Exception& e) {
        ui::ShowMessage(_("Database error:\n") + e.GetMessage());
        return false;
    }
    // The texts are copied, not swapped, because two records may share a ROWID and both need them.
    // A record whose event is no longer found keeps its empty texts.
    for (const std::unique_ptr<CCalendarEventItem>& item : m_events) {
        const auto found = bodies.find(item->m_rowId);
        if (found == bodies.end()) continue;
        item->m_calendar = found->second.calendar;
        item->m_vevent = found->second.vevent;
    }
    m_bodiesRead = true;
    return true;
}

void CCalendarView::Export(int kind) {
    // Saving comes before the path is asked for, so it happens even when the user then gives no
    // path and nothing is exported.
    SaveChanges();
    wxString path;
    switch (kind) {
        case ExportOriginal:
            path = view_export::AskPath(this, view_export::DatabaseFile("sqlitedb"), "Calendar.sqlitedb");
            if (!path.empty() && !CopyTempFile(path)) ui::ShowMessage(_("Error while exporting file."));
            break;
        case ExportCsv:
            path = view_export::AskPath(this, view_export::CsvFile(), "Calendar.csv");
            if (!path.empty()) WriteCsv(path);
            break;
        case ExportXls:
            path = view_export::AskPath(this, view_export::XlsFile(), "Calendar.xls");
            if (!path.empty()) WriteXls(path);
            break;
        case ExportOwnFormat:
            path = view_export::AskPath(this, view_export::IcalFile(), "Calendar.ics");
            if (!path.empty()) WriteICalendar(path);
            break;
        default: break;
    }
}

// Written from the list control, so the file holds just the listed rows, as the filter and
// deletions left them.
void CCalendarView::WriteCsv(const wxString& path) { view_export::WriteListCsv(m_listCtrl, path); }

void CCalendarView::WriteXls(const wxString& path) { view_export::WriteListXls(m_listCtrl, path, "History"); }

// Works in stages: bodies, one event per listed row, a check of every text, then the files. Since
// the check ends before the first file is opened, text that can't be converted leaves no partial
// set behind.
void CCalendarView::WriteICalendar(const wxString& path) {
    if (!ReadBodies()) return;
    // Filled from the end so that earlier records overwrite later ones: with ROWID 5 at positions
    // 0 and 3, position 3 is stored first and then replaced by 0.
    std::unordered_map<int64_t, const CCalendarEventItem*> records;
    // The first record of a ROWID wins, as a look-up from the start would find it.
    for (auto it = m_eventTexts.rbegin(); it != m_eventTexts.rend(); ++it) records[(*it)->m_rowId] = it->get();
    std::vector<ICalendarEvent> events;
    const long rows = m_listCtrl->GetItemCount();
    long written = 0;
    // The loop follows the list, not m_events, which still holds the records of deleted rows. The
    // events also get the order shown.
    for (long r = 0; r < rows; ++r) {
        const auto found = records.find(int64_t(long(m_listCtrl->RowData(r))));
        ICalendarEvent event;
        if (found != records.end()) {
            event.calendarId = found->second->m_calendarId;
            event.calendarName = found->second->m_calendar;
            // Points into the record instead of copying the text, so m_events must not change
            // until the files are built.
            event.vevent = &found->second->m_vevent;
        } else {
            event.calendarName = m_listCtrl->GetCellText(r, CalColCalendar);
        }
        // An event without a body (no start a date can say) is left out, and not counted.
        if (event.vevent && !event.vevent->empty()) ++written;
        // Events with no body are handed on as well; only the count leaves them out.
        events.push_back(event);
    }
    for (const ICalendarEvent& event : events) {
        if (!view_export::ConvertsToUtf8(event.calendarName) || (event.vevent && !view_export::ConvertsToUtf8(*event.vevent))) {
            view_export::ReportUnconvertibleText();
            return;
        }
    }
    bool failed = false;
    // A failed file is reported and the loop goes on, so the other calendars still get theirs.
    for (const ICalendarFile& file : BuildICalendarFiles(path, events)) {
        platform::AtomicFile out;
        if (!out.Open(file.path)) {
            ui::ShowMessage(_("Could not open file for writing.") + "\n" + file.path);
            failed = true;
        } else if (!out.Write(file.bytes.data(), file.bytes.size()) || !out.Commit()) {
            ui::ShowMessage(_("Error while writing to file.") + "\n" + file.path);
            failed = true;
        }
    }
    // A count after a failure would read as success.
    if (!failed) ui::ShowMessage(wxString::Format(_("%ld records exported."), written));
}

ViewToolState CCalendarView::ToolState() const {
    ViewToolState state;
    state.loaded = m_loaded;
    state.selected = m_listCtrl->GetSelectedItemCount();
    return state;
}

// The database is changed first and the list after it, so an error leaves all rows in place.
void CCalendarView::OnDelete(wxCommandEvent& /*event*/) {
    if (m_backup && !CheckBackupWritable(*m_backup)) return;
    const std::vector<long> rows = m_listCtrl->SelectedRows();
    std::vector<int64_t> keys;
    // The ROWIDs are collected while the row numbers still hold; removing rows shifts those below.
    for (long row : rows) keys.push_back(int64_t(long(m_listCtrl->RowData(row))));
    if (rows.empty()) return;
    try {
        OpenDatabase();
        DeleteCalendarEvents(m_db, m_iosVersion, keys);
    } catch (const wxSQLite3Exception& e) {
        ui::ShowMessage(_("Database error:\n") + e.GetMessage());
        return;
    }
    m_listCtrl->DeleteRows(rows);
    // Nothing is saved here: that waits for a later SaveChanges, such as the one in Export or
    // OnSearch.
    m_modified = true;
}

void CCalendarView::OnUpdateDelete(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::Calendar, ViewDelete, ToolState()));
}

void CCalendarView::OnExportDropDown(wxAuiToolBarEvent& event) {
    ShowExportDropDown(this, event, ExportMenuEntries(InfoView::Calendar));
}

void CCalendarView::OnExport(wxCommandEvent& /*event*/) { Export(ExportOriginal); }
void CCalendarView::OnExportExcel(wxCommandEvent& /*event*/) { Export(ExportXls); }
void CCalendarView::OnExportCsv(wxCommandEvent& /*event*/) { Export(ExportCsv); }
void CCalendarView::OnExportIcal(wxCommandEvent& /*event*/) { Export(ExportOwnFormat); }
void CCalendarView::OnSelectAll(wxCommandEvent& /*event*/) { view_export::SelectAllRows(m_listCtrl); }

void CCalendarView::OnUpdateExport(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::Calendar, ViewExport, ToolState()));
}

void CCalendarView::OnRestore(wxCommandEvent& /*event*/) { views::RestoreViewToDevice(this, *this, InfoView::Calendar); }
void CCalendarView::OnUpdateRestore(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::Calendar, ViewRestore, ToolState()));
}

// Earlier deletions are saved before the rows are read again for the new filter.
void CCalendarView::OnSearch(wxCommandEvent& /*event*/) {
    SaveChanges();
    ReloadRows(m_searchCtrl->GetValue());
}

void CCalendarView::OnSearchCancel(wxCommandEvent& /*event*/) {
    SaveChanges();
    ReloadRows(wxEmptyString);
}

void CCalendarView::OnUpdateSearch(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::Calendar, ViewSearchControl, ToolState()));
}

void CCalendarView::OnListRightDown(wxMouseEvent& event) {
    ShowListMenu(this, m_listCtrl, event, ListMenuEntries(InfoView::Calendar));
}

// The order is that of the PageNotes fields: no database, no rows, unreadable, encrypted.
PanelBase::PageNotes CCalendarView::Notes() const {
    return {_("This backup has no calendar database."), _("No events."),
            _("This backup's calendar database can't be read: it is damaged or of a form this page doesn't know."),
            _("This backup is encrypted. Enter the backup password to show its calendar.")};
}
