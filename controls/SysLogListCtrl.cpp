#include "controls/SysLogListCtrl.h"

#include "device/records/DeviceRecords.h"
#include "controls/ListColumns.h"

CSysLogListCtrl::CSysLogListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                 const wxSize& size, long style)
    : wxListCtrl(parent, id, pos, size, style, wxDefaultValidator, "listCtrl") {
    FitColumnsToList(this);
}

CSysLogListCtrl::~CSysLogListCtrl() = default;

wxString CSysLogListCtrl::OnGetItemText(long row, long /*column*/) const {
    if (!m_device || row < 0) return wxString();
    // A copy taken under the device's lock: an append may move the lines right after.
    if (!m_rows) return m_device->Line(static_cast<size_t>(row));
    wxString text;
    if (static_cast<size_t>(row) < m_rows->size()) m_device->LineByNumber((*m_rows)[static_cast<size_t>(row)], text);
    return text;
}
