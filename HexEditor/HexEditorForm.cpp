/*
 * Builds the hex editor window, a tool bar above a panel that fills the rest, and connects the
 * window's events to virtual handlers. The panel is created with the file path and does the
 * editing; a derived dialog overrides the handlers and forwards each command to it. Bindings are
 * made last, once the controls exist, and removed first in the destructor.
 */
#include "HexEditor/HexEditorForm.h"

#include "HexEditor/HexEditPanel.h"
#include "forms/FormTools.h"

#include <wx/sizer.h>

HexEditor::HexEditor(wxWindow* parent, const wxString& filePath, wxWindowID id,
                     const wxString& title, const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_toolBar = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxAUI_TB_HORZ_LAYOUT);
    forms::AddFormTool(m_toolBar, wxID_SAVE, "Save", "ToolbarA_03.png",
                       "Save current document.(CTRL+S)", wxString());
    forms::AddFormTool(m_toolBar, wxID_SAVEAS, "Export", "document-export.png",
                       "Export current file.(CTRL+E)", wxString());
    m_toolBar->AddSeparator();
    forms::AddFormTool(m_toolBar, wxID_UNDO, "Undo", "Edit_UndoHS.png", "Undo Changes.(CTRL+Z)",
                       wxString());
    forms::AddFormTool(m_toolBar, wxID_REDO, "Redo", "Edit_RedoHS.png", "Redo Changes.(CTRL+Y)",
                       wxString());
    m_toolBar->AddSeparator();
    forms::AddFormTool(m_toolBar, ID_GOTO, "tool", "goto.png", "Goto specified offset.(CTRL+G)",
                       wxString());
    forms::AddFormTool(m_toolBar, wxID_FIND, "Find", "FindHS.png", "Find content.(CTRL+F)",
                       wxString());
    forms::AddFormTool(m_toolBar, ID_FIND_NEXT, "Find Next", "FindNextHS.png", wxString(),
                       wxString());
    m_toolBar->AddSeparator();
    forms::AddFormTool(m_toolBar, wxID_CANCEL, "Quit", "door_out.png",
                       "Close Hex Editor Window.(CTRL+Q)", wxString());
    // An AUI tool bar sizes and lays out its tools here, so each tool must be added before this
    // call.
    m_toolBar->Realize();
    sizer->Add(m_toolBar, 0, wxEXPAND, 0);

    // The title doubles as the panel's display name, from which Export derives its suggested file
    // name. Proportion 1 below gives the panel the extra height, while the tool bar keeps its own.
    m_hexPanel = new HexEditPanel(this, ID_HEX_PANEL, filePath, title);
    sizer->Add(m_hexPanel, 1, wxALL | wxEXPAND, 5);
    SetSizer(sizer);
    Layout();
    Centre(wxBOTH);

    // The pointers name virtual methods, so a call lands in the derived class's override, although
    // binding happens in the base constructor.
    m_bindings.Bind(this, wxEVT_CLOSE_WINDOW, &HexEditor::OnClose, this);
    m_bindings.BindTool(this, wxID_SAVE, wxEVT_MENU, &HexEditor::OnSave, this);
    // Save, Undo and Redo have a second binding for wxEVT_UPDATE_UI, which lets their tools follow
    // the panel's state; the other tools have none.
    m_bindings.BindTool(this, wxID_SAVE, wxEVT_UPDATE_UI, &HexEditor::OnUpdateSave, this);
    m_bindings.BindTool(this, wxID_SAVEAS, wxEVT_MENU, &HexEditor::OnExport, this);
    m_bindings.BindTool(this, wxID_UNDO, wxEVT_MENU, &HexEditor::OnUndo, this);
    m_bindings.BindTool(this, wxID_UNDO, wxEVT_UPDATE_UI, &HexEditor::OnUpdateUndo, this);
    m_bindings.BindTool(this, wxID_REDO, wxEVT_MENU, &HexEditor::OnRedo, this);
    m_bindings.BindTool(this, wxID_REDO, wxEVT_UPDATE_UI, &HexEditor::OnUpdateRedo, this);
    m_bindings.BindTool(this, ID_GOTO, wxEVT_MENU, &HexEditor::OnGoto, this);
    m_bindings.BindTool(this, wxID_FIND, wxEVT_MENU, &HexEditor::OnFind, this);
    m_bindings.BindTool(this, ID_FIND_NEXT, wxEVT_MENU, &HexEditor::OnFindNext, this);
    m_bindings.BindTool(this, wxID_CANCEL, wxEVT_MENU, &HexEditor::OnQuit, this);
}

// By now the derived dialog is already destroyed. Unbinding before wxDialog's own destructor runs
// keeps late window events from reaching handlers of a half-destroyed object.
HexEditor::~HexEditor() { m_bindings.UnbindAll(); }
