#pragma once
// Form: viewer of one message rendered as HTML, with an OK button.

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>

class MsgEditDlg : public wxDialog {
public:
    MsgEditDlg(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "Message Viewer",
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(600, 545),
               long style = wxCAPTION | wxRESIZE_BORDER);
    ~MsgEditDlg() override;

    wxHtmlWindow* m_htmlWindow;
    wxStdDialogButtonSizer* m_sdbSizer;
    wxButton* m_sdbSizerOK;
};
