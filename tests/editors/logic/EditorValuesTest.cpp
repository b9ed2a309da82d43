/*
 * Checks the conversions between what the editors show and what they store: edited numbers, dates
 * and the encoding of text files. The number and encoding tests run through tables. A decoded text
 * travels with a description of its encoding, which the encoder needs to give back the same bytes.
 */
#include "editors/PlistValues.h"
#include "editors/TextEncoding.h"

#include "tests/support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

struct NumberCase {
    bool real;
    const char* oldText;
    const char* newText;
    NumberCheck expected;
};

TEST(PlistValues, NumberEditsFollowTheValidationTable) {
    // Values are compared, not spellings: "1.0" for "1" and "+7" for "7" are unchanged. Integers
    // end at 32 bits, so 2147483647 passes and one more is out of range. The last real row would
    // fit a double, so the limit for reals is tighter than that.
    const NumberCase cases[] = {
        {true, "1", "0", NumberCheck::Accepted},
        {true, "1", "-2.5", NumberCheck::Accepted},
        {true, "1", "-.5", NumberCheck::Accepted},
        {true, "1", ".5", NumberCheck::NotANumber},
        {true, "1", "5.", NumberCheck::NotANumber},
        {true, "1", "1e5", NumberCheck::NotANumber},
        {true, "1", "1 000", NumberCheck::NotANumber},
        {true, "1", "", NumberCheck::NotANumber},
        {true, "1", "-", NumberCheck::NotANumber},
        {true, "1", "1.0", NumberCheck::Unchanged},
        {true, "1", "400000000000000000000000000000000000000", NumberCheck::OutOfRange},
        {false, "1", "2147483647", NumberCheck::Accepted},
        {false, "1", "-2147483648", NumberCheck::Accepted},
        {false, "1", "2147483648", NumberCheck::OutOfRange},
        {false, "1", "99999999999999999999", NumberCheck::OutOfRange},
        {false, "1", "12a", NumberCheck::NotAnInteger},
        {false, "1", "1.5", NumberCheck::NotAnInteger},
        {false, "1", "+", NumberCheck::NotAnInteger},
        {false, "7", "+7", NumberCheck::Unchanged},
    };
    for (const NumberCase& c : cases)
        EXPECT_EQ(c.expected, CheckNumberEdit(c.real, c.oldText, c.newText))
            << (c.real ? "real " : "integer ") << c.oldText << " -> '" << c.newText << "'";
    EXPECT_EQ("Please enter a integer.", NumberCheckMessage(NumberCheck::NotAnInteger));
}

TEST(PlistValues, DatesShowInLocalTimeAndAreStoredInUtc) {
    // The expected texts hold only in this zone, whatever the machine uses: New York is four hours
    // behind UTC in July and five in January.
    testing_support::ScopedTimeZone zone("America/New_York");
    // Summer and winter: the offset follows daylight saving time.
    EXPECT_EQ("2021-07-01 08:30:00", PlistDateToLocal("2021-07-01T12:30:00Z"));
    EXPECT_EQ("2021-01-15 07:00:05", PlistDateToLocal("2021-01-15T12:00:05Z"));
    wxString utc;
    // Adding four hours to 20:15 passes midnight, so the stored date is the next day.
    ASSERT_TRUE(LocalToPlistDate("2021-07-01 20:15:00", utc));
    EXPECT_EQ("2021-07-02T00:15:00Z", utc);
    ASSERT_TRUE(LocalToPlistDate("2021-01-15 07:00:05", utc));
    EXPECT_EQ("2021-01-15T12:00:05Z", utc);
    // Text of another form is shown as it stands and never taken as a date.
    EXPECT_EQ("yesterday", PlistDateToLocal("yesterday"));
    // Only the closing Z is absent here, and that is enough to leave the text unconverted.
    EXPECT_EQ("2021-01-15T12:00:05", PlistDateToLocal("2021-01-15T12:00:05"));
    EXPECT_FALSE(LocalToPlistDate("2021-13-01 00:00:00", utc));
}

struct EncodingCase {
    const char* name;
    std::string bytes;
    TextEncoding::Kind kind;
    bool bom;
};

TEST(TextEncoding, FilesAreWrittenBackAsTheyWereRead) {
    // The UTF-32LE mark starts with the two bytes of the UTF-16LE mark, so the longer one has to
    // be tested first. Plain ASCII and an empty file count as UTF-8 without a mark.
    const EncodingCase cases[] = {
        {"plain ASCII", "a\r\nb\n", TextEncoding::Utf8, false},
        {"UTF-8", "gr\xC3\xBC\xC3\x9F", TextEncoding::Utf8, false},
        {"UTF-8 with mark", "\xEF\xBB\xBFx\xE2\x82\xAC", TextEncoding::Utf8, true},
        {"UTF-16LE", std::string("\xFF\xFEh\0i\0\xAC\x20", 8), TextEncoding::Utf16LE, true},
        {"UTF-16BE", std::string("\xFE\xFF\0h\0i", 6), TextEncoding::Utf16BE, true},
        {"UTF-32LE", std::string("\xFF\xFE\0\0h\0\0\0", 8), TextEncoding::Utf32LE, true},
        {"Latin-1", "caf\xE9", TextEncoding::Latin1, false},
        {"empty", "", TextEncoding::Utf8, false},
    };
    for (const EncodingCase& c : cases) {
        TextEncoding encoding;
        wxString text;
        ASSERT_TRUE(DecodeText(c.bytes, encoding, text)) << c.name;
        EXPECT_EQ(c.kind, encoding.kind) << c.name;
        EXPECT_EQ(c.bom, encoding.byteOrderMark) << c.name;
        std::string back;
        // The encoding filled in by the decoder goes back in here; it also decides whether a mark
        // is written.
        ASSERT_TRUE(EncodeText(text, encoding, back)) << c.name;
        EXPECT_EQ(c.bytes, back) << c.name;
    }
    TextEncoding latin;
    wxString text;
    ASSERT_TRUE(DecodeText("caf\xE9", latin, text));
    EXPECT_EQ(wxString::FromUTF8("caf\xC3\xA9"), text);
    // Past U+10FFFF it is no UTF-8, whatever the toolkit's decoder says: byte for byte, and back.
    TextEncoding beyond;
    // Read by the UTF-8 bit pattern, these four bytes would give 13BFFF, which is above the limit.
    ASSERT_TRUE(DecodeText("\xF4\xBB\xBF\xBF", beyond, text));
    EXPECT_EQ(beyond.kind, TextEncoding::Latin1);
    std::string back;
    ASSERT_TRUE(EncodeText(text, beyond, back));
    EXPECT_EQ(back, "\xF4\xBB\xBF\xBF");
    // With a UTF-32 mark such a value is no text at all.
    TextEncoding marked;
    // After the mark comes 110000 in little-endian order, the first value past the limit. The mark
    // has settled the encoding, so there is no falling back to Latin-1.
    EXPECT_FALSE(DecodeText(std::string("\xFF\xFE\x00\x00\x00\x00\x11\x00", 8), marked, text));
}

TEST(TextEncoding, TextTheEncodingCannotHoldIsRefused) {
    TextEncoding latin;
    latin.kind = TextEncoding::Latin1;
    std::string bytes = "untouched";
    EXPECT_FALSE(EncodeText(wxString::FromUTF8("price \xE2\x82\xAC"), latin, bytes));
    // A UTF-16 file with a broken surrogate pair is not taken as text of another encoding.
    TextEncoding encoding;
    wxString text;
    // The bytes after the mark form D800, the first half of a pair, and the text ends before the
    // second half.
    EXPECT_FALSE(DecodeText(std::string("\xFF\xFE\x00\xD8", 4), encoding, text));
}

}  // namespace
