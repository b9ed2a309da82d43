#pragma once
// Helpers of the backup loading that other parts of the store use too.

#include <wx/datetime.h>
#include <wx/string.h>

#include <cstdint>

// The end of the first "<dict>" at or after start, counted on the raw text: one byte past the
// character after its matching "</dict>"; -1 when there is none within length.
int32_t FindDictEnd(const char* text, int32_t start, int32_t length);

// A plist date text "%Y-%m-%dT%H:%M:%SZ" taken as UTC; invalid when the text doesn't parse.
wxDateTime ParsePlistDate(const char* text);

// The path of name in folder, else of its lower-case form when only that exists; the first
// form when neither exists.
wxString FindBackupPlist(const wxString& folder, const wxString& name);
