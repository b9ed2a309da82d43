#pragma once
// The system-log panel of a device: the captured lines in a virtual list that a 280 ms timer
// extends as lines arrive, a search that narrows the list to the lines holding a text, and the
// export to a .log file. The capture runs while the panel shows its device: the main window
// starts it when the device's "System Log" node is selected and stops it when another node is,
// when the device goes, and when the window closes.

#include "forms/PanelLog.h"

#include <wx/timer.h>

#include <cstdint>
#include <string>
#include <vector>

class CiDevice;

// The timer's event id.
constexpr int SystemLogTimerId = 2030;

class CSystemLog : public PanelLog {
public:
    CSystemLog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL);
    ~CSystemLog() override;

    // Shows the lines of device, starting its capture unless it runs; true when it runs.
    bool StartLog(CiDevice* device);
    // Stops the refresh (the capture goes on).
    void StopTimer();
    // Stops the refresh and the capture of the shown device, and lets go of it.
    void StopLog();
    // StopLog when the panel shows device (it is going away).
    void ForgetDevice(CiDevice* device);

    // One refresh: the row count follows the lines, the last row is shown.
    void OnTimer(wxTimerEvent& event);
    // The text of the rows shown, each line ended by CR LF.
    std::string ShownText() const;

    CiDevice* m_device = nullptr;  // not owned
    wxTimer m_timer;

protected:
    void OnExport(wxCommandEvent& event) override;
    void OnUpdateExport(wxUpdateUIEvent& event) override;
    void OnSearch(wxCommandEvent& event) override;
    void OnSearchCancel(wxCommandEvent& event) override;

private:
    void UpdateRows();
    void SetFilter(const wxString& text);

    uint64_t m_seen = UINT64_MAX;       // lines appended when the list was last brought up to date
    std::string m_filter;               // UTF-8; empty: every line
    std::vector<uint64_t> m_rows;       // with a filter: the numbers of the matching lines
    uint64_t m_scanned = 0;             // with a filter: lines numbered below this were looked at
};
