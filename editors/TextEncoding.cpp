/*
 * Turns a file's bytes into text and back, recording the encoding and the presence of a mark in a
 * TextEncoding. Decoding looks for a byte-order mark, then tries strict UTF-8, then ISO-8859-1;
 * encoding puts the mark back and decodes its own result as a check. Both directions share Decode,
 * so they agree on what counts as valid text.
 */
#include "editors/TextEncoding.h"

#include <wx/strconv.h>

#include <cstdint>
#include <memory>

namespace {

struct Mark {
    TextEncoding::Kind kind;
    const char* bytes;
    // Kept apart from the bytes because marks hold zeros: strlen would give 2 for the UTF-32LE
    // mark and 0 for the UTF-32BE one.
    size_t length;
};

// Longest first: the UTF-32LE mark begins with the UTF-16LE one.
const Mark kMarks[] = {
    {TextEncoding::Utf32LE, "\xFF\xFE\x00\x00", 4}, {TextEncoding::Utf32BE, "\x00\x00\xFE\xFF", 4},
    {TextEncoding::Utf8, "\xEF\xBB\xBF", 3},        {TextEncoding::Utf16LE, "\xFF\xFE", 2},
    {TextEncoding::Utf16BE, "\xFE\xFF", 2},
};

// Callers dereference the result without a check, so a new Kind needs its case here. The UTF-8
// converter must be the strict one: its refusal of bad bytes is what sends DecodeText on to
// ISO-8859-1.
std::unique_ptr<wxMBConv> Converter(TextEncoding::Kind kind) {
    switch (kind) {
        case TextEncoding::Utf8: return std::make_unique<wxMBConvStrictUTF8>();
        case TextEncoding::Utf16LE: return std::make_unique<wxMBConvUTF16LE>();
        case TextEncoding::Utf16BE: return std::make_unique<wxMBConvUTF16BE>();
        case TextEncoding::Utf32LE: return std::make_unique<wxMBConvUTF32LE>();
        case TextEncoding::Utf32BE: return std::make_unique<wxMBConvUTF32BE>();
        case TextEncoding::Latin1: return std::make_unique<wxCSConv>(wxFONTENCODING_ISO8859_1);
    }
    return nullptr;
}

// Null for Latin1, which has no mark.
const Mark* MarkOf(TextEncoding::Kind kind) {
    for (const Mark& mark : kMarks)
        if (mark.kind == kind) return &mark;
    return nullptr;
}

bool Decode(const wxMBConv& conv, const char* data, size_t length, wxString& text) {
    // An empty file, or one that holds just a mark, is valid empty text; the converter is not
    // asked about zero bytes.
    if (length == 0) {
        text.clear();
        return true;
    }
    const wxWCharBuffer wide = conv.cMB2WC(data, length, nullptr);
    if (!wide.data()) return false;
    // The toolkit's decoders let code points past U+10FFFF and lone surrogates through; such a
    // text could never be written back, so the bytes are not in this encoding.
    for (size_t i = 0; i < wide.length(); ++i) {
        const uint32_t c = uint32_t(wide.data()[i]);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    }
    text = wxString(wide.data(), wide.length());
    return true;
}

}  // namespace

wxString EncodingName(const TextEncoding& encoding) {
    switch (encoding.kind) {
        case TextEncoding::Utf8: return "UTF-8";
        case TextEncoding::Utf16LE: return "UTF-16LE";
        case TextEncoding::Utf16BE: return "UTF-16BE";
        case TextEncoding::Utf32LE: return "UTF-32LE";
        case TextEncoding::Utf32BE: return "UTF-32BE";
        case TextEncoding::Latin1: return "ISO-8859-1";
    }
    return wxEmptyString;
}

bool DecodeText(const std::string& bytes, TextEncoding& encoding, wxString& text) {
    for (const Mark& mark : kMarks) {
        // compare shortens its range to the bytes there are, so a file shorter than the mark
        // simply doesn't match.
        if (bytes.compare(0, mark.length, mark.bytes, mark.length) != 0) continue;
        encoding.kind = mark.kind;
        encoding.byteOrderMark = true;
        // A mark is final: if the rest is invalid the load fails, with no try at another encoding.
        // FF FE 41 00 gives Utf16LE and "A"; the mark stays out of the text, or EncodeText would
        // write it twice.
        return Decode(*Converter(mark.kind), bytes.data() + mark.length, bytes.size() - mark.length, text);
    }
    encoding.byteOrderMark = false;
    encoding.kind = TextEncoding::Utf8;
    // C3 A9 is valid UTF-8 and gives one character, U+00E9. A lone E9 is not, so it falls through
    // to ISO-8859-1, where it gives the same character.
    if (Decode(*Converter(TextEncoding::Utf8), bytes.data(), bytes.size(), text)) return true;
    encoding.kind = TextEncoding::Latin1;
    return Decode(*Converter(TextEncoding::Latin1), bytes.data(), bytes.size(), text);
}

bool EncodeText(const wxString& text, const TextEncoding& encoding, std::string& bytes) {
    bytes.clear();
    if (encoding.byteOrderMark) {
        if (const Mark* mark = MarkOf(encoding.kind)) bytes.assign(mark->bytes, mark->length);
    }
    if (text.empty()) return true;
    const std::unique_ptr<wxMBConv> conv = Converter(encoding.kind);
    size_t length = 0;
    const wxCharBuffer encoded = conv->cWC2MB(text.wc_str(), text.length(), &length);
    if (!encoded.data() || length == wxCONV_FAILED) return false;
    // Some converters replace what they can't encode instead of failing: read the result back.
    wxString back;
    // The euro sign has no ISO-8859-1 form, so a substitute reads back as a different text and is
    // refused. On failure bytes may already hold the mark, so callers must not use it.
    if (!Decode(*conv, encoded.data(), length, back) || back != text) return false;
    bytes.append(encoded.data(), length);
    return true;
}
