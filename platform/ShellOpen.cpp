/*
 * Checks links and files before passing them to the opener in force. An installed opener comes
 * before the default one, which opens nothing until SetDefaultShellOpener replaces it.
 */
#include "platform/ShellOpen.h"

#include <wx/filename.h>

namespace platform {

namespace {
class NoDesktop : public ShellOpener {
public:
    bool OpenUrl(const wxString&) override { return false; }
    bool OpenFile(const wxString&) override { return false; }
};

NoDesktop g_noDesktop;
ShellOpener* g_default = &g_noDesktop;
ShellOpener* g_opener = nullptr;

ShellOpener& Opener() { return g_opener ? *g_opener : *g_default; }
}  // namespace

bool IsAllowedUrl(const wxString& url) {
    // Lowercased for the comparison only; the opener receives the address as the caller wrote it.
    const wxString lower = url.Lower();
    return lower.StartsWith("http://") || lower.StartsWith("https://") || lower.StartsWith("mailto:");
}

bool OpenUrl(const wxString& url) {
    if (!IsAllowedUrl(url)) return false;
    return Opener().OpenUrl(url);
}

bool OpenFile(const wxString& path) {
    // Exists accepts a folder too, so folders also reach the opener.
    if (path.empty() || !wxFileName::Exists(path)) return false;
    return Opener().OpenFile(path);
}

ShellOpener* SetShellOpener(ShellOpener* opener) {
    ShellOpener* previous = g_opener;
    g_opener = opener;
    return previous;
}

void SetDefaultShellOpener(ShellOpener* opener) { g_default = opener ? opener : &g_noDesktop; }

}  // namespace platform
