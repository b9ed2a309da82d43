/*
 * Builds the plain-text window: a tool bar above one editing control with line numbers and a fold
 * margin. The control gets its tab, margin and fold settings here, its colours later from the
 * derived dialog, and then events are bound to virtual handlers. The destructor releases those
 * bindings while the controls still exist.
 */
#include "editors/forms/DlgTextEditor.h"

#include "editors/forms/EditorFormTools.h"

#include <wx/sizer.h>

DlgTextEditor::DlgTextEditor(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                             const wxSize& size, long style, const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    auto* top = new wxBoxSizer(wxVERTICAL);

    m_toolBar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL);
    forms::AddEditingTools(m_toolBar, "Close Text Editor window.(CTRL+Q)", "Close plist Editor window.");
    top->Add(m_toolBar, 0, wxEXPAND, 5);

    m_textEditor = new CMyTextEditor(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, wxEmptyString);
    // Indentation is made of tab characters; as tab width and indent are both 4, one level is
    // exactly one tab.
    m_textEditor->SetUseTabs(true);
    m_textEditor->SetTabWidth(4);
    m_textEditor->SetIndent(4);
    // Inside a line's indentation, Tab and Backspace move by a whole level.
    m_textEditor->SetTabIndents(true);
    m_textEditor->SetBackSpaceUnIndents(true);
    m_textEditor->SetViewEOL(false);
    m_textEditor->SetViewWhiteSpace(wxSTC_WS_INVISIBLE);
    m_textEditor->SetMarginWidth(2, 0);
    m_textEditor->SetIndentationGuides(1);
    m_textEditor->SetMarginType(1, wxSTC_MARGIN_SYMBOL);
    // Limits this margin to the fold symbols, so other markers don't appear in it.
    m_textEditor->SetMarginMask(1, wxSTC_MASK_FOLDERS);
    m_textEditor->SetMarginWidth(1, 16);
    // Makes a click here raise a margin event; otherwise it would select the line.
    m_textEditor->SetMarginSensitive(1, true);
    // Lexers work out fold levels only with this property on; without them the fold margin stays
    // empty.
    m_textEditor->SetProperty("fold", "1");
    // Draws a line above and below a folded block, so hidden text can be noticed.
    m_textEditor->SetFoldFlags(wxSTC_FOLDFLAG_LINEBEFORE_CONTRACTED | wxSTC_FOLDFLAG_LINEAFTER_CONTRACTED);
    m_textEditor->SetMarginType(0, wxSTC_MARGIN_NUMBER);
    // Wide enough for five digits plus a little room. The text is measured in the line-number
    // style as it stands now; the control doesn't follow a later font change by itself.
    m_textEditor->SetMarginWidth(0, m_textEditor->TextWidth(wxSTC_STYLE_LINENUMBER, "_99999"));
    forms::SetEditorMarkers(m_textEditor);
    top->Add(m_textEditor, 1, wxEXPAND | wxALL, 5);

    SetSizer(top);
    Layout();
    Centre(wxBOTH);

    // Save, Undo and Redo have update handlers as well; the other commands are bound for the click
    // alone, so no handler here greys them.
    m_bindings.Bind(this, wxEVT_CLOSE_WINDOW, &DlgTextEditor::OnClose, this);
    m_bindings.BindTool(this, wxID_SAVE, wxEVT_MENU, &DlgTextEditor::OnSave, this);
    m_bindings.BindTool(this, wxID_SAVE, wxEVT_UPDATE_UI, &DlgTextEditor::OnUpdateSave, this);
    m_bindings.BindTool(this, wxID_SAVEAS, wxEVT_MENU, &DlgTextEditor::OnExport, this);
    m_bindings.BindTool(this, wxID_CUT, wxEVT_MENU, &DlgTextEditor::OnCut, this);
    m_bindings.BindTool(this, wxID_COPY, wxEVT_MENU, &DlgTextEditor::OnCopy, this);
    m_bindings.BindTool(this, wxID_PASTE, wxEVT_MENU, &DlgTextEditor::OnPaste, this);
    m_bindings.BindTool(this, wxID_UNDO, wxEVT_MENU, &DlgTextEditor::OnUndo, this);
    m_bindings.BindTool(this, wxID_UNDO, wxEVT_UPDATE_UI, &DlgTextEditor::OnUpdateUndo, this);
    m_bindings.BindTool(this, wxID_REDO, wxEVT_MENU, &DlgTextEditor::OnRedo, this);
    m_bindings.BindTool(this, wxID_REDO, wxEVT_UPDATE_UI, &DlgTextEditor::OnUpdateRedo, this);
    m_bindings.BindTool(this, wxID_FIND, wxEVT_MENU, &DlgTextEditor::OnFind, this);
    m_bindings.BindTool(this, editor_ids::FindNext, wxEVT_MENU, &DlgTextEditor::OnFindNext, this);
    m_bindings.BindTool(this, wxID_REPLACE, wxEVT_MENU, &DlgTextEditor::OnReplace, this);
    m_bindings.BindTool(this, wxID_CANCEL, wxEVT_MENU, &DlgTextEditor::OnQuit, this);
}

DlgTextEditor::~DlgTextEditor() { m_bindings.UnbindAll(); }
