// Expressions: what the parser compiles and what the executor computes, with every result code.
#include "HexEditor/core/ExpressionParser.h"
#include "HexEditor/core/FileContentBuffered.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <wx/arrstr.h>

#include <cmath>
#include <cstring>
#include <climits>

using namespace Expression;

namespace {

// Parses the text and returns the instruction dump and the constant dump joined by "|", so a
// single string comparison covers both. A refused text gives "error" and, when a pointer was
// passed, the parser's message. On success the pointed-to string is left alone, so a caller that
// expects an empty message must pass in an empty string.
std::string Code(const wxString& text, std::string* error = nullptr) {
    ExpressionParser parser;
    ExpressionPreprocessed code;
    if (!parser.Parse(text, code)) {
        // A refused text must not leave half-compiled instructions or constants behind, even when
        // the fault comes late in the text, as in "( 1 + 2".
        EXPECT_TRUE(code.m_Code.empty());
        EXPECT_TRUE(code.m_Args.empty());
        if (error) *error = parser.GetError().ToStdString();
        return "error";
    }
    // A successful parse has to report an empty message, since callers may read GetError() either
    // way.
    EXPECT_EQ("", parser.GetError());
    return (code.DumpCode() + "|" + code.DumpArgs()).ToStdString();
}

// Operands come before their operator. The inner read leaves a qword, which is converted to long
// long to be multiplied by the signed 4; the finished address is converted back to qword because
// LoadMem takes an unsigned address. The constants 4 and 128 sit in the argument table and are
// loaded by index.
TEST(ExpressionParser, CompilesTheHelpExample) {
    EXPECT_EQ("0: LoadArg long long, 0\n"
              "1: PushCur\n"
              "2: LoadMem dword, + 0\n"
              "3: Conv    qword -> long long\n"
              "4: Mul\n"
              "5: LoadArg long long, 1\n"
              "6: Add\n"
              "7: Conv    long long -> qword\n"
              "8: LoadMem word, + 0\n"
              "9: End\n"
              "|0 -> SInt: 4\n1 -> SInt: 128\n",
              Code("word[ 4 * dword[ @ ] + 128 ]"));
}

struct ParseCase {
    const char* text;
    const char* code;   // the dump, or "error"
    // Empty for a text that compiles, because Code() then leaves the string untouched.
    const char* error;  // the parser's message when code is "error"
};

class ParseTable : public testing::TestWithParam<ParseCase> {};

// Both strings are compared for every row, so a row for a valid text also proves that no message
// was produced.
TEST_P(ParseTable, GivesTheCodeOrTheMessage) {
    const ParseCase& c = GetParam();
    std::string error;
    EXPECT_EQ(c.code, Code(wxString::FromUTF8(c.text), &error)) << c.text;
    EXPECT_EQ(c.error, error) << c.text;
}

// Equal constants of one kind share an entry, so "1 + 1" loads index 0 twice, while "1 + 1.0"
// keeps two. Subtraction becomes Neg then Add. The % operator works on integers, so 7.5 is
// converted first. A lone "." reads as 0.0, and 18446744073709551616, which is 2 to the 64th,
// wraps to 0. Names are case-sensitive and matched by prefix: "PIE" is PI followed by a stray E,
// and "cursor" is cur followed by a stray s. Only the first unexpected character is reported.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseTable,
    testing::Values(
        ParseCase{"", "error", "Number, '@', constant, memory read or '(' expected"},
        ParseCase{"   ", "error", "Number, '@', constant, memory read or '(' expected"},
        ParseCase{"byte[ @ ]", "0: PushCur\n1: LoadMem byte, + 0\n2: End\n|", ""},
        ParseCase{"byte [ @ ]  ", "0: PushCur\n1: LoadMem byte, + 0\n2: End\n|", ""},
        ParseCase{"cur", "0: PushCur\n1: End\n|", ""},
        ParseCase{"1 + 1", "0: LoadArg long long, 0\n1: LoadArg long long, 0\n2: Add\n3: End\n|0 -> SInt: 1\n", ""},
        ParseCase{"1 + 1.0",
                  "0: LoadArg long long, 0\n1: Conv    long long -> long double\n"
                  "2: LoadArg long double, 1\n3: Add\n4: End\n|0 -> SInt: 1\n1 -> Float: 1.000000\n",
                  ""},
        ParseCase{"2 - 3",
                  "0: LoadArg long long, 0\n1: LoadArg long long, 1\n2: Neg\n3: Add\n4: End\n"
                  "|0 -> SInt: 2\n1 -> SInt: 3\n",
                  ""},
        ParseCase{"-byte[@]",
                  "0: PushCur\n1: LoadMem byte, + 0\n2: Conv    qword -> long long\n3: Neg\n4: End\n|", ""},
        ParseCase{"byte[@] % word[@]",
                  "0: PushCur\n1: LoadMem byte, + 0\n2: PushCur\n3: LoadMem word, + 0\n4: Mod\n5: End\n|", ""},
        ParseCase{"7.5 % 2",
                  "0: LoadArg long double, 0\n1: Conv    long double -> long long\n"
                  "2: LoadArg long long, 1\n3: Mod\n4: End\n|0 -> Float: 7.500000\n1 -> SInt: 2\n",
                  ""},
        ParseCase{"tg(1)",
                  "0: LoadArg long long, 0\n1: Conv    long long -> long double\n2: Tan\n3: End\n"
                  "|0 -> SInt: 1\n",
                  ""},
        ParseCase{".5", "0: LoadArg long double, 0\n1: End\n|0 -> Float: 0.500000\n", ""},
        ParseCase{"5.", "0: LoadArg long double, 0\n1: End\n|0 -> Float: 5.000000\n", ""},
        ParseCase{".", "0: LoadArg long double, 0\n1: End\n|0 -> Float: 0.000000\n", ""},
        ParseCase{"18446744073709551616", "0: LoadArg long long, 0\n1: End\n|0 -> SInt: 0\n", ""},
        ParseCase{"( 1 + 2", "error", "')' expected"},
        ParseCase{"byte 5", "error", "'[' expected"},
        ParseCase{"byte[ 5", "error", "']' expected"},
        ParseCase{"pow(2 3)", "error", "',' expected"},
        ParseCase{"sin 1", "error", "'(' expected"},
        ParseCase{"sin(1", "error", "')' expected"},
        ParseCase{"1 2", "error", "Unexpected character '2'"},
        ParseCase{"1.5.2", "error", "Unexpected character '.'"},
        ParseCase{"PIE", "error", "Unexpected character 'E'"},
        ParseCase{"cursor", "error", "Unexpected character 's'"},
        ParseCase{"pi", "error", "Number, '@', constant, memory read or '(' expected"},
        ParseCase{"Byte[0]", "error", "Number, '@', constant, memory read or '(' expected"},
        ParseCase{"SIN(1)", "error", "Number, '@', constant, memory read or '(' expected"},
        ParseCase{"b yte[0]", "error", "Number, '@', constant, memory read or '(' expected"},
        ParseCase{"1 2 3 é", "error", "Unexpected character '2'"}));

// Blanks count for nothing between tokens, though not inside a name: "b yte[0]" is refused in the
// table above. The second pair shows that tan and tg are two names for one instruction.
TEST(ExpressionParser, BlanksChangeNothing) {
    EXPECT_EQ(Code("byte[@]*2"), Code(" byte [ @ ] * 2 "));
    EXPECT_EQ(Code("tan(1)"), Code("tg(1)"));
}

// Deep nesting and long chains are refused, never a stack overflow.
TEST(ExpressionParser, LimitsNesting) {
    std::string error;
    // The brackets are balanced, so depth is the only reason left to refuse this text.
    const std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
    EXPECT_EQ("error", Code(deep, &error));
    EXPECT_EQ("Expression is nested too deeply", error);
    // A run of unary minuses nests without a single bracket, so it needs the limit as well.
    EXPECT_EQ("error", Code(std::string(100000, '-') + "1", &error));
    // This makes 20001 terms with no brackets at all; a long flat sum falls under the same limit
    // and gives the same message.
    std::string chain = "1";
    for (int i = 0; i < 20000; ++i) chain += "+1";
    EXPECT_EQ("error", Code(chain, &error));
    EXPECT_EQ("Expression is nested too deeply", error);
    // Here the depth builds up inside a memory read's address, and the brackets are never closed.
    EXPECT_EQ("error", Code("byte[" + std::string(50000, '(') + "1", &error));
    // What people type is well inside the limits.
    const std::string fine = std::string(100, '(') + "1" + std::string(100, ')');
    EXPECT_NE("error", Code(fine));
    // 301 terms must still compile, which together with the 100 brackets above keeps the limit
    // from being set too low.
    std::string sum = "1";
    for (int i = 0; i < 300; ++i) sum += "+1";
    EXPECT_NE("error", Code(sum));
}

TEST(ExpressionParser, HelpHasItsTwentyFiveLines) {
    const wxString help = ExpressionParser::GetHelp();
    // The '\0' escape argument turns off wxSplit's escape handling; with the default, a backslash
    // before a separator would join two lines.
    const wxArrayString lines = wxSplit(help, '\n', '\0');
    ASSERT_EQ(25u, lines.size());
    EXPECT_EQ("Recognized operators: +, -, *, /, %, ()", lines[0]);
    EXPECT_EQ("", lines[19]);
    EXPECT_EQ("  the result will be used as address to read word value", lines[24]);
    EXPECT_FALSE(help.EndsWith("\n"));
}

// The executor over a small file.
class Run : public testing::Test {
protected:
    // Builds a 36-byte file: 00 to 0F at offsets 0 to 15, FF FF at 16, "AB" at 18 and the long
    // double at 20 to 35. The offsets and the out-of-range positions in the tests depend on this
    // layout, so adding or moving bytes changes their expected results.
    void SetUp() override {
        const wxString path = dir / "data.bin";
        // 00 01 02 ... 0F, then FF FF, the text "AB" and the extended-precision 1.5 in 16 bytes.
        std::string bytes;
        for (int i = 0; i < 16; ++i) bytes += static_cast<char>(i);
        // The literal is split because a hex escape takes every hex digit that follows, and A and
        // B would otherwise be read as part of the second \xFF.
        bytes += "\xFF\xFF" "AB";
        char extended[16] = {};
        const long double value = 1.5L;
        // Only the ten bytes that carry the x87 value are copied. The other six are padding with
        // no defined content, so they stay zero from the array's initializer, which is why byte 35
        // reads as 0.
        std::memcpy(extended, &value, 10);
        bytes.append(extended, 16);
        ASSERT_TRUE(testing_support::WriteBytes(path, bytes));
        ASSERT_TRUE(content.ReadFile(path));
        // The executor gets pointers to the fixture's members, so a test can refill code and run
        // again without setting them up anew.
        executor.m_Content = &content;
        executor.m_Code = &code;
    }
    // Runs the text at position; the result as "SInt -1", "UInt 5", "Float 2" or "error N".
    std::string At(const wxString& text, uint64_t position = 0) {
        ExpressionParser parser;
        // The "parse: " prefix keeps a text that failed to compile apart from an "error N" that
        // came from running it.
        if (!parser.Parse(text, code)) return "parse: " + parser.GetError().ToStdString();
        // The position is what "@" pushes, so it must be set before the run.
        executor.m_Position = position;
        return Result();
    }
    // Runs whatever is in code and names the kind of the result. A getter succeeds only for a
    // result of its own kind, so the first that returns true tells the kind: byte[@] comes out as
    // "UInt", not "SInt".
    std::string Result() {
        if (!executor.Run()) return "error " + std::to_string(executor.m_Result);
        long long s;
        unsigned long long u;
        long double f;
        if (executor.GetSigned(s)) return "SInt " + std::to_string(s);
        if (executor.GetUnsigned(u)) return "UInt " + std::to_string(u);
        // Six significant digits of a double hide the rounding in the last places, so ctg(1) *
        // tan(1) prints as 1.
        if (executor.GetFloat(f)) return "Float " + wxString::Format("%g", double(f)).ToStdString();
        return "none";
    }
    testing_support::TempDir dir;
    FileContentBuffered content;
    ExpressionPreprocessed code;
    // Declared after content and code, so it is destroyed before the objects it points to.
    ExpressionExecutor executor;
};

// Integer division truncates toward zero, so -7 / 2 is -3 with remainder -1. Multi-byte reads are
// little-endian: 00 01 02 03 is 0x03020100, or 50462976. At 1, the byte is 1 and the word is
// 0x0201, or 513, so the remainder is 1. The literal 18446744073709551615 is held as signed -1,
// and adding 1 gives 0. A zero divisor is an error for floats too, not infinity, and an error
// inside an address ends the whole expression. A read must fit entirely: ldouble takes 16 bytes,
// so 20 is the last position that works.
TEST_F(Run, ComputesTheValues) {
    struct {
        const char* text;
        // Cursor position for the run; rows with fixed addresses or no memory read leave it at 0.
        uint64_t at;
        const char* result;
    } const cases[] = {
        {"7 / 2", 0, "SInt 3"},
        {"-7 / 2", 0, "SInt -3"},
        {"-7 % 2", 0, "SInt -1"},
        {"7.5 % 2", 0, "SInt 1"},
        {"-2 * 3", 0, "SInt -6"},
        {"2 - 3", 0, "SInt -1"},
        {"1 / 0.5", 0, "Float 2"},
        {"byte[@]", 19, "UInt 66"},
        {"byte[@] - 1", 0, "SInt -1"},
        {"@", 7, "UInt 7"},
        {"char[16]", 0, "SInt -1"},
        {"short[16]", 0, "SInt -1"},
        {"word[16]", 0, "UInt 65535"},
        {"dword[0]", 0, "UInt 50462976"},
        {"byte[@] % word[@]", 1, "UInt 1"},
        {"byte[1.9]", 0, "UInt 1"},
        {"log(8, 2)", 0, "Float 3"},
        {"pow(2, 10)", 0, "Float 1024"},
        {"ctg(1) * tan(1)", 0, "Float 1"},
        {"9223372036854775807 + 1", 0, "SInt -9223372036854775808"},
        {"18446744073709551615 + 1", 0, "SInt 0"},
        // The most negative value divided by -1 wraps; the remainder is 0.
        {"(-9223372036854775807 - 1) / -1", 0, "SInt -9223372036854775808"},
        {"(-9223372036854775807 - 1) % -1", 0, "SInt 0"},
        {"ln(0)", 0, "Float -inf"},
        {"ln(0 - 1)", 0, "Float nan"},
        {"byte[@]", 35, "UInt 0"},
        {"byte[@]", 36, "error 4"},
        {"word[@]", 35, "error 4"},
        {"ldouble[@]", 20, "Float 1.5"},
        {"ldouble[@]", 21, "error 4"},
        {"byte[-1]", 0, "error 4"},
        {"1 / 0", 0, "error 6"},
        {"1 % 0", 0, "error 6"},
        {"1.0 / 0", 0, "error 6"},
        {"byte[byte[@] / 0]", 0, "error 6"},
    };
    // The text is printed on failure because a row is otherwise known only by its result.
    for (const auto& c : cases) EXPECT_EQ(c.result, At(c.text, c.at)) << c.text;
}

// Hand-made code for what the parser never emits, and the conversions at the edges.
TEST_F(Run, GivesEveryResultCode) {
    using I = Instruction;
    // Signed, so loading it as type 8 is correct and the later instruction in the row is the one
    // that fails.
    const Value one = Value::Signed(1);
    struct {
        std::vector<Value> args;
        std::vector<I> code;
        int result;
        // Index of the instruction the run stopped at. For a row without an error that is its End;
        // for code that runs out, it is the index one past the last instruction.
        int at;
    } const cases[] = {
        {{}, {}, errOpIndex, 0},
        {{one}, {{opLoadArg, tpLongLong, 0}}, errOpIndex, 1},
        {{one}, {{opLoadArg, tpLongLong, 1}, {opEnd, 0, 0}}, errArgIndex, 0},
        {{one}, {{opLoadArg, tpLongLong, -1}, {opEnd, 0, 0}}, errArgIndex, 0},
        {{one}, {{opLoadArg, tpLongLong, 0}, {opAdd, tpLongLong, 0}, {opEnd, 0, 0}}, errStackIndex, 1},
        {{}, {{opAdd, tpLongLong, 0}, {opEnd, 0, 0}}, errStackIndex, 0},
        {{}, {{opAdd, tpByte, 0}, {opEnd, 0, 0}}, errOperation, 0},
        {{}, {{15, 0, 0}, {opEnd, 0, 0}}, errOperation, 0},
        {{one}, {{opLoadArg, 8, 0}, {opLoadArg, 8, 0}, {opAdd, tpQword, 0}, {opEnd, 0, 0}}, errTypeMismatch, 2},
        {{one}, {{opLoadArg, 8, 0}, {opLoadArg, 8, 0}, {opMod, tpLongDouble, 0}, {opEnd, 0, 0}}, errTypeMismatch, 2},
        {{Value::Floating(1)}, {{opLoadArg, 12, 0}, {opLoadArg, 12, 0}, {opMod, tpLongDouble, 0}, {opEnd, 0, 0}}, errOperation, 2},
        {{one}, {{opLoadArg, 8, 0}, {opLoadMem, tpByte, 0}, {opEnd, 0, 0}}, errTypeMismatch, 1},
        {{}, {{opPushCur, 0, 0}, {opLoadMem, 0, 0}, {opEnd, 0, 0}}, errOperation, 1},
        {{}, {{opPushCur, 0, 0}, {opLoadMem, 13, 0}, {opEnd, 0, 0}}, errOperation, 1},
        {{one}, {{opLoadArg, 8, 0}, {opConv, 0x83, 0}, {opEnd, 0, 0}}, errOperation, 1},
        {{one}, {{opLoadArg, 8, 0}, {opConv, 0x98, 0}, {opEnd, 0, 0}}, errTypeMismatch, 1},
        {{one}, {{opLoadArg, 8, 0}, {opSin, 12, 0}, {opEnd, 0, 0}}, errTypeMismatch, 1},
        {{one}, {{opLoadArg, 8, 0}, {opLoadArg, 8, 0}, {opEnd, 0, 0}}, errScript, 2},
        {{}, {{opEnd, 0, 0}}, errScript, 0},
        {{}, {{opPushCur, 0, 0}, {opLoadMem, tpByte, -1}, {opEnd, 0, 0}}, errNone, 2},
    };
    // The rows use raw type numbers next to the named ones: 8 loads a signed constant and 12 a
    // floating one. For opConv the high hex digit is the source type and the low one the target,
    // so 0x98 expects an operand of type 9 and fails with a type mismatch on a signed one. Leaving
    // two values on the stack at End, or none, is errScript.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        code.m_Args = cases[i].args;
        code.m_Code = cases[i].code;
        // Position 1 matters to the last row: its offset of -1 makes the address 0, which is
        // inside the file, so a negative offset is accepted as long as the sum is valid.
        executor.m_Position = 1;
        EXPECT_EQ(cases[i].result == errNone, executor.Run()) << i;
        EXPECT_EQ(cases[i].result, executor.m_Result) << i;
        // m_Pc has already moved past the instruction when the run stops, so the failing index is
        // one less. This holds for empty code as well, where m_Pc ends at 1.
        EXPECT_EQ(cases[i].at, executor.m_Pc - 1) << i;
    }
    // With no instructions the run stops at index 0, and the result must still be readable, with a
    // signed value of 0.
    code.m_Code.clear();
    executor.Run();
    EXPECT_EQ("Invalid index of operation (at 0)", executor.GetErrorText());
    EXPECT_EQ(0, executor.GetResult().m_SignedInt);
    // An ASSERT, because the message below describes the latest run. PushCur is instruction 0 and
    // the failing LoadMem is 1, hence "(at 1)".
    ASSERT_EQ("error 4", At("byte[@]", 36));
    EXPECT_EQ("Invalid address inside the content (at 1)", executor.GetErrorText());
}

// A plain C++ cast from an out-of-range float is undefined, so the results are fixed here. To
// signed, values clamp to LLONG_MIN or LLONG_MAX. To unsigned, large values clamp to ULLONG_MAX,
// while negative ones give the bits of their signed result: -1.5 becomes -1 and then ULLONG_MAX,
// and -1e30 becomes LLONG_MIN and then 2 to the 63rd. NaN gives 0 both ways.
TEST_F(Run, ConversionsAreDefinedForEveryValue) {
    const long double inf = INFINITY;
    struct {
        // Long double is needed for the row with 18446744073709551615, which a double would round
        // up to 2 to the 64th.
        long double value;
        long long asSigned;
        unsigned long long asUnsigned;
    } const cases[] = {
        {-1.5L, -1, ULLONG_MAX},
        {1.9L, 1, 1},
        {9223372036854775808.0L, LLONG_MAX, 1ULL << 63},
        {18446744073709551615.0L, LLONG_MAX, ULLONG_MAX},
        {1e30L, LLONG_MAX, ULLONG_MAX},
        {-1e30L, LLONG_MIN, 1ULL << 63},
        {inf, LLONG_MAX, ULLONG_MAX},
        {-inf, LLONG_MIN, 1ULL << 63},
        {NAN, 0, 0},
    };
    for (const auto& c : cases) {
        code.m_Args = {Value::Floating(c.value)};
        // 0xC8 converts from type 12, the floating kind, to type 8, signed.
        code.m_Code = {{opLoadArg, 12, 0}, {opConv, 0xC8, 0}, {opEnd, 0, 0}};
        // 7 is not an expected value in any row, so a getter that returned true without storing
        // anything would be noticed.
        long long s = 7;
        ASSERT_TRUE(executor.Run());
        ASSERT_TRUE(executor.GetSigned(s));
        EXPECT_EQ(c.asSigned, s) << double(c.value);
        // Only the target digit changes, to 9 for unsigned; the same constant is loaded again
        // because each run starts from the first instruction.
        code.m_Code[1].m_OpType = 0xC9;
        unsigned long long u = 7;
        ASSERT_TRUE(executor.Run());
        ASSERT_TRUE(executor.GetUnsigned(u));
        EXPECT_EQ(c.asUnsigned, u) << double(c.value);
        long double f;
        // The result is now unsigned, so asking for a float must fail instead of converting it.
        EXPECT_FALSE(executor.GetFloat(f));
    }
}

// The kind decides first, in the order signed, unsigned, floating, so signed 5 sorts before
// unsigned 0. NaN is placed after the numbers and is not less than itself; with the plain < of
// floats it would seem equal to everything, which breaks the strict weak ordering that sorting and
// ordered containers need.
TEST(ExpressionValue, OrdersByKindThenValue) {
    EXPECT_TRUE(Value::Signed(5) < Value::Unsigned(0));
    EXPECT_TRUE(Value::Unsigned(~0ULL) < Value::Floating(-1));
    EXPECT_TRUE(Value::Signed(-1) < Value::Signed(0));
    // Read as signed, ~0 would be -1 and sort before 1, so unsigned values have to be compared as
    // unsigned.
    EXPECT_FALSE(Value::Unsigned(~0ULL) < Value::Unsigned(1));
    EXPECT_TRUE(Value::Floating(1) < Value::Floating(NAN));
    EXPECT_FALSE(Value::Floating(NAN) < Value::Floating(NAN));
}

}  // namespace
