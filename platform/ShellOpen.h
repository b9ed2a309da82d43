#pragma once
// The one way out to the desktop: links in the browser, files with their associated program.
// Tests replace the opener with a recorder.

#include <wx/string.h>

namespace platform {

class ShellOpener {
public:
    virtual ~ShellOpener() = default;
    virtual bool OpenUrl(const wxString& url) = 0;
    virtual bool OpenFile(const wxString& path) = 0;
};

// True for the schemes a link may open: http, https and mailto (case-insensitive).
bool IsAllowedUrl(const wxString& url);

// Opens a web or mail address; any other scheme is refused and false returned.
bool OpenUrl(const wxString& url);

// Opens a local file with the program the desktop associates with it.
bool OpenFile(const wxString& path);

// Installs an opener (null restores the desktop's); returns the previous one.
ShellOpener* SetShellOpener(ShellOpener* opener);

}  // namespace platform
