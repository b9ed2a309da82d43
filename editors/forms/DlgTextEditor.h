/*
 * Holds the text window's two controls and the virtual handlers its constructor binds. The
 * defaults skip their events, so a derived class overrides the commands it carries out and leaves
 * the rest to the toolkit.
 */
#pragma once
// Form: the text editor dialog, a tool bar above the editing control.

#include "editors/TextEditorCtrl.h"
#include "forms/FormBindings.h"

#include <wx/dialog.h>
#include <wx/toolbar.h>

class DlgTextEditor : public wxDialog {
public:
    DlgTextEditor(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                  long style, const wxString& name);
    ~DlgTextEditor() override;

    // Both controls are children of the dialog and are deleted with it, so these pointers stay
    // valid for its lifetime and need no delete.
    wxToolBar* m_toolBar;
    CMyTextEditor* m_textEditor;

protected:
    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnSave(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateSave(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnExport(wxCommandEvent& event) { event.Skip(); }
    // Unless overridden, the command is treated as unhandled and goes on up the chain of parents.
    virtual void OnCut(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCopy(wxCommandEvent& event) { event.Skip(); }
    virtual void OnPaste(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUndo(wxCommandEvent& event) { event.Skip(); }
    // Left as it is, this changes nothing about the Undo tool's state.
    virtual void OnUpdateUndo(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnRedo(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateRedo(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnFind(wxCommandEvent& event) { event.Skip(); }
    virtual void OnFindNext(wxCommandEvent& event) { event.Skip(); }
    virtual void OnReplace(wxCommandEvent& event) { event.Skip(); }
    virtual void OnQuit(wxCommandEvent& event) { event.Skip(); }

    FormBindings m_bindings;  // last member: released before the controls go
};
