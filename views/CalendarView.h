#pragma once
// The calendar page: the events of Calendar.sqlitedb (Event up to iOS 4, CalendarItem from
// iOS 5 on), calendar by calendar, with search, delete and the four exports (the database, CSV,
// Excel and iCalendar, one file per calendar). The reading and the iCalendar text are
// views/CalendarEvents.h; this class wires them to the form.

#include "forms/PanelCalendar.h"
#include "views/PanelBase.h"
#include "views/ViewCommands.h"

#include <memory>
#include <vector>

// An event's iCalendar body, kept beside its list row; the two are linked by the ROWID only,
// since the user may sort the list.
struct CCalendarEventItem {
    int64_t m_rowId = 0;
    int64_t m_calendarId = 0;
    wxString m_calendar;  // the calendar's title, read with the body
    wxString m_vevent;    // content lines, each ending in "\n", without BEGIN/END:VEVENT; read
                          // for the first export, empty for an event with no start
};
// The same record under the name the export and delete code know it by.
using CalendarEventText = CCalendarEventItem;

class CCalendarView : public PanelCalendar, public DbPanelBase {
public:
    explicit CCalendarView(wxWindow* parent);
    ~CCalendarView() override;
    // The view's Close, not the window's.
    using DbPanelBase::Close;

    bool Reload(CBackupDeviceInfo* backup, const wxString& filter) override;
    PageNotes Notes() const override;
    wxWindow* RowsWindow() const override { return m_listCtrl; }
    void ClearList() override;
    void Export(int kind) override;

    void WriteCsv(const wxString& path);
    void WriteXls(const wxString& path);
    // One iCalendar file per calendar of the listed events.
    void WriteICalendar(const wxString& path);
    // Reads the events' bodies into their records if they don't hold them yet; false (and the
    // user told) when the database can't be read.
    bool ReadBodies();

    CCommonSortListCtrl* List() const { return m_listCtrl; }

    // Records of the events read, in reading order; deleted rows keep theirs until the next load.
    std::vector<std::unique_ptr<CCalendarEventItem>> m_events;
    std::vector<std::unique_ptr<CalendarEventText>>& m_eventTexts = m_events;
    // Whether the records hold their bodies since the last load.
    bool m_bodiesRead = false;

protected:
    void OnDelete(wxCommandEvent& event) override;
    void OnUpdateDelete(wxUpdateUIEvent& event) override;
    void OnExportDropDown(wxAuiToolBarEvent& event) override;
    void OnExport(wxCommandEvent& event) override;
    void OnUpdateExport(wxUpdateUIEvent& event) override;
    void OnRestore(wxCommandEvent& event) override;
    void OnUpdateRestore(wxUpdateUIEvent& event) override;
    void OnSearchCancel(wxCommandEvent& event) override;
    void OnSearch(wxCommandEvent& event) override;
    void OnUpdateSearch(wxUpdateUIEvent& event) override;
    void OnListRightDown(wxMouseEvent& event) override;

    void OnExportExcel(wxCommandEvent& event);
    void OnExportCsv(wxCommandEvent& event);
    void OnExportIcal(wxCommandEvent& event);
    void OnSelectAll(wxCommandEvent& event);

private:
    ViewToolState ToolState() const;
};
