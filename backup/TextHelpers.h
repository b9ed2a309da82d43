#pragma once
// Program-wide text helpers: sizes, escaping, CSV fields and safe file names.

#include <wx/string.h>

#include <cstdint>

// "123", "1.5 kB", "2.0 MB", "1.0 GB".
wxString FormatSize(uint64_t size);

// Approximate inverse of FormatSize, for sorting size columns; 0 when no number can be read.
uint64_t ParseSize(const char* text);

wxString EscapeXml(wxString text);
// EscapeXml, and every space as "&nbsp;".
wxString EscapeHtml(wxString text);
// EscapeHtml, and every line feed as "<br>".
wxString EscapeHtmlMultiline(wxString text);

// Quotes a CSV field that holds a comma, a double quote, a line feed or a carriage return.
wxString QuoteCsvField(wxString text);

// Replaces the characters a file name may not hold by "_" and drops control characters; "", "."
// and ".." become "_", so no name from a backup or device can leave the folder it is joined to.
wxString MakeValidFileName(wxString text);
