/*
 * Turns sizes, names and outside bytes into text that can be shown, and escapes text for HTML,
 * XML, CSV and file names. The three Escape variants share one pass and differ only in how they
 * treat spaces and line breaks. Bytes from a device go through DecodeUtf8, which yields valid code
 * points only; its callers either widen these or encode them again, and skip the decoding when a
 * quick check shows that it isn't needed. The functions keep no state between calls.
 */
#include "backup/TextHelpers.h"

#include "backup/CompactText.h"
#include "platform/ShellOpen.h"
#include "platform/TempFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <wx/crt.h>

wxString FormatSize(uint64_t size) {
    // The largest unit that fits is chosen, with one decimal: 1536 gives "1.5 kB" and 0 gives "0
    // bytes".
    const double value = static_cast<double>(size);
    if (size >= 1073741824ULL) return wxString::Format("%0.1f GB", value / 1073741824.0);
    if (size >= 1048576ULL) return wxString::Format("%0.1f MB", value / 1048576.0);
    // A size always carries its unit: a bare "0" reads as a count.
    if (size == 1) return "1 byte";
    if (size < 1024) return wxString::Format("%d bytes", static_cast<int>(size));
    return wxString::Format("%0.1f kB", value / 1024.0);
}

// Reads back what FormatSize writes, within its rounding: 1500 is written as "1.5 kB" and read as
// 1.5 * 1024 = 1536. Null or text without a number gives 0.
uint64_t ParseSize(const char* text) {
    if (!text) return 0;
    static const struct {
        const char* unit;
        const char* format;
        float scale;
    } units[] = {{" GB", "%f GB", 1073741824.0f}, {" MB", "%f MB", 1048576.0f}, {" kB", "%f kB", 1024.0f}};
    for (const auto& u : units) {
        if (std::strstr(text, u.unit)) {
            float number = 0;
            // The comparison is written as a negation so that a NaN, which %f can read, is refused
            // along with zero and negative numbers.
            if (std::sscanf(text, u.format, &number) < 1 || !(number > 0)) return 0;
            const double product = double(number) * double(u.scale);
            // Converting a double beyond the range of uint64_t is undefined, so huge values stop
            // at the maximum: "20000000000 GB" would be about 2.1e19.
            return product >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(product);
        }
    }
    int number = 0;
    // Text without one of the larger units, such as "512 bytes", is a plain count, and reading
    // stops at the first character that isn't a digit.
    if (std::sscanf(text, "%d", &number) < 1) return 0;
    return static_cast<uint64_t>(static_cast<int64_t>(number));
}

namespace {

// Kept leaves spaces and line breaks alone, NonBreaking replaces each space, and Wrapping turns
// line breaks into <br> and protects only the spaces that HTML would collapse.
enum class Spaces { Kept, NonBreaking, Wrapping };

// One pass: plain runs are appended whole, each character that needs it as its entity.
wxString Escape(const wxString& text, Spaces spaces) {
    const wxStringCharType* const begin = text.wx_str();
    const wxStringCharType* const end = begin + text.length();
    wxString out;
    out.reserve(text.length() + text.length() / 8 + 16);
    const wxStringCharType* run = begin;
    // The start of the text counts as the start of a line, so a leading space is protected too.
    bool lineStart = true, afterSpace = false;
    for (const wxStringCharType* p = begin; p != end; ++p) {
        const wxStringCharType* entity = nullptr;
        bool breaksLine = false;
        switch (*p) {
            case wxS('&'): entity = wxS("&amp;"); break;
            case wxS('"'): entity = wxS("&quot;"); break;
            case wxS('\''): entity = wxS("&apos;"); break;
            case wxS('<'): entity = wxS("&lt;"); break;
            case wxS('>'): entity = wxS("&gt;"); break;
            case wxS(' '):
                // In Wrapping mode "a  b" becomes "a &nbsp;b": the first space stays ordinary, so
                // the line can still wrap there.
                if (spaces == Spaces::NonBreaking || (spaces == Spaces::Wrapping && (lineStart || afterSpace)))
                    entity = wxS("&nbsp;");
                break;
            case wxS('\n'):
            case wxS('\r'):
                if (spaces == Spaces::Wrapping) {
                    entity = wxS("<br>");
                    breaksLine = true;
                }
                break;
            default: break;
        }
        const bool space = *p == wxS(' ');
        if (entity) {
            out.append(run, size_t(p - run));
            // CR LF is one line break.
            if (breaksLine && *p == wxS('\r') && p + 1 != end && p[1] == wxS('\n')) ++p;
            out.append(entity);
            // The next run starts behind the replaced character, or behind the LF when a CR LF was
            // taken as one.
            run = p + 1;
        }
        lineStart = breaksLine;
        afterSpace = space;
    }
    // Characters after the last entity are still waiting in the run; text that needs no escaping
    // is copied here in one piece.
    out.append(run, size_t(end - run));
    return out;
}

}  // namespace

wxString EscapeXml(const wxString& text) { return Escape(text, Spaces::Kept); }

wxString EscapeHtml(const wxString& text) { return Escape(text, Spaces::NonBreaking); }

wxString EscapeHtmlMultiline(const wxString& text) { return Escape(text, Spaces::Wrapping); }

wxString HtmlLink(const wxString& url, const wxString& labelHtml, const wxString& attributes, bool upperCase) {
    // A URL that isn't allowed becomes a tooltip, not a link. labelHtml and attributes go in
    // unescaped, so the caller escapes them, and attributes must begin with a space because it
    // follows the closing quote directly.
    if (platform::IsAllowedUrl(url))
        return (upperCase ? "<A HREF=\"" : "<a href=\"") + EscapeXml(url) + "\"" + attributes + ">" + labelHtml +
               (upperCase ? "</A>" : "</a>");
    return (upperCase ? "<SPAN TITLE=\"" : "<span title=\"") + EscapeXml(url) + "\">" + labelHtml +
           (upperCase ? "</SPAN>" : "</span>");
}

wxString QuoteCsvField(wxString text) {
    // Only a comma, a quote or a line break makes quoting necessary; a"b then becomes "a""b".
    if (text.find_first_of(",\"\n\r") == wxString::npos) return text;
    text.Replace("\"", "\"\"");
    return "\"" + text + "\"";
}

namespace {

// Walks UTF-8 bytes and hands each character to emit: an invalid sequence (a stray byte, an
// overlong form, a surrogate, a code point above U+10FFFF, a sequence cut short) as one U+FFFD,
// and a NUL as U+FFFD as well when nulIsBad.
template <class Emit>
void DecodeUtf8(const char* bytes, size_t length, bool nulIsBad, Emit emit) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < length) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            emit(lead == 0 && nulIsBad ? uint32_t(0xFFFD) : uint32_t(lead));
            ++i;
            continue;
        }
        // The length of the sequence and the range its second byte must lie in (which rules out
        // overlong forms, surrogates and code points above U+10FFFF).
        size_t need = 0;
        unsigned char low = 0x80, high = 0xBF;
        uint32_t code = 0;
        // Other lead bytes, 0x80 to 0xC1 and 0xF5 to 0xFF, leave need at 0 and so count as
        // invalid.
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            code = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            code = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        size_t used = 1;
        bool valid = need > 0;
        for (size_t k = 0; valid && k < need; ++k) {
            const size_t at = i + 1 + k;
            const unsigned char next = at < length ? p[at] : 0;
            // Only the second byte has the narrowed range; later ones may be anything from 0x80 to
            // 0xBF.
            const unsigned char from = k == 0 ? low : 0x80;
            const unsigned char to = k == 0 ? high : 0xBF;
            if (at >= length || next < from || next > to) {
                valid = false;
                break;
            }
            // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            code = (code << 6) | (next & 0x3F);
            ++used;
        }
        // A bad sequence becomes one U+FFFD; the bytes that began well are taken with it.
        emit(valid ? code : uint32_t(0xFFFD));
        // used is at least 1, so the loop always advances. The byte that broke a sequence isn't
        // consumed: E2 82 41 gives one U+FFFD for two bytes, then the letter A.
        i += used;
    }
}

bool NeedsDecoding(const char* bytes, size_t length, bool nulIsBad) {
    if (nulIsBad && length && std::memchr(bytes, 0, length)) return true;
    return !compact::IsUtf8(std::string_view(bytes, length));
}

// Whether bytes are ASCII throughout, without a NUL where that is bad: such a text needs no
// decoding, only widening.
bool PlainAscii(const char* bytes, size_t length, bool nulIsBad) {
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        // memcpy reads the eight bytes without requiring them to be aligned.
        std::memcpy(&word, bytes + i, 8);
        if (word & 0x8080808080808080ull) return false;
        // A zero byte in the word (the classic test: a borrow reaches its high bit).
        if (nulIsBad && ((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull)) return false;
    }
    // The up to seven bytes left over are checked one at a time.
    for (; i < length; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x80 || (c == 0 && nulIsBad)) return false;
    }
    return true;
}

wxString DecodedText(const char* bytes, size_t length, bool nulIsBad) {
    if (!length) return wxString();
    if (PlainAscii(bytes, length, nulIsBad)) return compact::AsciiText(bytes, length);
    // Checked and widened in one pass: the toolkit's converter would measure and check the bytes
    // again, and lists read tens of thousands of cells.
    std::wstring wide;
    wide.reserve(length);
    // Each code point becomes one wchar_t, which takes a 32-bit wchar_t for characters above
    // U+FFFF.
    DecodeUtf8(bytes, length, nulIsBad, [&](uint32_t code) { wide.push_back(wchar_t(code)); });
    return wxString(wide.data(), wide.size());
}

}  // namespace

wxString Utf8WithReplacements(const char* bytes, size_t length) { return DecodedText(bytes, length, false); }

wxString DeviceText(const char* bytes, size_t length) { return DecodedText(bytes, length, true); }

void AppendDeviceTextUtf8(std::string& out, std::string_view bytes) {
    if (!NeedsDecoding(bytes.data(), bytes.size(), true)) {
        out.append(bytes);
        return;
    }
    // The result can outgrow the input, since a single bad byte becomes the three bytes of U+FFFD.
    out.reserve(out.size() + bytes.size() + 8);
    DecodeUtf8(bytes.data(), bytes.size(), true, [&](uint32_t code) {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            // For U+20AC the three bytes are E2, 82 and AC. The code needs no check for surrogates
            // or oversized values because DecodeUtf8 emits none.
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    });
}

std::string DeviceTextUtf8(std::string_view bytes) {
    std::string text;
    AppendDeviceTextUtf8(text, bytes);
    return text;
}

bool IsNameControlCharacter(wxUniChar c) {
    const wxUint32 v = c.GetValue();
    // Besides the control codes, these are the Unicode marks that set text direction: they are
    // invisible but can change the order in which a name is displayed.
    return v < 0x20 || (v >= 0x7F && v <= 0x9F) || v == 0x061C || v == 0x200E || v == 0x200F ||
           (v >= 0x202A && v <= 0x202E) || (v >= 0x2066 && v <= 0x2069);
}

wxString MakeValidFileName(wxString text) {
    wxString result;
    result.reserve(text.length());
    for (wxUniChar c : text) {
        if (IsNameControlCharacter(c)) continue;
        // NUL was skipped above; here it would match the terminator of the list.
        if (wxStrchr(L"*?\\/:\"<>|", static_cast<wchar_t>(c.GetValue())))
            result += '_';
        else
            result += c;
    }
    // A name made only of control characters ends up empty, and "." and ".." mean folders, so each
    // becomes "_".
    if (result.empty() || result == "." || result == "..") return "_";
    return platform::FitFileName(result);
}

wxString LimitLines(const wxString& text, size_t maxLines, size_t maxCharacters) {
    size_t lines = 0, characters = 0;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        // The count is tested before this character is taken, so a text of exactly maxCharacters
        // passes whole.
        if (characters++ == maxCharacters) return wxString(text.begin(), it) + wxS("\n...");
        const wxUniChar c = *it;
        const bool more = it + 1 != text.end();
        // A line ends at LF or at a CR without an LF after it, so CR LF counts once, at its LF.
        if (c != '\n' && !(c == '\r' && !(more && *(it + 1) == '\n'))) continue;
        if (++lines < maxLines) continue;
        // A break that ends the text has nothing behind it to cut. With maxLines 2, "a\nb\n" is
        // returned as it is, while "a\nb\nc" becomes "a\nb\n...".
        if (!more) return text;
        wxString kept(text.begin(), it);
        // When the cut falls on the LF of a CR LF, its CR is still at the end of the kept part.
        if (kept.EndsWith(wxS("\r"))) kept.RemoveLast();
        return kept + wxS("\n...");
    }
    return text;
}

wxString QuoteOutsideText(const wxString& text) { return LimitLines(text, 12, 1200); }
