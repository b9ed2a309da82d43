#include "platform/ShellOpen.h"

#include <wx/filename.h>
#include <wx/utils.h>

namespace platform {

namespace {
class DesktopOpener : public ShellOpener {
public:
    bool OpenUrl(const wxString& url) override { return wxLaunchDefaultBrowser(url); }
    bool OpenFile(const wxString& path) override { return wxLaunchDefaultApplication(path); }
};

DesktopOpener g_desktop;
ShellOpener* g_opener = &g_desktop;
}  // namespace

bool IsAllowedUrl(const wxString& url) {
    const wxString lower = url.Lower();
    return lower.StartsWith("http://") || lower.StartsWith("https://") || lower.StartsWith("mailto:");
}

bool OpenUrl(const wxString& url) {
    if (!IsAllowedUrl(url)) return false;
    return g_opener->OpenUrl(url);
}

bool OpenFile(const wxString& path) {
    if (path.empty() || !wxFileName::Exists(path)) return false;
    return g_opener->OpenFile(path);
}

ShellOpener* SetShellOpener(ShellOpener* opener) {
    ShellOpener* previous = g_opener;
    g_opener = opener ? opener : &g_desktop;
    return previous == &g_desktop ? nullptr : previous;
}

}  // namespace platform
