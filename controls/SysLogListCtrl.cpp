#include "controls/SysLogListCtrl.h"

#include "backup/DeviceRecords.h"

CSysLogListCtrl::CSysLogListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                 const wxSize& size, long style)
    : wxListCtrl(parent, id, pos, size, style, wxDefaultValidator, "listCtrl") {}

CSysLogListCtrl::~CSysLogListCtrl() = default;

wxString CSysLogListCtrl::OnGetItemText(long row, long /*column*/) const {
    if (!m_device || row < 0) return wxString();
    // A copy taken under the device's lock: an append may move the lines right after.
    return m_device->Line(static_cast<size_t>(row));
}
