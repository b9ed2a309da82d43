/*
 * Builds the database window, a tool bar above a splitter with a tree on the left and a read-only
 * grid on the right, and routes its events to virtual handlers for a derived class to override.
 * The handlers are bound once the controls stand and released in the destructor, before the base
 * class destroys the child windows. The splitter's idle handler is apart from m_bindings: it runs
 * once and removes itself.
 */
#include "editors/forms/DbEditorForm.h"

#include "forms/FormTools.h"

#include <wx/sizer.h>

dbEditorDlg::dbEditorDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                         const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    auto* top = new wxBoxSizer(wxVERTICAL);

    m_toolBar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL, "toolbar");
    m_toolBar->AddTool(wxID_SAVEAS, "Export", forms::FormImage("document-export.png"), wxNullBitmap, wxITEM_NORMAL,
                       "Export current table/database.(CTRL+E)", wxEmptyString);
    m_toolBar->AddTool(wxID_CANCEL, "Quit", forms::FormImage("door_out.png"), wxNullBitmap, wxITEM_NORMAL,
                       "Close Database Editor Window.(CTRL+Q)", wxEmptyString);
    // Has to follow the AddTool calls; tools added later don't show until it is called again.
    m_toolBar->Realize();
    // No border side is flagged, so the 5 adds no space; the same holds for the other sizer items
    // here.
    top->Add(m_toolBar, 0, wxEXPAND, 5);

    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    m_splitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_3D, "splitter");
    m_splitter->Bind(wxEVT_IDLE, &dbEditorDlg::OnSplitterIdle, this);

    // Both panels are children of the splitter, as SplitVertically requires of its panes.
    m_panelTree = new wxPanel(m_splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    auto* treeSizer = new wxBoxSizer(wxVERTICAL);
    m_treeCtrl = new wxTreeCtrl(m_panelTree, 1000, wxDefaultPosition, wxDefaultSize, wxTR_DEFAULT_STYLE,
                                wxDefaultValidator, "treeCtrl");
    treeSizer->Add(m_treeCtrl, 1, wxEXPAND, 5);
    forms::FinishPanel(m_panelTree, treeSizer);

    m_panelGrid = new wxPanel(m_splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    auto* gridSizer = new wxBoxSizer(wxVERTICAL);
    m_grid = new wxGrid(m_panelGrid, 1001, wxDefaultPosition, wxDefaultSize, 0, "grid");
    // Gives the grid its own string table, which may be done once per grid. It starts with no rows
    // and no columns.
    m_grid->CreateGrid(0, 0);
    // Cells can be selected but not changed by typing.
    m_grid->EnableEditing(false);
    m_grid->EnableGridLines(true);
    m_grid->EnableDragGridSize(false);
    m_grid->SetMargins(0, 0);
    m_grid->EnableDragColMove(false);
    m_grid->EnableDragColSize(true);
    m_grid->SetColLabelSize(30);
    m_grid->SetColLabelAlignment(wxALIGN_CENTER, wxALIGN_CENTER);
    m_grid->EnableDragRowSize(true);
    m_grid->SetRowLabelSize(80);
    m_grid->SetRowLabelAlignment(wxALIGN_CENTER, wxALIGN_CENTER);
    m_grid->SetDefaultCellAlignment(wxALIGN_LEFT, wxALIGN_TOP);
    gridSizer->Add(m_grid, 1, wxEXPAND, 5);
    forms::FinishPanel(m_panelGrid, gridSizer);

    m_splitter->SplitVertically(m_panelTree, m_panelGrid, 237);
    middle->Add(m_splitter, 1, wxEXPAND, 5);
    top->Add(middle, 1, wxEXPAND, 5);

    SetSizer(top);
    Layout();
    Centre(wxBOTH);

    // These pointers name virtual methods, so a derived class's override is what runs, with no
    // binding of its own.
    m_bindings.Bind(this, wxEVT_CLOSE_WINDOW, &dbEditorDlg::OnClose, this);
    m_bindings.BindTool(this, wxID_SAVEAS, wxEVT_MENU, &dbEditorDlg::OnExport, this);
    m_bindings.BindTool(this, wxID_CANCEL, wxEVT_MENU, &dbEditorDlg::OnQuit, this);
    m_bindings.Bind(m_treeCtrl, wxEVT_TREE_SEL_CHANGED, &dbEditorDlg::OnTreeSelChanged, this);
}

dbEditorDlg::~dbEditorDlg() { m_bindings.UnbindAll(); }

void dbEditorDlg::OnSplitterIdle(wxIdleEvent&) {
    // The position asked for at the split may have been adjusted while the splitter was still
    // small, so it is set again on the first idle event, when the layout has been done.
    m_splitter->SetSashPosition(237);
    // Without this, each idle event would move the sash back to 237 and undo the user's dragging.
    m_splitter->Unbind(wxEVT_IDLE, &dbEditorDlg::OnSplitterIdle, this);
}
