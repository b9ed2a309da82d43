/*
 * Sets up the voicemail panel, with open, delete, export and restore tools and a search field over
 * a report list. The constructor goes from creating the controls to layout to binding, and the
 * later steps use the pointers stored by the earlier ones. User actions then reach the panel's
 * handlers through the bindings kept in m_bindings until the destructor removes them.
 */
#include "forms/PanelVoicemail.h"

#include "forms/FormTools.h"

#include <wx/sizer.h>

using forms::AddFormTool;

PanelVoicemail::PanelVoicemail(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                               const wxSize& size, long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name) {
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);

    m_toolBar = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxAUI_TB_TEXT);
    m_toolOpen = AddFormTool(m_toolBar, wxID_OPEN, "Open", "Edit.png",
                             "Open selected voicemail.");
    m_toolDelete = AddFormTool(m_toolBar, wxID_DELETE, "Delete", "phone-delete.png",
                               "Remove selected voicemail from backup.");
    m_toolBar->AddSeparator();
    m_toolExport = AddFormTool(m_toolBar, 1025, "Export", "document-export.png",
                               "Export selected voicemail(s) to a folder on computer.");
    m_toolBar->AddSeparator();
    // This id is the same as that of the Restore tools on the browser and voice memo panels.
    m_toolRestore = AddFormTool(m_toolBar, 1002, "Restore", "restore.png",
                                "Restore voicemail to device.");
    m_toolBar->AddSeparator();
    m_searchCtrl = forms::AddSearchField(m_toolBar, wxID_ANY);
    m_toolBar->Realize();
    // Proportion 0 keeps the bar at its own height, while wxEXPAND stretches it across the panel's
    // width.
    mainSizer->Add(m_toolBar, 0, wxALL | wxEXPAND, 2);

    m_listCtrl = new CCommonSortListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                         wxLC_REPORT);
    mainSizer->Add(m_listCtrl, 1, wxALL | wxEXPAND, 2);

    // The panel owns the sizer from here on and deletes it; the bar and the list are owned by the
    // panel as its child windows.
    SetSizer(mainSizer);
    Layout();

    m_bindings.BindTool(this, m_toolOpen, wxEVT_MENU, &PanelVoicemail::OnOpen, this);
    // The update handler is asked in idle time, so the tool follows the selection without the list
    // handlers having to enable or disable it.
    m_bindings.BindTool(this, m_toolOpen, wxEVT_UPDATE_UI, &PanelVoicemail::OnUpdateOpen, this);
    m_bindings.BindTool(this, m_toolDelete, wxEVT_MENU, &PanelVoicemail::OnDelete, this);
    m_bindings.BindTool(this, m_toolDelete, wxEVT_UPDATE_UI, &PanelVoicemail::OnUpdateDelete, this);
    m_bindings.BindTool(this, m_toolExport, wxEVT_MENU, &PanelVoicemail::OnExport, this);
    m_bindings.BindTool(this, m_toolExport, wxEVT_UPDATE_UI, &PanelVoicemail::OnUpdateExport, this);
    m_bindings.BindTool(this, m_toolRestore, wxEVT_MENU, &PanelVoicemail::OnRestore, this);
    m_bindings.BindTool(this, m_toolRestore, wxEVT_UPDATE_UI, &PanelVoicemail::OnUpdateRestore,
                        this);
    m_bindings.BindSearchField(m_searchCtrl, &PanelVoicemail::OnSearchCancel,
                               &PanelVoicemail::OnSearch, &PanelVoicemail::OnUpdateSearch, this);
    m_bindings.Bind(m_listCtrl, wxEVT_LIST_ITEM_ACTIVATED, &PanelVoicemail::OnItemActivated, this);
    m_bindings.Bind(m_listCtrl, wxEVT_RIGHT_DOWN, &PanelVoicemail::OnListRightDown, this);
}

PanelVoicemail::~PanelVoicemail() {
    // Has to happen before the base class destroys the bar and the list that the bindings refer
    // to.
    m_bindings.UnbindAll();
}
