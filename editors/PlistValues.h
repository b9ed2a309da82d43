#pragma once
// The value rules of the property-list editor's tree: numbers a user types, and dates, which the
// list stores as UTC text and the editor shows as local time.

#include <wx/string.h>

enum class NumberCheck { Accepted, Unchanged, NotANumber, NotAnInteger, OutOfRange };

// Checks a new "real" (real true) or "integer" text typed over oldText.
NumberCheck CheckNumberEdit(bool real, const wxString& oldText, const wxString& newText);

// The message for a refused number; empty for Accepted and Unchanged.
wxString NumberCheckMessage(NumberCheck check);

// "%Y-%m-%dT%H:%M:%SZ" (UTC) as local "%Y-%m-%d %H:%M:%S"; a text of another form is shown as it is.
wxString PlistDateToLocal(const wxString& utc);

// Local "%Y-%m-%d %H:%M:%S" as the list's UTC text; false when the text is no such time.
bool LocalToPlistDate(const wxString& local, wxString& utc);
