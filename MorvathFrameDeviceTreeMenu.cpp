// The device tree's context menu (Eject, Backup now, Restore from backup) and Eject, which puts
// the selected node's device into deep sleep.
#include "DeviceTree.h"
#include "MorvathFrame.h"
#include "device/CiDevice.h"

#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/utils.h>

void MorvathFrame::OnDeviceTreeItemMenu(wxTreeEvent& event) {
    const wxTreeItemId item = event.GetItem();
    if (!item.IsOk()) return;
    // The commands act on the selection: the clicked node becomes it first.
    if (m_deviceTree->GetSelection() != item) m_deviceTree->SelectItem(item);
    wxMenu menu;
    menu.Append(ID_EJECT, _("Eject"));
    menu.AppendSeparator();
    menu.Append(ID_BACKUP, _("Backup now"));
    menu.Append(ID_RESTORE, _("Restore from backup"));
    PopupDeviceTreeMenu(&menu, event.GetPoint() + m_panelDevices->GetPosition());
}

void MorvathFrame::PopupDeviceTreeMenu(wxMenu* menu, const wxPoint& position) { PopupMenu(menu, position); }

void MorvathFrame::OnEject(wxCommandEvent& /*event*/) {
    const CMyDevTreeData* data = DeviceTreeData(DeviceNodeOf(m_deviceTree->GetSelection()));
    if (!data) return;
    wxBusyCursor busy;
    // A device that doesn't answer keeps the reason in its error text; nothing is shown.
    if (data->m_device) data->m_device->Sleep();
}
