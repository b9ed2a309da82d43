/*
 * Creates the recent-email page, a toolbar over one list that fills the rest of the panel, and
 * connects both to virtual handlers. There is no open tool, no preview and no activation binding:
 * the page reacts to its tools, the search field and a right click on the list. The constructor
 * finishes the layout before it binds, and the destructor unbinds.
 */
#include "forms/PanelRecentEmail.h"

#include "forms/FormTools.h"

#include <wx/sizer.h>

using forms::AddFormTool;

PanelRecentEmail::PanelRecentEmail(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                   const wxSize& size, long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name) {
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);

    // This toolbar carries the fixed id 1029, while the list below takes an automatic one.
    m_toolBar = new wxAuiToolBar(this, 1029, wxDefaultPosition, wxDefaultSize, wxAUI_TB_TEXT);
    m_toolDelete = AddFormTool(m_toolBar, wxID_DELETE, "Delete", "phone-delete.png",
                               "Delete selected item(s).");
    m_toolBar->AddSeparator();
    m_toolExport = AddFormTool(m_toolBar, 1025, "Export", "document-export.png",
                               "Export recent emails to a file on computer.", true);
    m_toolBar->AddSeparator();
    m_toolRestore = AddFormTool(m_toolBar, 1002, "Restore", "restore.png",
                                "Restore recent emails from computer to device.");
    m_toolBar->AddSeparator();
    m_searchCtrl = forms::AddSearchField(m_toolBar, wxID_ANY);
    m_toolBar->Realize();
    mainSizer->Add(m_toolBar, 0, wxALL | wxEXPAND, 2);

    // A virtual list is told its number of rows and then asks for the text it has to draw.
    // Multiple selection stays on, matching a delete tool that takes several items.
    m_listCtrl = new CCommonSortListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                         wxLC_REPORT | wxLC_VIRTUAL);
    mainSizer->Add(m_listCtrl, 1, wxALL | wxEXPAND, 2);

    SetSizer(mainSizer);
    Layout();

    m_bindings.BindTool(this, m_toolDelete, wxEVT_MENU, &PanelRecentEmail::OnDelete, this);
    m_bindings.BindTool(this, m_toolDelete, wxEVT_UPDATE_UI, &PanelRecentEmail::OnUpdateDelete,
                        this);
    // Export has two entry points: this one takes a wxAuiToolBarEvent, which can tell whether the
    // arrow was hit, and OnExport takes the plain click.
    m_bindings.BindToolDropDown(this, m_toolExport, &PanelRecentEmail::OnExportDropDown, this);
    m_bindings.BindTool(this, m_toolExport, wxEVT_MENU, &PanelRecentEmail::OnExport, this);
    m_bindings.BindTool(this, m_toolExport, wxEVT_UPDATE_UI, &PanelRecentEmail::OnUpdateExport,
                        this);
    m_bindings.BindTool(this, m_toolRestore, wxEVT_MENU, &PanelRecentEmail::OnRestore, this);
    m_bindings.BindTool(this, m_toolRestore, wxEVT_UPDATE_UI, &PanelRecentEmail::OnUpdateRestore,
                        this);
    m_bindings.BindSearchField(m_searchCtrl, &PanelRecentEmail::OnSearchCancel,
                               &PanelRecentEmail::OnSearch, &PanelRecentEmail::OnUpdateSearch,
                               this);
    m_bindings.Bind(m_listCtrl, wxEVT_RIGHT_DOWN, &PanelRecentEmail::OnListRightDown, this);
}

PanelRecentEmail::~PanelRecentEmail() {
    // Detaches the handlers before the base destructor tears down the toolbar and list.
    m_bindings.UnbindAll();
}
