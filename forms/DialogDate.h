#pragma once
// Form: entry of one date and time as a date field and a time field.

#include "forms/FormBindings.h"

#include <wx/button.h>
#include <wx/datectrl.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timectrl.h>

class DialogDate : public wxDialog {
public:
    DialogDate(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(503, 170),
               long style = wxDEFAULT_DIALOG_STYLE);
    ~DialogDate() override;

    wxStaticText* m_staticPrompt;
    wxDatePickerCtrl* m_datePicker;
    wxTimePickerCtrl* m_timePicker;
    wxStdDialogButtonSizer* m_sdbSizer;
    wxButton* m_sdbSizerOK;
    wxButton* m_sdbSizerCancel;

protected:
    virtual void OnCancel(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }

protected:
    FormBindings m_bindings;  // last member: released before the controls go
};
