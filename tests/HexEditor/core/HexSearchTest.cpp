// The searches of the hex editor: pattern texts, the block-wise byte search in both directions
// and the expression search.
#include "HexEditor/core/ExpressionBatch.h"
#include "HexEditor/core/ExpressionParser.h"
#include "HexEditor/core/FileContentBuffered.h"
#include "HexEditor/core/HexSearch.h"
#include "tests/HexEditor/core/HexTestSupport.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

using namespace hexsearch;
using testing_support::RecordingUi;
using testing_support::TempDir;

namespace {

std::vector<unsigned char> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(SearchPatterns, TextsBecomeBytes) {
    EXPECT_EQ(Bytes("\xC3\xA9"), StringPattern(wxString::FromUTF8("\xC3\xA9")));  // é as UTF-8
    EXPECT_EQ(Bytes("abc"), StringPattern(wxString("abc\0def", 7)));
    EXPECT_TRUE(StringPattern("").empty());

    struct {
        const char* text;
        bool valid;
        std::string bytes;
    } const cases[] = {
        {"12 34 5 678 9ABCD", true, "\x12\x34\x05\x67\x08\x9A\xBC\x0D"},
        {"a b", true, "\x0A\x0B"},
        {"ff00", true, std::string("\xFF\x00", 2)},
        {" \t\n", true, ""},
        {"", true, ""},
        {"12G", false, ""},
        {"0x12", false, ""},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> bytes;
        EXPECT_EQ(c.valid, HexPattern(c.text, bytes)) << c.text;
        if (c.valid) {
            EXPECT_EQ(Bytes(c.bytes), bytes) << c.text;
        }
    }
}

TEST(SearchPatterns, FindInBufferBothWays) {
    const std::string block("\xFF\x00xx\xFF\x00yy\xFF", 9);
    const auto* b = reinterpret_cast<const unsigned char*>(block.data());
    const unsigned char ff00[] = {0xFF, 0x00};
    EXPECT_EQ(0, FindInBuffer(b, 9, ff00, 2, true));
    EXPECT_EQ(4, FindInBuffer(b, 9, ff00, 2, false));  // the FF at 8 has no 00 after it
    const unsigned char none[] = {0x00, 0x00};
    EXPECT_EQ(-1, FindInBuffer(b, 9, none, 2, true));
    EXPECT_EQ(-1, FindInBuffer(b, 9, none, 2, false));
    EXPECT_EQ(8, FindInBuffer(b, 9, ff00, 1, false));
    EXPECT_EQ(-1, FindInBuffer(b, 1, ff00, 2, true));
    // A block is a window of a larger buffer: a match that reaches past either end of it is no
    // match, whatever lies there.
    const std::string around("AB" "xAxxBx" "AB", 10);
    const auto* window = reinterpret_cast<const unsigned char*>(around.data()) + 3;  // "AxxB"
    const unsigned char ab[] = {'A', 'B'}, a[] = {'A'}, b1[] = {'B'};
    for (bool forward : {true, false}) {
        SCOPED_TRACE(forward);
        EXPECT_EQ(-1, FindInBuffer(window, 4, ab, 2, forward));
        EXPECT_EQ(0, FindInBuffer(window, 4, a, 1, forward));
        EXPECT_EQ(3, FindInBuffer(window, 4, b1, 1, forward));
        EXPECT_EQ(-1, FindInBuffer(window + 1, 2, a, 1, forward));
        EXPECT_EQ(-1, FindInBuffer(window + 1, 2, b1, 1, forward));
    }
}

// The byte search reads windows of 65,536 bytes that overlap by the pattern's length less one: in
// a file of 140,000 bytes they start at 0, 65,535 and 131,070 going down, at 74,464, 8,929 and 0
// going up. "AB" is planted at both ends of the file and at the windows' edges both ways; between
// them lie lone "A"s and "B"s (never an "A" before a "B"), so that a window that holds a byte it
// should not, or misses one, finds a match that is not there.
constexpr uint64_t kFileSize = 140000;

class ByteSearch : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { Open(planted); }
    // The content, in the model of the parameter, of a file with "AB" at each of at.
    void Open(const std::vector<uint64_t>& at) {
        bytes.clear();
        uint32_t random = 1;
        for (size_t i = 0; i < kFileSize; ++i) {
            random = random * 1103515245 + 12345;
            char c = "ABx"[(random >> 16) % 3];
            if (c == 'B' && i && bytes[i - 1] == 'A') c = 'x';
            bytes += c;
        }
        for (uint64_t match : at) bytes.replace(match, 2, "AB");
        path = dir / "f.bin";
        ASSERT_TRUE(testing_support::WriteBytes(path, bytes));
        if (GetParam()) {
            content = hextest::OpenDisk(path);
        } else {
            content = std::make_unique<FileContentBuffered>();
            ASSERT_TRUE(content->ReadFile(path));
        }
        ASSERT_TRUE(content);
    }
    // The matches one search after another from the beginning; never more than one over the
    // planted ones, so that a search finding the same match again fails at once.
    std::vector<uint64_t> Walk(int direction) {
        std::vector<uint64_t> found;
        uint64_t offset = 0;
        int start = fromBeginning;
        while (found.size() <= planted.size() &&
               SearchBuffer(*content, Bytes("AB"), start, direction, offset, nullptr) == Outcome::Found) {
            found.push_back(offset);
            start = fromCurrent;
        }
        return found;
    }
    const std::vector<uint64_t> planted{0, 100, 8928, 65535, 74463, 131069, 131072, kFileSize - 2};
    std::string bytes;
    TempDir dir;
    wxString path;
    std::unique_ptr<FileContentBase> content;
    RecordingUi ui;
};

TEST_P(ByteSearch, WalksEveryOccurrenceOnceEachWay) {
    EXPECT_EQ(planted, Walk(down));
    EXPECT_EQ(std::vector<uint64_t>(planted.rbegin(), planted.rend()), Walk(up));
    ASSERT_FALSE(ui.progress.empty());
    EXPECT_EQ("Searching...", ui.progress[0].title);
    EXPECT_EQ("Search in progress", ui.progress[0].message);
    EXPECT_EQ(1000, ui.progress[0].range);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_P(ByteSearch, FromAnyCursorTheSearchCrossesEveryWindowToTheMatchAtTheEnd) {
    // The only matches are at the ends: a search reads every window on its way there, and the
    // window edges lie where the cursor puts them, somewhere else for each cursor.
    Open({0, kFileSize - 2});
    for (uint64_t cursor = 1; cursor < kFileSize - 2; cursor += 997) {
        SCOPED_TRACE(cursor);
        uint64_t offset = cursor;
        ASSERT_EQ(Outcome::Found, SearchBuffer(*content, Bytes("AB"), fromCurrent, down, offset, nullptr));
        EXPECT_EQ(kFileSize - 2, offset);
        offset = cursor;
        ASSERT_EQ(Outcome::Found, SearchBuffer(*content, Bytes("AB"), fromCurrent, up, offset, nullptr));
        EXPECT_EQ(0u, offset);
    }
}

TEST_P(ByteSearch, StopsAtTheEndsAndOnAbort) {
    uint64_t offset = 0;
    EXPECT_EQ(Outcome::NotFound, SearchBuffer(*content, Bytes("AB"), fromCurrent, up, offset, nullptr));
    offset = kFileSize - 1;
    EXPECT_EQ(Outcome::NotFound, SearchBuffer(*content, Bytes("AB"), fromCurrent, down, offset, nullptr));
    // Up from inside a match finds the match that starts before the cursor.
    offset = 65536;
    ASSERT_EQ(Outcome::Found, SearchBuffer(*content, Bytes("AB"), fromCurrent, up, offset, nullptr));
    EXPECT_EQ(65535u, offset);
    EXPECT_EQ(Outcome::NotFound, SearchBuffer(*content, Bytes("ABC"), fromBeginning, down, offset, nullptr));
    ui.cancelAfterUpdates = 0;
    offset = 0;
    EXPECT_EQ(Outcome::Aborted, SearchBuffer(*content, Bytes("zz"), fromBeginning, down, offset, nullptr));
    EXPECT_EQ(Outcome::Aborted, SearchBuffer(*content, Bytes("zz"), fromBeginning, up, offset, nullptr));
    EXPECT_EQ(0u, offset);
}

INSTANTIATE_TEST_SUITE_P(Models, ByteSearch, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Disk" : "Buffered"; });

TEST(ByteSearchShort, APatternLongerThanTheFileIsNotFoundAtOnce) {
    TempDir dir;
    const wxString path = dir / "f.bin";
    ASSERT_TRUE(testing_support::WriteBytes(path, "abc"));
    FileContentBuffered content;
    ASSERT_TRUE(content.ReadFile(path));
    RecordingUi ui;
    uint64_t offset = 0;
    EXPECT_EQ(Outcome::NotFound, SearchBuffer(content, Bytes("abcd"), fromBeginning, down, offset, nullptr));
    EXPECT_TRUE(ui.progress.empty());
    EXPECT_EQ(Outcome::Found, SearchBuffer(content, Bytes("abc"), fromBeginning, up, offset, nullptr));
    EXPECT_EQ(0u, offset);
}

// A content whose reads fail, as a damaged disk would.
class FailingContent : public FileContentBuffered {
public:
    OffsetT GetSize() override { return 100000; }
    OffsetT Read(void*, OffsetT, OffsetT) override { return 0; }
};

TEST(ByteSearchShort, AFailedReadIsAReadError) {
    RecordingUi ui;
    FailingContent content;
    uint64_t offset = 0;
    EXPECT_EQ(Outcome::ReadError, SearchBuffer(content, Bytes("a"), fromBeginning, down, offset, nullptr));
    EXPECT_EQ(Outcome::ReadError, SearchBuffer(content, Bytes("a"), fromBeginning, up, offset, nullptr));
}

// Where the executor, run at each position as the search defines a match, finds one.
std::vector<unsigned char> ExecutorMatches(FileContentBase& content, const ExpressionPreprocessed& code) {
    ExpressionExecutor executor;
    executor.m_Code = &code;
    executor.m_Content = &content;
    std::vector<unsigned char> matches;
    for (uint64_t at = 0; at < content.GetSize(); ++at) {
        executor.m_Position = at;
        unsigned long long u;
        long long s;
        long double f;
        matches.push_back(executor.Run() && ((executor.GetUnsigned(u) && u == 0) ||
                                             (executor.GetSigned(s) && s == 0) || (executor.GetFloat(f) && f == 0.0L)));
    }
    return matches;
}

// The same from the block runner, the whole content in blocks of its lanes; empty when it
// refused the code.
std::vector<unsigned char> BatchMatches(FileContentBase& content, const ExpressionPreprocessed& code) {
    ExpressionBatch batch;
    if (!batch.Prepare(code)) return {};
    ContentWindow window(content);
    std::vector<unsigned char> matches(content.GetSize());
    for (uint64_t at = 0; at < content.GetSize(); at += ExpressionBatch::kLanes) {
        const size_t n = size_t(std::min<uint64_t>(ExpressionBatch::kLanes, content.GetSize() - at));
        window.Cover(at > ExpressionBatch::kReachBefore ? at - ExpressionBatch::kReachBefore : 0,
                     at + n + ExpressionBatch::kReachAfter, true);
        batch.Run(at, n, window, matches.data() + at);
    }
    return matches;
}

TEST(ExpressionSearch, TheBlockRunnerMatchesWhereTheExecutorDoes) {
    // Bytes of every value with runs of zeros, ending in a zero: each expression matches
    // somewhere, and reads run off both ends.
    std::string bytes = hextest::Pattern(90000, 7);
    for (size_t at = 0; at < bytes.size(); at += 997) bytes.replace(at, std::min<size_t>(12, bytes.size() - at), 12, '\0');
    bytes += std::string(3, '\0');
    TempDir dir;
    const wxString path = dir / "f.bin";
    ASSERT_TRUE(testing_support::WriteBytes(path, bytes));
    FileContentBuffered content;
    ASSERT_TRUE(content.ReadFile(path));
    const char* const expressions[] = {
        "byte[@] - 255", "byte[@]", "char[@] + 3", "word[@] - word[@ + 2]", "short[@ - 1]", "dword[@] % 7",
        "long[@] / 3", "qword[@]", "llong[@] * 0", "byte[@ + 40000]", "byte[@ - 40000]", "byte[byte[@] * 40]",
        "word[dword[@] + @]", "100 / byte[@] - 1", "100 % byte[@]", "1.0 / byte[@] - 0.5", "float[@]", "double[@]",
        "ldouble[@]", "float[@] * 0", "sin(byte[@]) * byte[@ + 1]", "ln(byte[@])", "pow(byte[@], 2) - 4",
        "-byte[@] + 9", "llong[@] / -1 + llong[@]", "llong[@] % -1 + byte[@]", "byte[@] - @", "@ % 1000",
        "byte[18446744073709551615 + @]", "byte[1.9 + @] - 1",
    };
    for (const char* text : expressions) {
        ExpressionPreprocessed code;
        ExpressionParser parser;
        ASSERT_TRUE(parser.Parse(text, code)) << text;
        const std::vector<unsigned char> expected = ExecutorMatches(content, code);
        EXPECT_EQ(expected, BatchMatches(content, code)) << text;
    }

    // Code that fails whatever the bytes is refused before a run: no End, a type the operation
    // has no form of, too few values, a wrong kind, a constant that isn't there, two values left.
    using namespace Expression;
    const std::vector<std::vector<Instruction>> failing = {
        {{opPushCur, tpNone, 0}},
        {{opPushCur, tpNone, 0}, {opLoadMem, 15, 0}, {opEnd, tpNone, 0}},
        {{opAdd, tpQword, 0}, {opEnd, tpNone, 0}},
        {{opPushCur, tpNone, 0}, {opNeg, tpLongLong, 0}, {opEnd, tpNone, 0}},
        {{opLoadArg, tpLongLong, 5}, {opEnd, tpNone, 0}},
        {{opPushCur, tpNone, 0}, {opPushCur, tpNone, 0}, {opEnd, tpNone, 0}},
        {{opPushCur, tpNone, 0}, {opConv, (tpQword << 4) | tpLongDouble, 0}, {opMod, tpLongDouble, 0},
         {opEnd, tpNone, 0}},
        {{opPushCur, tpNone, 0}, {20, tpNone, 0}, {opEnd, tpNone, 0}},
    };
    for (const auto& instructions : failing) {
        ExpressionPreprocessed code;
        code.m_Code = instructions;
        ExpressionBatch batch;
        EXPECT_FALSE(batch.Prepare(code)) << code.DumpCode();
        const std::vector<unsigned char> expected = ExecutorMatches(content, code);
        EXPECT_EQ(std::count(expected.begin(), expected.end(), 1), 0) << code.DumpCode();
    }
}

TEST(ExpressionSearch, FindsMatchesAcrossTheBlocksOfALargeFileBothWays) {
    // 9 MiB through the block-list model: matches on both sides of the 4 MiB reads.
    std::string bytes(9u << 20, 'x');
    const std::vector<uint64_t> planted{0, 1022, 1024, (4u << 20) - 1, (4u << 20) + 1, (9u << 20) - 2};
    for (uint64_t at : planted) bytes.replace(at, 2, "AB");
    TempDir dir;
    const wxString path = dir / "big.bin";
    ASSERT_TRUE(testing_support::WriteBytes(path, bytes));
    auto content = hextest::OpenDisk(path);
    ASSERT_TRUE(content);
    RecordingUi ui;
    ExpressionPreprocessed code;
    ExpressionParser parser;
    ASSERT_TRUE(parser.Parse("word[@] - 16961", code));  // "AB"
    std::vector<uint64_t> down, up;
    uint64_t offset = 0;
    for (int start = fromBeginning;
         SearchExpression(*content, code, start, hexsearch::down, offset, nullptr) == Outcome::Found;
         start = fromCurrent)
        down.push_back(offset);
    EXPECT_EQ(planted, down);
    for (int start = fromBeginning;
         SearchExpression(*content, code, start, hexsearch::up, offset, nullptr) == Outcome::Found;
         start = fromCurrent)
        up.push_back(offset);
    EXPECT_EQ(std::vector<uint64_t>(planted.rbegin(), planted.rend()), up);
}

TEST(ExpressionSearch, FindsWhereTheValueIsZero) {
    TempDir dir;
    const wxString path = dir / "f.bin";
    ASSERT_TRUE(testing_support::WriteBytes(path, std::string("xx\0xAxx\0A", 9)));
    FileContentBuffered content;
    ASSERT_TRUE(content.ReadFile(path));
    RecordingUi ui;
    auto search = [&](const wxString& text, int start, int direction, uint64_t& offset) {
        ExpressionPreprocessed code;
        ExpressionParser parser;
        EXPECT_TRUE(parser.Parse(text, code)) << text;
        return SearchExpression(content, code, start, direction, offset, nullptr);
    };
    uint64_t offset = 0;
    ASSERT_EQ(Outcome::Found, search("byte[cur]", fromBeginning, down, offset));
    EXPECT_EQ(2u, offset);
    ASSERT_EQ(Outcome::Found, search("byte[cur]", fromCurrent, down, offset));
    EXPECT_EQ(7u, offset);
    ASSERT_EQ(Outcome::Found, search("byte[cur] - 65", fromCurrent, down, offset));
    EXPECT_EQ(8u, offset);
    ASSERT_EQ(Outcome::Found, search("byte[cur] - 65", fromCurrent, up, offset));
    EXPECT_EQ(4u, offset);
    ASSERT_EQ(Outcome::Found, search("byte[cur] - 65", fromBeginning, up, offset));
    EXPECT_EQ(8u, offset);
    ASSERT_EQ(Outcome::Found, search("byte[cur] * 1.0", fromBeginning, down, offset));
    EXPECT_EQ(2u, offset);
    // Reads past the end and divisions by zero are no match and no error.
    offset = 6;
    EXPECT_EQ(Outcome::NotFound, search("word[cur] - 16705", fromCurrent, down, offset));
    EXPECT_EQ(Outcome::NotFound, search("1 / byte[cur] - 1", fromBeginning, down, offset));
    EXPECT_EQ(6u, offset);
    offset = 0;
    EXPECT_EQ(Outcome::NotFound, search("byte[cur]", fromCurrent, up, offset));
    EXPECT_TRUE(ui.messages.empty());
    ui.cancelAfterUpdates = 0;
    EXPECT_EQ(Outcome::Aborted, search("1", fromBeginning, down, offset));
}

}  // namespace
