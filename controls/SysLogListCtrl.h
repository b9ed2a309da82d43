#pragma once
// The system log of a connected device, one line per row, while it is captured. A virtual list:
// it keeps no text of its own and reads each row it draws from the device's line array, under
// the device's lock. It does not sort. A panel that filters the lines gives it the numbers of
// the lines to show (m_rows); otherwise row i is the i-th line the device holds.

#include <wx/listctrl.h>

#include <cstdint>
#include <vector>

class CDeviceLogLines;

class CSysLogListCtrl : public wxListCtrl {
public:
    CSysLogListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize,
                    long style = wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_SORT_HEADER);
    ~CSysLogListCtrl() override;

    // Line `row` of the device, copied under its lock; empty for a row the device doesn't hold.
    wxString OnGetItemText(long row, long column) const override;

    CDeviceLogLines* m_device = nullptr;  // not owned; set by the system-log panel
    const std::vector<uint64_t>* m_rows = nullptr;  // not owned; the line numbers shown, or null
};
