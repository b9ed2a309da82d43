#pragma once
// A message box whose body is an HTML page. A clicked link opens in the browser (web and mail
// addresses only); the page itself never follows it.

#include "forms/DialogHtmlMessage.h"

class CDlgHtmlMessage : public DialogHtmlMessage {
public:
    explicit CDlgHtmlMessage(wxWindow* parent);
    ~CDlgHtmlMessage() override;

    // Shows plain text (a device name, a path, an error text) escaped, line breaks kept.
    void SetPlainText(const wxString& text);

protected:
    void OnHtmlLinkClicked(wxHtmlLinkEvent& event) override;
    void OnOK(wxCommandEvent& event) override;
};
