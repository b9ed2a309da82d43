#pragma once
// Program-wide text helpers: sizes, escaping, CSV fields and safe file names.

#include <wx/string.h>

#include <cstddef>
#include <cstdint>

// "123", "1.5 kB", "2.0 MB", "1.0 GB".
wxString FormatSize(uint64_t size);

// Approximate inverse of FormatSize, for sorting size columns; 0 when no number can be read.
uint64_t ParseSize(const char* text);

// & " ' < > as entities. Each escaper is one pass over the text.
wxString EscapeXml(const wxString& text);
// EscapeXml, and every space as "&nbsp;" (a short text that must not break).
wxString EscapeHtml(const wxString& text);
// EscapeXml for a text that wraps at the width it is shown in: a space that follows a space or
// starts a line is "&nbsp;" (runs of spaces keep their width, the text still breaks between
// words), and every line break (LF, CR LF or a lone CR) is "<br>".
wxString EscapeHtmlMultiline(const wxString& text);

// Quotes a CSV field that holds a comma, a double quote, a line feed or a carriage return.
wxString QuoteCsvField(wxString text);

// UTF-8 bytes as text, each invalid sequence (a stray byte, an overlong form, a surrogate, a code
// point above U+10FFFF, a sequence cut short) as U+FFFD and the text around it kept. The
// toolkit's own conversion gives an empty text, or one that no longer converts back, for such
// bytes.
wxString Utf8WithReplacements(const char* bytes, size_t length);

// A character no file name of ours may show: a C0 or C1 control character, DEL, or a
// bidirectional control (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069), which
// makes a name read in another order than its characters ("photo\u202Egpj.exe").
bool IsNameControlCharacter(wxUniChar c);

// Replaces the characters a file name may not hold by "_" and drops control characters
// (IsNameControlCharacter); "", "." and ".." become "_", so no name from a backup or device can
// leave the folder it is joined to.
wxString MakeValidFileName(wxString text);
