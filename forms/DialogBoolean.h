#pragma once
// Form: entry of one yes/no value as a check box.

#include "forms/FormBindings.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/sizer.h>

class DialogBoolean : public wxDialog {
public:
    DialogBoolean(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(600, 170),
                  long style = wxDEFAULT_DIALOG_STYLE);
    ~DialogBoolean() override;

    wxCheckBox* m_checkValue;
    wxStdDialogButtonSizer* m_sdbSizer;
    wxButton* m_sdbSizerOK;
    wxButton* m_sdbSizerCancel;

protected:
    virtual void OnCancel(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }

protected:
    FormBindings m_bindings;  // last member: released before the controls go
};
