#pragma once
// plistEditorDialog: the modal property-list editor with its XML page and its list page, kept in
// step when the page changes; it saves the file it was given as an XML property list.

#include "editors/forms/DlgPlistEditor.h"

class plistEditorDialog : public DlgPlistEditor {
public:
    explicit plistEditorDialog(wxWindow* parent);
    ~plistEditorDialog() override;

    // Loads the file into the XML page; a missing file is reported and the dialog stays empty.
    virtual void OpenFile(const wxString& path, const wxString& displayName);
    // Hands a command to the XML page's own handlers.
    virtual void ForwardToEditor(wxCommandEvent& event);

    // Saves (writing the list page's edits first); false after a reported failure.
    bool Save();

    wxString m_displayName;
    wxString m_filePath;

protected:
    void OnClose(wxCloseEvent& event) override;
    void OnSave(wxCommandEvent& event) override;
    void OnUpdateSave(wxUpdateUIEvent& event) override;
    void OnExport(wxCommandEvent& event) override;
    void OnCut(wxCommandEvent& event) override { ForwardToEditor(event); }
    void OnUpdateCut(wxUpdateUIEvent& event) override { event.Enable(OnXmlPage()); }
    void OnCopy(wxCommandEvent& event) override { ForwardToEditor(event); }
    void OnUpdateCopy(wxUpdateUIEvent& event) override { event.Enable(OnXmlPage()); }
    void OnPaste(wxCommandEvent& event) override { ForwardToEditor(event); }
    void OnUpdatePaste(wxUpdateUIEvent& event) override { event.Enable(OnXmlPage()); }
    void OnUndo(wxCommandEvent& event) override { ForwardToEditor(event); }
    void OnUpdateUndo(wxUpdateUIEvent& event) override;
    void OnRedo(wxCommandEvent& event) override { ForwardToEditor(event); }
    void OnUpdateRedo(wxUpdateUIEvent& event) override;
    void OnFind(wxCommandEvent& event) override;
    void OnUpdateFind(wxUpdateUIEvent& event) override { event.Skip(); }
    void OnFindNext(wxCommandEvent& event) override;
    void OnUpdateFindNext(wxUpdateUIEvent& event) override { event.Skip(); }
    void OnReplace(wxCommandEvent& event) override { ForwardToEditor(event); }
    void OnUpdateReplace(wxUpdateUIEvent& event) override { event.Enable(OnXmlPage()); }
    void OnQuit(wxCommandEvent& event) override;
    void OnPageChanged(wxBookCtrlEvent& event) override;
    void OnTreeLeftDClick(wxMouseEvent& event) override;

private:
    bool OnXmlPage() const { return m_notebook->GetSelection() == 0; }
    bool OnListPage() const { return m_notebook->GetSelection() == 1; }
    // Writes the list page's document into the XML page.
    void FlushTree();
    void CloseEditor();

    bool m_forwarding = false;
};
