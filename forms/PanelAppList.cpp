/*
 * Builds the app panel and wires it up: the constructor creates the tool bar and the list, gives
 * both to a vertical sizer, and then binds the events of tools, search field and list to virtual
 * handlers. The order matters, since each binding needs the item or control it names. User actions
 * thus reach a derived class's overrides, and the destructor takes the bindings away before the
 * controls are deleted.
 */
#include "forms/PanelAppList.h"

#include "forms/FormTools.h"

#include <wx/sizer.h>

using forms::AddFormTool;

PanelAppList::PanelAppList(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                           const wxSize& size, long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name) {
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);

    m_toolBar = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxAUI_TB_TEXT);
    m_toolBar->AddSeparator();
    m_toolRefresh = AddFormTool(m_toolBar, wxID_REFRESH, "Refresh", "arrow_refresh.png",
                                "Refresh App list.");
    m_toolBar->AddSeparator();
    m_toolBrowseAppFiles = AddFormTool(m_toolBar, wxID_EDIT, "Browse App Files", "Edit.png",
                                       "Browse files of selected App.");
    m_toolBar->AddSeparator();
    // The closing true goes with the BindToolDropDown call below: this tool has an arrow part with
    // its own handler besides the plain click.
    m_toolImportDataFiles = AddFormTool(m_toolBar, 1026, "Import Data Files",
                                        "document-import.png", "Import App data files.",
                                        "Import App data files from backup or another device",
                                        true);
    m_toolBar->AddSeparator();
    m_searchCtrl = forms::AddSearchField(m_toolBar, 1036);
    // wxAuiToolBar computes its item layout in Realize, so the tools and the search field must all
    // be added before it.
    m_toolBar->Realize();
    mainSizer->Add(m_toolBar, 0, wxALL | wxEXPAND, 2);

    m_listCtrl = new CDevAppListCtrl(this, 1037, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    mainSizer->Add(m_listCtrl, 1, wxALL | wxEXPAND, 2);

    SetSizer(mainSizer);
    Layout();

    m_bindings.BindTool(this, m_toolRefresh, wxEVT_MENU, &PanelAppList::OnRefresh, this);
    m_bindings.BindTool(this, m_toolBrowseAppFiles, wxEVT_MENU, &PanelAppList::OnBrowseAppFiles,
                        this);
    m_bindings.BindTool(this, m_toolBrowseAppFiles, wxEVT_UPDATE_UI,
                        &PanelAppList::OnUpdateBrowseAppFiles, this);
    m_bindings.BindToolDropDown(this, m_toolImportDataFiles,
                                &PanelAppList::OnImportDataFilesDropDown, this);
    m_bindings.BindTool(this, m_toolImportDataFiles, wxEVT_MENU, &PanelAppList::OnImportDataFiles,
                        this);
    m_bindings.BindTool(this, m_toolImportDataFiles, wxEVT_UPDATE_UI,
                        &PanelAppList::OnUpdateImportDataFiles, this);
    m_bindings.BindSearchField(m_searchCtrl, &PanelAppList::OnSearchCancel, &PanelAppList::OnSearch,
                               this);
    m_bindings.Bind(m_listCtrl, wxEVT_LIST_ITEM_ACTIVATED, &PanelAppList::OnItemActivated, this);
    // The list allows several selected rows, and moving the selection sends a deselect for the old
    // row as well as a select for the new one, so handlers must cope with the state in between.
    m_bindings.Bind(m_listCtrl, wxEVT_LIST_ITEM_DESELECTED, &PanelAppList::OnItemDeselected, this);
    m_bindings.Bind(m_listCtrl, wxEVT_LIST_ITEM_SELECTED, &PanelAppList::OnItemSelected, this);
    m_bindings.Bind(m_listCtrl, wxEVT_RIGHT_DOWN, &PanelAppList::OnListRightDown, this);
}

PanelAppList::~PanelAppList() {
    m_bindings.UnbindAll();
}
