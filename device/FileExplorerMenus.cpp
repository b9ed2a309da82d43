// The device file explorer's pop-up menus: the list's and the tree's context menus and the
// drop-down menus of the Open and Import tools. Each item carries the command id of a tool or
// panel command; the panel's handlers and update handlers of that id serve it.
#include "device/FileExplorer.h"

#include "backup/DeviceRecords.h"
#include "device/BrowserCommon.h"

#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/utils.h>

void CFileExplorer::OnListRightDown(wxMouseEvent& event) {
    SelectRowUnderPointer(m_listCtrl, event.GetPosition());
    m_listCtrl->SetFocus();
    wxMenu menu;
    menu.Append(wxID_SELECTALL, _("Select all"));
    menu.AppendSeparator();
    menu.Append(wxID_DELETE, _("Delete selected item(s)"));
    menu.AppendSeparator();
    menu.Append(1025, _("Export selected item(s)"));
    menu.Append(1026, _("Import files(s)"));
    menu.Append(2001, _("Import folder"));
    menu.AppendSeparator();
    menu.Append(wxID_OPEN, _("Open with Built-in Editor"));
    menu.Append(2000, _("Open with System Default Editor"));
    menu.AppendSeparator();
    menu.Append(wxID_EDIT, _("Rename selected item"));
    if (m_listCtrl->GetSelectedItemCount() == 1 && !m_searchText.empty()) {
        CDevFileNode* node = RowNode(FirstSelectedRow());
        menu.AppendSeparator();
        menu.Append(2002, node && node->IsDirectory() ? _("Goto folder location") : _("Goto file location"));
    }
    ShowBrowserMenu(this, menu, ScreenToClient(wxGetMousePosition()));
}

void CFileExplorer::OnTreeItemMenu(wxTreeEvent& event) {
    m_treeCtrl->SelectItem(event.GetItem());
    // The commands below go by the focus: they are the tree's now.
    m_treeCtrl->SetFocus();
    wxMenu menu;
    menu.Append(1025, _("Export folder"));
    menu.AppendSeparator();
    menu.Append(1026, _("Import File(s)"));
    menu.Append(2001, _("Import a Folder"));
    menu.AppendSeparator();
    menu.Append(wxID_DELETE, _("Delete"));
    ShowBrowserMenu(this, menu, ScreenToClient(m_treeCtrl->ClientToScreen(event.GetPoint())));
}

void CFileExplorer::OnImportDropDown(wxAuiToolBarEvent&) {
    wxMenu menu;
    menu.Append(1026, _("Import File(s)"));
    menu.Append(2001, _("Import Folder"));
    ShowToolDropDown(this, m_toolBar, 1026, menu);
}

void CFileExplorer::OnOpenDropDown(wxAuiToolBarEvent&) {
    wxMenu menu;
    menu.Append(wxID_OPEN, _("With Built-In Editor"));
    menu.Append(2000, _("With System Default Editor"));
    ShowToolDropDown(this, m_toolBar, wxID_OPEN, menu);
}
