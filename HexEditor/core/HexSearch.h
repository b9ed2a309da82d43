#pragma once
// The searches of the hex editor over a file content of any size: byte patterns read in blocks
// that overlap by one byte less than the pattern, and expressions run at every candidate
// position, both under a progress display that can be cancelled.

#include <wx/string.h>

#include <cstdint>
#include <vector>

class FileContentBase;
class ExpressionPreprocessed;
class wxWindow;

namespace hexsearch {

enum class Outcome { Found, NotFound, ReadError, Aborted };

// "Start from": 0 the current position, 1 the beginning. "Direction": 0 up, 1 down.
enum SearchStart { fromCurrent = 0, fromBeginning = 1 };
enum SearchDirection { up = 0, down = 1 };

// The bytes a text search looks for: the text as UTF-8, up to a NUL character.
std::vector<unsigned char> StringPattern(const wxString& text);

// Hexadecimal digits, two to a byte, blanks splitting bytes ("12 34 5 678" is 12 34 05 67 08);
// false when the text holds anything else.
bool HexPattern(const wxString& text, std::vector<unsigned char>& bytes);

// The index of the first (forward) or last occurrence of pattern in block, -1 when none.
int FindInBuffer(const unsigned char* block, int blockLength, const unsigned char* pattern,
                 int patternLength, bool forward);

// Searches the content for pattern (at least one byte) from offset, which on Found becomes the
// offset of the match's first byte. The progress display opens with parent progressParent.
Outcome SearchBuffer(FileContentBase& content, const std::vector<unsigned char>& pattern,
                     int start, int direction, uint64_t& offset, wxWindow* progressParent);

// Searches for a position at which code evaluates to zero; a failed run is no match.
Outcome SearchExpression(FileContentBase& content, const ExpressionPreprocessed& code, int start,
                         int direction, uint64_t& offset, wxWindow* progressParent);

}  // namespace hexsearch
