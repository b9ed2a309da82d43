#pragma once
// The one way out to the desktop: links in the browser, files with their associated program.
// The program installs the desktop's opener (controls/ToolkitUi.h); without it nothing opens.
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

// Installs an opener (null restores the default one); returns the previous one, or null when that
// was the default.
ShellOpener* SetShellOpener(ShellOpener* opener);

// The opener in force while none is installed: the desktop's once the program set it (null: one
// that opens nothing).
void SetDefaultShellOpener(ShellOpener* opener);

}  // namespace platform
