#include "controls/dialogs/DlgHtmlMessage.h"

#include "backup/TextHelpers.h"
#include "platform/ShellOpen.h"

CDlgHtmlMessage::CDlgHtmlMessage(wxWindow* parent)
    : DialogHtmlMessage(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(442, 505),
                        wxDEFAULT_DIALOG_STYLE) {}

CDlgHtmlMessage::~CDlgHtmlMessage() = default;

void CDlgHtmlMessage::SetPlainText(const wxString& text) {
    // Blanks stay blanks so that long lines wrap.
    wxString html = EscapeXml(text);
    html.Replace("\n", "<br>");
    m_htmlWindow->SetPage("<html><body>" + html + "</body></html>");
}

void CDlgHtmlMessage::OnHtmlLinkClicked(wxHtmlLinkEvent& event) {
    // Not skipped, so the page stays; only web and mail addresses leave the program.
    const wxString href = event.GetLinkInfo().GetHref();
    platform::OpenUrl(href);
}

void CDlgHtmlMessage::OnOK(wxCommandEvent&) { EndModal(wxID_OK); }
