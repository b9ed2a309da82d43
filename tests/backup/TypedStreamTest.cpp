/*
 * Builds typed-stream blobs byte by byte and checks which strings come out of them. Record and
 * Continuation write the two forms in which a string is stored, and Parsed and Decoded run the
 * code under test and turn its results into UTF-8 for comparison. ParseTypedStreamStrings collects
 * the strings in the order of the blob, while DecodeAttributedBodyText chooses one by its marker.
 * Blobs that are cut or damaged must still give the strings that are whole.
 */
#include "backup/TypedStream.h"

#include "tests/support/SmsDbFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;
using testing_support::AttachmentInfoBlob;
using testing_support::AttributedBodyBlob;
using testing_support::TypedStreamLength;

namespace {

// The tests use marker 0x95 for a mutable string and 0x94 for a plain one; another value makes a
// record that the parser must pass over.
std::string Record(unsigned char marker, const std::string& text) {
    return "NSString\x01"s + char(marker) + "\x84\x01+"s + TypedStreamLength(text.size()) + text;
}

// A further string without a class name of its own, which is why the tests place it straight after
// a record or another continuation.
std::string Continuation(const std::string& text) { return "\x86\x92\x84\x97\x99"s + TypedStreamLength(text.size()) + text; }

// The pointer belongs to blob, which has to outlive its use.
const unsigned char* Bytes(const std::string& blob) { return reinterpret_cast<const unsigned char*>(blob.data()); }

std::vector<std::string> Parsed(const std::string& blob, int32_t* count = nullptr) {
    wxArrayString out;
    // The length goes along with the pointer because a blob may hold NUL bytes.
    const int32_t n = ParseTypedStreamStrings(Bytes(blob), int32_t(blob.size()), out);
    if (count) *count = n;
    std::vector<std::string> texts;
    for (const wxString& text : out) texts.push_back(text.utf8_string());
    return texts;
}

std::string Decoded(const std::string& blob) {
    return DecodeAttributedBodyText(Bytes(blob), int32_t(blob.size())).utf8_string();
}

}  // namespace

TEST(TypedStream, ParseFindsEveryRecordAndItsContinuations) {
    // 300 is 0x012C, too much for a one-byte length, so 2C 01 follows the 0x81.
    const std::string longText(300, 'x');
    struct Case {
        const char* what;
        std::string blob;
        std::vector<std::string> texts;
    } cases[] = {
        {"two records, both markers", "junk"s + Record(0x94, "first") + "\x00\x01"s + Record(0x95, "second"),
         {"first", "second"}},
        {"continuations follow a record", Record(0x95, "a") + Continuation("b") + Continuation("c") + Record(0x94, "d"),
         {"a", "b", "c", "d"}},
        {"0x81 length, low byte first", Record(0x95, longText), {longText}},
        {"0x80 is still a one-byte length", Record(0x95, std::string(0x80, 'y')), {std::string(0x80, 'y')}},
        {"other marker", Record(0x96, "no"), {}},
        {"bad header after NSString", "NSString\x01\x95\x84\x02+\x02no"s + Record(0x94, "yes"), {"yes"}},
        {"invalid length byte", "NSString\x01\x95\x84\x01+\x82\x02no"s + Record(0x94, "yes"), {"yes"}},
        {"empty record", Record(0x95, "") + Record(0x94, "after"), {"after"}},
        {"blob ends inside a record", Record(0x95, "kept") + Record(0x94, "lost").substr(0, 16), {"kept"}},
        {"text longer than the blob", Record(0x95, "kept") + Record(0x95, "truncated").substr(0, 20), {"kept"}},
        {"continuation cut short", Record(0x95, "kept") + Continuation("lost").substr(0, 7), {"kept"}},
        // One bad sequence leaves the text around it (above U+10FFFF here).
        {"invalid UTF-8 becomes U+FFFD", Record(0x95, "Hi \xF4\x90\x80\x80!"),
         {"Hi \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!"}},
        {"NSString at the very end", "abcNSString"s, {}},
    };
    // A string counts when all of it is there. A record has 13 bytes before its length byte, so
    // the first 16 bytes of the "lost" record end after "lo"; it is dropped, and "kept" before it
    // stays. After a bad header the search goes on to the next NSString, and an empty record adds
    // no entry.
    for (const Case& c : cases) EXPECT_EQ(Parsed(c.blob), c.texts) << c.what;

    // Starts at a value the parser can't return for a count, so a count that was not written would
    // show.
    int32_t count = -1;
    Parsed(Record(0x95, "a") + Continuation("b"), &count);
    EXPECT_EQ(count, 2);
}

TEST(TypedStream, ParseReadsTheAttachmentGuidsOfAnIMessage) {
    const std::vector<std::string> guids = {"A1B2C3D4-1111-2222-3333-444455556666", "F0E1D2C3-7777-8888-9999-AAAABBBBCCCC"};
    EXPECT_EQ(Parsed(AttachmentInfoBlob(guids)), guids);
}

// A 0x95 record wins even when a 0x94 one comes after it, and among several the last one counts.
// The plain text is the fallback for a blob without any 0x95, and a blob with neither gives an
// empty string.
TEST(TypedStream, DecodeTakesTheLastMutableRecordElseThePlainOne) {
    struct Case {
        const char* what;
        std::string blob;
        std::string text;
    } cases[] = {
        {"last 95 wins", Record(0x95, "one") + Record(0x95, "two"), "two"},
        {"94 skipped while a 95 exists", Record(0x95, "mutable") + Record(0x94, "plain"), "mutable"},
        {"only 94: the plain string", Record(0x94, "plain"), "plain"},
        {"nothing", "streamtyped"s, ""},
        {"truncated after a record", Record(0x95, "kept") + "NSString\x01\x95\x84"s, "kept"},
        {"NSAttributedString as devices write it", AttributedBodyBlob("Hello there"), "Hello there"},
        {"NSMutableAttributedString", AttributedBodyBlob("Mutable\nlines", true), "Mutable\nlines"},
        {"long text", AttributedBodyBlob(std::string(1000, 'z')), std::string(1000, 'z')},
        {"UTF-8", AttributedBodyBlob("Grüße 👋"), "Grüße 👋"},
    };
    for (const Case& c : cases) EXPECT_EQ(Decoded(c.blob), c.text) << c.what;
}

TEST(TypedStream, NoBytesNoTexts) {
    wxArrayString out;
    EXPECT_EQ(ParseTypedStreamStrings(nullptr, 10, out), 0);
    EXPECT_EQ(ParseTypedStreamStrings(Bytes("x"), 0, out), 0);
    // Both calls were given the same array, so this shows that neither of them added to it.
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(DecodeAttributedBodyText(nullptr, 5), "");
}
