/*
 * Checks how a file is sorted into plist, image, database, text or other. Each table row is
 * written to a file of its own and passed on with an extension; a known extension settles the
 * type, and with "dat" the contents have to. Several rows sit on either side of a length limit.
 */
#include "editors/EditorBase.h"

#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

std::string XmlPlist(size_t atLeast) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\"><dict/></plist>\n";
    return text.size() >= atLeast ? text : text + std::string(atLeast - text.size(), ' ');
}

// The bytes are a std::string because many samples hold NULs. The value "<missing>" is a marker:
// no file is written for it.
struct TypeCase {
    const char* what;
    std::string bytes;
    const char* extension;
    EditorFileType expected;
};

TEST(DetectFileType, NameFirstThenTheFirstBytes) {
    const std::string png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10", 20);
    // The header is 15 characters and a closing NUL, 16 bytes in all; without the NUL it is just
    // printable text.
    const std::string sqlite = std::string("SQLite format 3") + '\0';
    // Empty contents give an image with "gif" but other with "dat", so the name wins. The html row
    // holds bytes beyond ASCII and is still text, while the UTF-8 row without a tag is not.
    const TypeCase cases[] = {
        {"extension decides without reading", "", "plist", EditorFilePlist},
        {"bplist extension", "text", "bplist", EditorFilePlist},
        {"image extensions", "", "gif", EditorFileImage},
        {"database extensions", "", "sqlitedb", EditorFileDatabase},
        {"text extensions", std::string("\xFF\xFE", 2), "htm", EditorFileText},
        {"extensions are case-sensitive", std::string("bplist00\x01\x02", 10), "PLIST", EditorFilePlist},
        {"a name without a dot is the extension", "bplist", "plist", EditorFilePlist},
        {"empty file", "", "dat", EditorFileOther},
        {"missing file", "<missing>", "dat", EditorFileOther},
        {"binary plist", std::string("bplist00\xD1\x01", 10), "dat", EditorFilePlist},
        {"short XML plist is text", XmlPlist(0).substr(0, 100), "dat", EditorFileText},
        {"XML plist from 101 bytes", XmlPlist(101), "dat", EditorFilePlist},
        {"database of 16 bytes", sqlite, "dat", EditorFileDatabase},
        {"15 bytes of the header are text", sqlite.substr(0, 15), "dat", EditorFileText},
        {"html", std::string("<html>\xE9t\xE9 and more"), "dat", EditorFileText},
        {"printable bytes", "just words\r\n\tmore", "dat", EditorFileText},
        {"UTF-8 beyond ASCII is other", "caf\xC3\xA9 au lait", "dat", EditorFileOther},
        {"PNG", png, "dat", EditorFileImage},
        {"PNG of 16 bytes is other", png.substr(0, 16), "dat", EditorFileOther},
        {"JPEG", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01", 18), "dat", EditorFileImage},
        {"anything else", std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8), "dat", EditorFileOther},
    };
    TempDir dir;
    int n = 0;
    for (const TypeCase& c : cases) {
        // The running number keeps the path of the missing row free of a file left by an earlier
        // one.
        const wxString path = dir / wxString::Format("f%d", n++);
        if (c.bytes != "<missing>") {
            ASSERT_TRUE(WriteBytes(path, c.bytes));
        }
        EXPECT_EQ(c.expected, CEditorBase::DetectFileType(path, c.extension)) << c.what;
    }
}

}  // namespace
