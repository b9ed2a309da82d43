#include "views/WebPages.h"

#include "platform/ShellOpen.h"
#include "platform/UserInterface.h"

#include <wx/intl.h>
#include <wx/utils.h>

bool IsWebPageUrl(const wxString& url) {
    // Lower-cased for the comparison only; OpenWebPage hands on the address unchanged.
    const wxString lower = url.Lower();
    return lower.StartsWith("http://") || lower.StartsWith("https://");
}

bool OpenWebPage(const wxString& url) {
    if (!IsWebPageUrl(url)) {
        ui::ShowMessage(_("Only web pages (http and https addresses) are opened in the browser."));
        return false;
    }
    wxBusyCursor busy;
    return platform::OpenUrl(url);
}
