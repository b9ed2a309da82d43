#pragma once
// Lets test failures print toolkit strings as text.
#include <wx/string.h>

#include <ostream>

inline void PrintTo(const wxString& text, std::ostream* os) { *os << '"' << text.utf8_string() << '"'; }
