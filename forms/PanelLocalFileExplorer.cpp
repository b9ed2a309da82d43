/*
 * Builds a two-pane file browser under a tool bar: a tree on the left, a file list on the right
 * and a splitter between them. Tool, search, tree and list events go to the panel's handlers
 * through m_bindings, which the destructor clears. One binding is separate: the splitter's idle
 * handler sets the sash once the window has been laid out and then removes itself.
 */
#include "forms/PanelLocalFileExplorer.h"

#include "forms/FormTools.h"

#include <wx/sizer.h>

using forms::AddFormTool;

PanelLocalFileExplorer::PanelLocalFileExplorer(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                               const wxSize& size, long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name) {
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);

    m_toolBar = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxAUI_TB_TEXT);
    m_toolBar->AddSeparator();
    m_toolRefresh = AddFormTool(m_toolBar, wxID_REFRESH, "Refresh", "arrow_refresh.png",
                                wxEmptyString);
    m_toolBar->AddSeparator();
    // The true gives the tool a drop-down part, served by OnOpenDropDown; the click itself goes to
    // OnOpen.
    m_toolOpen = AddFormTool(m_toolBar, wxID_OPEN, "Open", "Edit.png",
                             "Open current item for view and edit.", true);
    m_toolDelete = AddFormTool(m_toolBar, wxID_DELETE, "Delete", "phone-delete.png",
                               "Delete selected item(s).");
    m_toolBar->AddSeparator();
    m_toolExport = AddFormTool(m_toolBar, 1025, "Export", "document-export.png",
                               "Export selected item(s) to a folder on computer.");
    m_toolBar->AddSeparator();
    m_searchCtrl = forms::AddSearchField(m_toolBar, 1036);
    m_toolBar->Realize();
    mainSizer->Add(m_toolBar, 0, wxALL | wxEXPAND, 2);

    m_splitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_3D,
                                      "splitter");
    // Bound directly and not through m_bindings, because the handler lives only until the first
    // idle event and unbinds itself.
    m_splitter->Bind(wxEVT_IDLE, &PanelLocalFileExplorer::OnSplitterIdle, this);

    m_panelTree = new wxPanel(m_splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel");
    // The splitter respects a pane's minimum width, so the sash cannot be dragged to leave the
    // tree less than 200 pixels.
    m_panelTree->SetMinSize(wxSize(200, -1));
    m_treeCtrl = new wxTreeCtrl(m_panelTree, 1038, wxDefaultPosition, wxDefaultSize,
                                wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_FULL_ROW_HIGHLIGHT |
                                    wxBORDER_SUNKEN | wxTAB_TRAVERSAL,
                                wxDefaultValidator, "treeCtrl");
    m_treeCtrl->SetMinSize(wxSize(200, -1));
    forms::FillPane(m_panelTree, m_treeCtrl);

    m_panelList = new wxPanel(m_splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL, "panel");
    // Without wxLC_SINGLE_SEL the list allows several selected rows, while the tree, created
    // without wxTR_MULTIPLE, has one selected item at a time.
    m_listCtrl = new CLocalFileListCtrl(m_panelList, 1039, wxDefaultPosition, wxDefaultSize,
                           wxLC_REPORT);
    forms::FillPane(m_panelList, m_listCtrl);

    // The splitter may not have its final size yet, so this 200 can be lost in the first layouts;
    // OnSplitterIdle sets it again.
    m_splitter->SplitVertically(m_panelTree, m_panelList, 200);
    mainSizer->Add(m_splitter, 1, wxEXPAND, 5);

    SetSizer(mainSizer);
    Layout();

    m_bindings.BindTool(this, m_toolRefresh, wxEVT_MENU, &PanelLocalFileExplorer::OnRefresh, this);
    m_bindings.BindTool(this, m_toolRefresh, wxEVT_UPDATE_UI,
                        &PanelLocalFileExplorer::OnUpdateRefresh, this);
    m_bindings.BindToolDropDown(this, m_toolOpen, &PanelLocalFileExplorer::OnOpenDropDown, this);
    m_bindings.BindTool(this, m_toolOpen, wxEVT_MENU, &PanelLocalFileExplorer::OnOpen, this);
    m_bindings.BindTool(this, m_toolOpen, wxEVT_UPDATE_UI, &PanelLocalFileExplorer::OnUpdateOpen,
                        this);
    m_bindings.BindTool(this, m_toolDelete, wxEVT_MENU, &PanelLocalFileExplorer::OnDelete, this);
    m_bindings.BindTool(this, m_toolDelete, wxEVT_UPDATE_UI,
                        &PanelLocalFileExplorer::OnUpdateDelete, this);
    m_bindings.BindTool(this, m_toolExport, wxEVT_MENU, &PanelLocalFileExplorer::OnExport, this);
    m_bindings.BindTool(this, m_toolExport, wxEVT_UPDATE_UI,
                        &PanelLocalFileExplorer::OnUpdateExport, this);
    m_bindings.BindSearchField(m_searchCtrl, &PanelLocalFileExplorer::OnSearchCancel,
                               &PanelLocalFileExplorer::OnSearch, this);
    // Focus and mouse events stay with the window that gets them and do not rise to its parent, so
    // these are bound on the tree and the list themselves.
    m_bindings.Bind(m_treeCtrl, wxEVT_SET_FOCUS, &PanelLocalFileExplorer::OnTreeSetFocus, this);
    m_bindings.Bind(m_treeCtrl, wxEVT_TREE_ITEM_MENU, &PanelLocalFileExplorer::OnTreeItemMenu, this);
    m_bindings.Bind(m_treeCtrl, wxEVT_TREE_SEL_CHANGED, &PanelLocalFileExplorer::OnTreeSelChanged, this);
    m_bindings.Bind(m_listCtrl, wxEVT_LIST_ITEM_ACTIVATED, &PanelLocalFileExplorer::OnItemActivated, this);
    m_bindings.Bind(m_listCtrl, wxEVT_LIST_ITEM_DESELECTED, &PanelLocalFileExplorer::OnItemDeselected, this);
    m_bindings.Bind(m_listCtrl, wxEVT_LIST_ITEM_SELECTED, &PanelLocalFileExplorer::OnItemSelected, this);
    m_bindings.Bind(m_listCtrl, wxEVT_RIGHT_DOWN, &PanelLocalFileExplorer::OnListRightDown, this);
    m_bindings.Bind(m_listCtrl, wxEVT_SET_FOCUS, &PanelLocalFileExplorer::OnListSetFocus, this);
}

PanelLocalFileExplorer::~PanelLocalFileExplorer() {
    // The controls still exist here; they go later, in the base class's destructor, when these
    // handlers must no longer be called.
    m_bindings.UnbindAll();
}

void PanelLocalFileExplorer::OnSplitterIdle(wxIdleEvent&) {
    // By the first idle event the pending size events have been handled, so 200 is applied to the
    // splitter's real width.
    m_splitter->SetSashPosition(200);
    // Without this, each later idle event would pull the sash back to 200 and undo the user's
    // dragging. Unbind needs the same event type, method and object as the Bind call to find the
    // entry.
    m_splitter->Unbind(wxEVT_IDLE, &PanelLocalFileExplorer::OnSplitterIdle, this);
}
