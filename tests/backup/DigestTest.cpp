/*
 * Checks the SHA-1 and Base64 helpers against fixed values. Files and memory buffers go through
 * separate functions that have to agree, because the same content and the same four texts must
 * give the same digest string whichever way the content arrives.
 */
#include "backup/Digest.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

using testing_support::TempDir;
using testing_support::WriteBytes;

namespace {
wxString Hex(const unsigned char* d) { return DigestToHex(d, 20); }
}  // namespace

TEST(Digest, FileSha1) {
    TempDir dir;
    unsigned char digest[20] = {};
    WriteBytes(dir / "empty", "");
    ASSERT_TRUE(Sha1FileDigest(dir / "empty", digest));
    EXPECT_EQ(Hex(digest), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // Larger than one read block.
    WriteBytes(dir / "big", std::string(10000, 'a'));
    ASSERT_TRUE(Sha1FileDigest(dir / "big", digest));
    EXPECT_EQ(Hex(digest), "a080cbda64850abb7b7f67ee875ba068074ff6fe");
    // The leading 1 is a marker: a failed digest must leave the caller's buffer as it was.
    unsigned char untouched[20] = {1};
    EXPECT_FALSE(Sha1FileDigest(dir / "missing", untouched));
    EXPECT_EQ(untouched[0], 1);
}

TEST(Digest, DataHashOfFileAndBufferAgree) {
    TempDir dir;
    const std::string content = "SQLite format 3";
    WriteBytes(dir / "notes.mddata", content);
    const wxString fromFile =
        DigestFileContents(dir / "notes.mddata", "Library/Notes/notes.db", "false", "HomeDomain", "3.0");
    wxMemoryBuffer buffer;
    buffer.AppendData(content.data(), content.size());
    const wxString fromBuffer = DigestBuffer(buffer, "Library/Notes/notes.db", "false", "HomeDomain", "3.0");
    EXPECT_EQ(fromFile, fromBuffer);
    // base64(sha1(content + "Library/Notes/notes.db;false;HomeDomain;(null);3.0")), from python3.
    EXPECT_EQ(fromFile, "Gr1Kv8A2BekbPFioGN/ry6VRxj8=");
    // 20 digest bytes are six groups of three plus two left over: 6 * 4 + 4 = 28 characters, the
    // last one a single '='.
    EXPECT_EQ(fromFile.length(), 28u);
    EXPECT_TRUE(fromFile.EndsWith("="));
    EXPECT_EQ(DigestFileContents(dir / "missing", "a", "false", "HomeDomain", "3.0"), "");
    // An empty file gives the digest of the joined text alone, as an empty buffer does.
    WriteBytes(dir / "empty", "");
    EXPECT_EQ(DigestFileContents(dir / "empty", "a", "true", "d", "v"), DigestBuffer(wxMemoryBuffer(), "a", "true", "d", "v"));
}

TEST(Digest, Base64) {
    unsigned char digest[20] = {};
    char out[32];
    // A null output just asks for the length needed. A buffer one character short gives size_t(-1)
    // instead of a partial result.
    EXPECT_EQ(Base64Encode(nullptr, 0, digest, 20), 28u);
    EXPECT_EQ(Base64Encode(out, 27, digest, 20), size_t(-1));
    ASSERT_EQ(Base64Encode(out, sizeof out, digest, 20), 28u);
    EXPECT_EQ(out[27], '=');
    EXPECT_NE(out[26], '=');

    // Line breaks and spaces are skipped, so "SGVs" and "bG8=" on two lines still join to "Hello".
    // A group cut short, as in "QQ=", or a foreign character, as in "Q*Q=", gives no bytes.
    const struct {
        const char* text;
        std::string bytes;
    } cases[] = {{"QQ==", "A"},
                 {"QQ=", ""},
                 {"Q*Q=", ""},
                 {"SGVs\r\nbG8=\n", "Hello"},
                 {"  SGVsbG8=  ", "Hello"},
                 {"", ""}};
    for (const auto& c : cases) {
        const wxMemoryBuffer b = Base64Decode(c.text);
        EXPECT_EQ(std::string(static_cast<const char*>(b.GetData()), b.GetDataLen()), c.bytes) << c.text;
    }
    EXPECT_EQ(Base64Decode(nullptr).GetDataLen(), 0u);
}
