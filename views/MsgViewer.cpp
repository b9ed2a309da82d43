/*
 * Wraps a message's HTML fragment in a full page and passes link clicks to the callback taken by
 * the constructor.
 */
#include "views/MsgViewer.h"

CMsgViewer::CMsgViewer(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                       const wxSize& size, long style, std::function<void(const wxString&)> openLink)
    : MsgEditDlg(parent, id, title, pos, size, style), m_openLink(std::move(openLink)) {
    m_htmlWindow->Bind(wxEVT_HTML_LINK_CLICKED, &CMsgViewer::OnLinkClicked, this);
}

CMsgViewer::~CMsgViewer() { m_htmlWindow->Unbind(wxEVT_HTML_LINK_CLICKED, &CMsgViewer::OnLinkClicked, this); }

wxString CMsgViewer::PageFor(const wxString& fragment) {
    return wxS("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html>\n<head>\n"
               "<META http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"></head><body>\n") +
           fragment + wxS("</body></html>");
}

void CMsgViewer::OnLinkClicked(wxHtmlLinkEvent& event) {
    // The event isn't skipped, so the HTML window doesn't load the link itself, even when no
    // callback was given.
    if (m_openLink) m_openLink(event.GetLinkInfo().GetHref());
}
