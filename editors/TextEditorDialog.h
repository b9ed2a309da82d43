#pragma once
// TextEditorDialog: the modal text editor. It edits one file in place (the dispatcher's
// temporary copy), exports copies and asks before closing with unsaved changes.

#include "editors/forms/DlgTextEditor.h"

class TextEditorDialog : public DlgTextEditor {
public:
    explicit TextEditorDialog(wxWindow* parent);
    ~TextEditorDialog() override;

    // Loads the file and takes the display name as title; a missing file is reported and the
    // dialog stays empty.
    void OpenFile(const wxString& path, const wxString& displayName);

    // Hands a command to the editing control's own handlers.
    virtual void ForwardToEditor(wxCommandEvent& event);

protected:
    void OnClose(wxCloseEvent& event) override;
    void OnSave(wxCommandEvent& event) override;
    void OnUpdateSave(wxUpdateUIEvent& event) override;
    void OnExport(wxCommandEvent& event) override;
    void OnCut(wxCommandEvent& event) override { ForwardToEditor(event); }
    void OnCopy(wxCommandEvent& event) override { ForwardToEditor(event); }
    void OnPaste(wxCommandEvent& event) override { ForwardToEditor(event); }
    void OnUndo(wxCommandEvent& event) override { ForwardToEditor(event); }
    void OnRedo(wxCommandEvent& event) override { ForwardToEditor(event); }
    void OnFind(wxCommandEvent& event) override { ForwardToEditor(event); }
    void OnFindNext(wxCommandEvent& event) override { ForwardToEditor(event); }
    void OnReplace(wxCommandEvent& event) override { ForwardToEditor(event); }
    void OnQuit(wxCommandEvent& event) override;

private:
    void CloseEditor();
    bool m_forwarding = false;
};

// Ends the modal run of an editor dialog (the dispatcher keeps it on its stack, so it is never
// destroyed here), or hides it when it is not modal.
void EndEditorDialog(wxDialog& dialog);
