/*
 * Runs the text helpers over tables of inputs and expected results: sizes to text and back, XML
 * and HTML escaping, CSV quoting, file names, repair of bad UTF-8 and cutting of long text. A loop
 * walks each table and streams the input or the name of the row, so that a failure tells which row
 * it was. The tests share no state and can run in any order. Where two helpers belong together,
 * one is held to the other: ParseSize reads what FormatSize wrote, and DeviceText gets the same
 * bytes as Utf8WithReplacements.
 */
#include "backup/TextHelpers.h"

#include <gtest/gtest.h>

// The unit is chosen before rounding, so a value just below a step doesn't move up: 1048575 is
// 1023.999 kB and prints as "1024.0 kB", not "1.0 MB". Above GB no larger unit follows:
// 5497558138880 is 5120 times 1073741824 and stays in GB.
TEST(TextHelpers, FormatSize) {
    const struct {
        uint64_t size;
        const char* text;
    } cases[] = {{0, "0 bytes"},
                 {1, "1 byte"},
                 {1023, "1023 bytes"},
                 {1024, "1.0 kB"},
                 {1536, "1.5 kB"},
                 {1048575, "1024.0 kB"},
                 {1048576, "1.0 MB"},
                 {1073741823, "1024.0 MB"},
                 {1073741824, "1.0 GB"},
                 {5497558138880ULL, "5120.0 GB"}};
    for (const auto& c : cases) EXPECT_EQ(FormatSize(c.size), c.text) << c.size;
}

// The unit counts when a space parts it from the number: "1.5 MB" is 1.5 * 1048576 = 1572864, but
// "12MB" is just 12. Text without a number in front, empty text and a null pointer give 0 instead
// of an error.
TEST(TextHelpers, ParseSize) {
    const struct {
        const char* text;
        uint64_t size;
    } cases[] = {{"1.5 MB", 1572864},  {"2.0 GB", 2147483648ULL}, {"0.5 kB", 512},
                 {"1024.0 kB", 1048576}, {"123", 123},            {"12MB", 12},
                 {"", 0},                {"word", 0},             {nullptr, 0}};
    for (const auto& c : cases) EXPECT_EQ(ParseSize(c.text), c.size) << (c.text ? c.text : "(null)");
    // Sizes sort in the order they were formatted.
    EXPECT_LT(ParseSize(FormatSize(1000).mb_str()), ParseSize(FormatSize(1500).mb_str()));
    // The way back isn't exact: 1048575 becomes "1024.0 kB" and reads as 1048576, one more than it
    // was. What must hold is the order, here against the 3145728 of "3.0 MB".
    EXPECT_LT(ParseSize(FormatSize(1048575).mb_str()), ParseSize(FormatSize(3 * 1048576).mb_str()));
}

TEST(TextHelpers, Escaping) {
    EXPECT_EQ(EscapeXml("a<b&c"), "a&lt;b&amp;c");
    EXPECT_EQ(EscapeXml("\"q\" 'a' >"), "&quot;q&quot; &apos;a&apos; &gt;");
    // Text that already looks escaped is escaped once more, so that a reader gets back the five
    // characters that were there. Calling the function twice on the same text therefore changes it
    // twice.
    EXPECT_EQ(EscapeXml("&amp;"), "&amp;amp;");
    // This variant turns even a single space into &nbsp;, as the last case of this test shows too;
    // EscapeHtmlMultiline is the one for text that may wrap.
    EXPECT_EQ(EscapeHtml("a  b"), "a&nbsp;&nbsp;b");
    EXPECT_EQ(EscapeHtml("<script>"), "&lt;script&gt;");
    // A text that wraps: single spaces stay breakable, runs and a line's leading spaces keep
    // their width, every kind of line break is one break.
    const struct {
        const char* in;
        const char* out;
    } wrapping[] = {{"one\ntwo", "one<br>two"},
                    {"a\r\nb\rc\n\nd", "a<br>b<br>c<br><br>d"},
                    {"two words", "two words"},
                    {"a  b   c", "a &nbsp;b &nbsp;&nbsp;c"},
                    {" lead\n  indent", "&nbsp;lead<br>&nbsp;&nbsp;indent"},
                    {"<b> & 'q'", "&lt;b&gt; &amp; &apos;q&apos;"},
                    {"", ""}};
    // Within a line the first space of a run stays plain and the rest become &nbsp;, so the three
    // spaces before "c" give one plain and two fixed ones. At the start of a line the first space
    // is fixed too. CR LF has to be taken as a pair, or it would give two breaks.
    for (const auto& c : wrapping) EXPECT_EQ(EscapeHtmlMultiline(c.in), c.out) << c.in;
    EXPECT_EQ(EscapeHtml(wxString::FromUTF8("\xF0\x9F\x98\x80 <")), wxString::FromUTF8("\xF0\x9F\x98\x80&nbsp;&lt;"));
}

// A comma, a quote, a CR or an LF puts the field in quotes, and quotes inside are doubled. A
// semicolon or a space alone changes nothing, and an empty field stays empty rather than becoming
// a pair of quotes.
TEST(TextHelpers, QuoteCsvField) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"plain text; semi", "plain text; semi"},
                 {"a,b", "\"a,b\""},
                 {"say \"hi\"", "\"say \"\"hi\"\"\""},
                 {"two\nlines", "\"two\nlines\""},
                 {"cr\ronly", "\"cr\ronly\""},
                 {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(QuoteCsvField(c.in), c.out) << c.in;
}

// Separators and reserved characters become one underscore each, while control characters are
// dropped. The checks for an empty name, "." and ".." matter because such a name would mean the
// folder itself or its parent: "\x1f" loses its only character and ends as "_". "../.." becomes
// ".._..", which is a plain name and may keep its dots.
TEST(TextHelpers, MakeValidFileName) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"Library/SMS/sms.db", "Library_SMS_sms.db"},
                 {"12:30", "12_30"},
                 {"a*b?c\\d\"e<f>g|h", "a_b_c_d_e_f_g_h"},
                 {" name. ", " name. "},
                 {"", "_"},
                 {".", "_"},
                 {"..", "_"},
                 {"../..", ".._.."},
                 {"tab\there\x01", "tabhere"},
                 {"\x1f", "_"}};
    for (const auto& c : cases) EXPECT_EQ(MakeValidFileName(c.in), c.out) << c.in;
    EXPECT_EQ(MakeValidFileName(wxString::FromUTF8("Bär.jpg")), wxString::FromUTF8("Bär.jpg"));
    // Bidirectional and C1 controls go as the others do: no name reads in another order than it is.
    for (const char* control : {"\u202E", "\u202A", "\u200F", "\u2066", "\u2069", "\u061C", "\u0085"})
        EXPECT_EQ(MakeValidFileName(wxString::FromUTF8(std::string("photo") + control + "gpj.exe")), "photogpj.exe")
            << control;
    EXPECT_EQ(MakeValidFileName(wxString::FromUTF8("\u202E")), "_");
    // Both characters are visible neighbours of the dropped ones: U+2010 comes right after U+200F,
    // and U+2030 two places after U+202E. A range drawn too wide would take them along.
    EXPECT_EQ(MakeValidFileName(wxString::FromUTF8("\u2010dash\u2030")), wxString::FromUTF8("\u2010dash\u2030"));
}

// One U+FFFD stands for the longest beginning of a valid sequence, or for a single byte that can't
// begin one. F0 9F 98 before "!" is a good beginning and gives one mark. In ED A0 80 the A0 may
// not follow ED, so the three bytes give three.
TEST(TextHelpers, Utf8WithReplacementsKeepsTheTextAroundBadSequences) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    const struct {
        const char* name;
        // Strings with a length of their own, not char pointers, since some rows hold a NUL in the
        // middle.
        std::string in;
        std::string out;
    } cases[] = {
        {"valid, every length", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"above U+10FFFF", "hi \xF4\x90\x80\x80 there", "hi " + r + r + r + r + " there"},
        {"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"overlong", "x\xC0\xAFy\xE0\x80\xAFz", "x" + r + r + "y" + r + r + r + "z"},
        {"two-byte overlong alone", "Media/\xC0\xAF..", "Media/" + r + r + ".."},  // C0 AF would be "/"
        {"lowest two-byte lead", "\xC1\xBF", r + r},
        {"surrogate", "\xED\xA0\x80.", r + r + r + "."},
        {"stray continuation and bad leads", "\x80\xFF\xFE", r + r + r},
        {"cut short at the end", "ok\xE2\x82", "ok" + r},
        {"cut short before ASCII", "\xF0\x9F\x98!", r + "!"},
        {"NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
        // ASCII read eight bytes at a time: a NUL in any word, or in the bytes after the last.
        {"NUL in the first word", std::string("abc\0defghijklmnop", 17), std::string("abc\0defghijklmnop", 17)},
        {"NUL in the second word", std::string("abcdefgh\0ijklmnop", 17), std::string("abcdefgh\0ijklmnop", 17)},
        {"NUL after the last word", std::string("abcdefghijklmnop\0", 17), std::string("abcdefghijklmnop\0", 17)},
    };
    for (const auto& c : cases) {
        const wxString text = Utf8WithReplacements(c.in.data(), c.in.size());
        EXPECT_EQ(text.utf8_string(), c.out) << c.name;
        // A device's text is the same but for a NUL, which would cut it wherever it is used.
        std::string device = c.out;
        // The replacement holds no NUL, so each pass leaves one fewer and the search from the
        // start comes to an end.
        for (size_t at = device.find('\0'); at != std::string::npos; at = device.find('\0')) device.replace(at, 1, r);
        EXPECT_EQ(DeviceText(c.in.data(), c.in.size()).utf8_string(), device) << c.name;
        EXPECT_EQ(DeviceTextUtf8(c.in), device) << c.name;
    }
}

// The line "..." is added when something was cut, and the break before it is a plain LF even if
// the text used CR LF or CR. The two limits work apart from each other: 3 characters cut "abcdef"
// although 10 lines are allowed, and "abc" fits exactly and stays whole.
TEST(TextHelpers, LimitLinesKeepsTheFirstLinesAndCharacters) {
    const struct {
        const char* text;
        size_t lines, characters;
        const char* kept;
    } cases[] = {
        {"a\nb\nc", 2, 100, "a\nb\n..."},
        {"a\nb\n", 2, 100, "a\nb\n"},      // nothing after the last line kept
        {"a\r\nb\r\nc", 2, 100, "a\r\nb\n..."},
        {"a\rb\rc", 2, 100, "a\rb\n..."},  // a lone CR ends a line too
        {"abcdef", 10, 3, "abc\n..."},
        {"abc", 10, 3, "abc"},
        {"", 1, 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LimitLines(c.text, c.lines, c.characters), wxString(c.kept)) << c.text;
    wxString many;
    for (int i = 0; i < 30000; ++i) many += "line\n";
    // Upper bounds, not exact results. The second text is a million characters without a line
    // break, which a limit on lines alone would let through.
    EXPECT_LE(QuoteOutsideText(many).Freq('\n'), 13);
    EXPECT_LE(QuoteOutsideText(wxString('x', 1000000)).length(), 1300u);
}
