/*
 * Finds byte patterns or expression matches in a content by sliding a window over it in either
 * direction. StringPattern and HexPattern make the pattern, SearchBuffer picks the direction and
 * lends one buffer to SearchDown or SearchUp, and these ask FindInBuffer about each window.
 * SearchExpression instead tests positions in blocks through a batch. A search that isn't from the
 * beginning leaves out a match at offset itself, and offset changes only when something is found.
 */
#include "HexEditor/core/HexSearch.h"

#include "HexEditor/core/ExpressionBatch.h"
#include "HexEditor/core/FileContentBase.h"
#include "platform/UserInterface.h"

#include <wx/intl.h>

#include <algorithm>
#include <cstring>
#include <cwctype>

namespace hexsearch {

namespace {

constexpr int kProgressRange = 1000;
constexpr size_t kMinBlock = 65536;

// The search's progress display: redrawn when its value moves, asked for the abort every time.
class SearchProgress {
public:
    explicit SearchProgress(wxWindow* parent)
        : m_dialog(ui::Ui().CreateProgress(_("Searching..."), _("Search in progress"),
                                            kProgressRange, parent,
                                            ui::ProgressOption::Cancel | ui::ProgressOption::HideWhenDone)) {}
    // False when the user asked to stop.
    bool Update(uint64_t done, uint64_t total) {
        const int value = total ? static_cast<int>(static_cast<long double>(done) * kProgressRange /
                                                   total)
                                : 0;
        if (value != m_last) {
            m_last = value;
            if (!m_dialog->Update(std::min(value, kProgressRange))) return false;
        }
        return !m_dialog->WasCancelled();
    }

private:
    std::unique_ptr<ui::ProgressReporter> m_dialog;
    int m_last = -1;
};

Outcome SearchDown(FileContentBase& content, const unsigned char* pattern, size_t L, int start,
                   uint64_t& offset, std::vector<unsigned char>& buffer, SearchProgress& progress) {
    const uint64_t size = content.GetSize();
    const size_t B = buffer.size();
    const uint64_t s = start == fromBeginning ? 0 : offset + 1;
    if (s >= size) return Outcome::NotFound;
    uint64_t remaining = size - s;
    uint64_t n = content.Read(buffer.data(), s, std::min<uint64_t>(B, remaining));
    if (!n) return Outcome::ReadError;
    uint64_t w = s;
    size_t W = static_cast<size_t>(n);
    remaining -= n;
    for (;;) {
        // Only the first window can be shorter than the pattern, as later ones carry L - 1 bytes
        // and at least one new one. The check also keeps k below from wrapping.
        if (W < L) return Outcome::NotFound;
        const int i = FindInBuffer(buffer.data(), static_cast<int>(W), pattern,
                                   static_cast<int>(L), true);
        if (i >= 0) {
            offset = w + static_cast<uint64_t>(i);
            return Outcome::Found;
        }
        if (!remaining) return Outcome::NotFound;
        // Keep the last L - 1 bytes: a match across the boundary is found in the next window.
        const size_t k = W - L + 1;
        // With L = 3 and a full window of 65536 bytes at 0, k is 65534: the new window starts
        // there, and reading goes on at 65536.
        w += k;
        std::memmove(buffer.data(), buffer.data() + k, L - 1);
        n = content.Read(buffer.data() + L - 1, w + L - 1,
                         std::min<uint64_t>(B - L + 1, remaining));
        if (!n) return Outcome::ReadError;
        W = L - 1 + static_cast<size_t>(n);
        remaining -= n;
        if (!progress.Update(w - s, size - s)) return Outcome::Aborted;
    }
}

Outcome SearchUp(FileContentBase& content, const unsigned char* pattern, size_t L, int start,
                 uint64_t& offset, std::vector<unsigned char>& buffer, SearchProgress& progress) {
    const uint64_t size = content.GetSize();
    const size_t B = buffer.size();
    // Only matches that start before the cursor count.
    const uint64_t E = start == fromBeginning ? size : std::min<uint64_t>(offset + L - 1, size);
    // E is the exclusive end of the last match allowed: for offset 50 and L = 3 it is 52, so the
    // last candidate starts at 49. At offset 0 no candidate is left.
    if (!E) return Outcome::NotFound;
    const uint64_t H = std::min<uint64_t>(B, E);
    const uint64_t n = content.Read(buffer.data(), E - H, H);
    // A window that does not hold the bytes it claims would report wrong offsets.
    if (n != H) return Outcome::ReadError;
    uint64_t w = E - n;
    size_t W = static_cast<size_t>(n);
    if (W < L) return Outcome::NotFound;
    // A step leaves L - 1 bytes of overlap and never makes a window larger than the first. From an
    // end of 100000 with L = 3, the windows start at 34464 and then at 0, as the step of 65534 is
    // cut to what is left.
    const size_t step = W - L + 1;
    for (;;) {
        const int i = FindInBuffer(buffer.data(), static_cast<int>(W), pattern,
                                   static_cast<int>(L), false);
        if (i >= 0) {
            offset = w + static_cast<uint64_t>(i);
            return Outcome::Found;
        }
        if (!w) return Outcome::NotFound;
        const size_t k = static_cast<size_t>(std::min<uint64_t>(step, w));
        // The front L - 1 bytes move behind the k new ones, so a match across the boundary stays
        // whole; they have to move before the read overwrites them.
        std::memmove(buffer.data() + k, buffer.data(), L - 1);
        if (content.Read(buffer.data(), w - k, k) != k) return Outcome::ReadError;
        w -= k;
        W = k + L - 1;
        if (!progress.Update(E - w, E)) return Outcome::Aborted;
    }
}

}  // namespace

std::vector<unsigned char> StringPattern(const wxString& text) {
    // The text up to a NUL character, as UTF-8.
    const wxString head = text.BeforeFirst(wxUniChar(0));
    const wxScopedCharBuffer utf8 = head.utf8_str();
    return std::vector<unsigned char>(reinterpret_cast<const unsigned char*>(utf8.data()),
                                      reinterpret_cast<const unsigned char*>(utf8.data()) +
                                          utf8.length());
}

// Two digits make a byte, and white space ends a byte early: "1 23 4" gives 01 23 04. On false,
// bytes may hold what was parsed before the bad character.
bool HexPattern(const wxString& text, std::vector<unsigned char>& bytes) {
    static const wchar_t digits[] = L"0123456789ABCDEF";
    bytes.clear();
    unsigned value = 0;
    bool firstDigit = true;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const wchar_t ch = static_cast<wchar_t>((*it).GetValue());
        if (std::iswspace(static_cast<wint_t>(ch))) {
            if (!firstDigit) {
                bytes.push_back(static_cast<unsigned char>(value));
                value = 0;
                firstDigit = true;
            }
            continue;
        }
        const wchar_t upper = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(ch)));
        const wchar_t* found = upper ? std::wcschr(digits, upper) : nullptr;
        if (!found) return false;
        value = value * 16 + static_cast<unsigned>(found - digits);
        firstDigit = !firstDigit;
        if (firstDigit) {
            bytes.push_back(static_cast<unsigned char>(value));
            value = 0;
        }
    }
    // A lone last digit is a byte of its own: 123 gives 12 03.
    if (!firstDigit) bytes.push_back(static_cast<unsigned char>(value));
    return true;
}

// Returns the first match, or the last when forward is false, and -1 for none. Candidates run from
// 0 to last only, so comparing the rest of the pattern stays within the block: in abab, ab is
// found at 0 forward and at 2 backward.
int FindInBuffer(const unsigned char* block, int blockLength, const unsigned char* pattern,
                 int patternLength, bool forward) {
    if (patternLength < 1 || blockLength < patternLength) return -1;
    const size_t last = static_cast<size_t>(blockLength - patternLength);
    const unsigned char first = pattern[0];
    const size_t rest = static_cast<size_t>(patternLength - 1);
    if (forward) {
        const unsigned char* p = block;
        const unsigned char* end = block + last + 1;
        while (p < end) {
            p = static_cast<const unsigned char*>(std::memchr(p, first, static_cast<size_t>(end - p)));
            if (!p) return -1;
            if (!rest || std::memcmp(p + 1, pattern + 1, rest) == 0) return static_cast<int>(p - block);
            ++p;
        }
        return -1;
    }
    size_t span = last + 1;  // candidates 0 .. last
    while (span) {
        const void* hit = ::memrchr(block, first, span);
        if (!hit) return -1;
        const size_t i = static_cast<size_t>(static_cast<const unsigned char*>(hit) - block);
        if (!rest || std::memcmp(block + i + 1, pattern + 1, rest) == 0) return static_cast<int>(i);
        // The failed candidate itself drops out, so the span shrinks on each round and the loop
        // ends.
        span = i;
    }
    return -1;
}

Outcome SearchBuffer(FileContentBase& content, const std::vector<unsigned char>& pattern,
                     int start, int direction, uint64_t& offset, wxWindow* progressParent) {
    const size_t L = pattern.size();
    if (!L || content.GetSize() < L) return Outcome::NotFound;
    // With at least twice the pattern's length, a full window moves on by more than L bytes,
    // however long the pattern is.
    std::vector<unsigned char> buffer(std::max(2 * L, kMinBlock), 0);
    SearchProgress progress(progressParent);
    return direction == down ? SearchDown(content, pattern.data(), L, start, offset, buffer, progress)
                             : SearchUp(content, pattern.data(), L, start, offset, buffer, progress);
}

Outcome SearchExpression(FileContentBase& content, const ExpressionPreprocessed& code, int start,
                         int direction, uint64_t& offset, wxWindow* progressParent) {
    SearchProgress progress(progressParent);
    const uint64_t size = content.GetSize();
    uint64_t first, count;
    if (direction == down) {
        first = start == fromBeginning ? 0 : offset + 1;
        count = first < size ? size - first : 0;
    } else {
        // Upwards, count is the number of positions to test and first the highest of them: a
        // cursor at 10 gives 10 and 9. With a count of 0, first stays 0 instead of wrapping.
        count = start == fromBeginning ? size : std::min(offset, size);
        first = count ? count - 1 : 0;
    }
    // Code that fails whatever the bytes matches nowhere.
    ExpressionBatch batch;
    if (!count || !batch.Prepare(code)) return Outcome::NotFound;
    ContentWindow window(content);
    unsigned char match[ExpressionBatch::kLanes];
    constexpr uint64_t kLanes = ExpressionBatch::kLanes;
    for (uint64_t done = 0; done < count;) {
        const uint64_t n = std::min(kLanes, count - done);
        // The block's lowest position; its lanes ascend, the search takes them in its direction.
        const uint64_t low = direction == down ? first + done : first - done - (n - 1);
        // The window covers kReachBefore bytes before the block and kReachAfter behind it; near
        // the start of the content the range is cut at 0 instead of wrapping.
        const uint64_t from = low > ExpressionBatch::kReachBefore ? low - ExpressionBatch::kReachBefore : 0;
        window.Cover(from, low + n + ExpressionBatch::kReachAfter, direction == down);
        batch.Run(low, size_t(n), window, match);
        for (uint64_t k = 0; k < n; ++k) {
            // Searching upwards, first = 9 and n = 4 give low = 6, and lane 3, position 9, is
            // looked at first. Thus the match nearest the start of the search wins, not the lowest
            // one.
            const uint64_t lane = direction == down ? k : n - 1 - k;
            if (match[lane]) {
                offset = low + lane;
                return Outcome::Found;
            }
        }
        if (done % 4096 == 0 && !progress.Update(done, count)) return Outcome::Aborted;
        done += n;
    }
    return Outcome::NotFound;
}

}  // namespace hexsearch
