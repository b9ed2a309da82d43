#pragma once
// An HTML window for pages made of outside text (a note's body is HTML the device stored): it
// loads nothing a page names, no image, background or other page, local or remote. A clicked
// link only reaches the window's link-clicked handlers, which decide what opens.

#include <wx/html/htmlwin.h>

class CNoFetchHtmlWindow : public wxHtmlWindow {
public:
    using wxHtmlWindow::wxHtmlWindow;

    wxHtmlOpeningStatus OnOpeningURL(wxHtmlURLType type, const wxString& url, wxString* redirect) const override;
};
