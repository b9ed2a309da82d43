/*
 * Sets up the voice memo panel: a tool bar with a search field above a report list. Tools, field
 * and list are created first, then placed in a sizer, and then bound to the panel's handlers
 * through m_bindings, which the destructor empties. Each of the four tools has two handlers, one
 * for the command and one for its enabled state.
 */
#include "forms/PanelVoiceMemo.h"

#include "forms/FormTools.h"

#include <wx/sizer.h>

using forms::AddFormTool;

PanelVoiceMemo::PanelVoiceMemo(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                               const wxSize& size, long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name) {
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);

    // wxAUI_TB_TEXT draws the labels with the images; without it the tools would show images only.
    m_toolBar = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxAUI_TB_TEXT);
    m_toolOpen = AddFormTool(m_toolBar, wxID_OPEN, "Open", "Edit.png",
                             "Open selected voice memo file.");
    m_toolDelete = AddFormTool(m_toolBar, wxID_DELETE, "Delete", "phone-delete.png",
                               "Remove selected voice memo from backup.");
    m_toolBar->AddSeparator();
    m_toolExport = AddFormTool(m_toolBar, 1025, "Export", "document-export.png",
                               "Export selected voice memo(s) to a folder on computer.");
    m_toolBar->AddSeparator();
    m_toolRestore = AddFormTool(m_toolBar, 1002, "Restore", "restore.png",
                                "Restore voice memo to device.");
    // No arrow on Restore: nothing handles its drop-down, and a dead arrow would puzzle the user.
    m_toolBar->AddSeparator();
    m_searchCtrl = forms::AddSearchField(m_toolBar, wxID_ANY);
    // Has to come after the search field is added, or the bar would be measured without it.
    m_toolBar->Realize();
    mainSizer->Add(m_toolBar, 0, wxALL | wxEXPAND, 2);

    // Without wxLC_SINGLE_SEL several rows can be selected at once, so the handlers have to cope
    // with none, one or many.
    m_listCtrl = new CCommonSortListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                         wxLC_REPORT);
    mainSizer->Add(m_listCtrl, 1, wxALL | wxEXPAND, 2);

    SetSizer(mainSizer);
    Layout();

    m_bindings.BindTool(this, m_toolOpen, wxEVT_MENU, &PanelVoiceMemo::OnOpen, this);
    m_bindings.BindTool(this, m_toolOpen, wxEVT_UPDATE_UI, &PanelVoiceMemo::OnUpdateOpen, this);
    m_bindings.BindTool(this, m_toolDelete, wxEVT_MENU, &PanelVoiceMemo::OnDelete, this);
    m_bindings.BindTool(this, m_toolDelete, wxEVT_UPDATE_UI, &PanelVoiceMemo::OnUpdateDelete, this);
    m_bindings.BindTool(this, m_toolExport, wxEVT_MENU, &PanelVoiceMemo::OnExport, this);
    m_bindings.BindTool(this, m_toolExport, wxEVT_UPDATE_UI, &PanelVoiceMemo::OnUpdateExport, this);
    m_bindings.BindTool(this, m_toolRestore, wxEVT_MENU, &PanelVoiceMemo::OnRestore, this);
    m_bindings.BindTool(this, m_toolRestore, wxEVT_UPDATE_UI, &PanelVoiceMemo::OnUpdateRestore,
                        this);
    // The cancel handler is passed first, then the search and update handlers.
    m_bindings.BindSearchField(m_searchCtrl, &PanelVoiceMemo::OnSearchCancel,
                               &PanelVoiceMemo::OnSearch, &PanelVoiceMemo::OnUpdateSearch, this);
    // Activating a row has its own handler and does not pass through OnOpen.
    m_bindings.Bind(m_listCtrl, wxEVT_LIST_ITEM_ACTIVATED, &PanelVoiceMemo::OnItemActivated, this);
    // Mouse events do not climb to parent windows, so this one has to be bound on the list itself.
    m_bindings.Bind(m_listCtrl, wxEVT_RIGHT_DOWN, &PanelVoiceMemo::OnListRightDown, this);
}

PanelVoiceMemo::~PanelVoiceMemo() {
    m_bindings.UnbindAll();
}
