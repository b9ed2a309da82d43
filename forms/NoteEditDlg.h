#pragma once
// Form: editor of one note, a one-line title over a multi-line body.

#include "forms/FormBindings.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

class NoteEditDlg : public wxDialog {
public:
    NoteEditDlg(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "Note Editor",
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(600, 400),
                long style = wxCAPTION | wxRESIZE_BORDER);
    ~NoteEditDlg() override;

    wxTextCtrl* m_textTitle;
    wxTextCtrl* m_textBody;
    wxStdDialogButtonSizer* m_sdbSizer;
    wxButton* m_sdbSizerOK;
    wxButton* m_sdbSizerCancel;

protected:
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }

protected:
    FormBindings m_bindings;  // last member: released before the controls go
};
