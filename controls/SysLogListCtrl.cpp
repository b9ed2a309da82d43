#include "controls/SysLogListCtrl.h"

#include "controls/DeviceRecords.h"

CSysLogListCtrl::CSysLogListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                 const wxSize& size, long style)
    : wxListCtrl(parent, id, pos, size, style, wxDefaultValidator, "listCtrl") {}

CSysLogListCtrl::~CSysLogListCtrl() = default;

wxString CSysLogListCtrl::OnGetItemText(long row, long /*column*/) const {
    if (!m_device || row < 0) return wxString();
    wxCriticalSectionLocker hold(m_device->m_lock);
    if (static_cast<size_t>(row) >= m_device->m_logLines.GetCount()) return wxString();
    // A copy taken under the lock: an append may move the array right after.
    return m_device->m_logLines[row];
}
