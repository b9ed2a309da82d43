#pragma once
// The note editor: a note's title and body, refused while either is empty.

#include "forms/NoteEditDlg.h"

class CDlgNoteEdit : public NoteEditDlg {
public:
    // Both fields start with the given texts.
    CDlgNoteEdit(wxWindow* parent, const wxString& title, const wxString& body);
    ~CDlgNoteEdit() override;

    // The fields' texts at the last press of OK; empty until then.
    wxString m_title;
    wxString m_body;

protected:
    void OnOK(wxCommandEvent& event) override;
};
