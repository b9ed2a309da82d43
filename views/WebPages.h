#pragma once
// The Safari pages open their addresses in the desktop's browser: web pages only. A bookmark or
// history entry may hold any scheme (javascript:, file:, an app's own), and none of those should
// run from a backup's data.

#include <wx/string.h>

// True for an http or https address (letter case aside).
bool IsWebPageUrl(const wxString& url);

// Opens url in the default browser, with the busy cursor while the browser starts; any other
// address is refused with a message. True when the browser was asked to open it.
bool OpenWebPage(const wxString& url);
