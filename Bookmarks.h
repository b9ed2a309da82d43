#pragma once
// Bookmarks: named positions in the backups and device trees, kept under "Bookmarks/".

#include <wx/arrstr.h>
#include <wx/string.h>

// At most this many bookmarks; bookmark i owns the command id FirstBookmarkId + i.
constexpr int MaxBookmarks = 20;

// Appends the tab-separated fields of text to fields (empty fields kept, a trailing one too);
// returns how many were added.
int SplitBookmarkText(wxArrayString& fields, const wxString& text);

// The bundle identifier a backup bookmark's location names for the app groups, or "".
wxString BookmarkAppBundleId(const wxString& group, const wxString& location);
