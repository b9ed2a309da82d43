#pragma once
// Program-wide text helpers: sizes, escaping, CSV fields, safe file names and quotes of outside
// text in messages.

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// A link to an address from outside (a device's bookmark, history entry or contact) for an HTML
// page: an <a> only for the addresses a link may open (http, https and mailto, as
// platform::IsAllowedUrl); any other (javascript:, file:, data: …) is no link but its label as
// text, the address kept in a title. labelHtml is HTML already; attributes (HTML, each after a
// space) go into the <a> tag after the href; upperCase writes the tags as a Netscape bookmark
// file does ("<A HREF=").
wxString HtmlLink(const wxString& url, const wxString& labelHtml, const wxString& attributes = wxString(),
                  bool upperCase = false);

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
// A text a device stored (a database cell, a property-list string): Utf8WithReplacements, and a
// NUL as U+FFFD too, so that no use of the text as a C string cuts it there. The one decoder of
// such texts, for the lists, pages and exports alike.
wxString DeviceText(const char* bytes, size_t length);
// The same text as UTF-8 bytes, for writers that keep texts in UTF-8.
std::string DeviceTextUtf8(std::string_view bytes);
// The same, appended to out: for texts of many rows kept in one piece.
void AppendDeviceTextUtf8(std::string& out, std::string_view bytes);

// A character no file name of ours may show: a C0 or C1 control character, DEL, or a
// bidirectional control (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069), which
// makes a name read in another order than its characters ("photo\u202Egpj.exe").
bool IsNameControlCharacter(wxUniChar c);

// Replaces the characters a file name may not hold by "_" and drops control characters
// (IsNameControlCharacter); "", "." and ".." become "_", so no name from a backup or device can
// leave the folder it is joined to. The name is cut to fit a file system (platform::FitFileName).
wxString MakeValidFileName(wxString text);
