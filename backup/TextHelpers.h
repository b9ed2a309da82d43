#pragma once
// Program-wide text helpers: sizes, escaping, CSV fields, safe file names and quotes of outside
// text in messages.

#include <wx/string.h>

#include <cstddef>
#include <cstdint>

// "123", "1.5 kB", "2.0 MB", "1.0 GB".
wxString FormatSize(uint64_t size);

// a + b, or UINT64_MAX when that doesn't fit: sizes come from backups and devices, and a sum that
// wrapped would pass for a small one (a free-space check would let it through).
constexpr uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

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

// text cut after maxLines lines (LF, CR LF or a lone CR ends one) or maxCharacters characters,
// whichever comes first, with "..." on a line of its own in place of the rest.
wxString LimitLines(const wxString& text, size_t maxLines, size_t maxCharacters);

// What a message quotes of a text from outside (a file, a device's answer, a database's words): a
// few lines. A damaged file pasted whole into a message box holds the window for minutes while it
// measures every line.
wxString QuoteOutsideText(const wxString& text);

// Quotes a CSV field that holds a comma, a double quote, a line feed or a carriage return.
wxString QuoteCsvField(wxString text);

// UTF-8 bytes as text, each invalid sequence (a stray byte, an overlong form, a surrogate, a code
// point above U+10FFFF, a sequence cut short) as U+FFFD and the text around it kept. The
// toolkit's own conversion gives an empty text, or one that no longer converts back, for such
// bytes.
wxString Utf8WithReplacements(const char* bytes, size_t length);

// Replaces the characters a file name may not hold by "_" and drops control characters; "", "."
// and ".." become "_", so no name from a backup or device can leave the folder it is joined to.
wxString MakeValidFileName(wxString text);
