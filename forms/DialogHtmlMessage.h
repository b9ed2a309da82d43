#pragma once
// Form: a message box whose body is an HTML page, with an OK button.

#include "forms/FormBindings.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>

class DialogHtmlMessage : public wxDialog {
public:
    DialogHtmlMessage(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(442, 505),
                      long style = wxDEFAULT_DIALOG_STYLE);
    ~DialogHtmlMessage() override;

    wxHtmlWindow* m_htmlWindow;
    wxStdDialogButtonSizer* m_sdbSizer;
    wxButton* m_sdbSizerOK;

protected:
    virtual void OnHtmlLinkClicked(wxHtmlLinkEvent& event) { event.Skip(); }
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }

protected:
    FormBindings m_bindings;  // last member: released before the controls go
};
