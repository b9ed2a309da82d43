/*
 * Turns a cursor and a content into the texts the panel shows, and a typed goto answer back into
 * an offset. The functions share no state; positions are zero-based inside, while the status shows
 * them one-based. The preview copies its values out of a small local buffer, and an expression
 * runs against the content at the cursor. PositionStatus and GotoOffset need a size above 0, since
 * one divides by it and the other subtracts 1 from it.
 */
#include "HexEditor/core/HexPanelText.h"

#include "HexEditor/core/ExpressionPreprocessed.h"
#include "HexEditor/core/FileContentBase.h"

#include <wx/intl.h>

#include <cstring>

namespace hexpanel {

wxString PositionStatus(uint64_t current, uint64_t size) {
    // The percentage rounds down: current 49 in 200 bytes gives 32 / C8 and 25%.
    return wxString::Format(_("Position: %llX / %llX ( %lld%% )"),
                            static_cast<unsigned long long>(current + 1),
                            static_cast<unsigned long long>(size),
                            static_cast<long long>((current + 1) * 100 / size));
}

ValuePreview MakeValuePreview(FileContentBase& content, uint64_t current) {
    const uint64_t size = content.GetSize();
    const uint64_t remaining = current < size ? size - current : 0;
    unsigned char bytes[16] = {};
    // Bytes that aren't read stay zero, so the copies below are defined even near the end, and
    // remaining alone decides which values show. A cursor at or past the end shows none.
    content.Read(bytes, current, remaining < 16 ? remaining : 16);
    ValuePreview p;
    const wxString none = "-";
    int8_t i8;
    int16_t i16;
    int32_t i32;
    float f;
    double d;
    long double ld = 0;
    std::memcpy(&i8, bytes, 1);
    std::memcpy(&i16, bytes, 2);
    std::memcpy(&i32, bytes, 4);
    std::memcpy(&f, bytes, 4);
    std::memcpy(&d, bytes, 8);
    // An x87 extended value fills 10 bytes, but it is shown only when its 16 bytes of storage
    // remain: 12 remaining bytes give "-".
    std::memcpy(&ld, bytes, 10);
    p.byteValue = remaining >= 1 ? wxString::Format("%d", int(i8)) : none;
    p.wordValue = remaining >= 2 ? wxString::Format("%d", int(i16)) : none;
    p.dwordValue = remaining >= 4 ? wxString::Format("%d", int(i32)) : none;
    p.floatValue = remaining >= 4 ? wxString::Format("%g", double(f)) : none;
    p.doubleValue = remaining >= 8 ? wxString::Format("%g", d) : none;
    p.longDoubleValue = remaining >= 16 ? wxString::Format("%g", double(ld)) : none;
    return p;
}

wxString ExpressionValue(FileContentBase& content, const ExpressionPreprocessed& code,
                         const wxString& parseError, uint64_t current) {
    if (!parseError.empty()) return parseError;
    ExpressionExecutor executor;
    executor.m_Code = &code;
    executor.m_Content = &content;
    executor.m_Position = current;
    if (!executor.Run()) return executor.GetErrorText();
    unsigned long long u;
    long long s;
    long double f;
    if (executor.GetUnsigned(u)) return wxString::Format("%llu", u);
    if (executor.GetSigned(s)) return wxString::Format("%lld", s);
    if (executor.GetFloat(f)) return wxString::Format("%g", double(f));
    return "Error";
}

bool GotoOffset(const wxString& answer, uint64_t current, uint64_t size, uint64_t& offset) {
    static const wchar_t digits[] = L"0123456789ABCDEF";
    wxString text = answer;
    text.Trim(true).Trim(false);
    size_t i = 0;
    int relative = 0;
    if (i < text.length() && (text[i] == '+' || text[i] == '-')) {
        relative = text[i] == '+' ? 1 : -1;
        ++i;
        while (i < text.length() && wxIsspace(text[i])) ++i;
    }
    bool hexadecimal = false;
    if (i + 1 < text.length() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hexadecimal = true;
        i += 2;
    }
    // The base is known only at the end, so both readings are kept: 100 stays 100, 100h becomes
    // 256, and 1AB is 427 because A isn't a decimal digit.
    uint64_t decimal = 0, hex = 0;
    bool onlyDecimalDigits = true;
    for (; i < text.length(); ++i) {
        const wxUniChar ch = text[i];
        if ((ch == 'h' || ch == 'H') && i + 1 == text.length() && i > 0 &&
            std::wcschr(digits, static_cast<wchar_t>(wxToupper(text[i - 1]).GetValue()))) {
            hexadecimal = true;
            break;
        }
        const wchar_t upper = static_cast<wchar_t>(wxToupper(ch).GetValue());
        // wcschr also finds the terminator, so a NUL character has to be kept out.
        const wchar_t* found = upper ? std::wcschr(digits, upper) : nullptr;
        if (!found) return false;
        const unsigned value = static_cast<unsigned>(found - digits);
        if (value > 9) onlyDecimalDigits = false;
        decimal = decimal * 10 + value;
        hex = hex * 16 + value;
    }
    const uint64_t value = (hexadecimal || !onlyDecimalDigits) ? hex : decimal;
    const uint64_t last = size - 1;
    // Moves stop at the ends, and a wrapped sum counts as past the end. With size 100 and current
    // 10, +200 gives 99 and -20 gives 0.
    if (relative > 0)
        offset = current + value < current || current + value > last ? last : current + value;
    else if (relative < 0)
        offset = value > current ? 0 : current - value;
    else
        offset = value > last ? last : value;
    return true;
}

}  // namespace hexpanel
