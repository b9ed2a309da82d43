/*
 * Assembles the call history page from a tool bar above a tree list and routes their events to
 * virtual handlers. Delete, Export and Restore each get a click handler and an update handler, so
 * an override can decide when the tool is enabled. Controls are created first, bound last and
 * unbound in the destructor, because the bindings refer both to the controls and to this panel.
 */
#include "forms/PanelCallHistory.h"

#include "forms/FormTools.h"

#include <wx/sizer.h>

using forms::AddFormTool;

PanelCallHistory::PanelCallHistory(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                   const wxSize& size, long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name) {
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);

    m_toolBar = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxAUI_TB_TEXT);
    m_toolDelete = AddFormTool(m_toolBar, wxID_DELETE, "Delete", "phone-delete.png",
                               "Delete selected item(s).");
    m_toolBar->AddSeparator();
    // Only this tool is created with the true flag, and only it gets a drop-down handler below;
    // the two must be changed together.
    m_toolExport = AddFormTool(m_toolBar, 1025, "Export", "document-export.png",
                               "Export call history to a file on computer.", true);
    m_toolBar->AddSeparator();
    m_toolRestore = AddFormTool(m_toolBar, 1002, "Restore", "restore.png",
                                "Restore call history from computer to device.");
    m_toolBar->AddSeparator();
    m_searchCtrl = forms::AddSearchField(m_toolBar, wxID_ANY);
    m_toolBar->Realize();
    mainSizer->Add(m_toolBar, 0, wxALL | wxEXPAND, 2);

    m_treeList = new xxTreeListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxTR_LINES_AT_ROOT | wxTR_TWIST_BUTTONS | wxTR_MULTIPLE | wxTR_ROW_LINES |
                                   wxTR_FULL_ROW_HIGHLIGHT);
    auto* rowSizer = new wxBoxSizer(wxHORIZONTAL);
    rowSizer->Add(m_treeList, 1, wxALL | wxEXPAND, 2);
    // No border side is named here, so the 5 adds nothing; the tree's gap is the inner 2, which
    // with the tool bar's own 2 puts 4 pixels between them.
    mainSizer->Add(rowSizer, 1, wxEXPAND, 5);

    SetSizer(mainSizer);
    Layout();

    m_bindings.BindTool(this, m_toolDelete, wxEVT_MENU, &PanelCallHistory::OnDelete, this);
    m_bindings.BindTool(this, m_toolDelete, wxEVT_UPDATE_UI, &PanelCallHistory::OnUpdateDelete,
                        this);
    m_bindings.BindToolDropDown(this, m_toolExport, &PanelCallHistory::OnExportDropDown, this);
    m_bindings.BindTool(this, m_toolExport, wxEVT_MENU, &PanelCallHistory::OnExport, this);
    m_bindings.BindTool(this, m_toolExport, wxEVT_UPDATE_UI, &PanelCallHistory::OnUpdateExport,
                        this);
    m_bindings.BindTool(this, m_toolRestore, wxEVT_MENU, &PanelCallHistory::OnRestore, this);
    m_bindings.BindTool(this, m_toolRestore, wxEVT_UPDATE_UI, &PanelCallHistory::OnUpdateRestore,
                        this);
    m_bindings.BindSearchField(m_searchCtrl, &PanelCallHistory::OnSearchCancel,
                               &PanelCallHistory::OnSearch, &PanelCallHistory::OnUpdateSearch,
                               this);
    m_bindings.Bind(m_treeList, wxEVT_RIGHT_DOWN, &PanelCallHistory::OnListRightDown, this);
}

PanelCallHistory::~PanelCallHistory() {
    // Runs while the child controls are still alive; the base class deletes them later, and events
    // they send then no longer reach this panel through these bindings.
    m_bindings.UnbindAll();
}
