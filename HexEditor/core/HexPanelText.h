#pragma once
// The texts of the hex edit panel that come from the content alone: the position status, the
// value preview, the expression's value, and the offset a goto answer names.

#include <wx/string.h>

#include <cstdint>

class FileContentBase;
class ExpressionPreprocessed;

namespace hexpanel {

// "Position: %llX / %llX ( %lld%% )" for a cursor in a content of size bytes (size > 0).
wxString PositionStatus(uint64_t current, uint64_t size);

// The value preview at the cursor, each value little-endian, "-" where too few bytes remain.
struct ValuePreview {
    wxString byteValue, wordValue, dwordValue, floatValue, doubleValue, longDoubleValue;
};
ValuePreview MakeValuePreview(FileContentBase& content, uint64_t current);

// The expression's value at the cursor, or its parse error, or the run's error.
wxString ExpressionValue(FileContentBase& content, const ExpressionPreprocessed& code,
                         const wxString& parseError, uint64_t current);

// The cursor a goto answer gives ("100", "1AB", "0x1AB", "1ABh", "+100", "-0x10"), with the
// cursor at current in a content of size bytes (size > 0); false for an invalid answer.
bool GotoOffset(const wxString& answer, uint64_t current, uint64_t size, uint64_t& offset);

}  // namespace hexpanel
