/*
 * Creates the bookmarks page: a toolbar with a search field over a tree that takes all the
 * remaining height. A tree replaces the flat list because bookmarks are nested in folders. After
 * the layout, the tools, the search field and the tree are bound to virtual handlers for a derived
 * page to override. The destructor releases the bindings while the controls still exist.
 */
#include "forms/PanelSarariBookmarks.h"

#include "forms/FormTools.h"

#include <wx/sizer.h>

using forms::AddFormTool;

PanelSarariBookmarks::PanelSarariBookmarks(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                           const wxSize& size, long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name) {
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);

    m_toolBar = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxAUI_TB_TEXT);
    m_toolOpen = AddFormTool(m_toolBar, wxID_OPEN, "Open", "Web.png",
                             "Open the URL of current item with default browser.");
    m_toolDelete = AddFormTool(m_toolBar, wxID_DELETE, "Delete", "phone-delete.png",
                               "Delete selected item.");
    m_toolBar->AddSeparator();
    // This is the one tool created with a final true, and the one with a drop-down binding further
    // down.
    m_toolExport = AddFormTool(m_toolBar, 1025, "Export", "document-export.png",
                               "Export Safari Bookmarks to a file on computer.", true);
    m_toolBar->AddSeparator();
    m_toolRestore = AddFormTool(m_toolBar, 1002, "Restore", "restore.png",
                                "Restore Safari Bookmarks from computer to device.");
    m_toolBar->AddSeparator();
    m_searchCtrl = forms::AddSearchField(m_toolBar, wxID_ANY);
    m_toolBar->Realize();
    mainSizer->Add(m_toolBar, 0, wxALL | wxEXPAND, 2);

    // wxTR_MULTIPLE is not among the styles, so selection is meant to be single, in line with the
    // open and delete tools, which speak of one item. Full-row highlight marks the whole line and
    // not just the label.
    m_treeList = new xxTreeListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxTR_LINES_AT_ROOT | wxTR_TWIST_BUTTONS | wxTR_ROW_LINES |
                                   wxTR_FULL_ROW_HIGHLIGHT);
    // Proportion 1 hands the tree the height that the toolbar, added with 0, leaves over.
    mainSizer->Add(m_treeList, 1, wxALL | wxEXPAND, 2);

    SetSizer(mainSizer);
    // Places the controls at once with the sizer just set, without waiting for the first size
    // event.
    Layout();

    m_bindings.BindTool(this, m_toolOpen, wxEVT_MENU, &PanelSarariBookmarks::OnOpen, this);
    m_bindings.BindTool(this, m_toolOpen, wxEVT_UPDATE_UI, &PanelSarariBookmarks::OnUpdateOpen,
                        this);
    m_bindings.BindTool(this, m_toolDelete, wxEVT_MENU, &PanelSarariBookmarks::OnDelete, this);
    m_bindings.BindTool(this, m_toolDelete, wxEVT_UPDATE_UI, &PanelSarariBookmarks::OnUpdateDelete,
                        this);
    // Kept apart from the click binding on the next line, since the two events have different
    // classes and need different handler signatures.
    m_bindings.BindToolDropDown(this, m_toolExport, &PanelSarariBookmarks::OnExportDropDown, this);
    m_bindings.BindTool(this, m_toolExport, wxEVT_MENU, &PanelSarariBookmarks::OnExport, this);
    m_bindings.BindTool(this, m_toolExport, wxEVT_UPDATE_UI, &PanelSarariBookmarks::OnUpdateExport,
                        this);
    m_bindings.BindTool(this, m_toolRestore, wxEVT_MENU, &PanelSarariBookmarks::OnRestore, this);
    m_bindings.BindTool(this, m_toolRestore, wxEVT_UPDATE_UI,
                        &PanelSarariBookmarks::OnUpdateRestore, this);
    m_bindings.BindSearchField(m_searchCtrl, &PanelSarariBookmarks::OnSearchCancel,
                               &PanelSarariBookmarks::OnSearch,
                               &PanelSarariBookmarks::OnUpdateSearch, this);
    m_bindings.Bind(m_treeList, wxEVT_RIGHT_DOWN, &PanelSarariBookmarks::OnTreeRightDown, this);
    // Activation, by double click or Enter, arrives as a wxTreeEvent that names the item, so it
    // has its own handler and does not share OnOpen.
    m_bindings.Bind(m_treeList, wxEVT_TREE_ITEM_ACTIVATED, &PanelSarariBookmarks::OnTreeItemActivated, this);
}

PanelSarariBookmarks::~PanelSarariBookmarks() {
    // The tree can send events while it is being deleted, so its handlers are detached before that
    // begins.
    m_bindings.UnbindAll();
}
