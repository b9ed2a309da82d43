#pragma once
// The message viewer: one message of the messages view as an HTML page, shown modally.

#include "forms/MsgEditDlg.h"

#include <functional>

class CMsgViewer : public MsgEditDlg {
public:
    // A link clicked in the page goes to openLink (the messages view's own handling), so the
    // viewer never follows a link by itself.
    CMsgViewer(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
               long style, std::function<void(const wxString&)> openLink);
    ~CMsgViewer() override;

    // The page for one message's HTML fragment.
    static wxString PageFor(const wxString& fragment);

private:
    void OnLinkClicked(wxHtmlLinkEvent& event);
    std::function<void(const wxString&)> m_openLink;
};
