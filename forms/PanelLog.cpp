/*
 * Builds the log panel in its constructor, a toolbar above a list, then ties the controls' events
 * to virtual handlers that a derived class can override; the destructor takes the bindings away
 * again.
 */
#include "forms/PanelLog.h"

#include "forms/FormTools.h"

#include <wx/sizer.h>

using forms::AddFormTool;

PanelLog::PanelLog(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                   long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name) {
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);

    m_toolBar = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxAUI_TB_TEXT);
    m_toolBar->AddSeparator();
    m_toolExport = AddFormTool(m_toolBar, 1025, "Export", "document-export.png",
                               "Export selected item(s) to a folder on computer.");
    m_toolBar->AddSeparator();
    m_searchCtrl = forms::AddSearchField(m_toolBar, 1036);
    m_toolBar->Realize();
    mainSizer->Add(m_toolBar, 0, wxALL | wxEXPAND, 2);

    // With wxLC_VIRTUAL the control stores no rows and asks for text by row index, so a long log
    // needs no item per line. wxLC_NO_SORT_HEADER makes the column headers unclickable.
    m_listCtrl = new CSysLogListCtrl(this, 1039, wxDefaultPosition, wxDefaultSize,
                                     wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_SORT_HEADER);
    mainSizer->Add(m_listCtrl, 1, wxALL | wxEXPAND, 2);

    SetSizer(mainSizer);
    Layout();

    m_bindings.BindTool(this, m_toolExport, wxEVT_MENU, &PanelLog::OnExport, this);
    m_bindings.BindTool(this, m_toolExport, wxEVT_UPDATE_UI, &PanelLog::OnUpdateExport, this);
    m_bindings.BindSearchField(m_searchCtrl, &PanelLog::OnSearchCancel, &PanelLog::OnSearch, this);
    m_bindings.Bind(m_listCtrl, wxEVT_RIGHT_DOWN, &PanelLog::OnListRightDown, this);
}

PanelLog::~PanelLog() {
    // Runs before the wxPanel destructor deletes the child controls, so a late event from them
    // cannot reach a half-destroyed panel.
    m_bindings.UnbindAll();
}
