#pragma once
// The hex editor: a modal dialog that views and edits one local file as raw bytes. The caller
// shows it with ShowModal and destroys it; the file changes only when the user saves (the Save
// tool, Ctrl+S, or Yes when closing), so a caller can tell a change by the file's modification
// time.

#include "HexEditor/HexEditorForm.h"

class HexEditorDialog : public HexEditor {
public:
    HexEditorDialog(wxWindow* parent, const wxString& filePath, const wxString& fileName);
    ~HexEditorDialog() override;

protected:
    void OnClose(wxCloseEvent& event) override;
    void OnSave(wxCommandEvent& event) override;
    void OnUpdateSave(wxUpdateUIEvent& event) override;
    void OnExport(wxCommandEvent& event) override;
    void OnUndo(wxCommandEvent& event) override;
    void OnUpdateUndo(wxUpdateUIEvent& event) override;
    void OnRedo(wxCommandEvent& event) override;
    void OnUpdateRedo(wxUpdateUIEvent& event) override;
    void OnGoto(wxCommandEvent& event) override;
    void OnFind(wxCommandEvent& event) override;
    void OnFindNext(wxCommandEvent& event) override;
    void OnQuit(wxCommandEvent& event) override;

    // Close box, Quit and Ctrl+Q: asks to save a changed file, then closes.
    void OnCloseOrQuit();

    wxString m_FilePath;
    wxString m_FileName;
};
