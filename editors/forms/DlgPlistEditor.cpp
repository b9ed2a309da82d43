/*
 * Builds the property-list window: a tool bar above a notebook whose first page holds the XML
 * editor and whose second holds a tree list with three columns. It sets up the controls and their
 * layout, then binds events to virtual handlers that a derived class overrides; nothing here fills
 * the pages or keeps them in step. Windows are created from the outside in, since each needs its
 * parent, and the binding comes last.
 */
#include "editors/forms/DlgPlistEditor.h"

#include "editors/forms/EditorFormTools.h"

#include <wx/sizer.h>

DlgPlistEditor::DlgPlistEditor(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                               const wxSize& size, long style, const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    auto* top = new wxBoxSizer(wxVERTICAL);

    m_toolBar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL, "toolbar");
    forms::AddEditingTools(m_toolBar, "Close plist Editor window.(CTRL+Q)", "Close plist Editor window.");
    top->Add(m_toolBar, 0, wxEXPAND, 5);

    m_notebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNB_TOP, "notebook");

    // A page must be a child of the notebook it is added to, so the panel is created with
    // m_notebook as parent and the editor inside the panel.
    m_panelXml = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* xmlSizer = new wxBoxSizer(wxVERTICAL);
    m_editor = new CMyEditor(m_panelXml, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, wxEmptyString);
    // Indentation is made of spaces: with a tab width of 4, Tab at column 6 inserts two spaces and
    // stops at column 8.
    m_editor->SetUseTabs(false);
    m_editor->SetTabWidth(4);
    m_editor->SetIndent(4);
    // With these two off, Tab inserts space even inside a line's indentation, and Backspace
    // deletes one character instead of a whole indent level.
    m_editor->SetTabIndents(false);
    m_editor->SetBackSpaceUnIndents(false);
    m_editor->SetViewEOL(false);
    m_editor->SetViewWhiteSpace(wxSTC_WS_INVISIBLE);
    // A width of 0 hides a margin, so this view shows neither line numbers nor fold marks.
    for (int margin : {0, 1, 2}) m_editor->SetMarginWidth(margin, 0);
    m_editor->SetIndentationGuides(0);
    forms::SetEditorMarkers(m_editor);
    xmlSizer->Add(m_editor, 1, wxEXPAND | wxALL, 1);
    m_panelXml->SetSizer(xmlSizer);
    m_panelXml->Layout();
    // The last argument selects the page; the list page is added with false, so the dialog opens
    // on the XML view.
    m_notebook->AddPage(m_panelXml, "XML View", true);

    m_panelList = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* listSizer = new wxBoxSizer(wxVERTICAL);
    m_treeList = new CMyTreeList(m_panelList, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_FULL_ROW_HIGHLIGHT);
    // Columns are numbered in the order they are added: Key 0, Type 1, Value 2. One put in between
    // would shift the numbers after it.
    m_treeList->AddColumn("Key", 200, wxALIGN_LEFT, -1, true, false);
    m_treeList->AddColumn("Type", 200, wxALIGN_LEFT, -1, true, false);
    m_treeList->AddColumn("Value", 140, wxALIGN_LEFT, -1, true, false);
    listSizer->Add(m_treeList, 1, wxEXPAND | wxALL, 1);
    m_panelList->SetSizer(listSizer);
    m_panelList->Layout();
    m_notebook->AddPage(m_panelList, "List View", false);

    // The proportion of 1 gives the notebook all the height the tool bar leaves.
    top->Add(m_notebook, 1, wxEXPAND | wxALL, 3);
    SetSizer(top);
    Layout();
    Centre(wxBOTH);

    // Bound after the controls and pages are in place, so events raised while building don't reach
    // the handlers. At that time a derived class's overrides would not be in effect yet either.
    m_bindings.Bind(this, wxEVT_CLOSE_WINDOW, &DlgPlistEditor::OnClose, this);
    m_bindings.BindTool(this, wxID_SAVE, wxEVT_MENU, &DlgPlistEditor::OnSave, this);
    // Update events arrive in idle time and let a handler enable or grey the tool. Export and Quit
    // have no such handler, so nothing here changes their state.
    m_bindings.BindTool(this, wxID_SAVE, wxEVT_UPDATE_UI, &DlgPlistEditor::OnUpdateSave, this);
    m_bindings.BindTool(this, wxID_SAVEAS, wxEVT_MENU, &DlgPlistEditor::OnExport, this);
    m_bindings.BindTool(this, wxID_CUT, wxEVT_MENU, &DlgPlistEditor::OnCut, this);
    m_bindings.BindTool(this, wxID_CUT, wxEVT_UPDATE_UI, &DlgPlistEditor::OnUpdateCut, this);
    m_bindings.BindTool(this, wxID_COPY, wxEVT_MENU, &DlgPlistEditor::OnCopy, this);
    m_bindings.BindTool(this, wxID_COPY, wxEVT_UPDATE_UI, &DlgPlistEditor::OnUpdateCopy, this);
    m_bindings.BindTool(this, wxID_PASTE, wxEVT_MENU, &DlgPlistEditor::OnPaste, this);
    m_bindings.BindTool(this, wxID_PASTE, wxEVT_UPDATE_UI, &DlgPlistEditor::OnUpdatePaste, this);
    m_bindings.BindTool(this, wxID_UNDO, wxEVT_MENU, &DlgPlistEditor::OnUndo, this);
    m_bindings.BindTool(this, wxID_UNDO, wxEVT_UPDATE_UI, &DlgPlistEditor::OnUpdateUndo, this);
    m_bindings.BindTool(this, wxID_REDO, wxEVT_MENU, &DlgPlistEditor::OnRedo, this);
    m_bindings.BindTool(this, wxID_REDO, wxEVT_UPDATE_UI, &DlgPlistEditor::OnUpdateRedo, this);
    m_bindings.BindTool(this, wxID_FIND, wxEVT_MENU, &DlgPlistEditor::OnFind, this);
    m_bindings.BindTool(this, wxID_FIND, wxEVT_UPDATE_UI, &DlgPlistEditor::OnUpdateFind, this);
    m_bindings.BindTool(this, editor_ids::FindNext, wxEVT_MENU, &DlgPlistEditor::OnFindNext, this);
    m_bindings.BindTool(this, editor_ids::FindNext, wxEVT_UPDATE_UI, &DlgPlistEditor::OnUpdateFindNext, this);
    m_bindings.BindTool(this, wxID_REPLACE, wxEVT_MENU, &DlgPlistEditor::OnReplace, this);
    m_bindings.BindTool(this, wxID_REPLACE, wxEVT_UPDATE_UI, &DlgPlistEditor::OnUpdateReplace, this);
    m_bindings.BindTool(this, wxID_CANCEL, wxEVT_MENU, &DlgPlistEditor::OnQuit, this);
    m_bindings.Bind(m_notebook, wxEVT_NOTEBOOK_PAGE_CHANGED, &DlgPlistEditor::OnPageChanged, this);
    // Bound on the list itself, because mouse events don't travel up to the parent window as
    // command events do.
    m_bindings.Bind(m_treeList, wxEVT_LEFT_DCLICK, &DlgPlistEditor::OnTreeLeftDClick, this);
}

// The base class destroys the child windows after this body, so the handlers go first and no late
// event calls into a dialog that is partly gone.
DlgPlistEditor::~DlgPlistEditor() { m_bindings.UnbindAll(); }
