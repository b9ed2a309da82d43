// The device file explorer's pop-up menus: the list's and the tree's context menus and the
// drop-down menus of the Open and Import tools. Each item carries the command id of a tool or
// panel command; the panel's handlers and update handlers of that id serve it.
#include "device/browsers/FileExplorer.h"

#include "device/records/DeviceRecords.h"
#include "controls/MenuEntries.h"
#include "device/browsers/BrowserCommon.h"

#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/utils.h>

namespace {

const MenuEntries kListMenu{{wxID_SELECTALL, "Select all"},
                            {0, nullptr},
                            {wxID_DELETE, "Delete selected item(s)"},
                            {0, nullptr},
                            {1025, "Export selected item(s)"},
                            {1026, "Import files(s)"},
                            {2001, "Import folder"},
                            {0, nullptr},
                            {wxID_OPEN, "Open with Built-in Editor"},
                            {2000, "Open with System Default Editor"},
                            {0, nullptr},
                            {wxID_EDIT, "Rename selected item"}};
const MenuEntries kTreeMenu{{1025, "Export folder"},   {0, nullptr}, {1026, "Import File(s)"},
                            {2001, "Import a Folder"}, {0, nullptr}, {wxID_DELETE, "Delete"}};
const MenuEntries kImportMenu{{1026, "Import File(s)"}, {2001, "Import Folder"}};
const MenuEntries kOpenMenu{{wxID_OPEN, "With Built-In Editor"}, {2000, "With System Default Editor"}};

}  // namespace

void CFileExplorer::OnListRightDown(wxMouseEvent& event) {
    SelectRowUnderPointer(m_listCtrl, event.GetPosition());
    m_listCtrl->SetFocus();
    wxMenu menu;
    AppendMenuEntries(menu, kListMenu);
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
    AppendMenuEntries(menu, kTreeMenu);
    ShowBrowserMenu(this, menu, ScreenToClient(m_treeCtrl->ClientToScreen(event.GetPoint())));
}

void CFileExplorer::OnImportDropDown(wxAuiToolBarEvent&) {
    wxMenu menu;
    AppendMenuEntries(menu, kImportMenu);
    ShowToolDropDown(this, m_toolBar, 1026, menu);
}

void CFileExplorer::OnOpenDropDown(wxAuiToolBarEvent&) {
    wxMenu menu;
    AppendMenuEntries(menu, kOpenMenu);
    ShowToolDropDown(this, m_toolBar, wxID_OPEN, menu);
}
