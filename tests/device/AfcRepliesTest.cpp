// The readers of AFC answers and the path and copy arithmetic, without a device.
#include "device/AfcReplies.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A list as the library hands it: texts and a terminating null.
struct List {
    // The pointers refer to the strings owned by this object, so texts must be complete before the
    // loop and stay unchanged afterwards. A copy would still point into the original's strings.
    explicit List(std::vector<std::string> items) : texts(std::move(items)) {
        for (auto& text : texts) pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
    char** get() { return pointers.data(); }
    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

// The list alternates keys and values in any order, and unknown keys are skipped. Times arrive in
// nanoseconds and are cut to whole seconds: 1700000000999999999 gives 1700000000. Numbers that do
// not parse or do not fit become 0, as does a negative size, while a negative time is kept. Only
// S_IFDIR sets a mode; files and links leave it 0.
TEST(AfcReplies, StatusRecordTakesTypeSizeAndTimeOnly) {
    struct Case {
        const char* name;
        std::vector<std::string> info;
        mode_t mode;
        off_t size;
        time_t mtime;
    };
    const Case cases[] = {
        {"folder", {"st_size", "96", "st_ifmt", "S_IFDIR", "st_mtime", "1700000000999999999", "st_nlink", "3"},
         0x4000, 96, 1700000000},
        {"file", {"st_ifmt", "S_IFREG", "st_size", "31457280", "st_mtime", "1500000000000000000"}, 0, 31457280,
         1500000000},
        {"link", {"st_ifmt", "S_IFLNK", "st_size", "5", "LinkTarget", "/DCIM"}, 0, 5, 0},
        {"damaged numbers", {"st_ifmt", "S_IFDIR", "st_size", "12x", "st_mtime", "99999999999999999999999"},
         0x4000, 0, 0},
        {"negative size", {"st_size", "-4096", "st_mtime", "-1000000000"}, 0, 0, -1},
        {"key without value", {"st_size", "7", "st_ifmt"}, 0, 7, 0},
        {"empty", {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        List list(c.info);
        struct stat st;
        // Filling the record with junk first shows that the function clears it, rather than
        // relying on the caller to do so.
        std::memset(&st, 0x5A, sizeof st);
        AfcInfoToStat(list.get(), st);
        EXPECT_EQ(st.st_mode, c.mode) << c.name;
        EXPECT_EQ(st.st_size, c.size) << c.name;
        EXPECT_EQ(st.st_mtime, c.mtime) << c.name;
        EXPECT_EQ(st.st_nlink, 0u) << c.name;  // every other member stays zero
        EXPECT_EQ(st.st_uid, 0u) << c.name;
    }
}

TEST(AfcReplies, ListingKeepsOnlyNamesThatCanBeAddressed) {
    // An overlong NUL, a value past U+10FFFF and a surrogate are no UTF-8 either.
    List list({".", "..", "DCIM", "a/b", "..", "", "../../etc", "\xff\xfe", "Caf\xc3\xa9", ".", "..hidden",
               "a\xf0\x80\x80\x80", "b\xf4\x90\x80\x80", "c\xed\xa0\x80"});
    // "." and ".." are each kept once and their repeats dropped; "..hidden" merely begins with
    // dots and is an ordinary name.
    EXPECT_EQ(AfcDirectoryNames(list.get()),
              (std::vector<std::string>{".", "..", "DCIM", "Caf\xc3\xa9", "..hidden"}));
    EXPECT_TRUE(AfcDirectoryNames(nullptr).empty());

    for (const char* bad : {"", ".", "..", "a/b", "/", "\xc3", "\xf0\x80\x80\x80", "\xf4\x90\x80\x80"}) EXPECT_FALSE(IsSafeDeviceName(std::string(bad))) << bad;
    // The explicit length is needed: built from the literal alone, the string would end at the NUL
    // and become the valid name "a".
    EXPECT_FALSE(IsSafeDeviceName(std::string("a\0b", 3)));
    for (const char* good : {"a", "...", "..a", "IMG 0001.JPG", "x\\y"}) EXPECT_TRUE(IsSafeDeviceName(std::string(good)));
    // A safe name's control characters, bidirectional ones too, show as "_" on this computer.
    EXPECT_EQ(LocalNameOfDeviceName(wxString::FromUTF8("a\tb\u202Egpj.exe")), "a_b_gpj.exe");
    // A device takes longer names than this computer: cut before the extension, at a character.
    std::string cyrillic;
    // Each letter takes two bytes, so the name is 400 bytes long before its extension.
    for (int i = 0; i < 200; ++i) cyrillic += "\xD0\x96";
    const wxString local = LocalNameOfDeviceName(wxString::FromUTF8(cyrillic + ".m4a"));
    // 250 bytes plus the four of ".m4a" make 254. One more letter would give 256, over the usual
    // limit of 255 bytes for a file name.
    EXPECT_EQ(local, wxString::FromUTF8(cyrillic.substr(0, 250) + ".m4a"));
}

TEST(AfcReplies, PathsNeverDoubleTheSeparator) {
    EXPECT_EQ(DeviceChildPath("/", "a"), "/a");
    EXPECT_EQ(DeviceChildPath("/a", "b"), "/a/b");
    EXPECT_EQ(DeviceChildPath("/a/", "b"), "/a/b");
    // The last component is left out because it is the target itself. With a trailing slash, as in
    // the next case, every named part counts as a folder.
    EXPECT_EQ(DeviceAncestorPaths("/a/b/c.txt"), (std::vector<std::string>{"/a", "/a/b"}));
    EXPECT_EQ(DeviceAncestorPaths("/a/b/"), (std::vector<std::string>{"/a", "/a/b"}));
    EXPECT_TRUE(DeviceAncestorPaths("/").empty());
    EXPECT_TRUE(DeviceAncestorPaths("/x").empty());
    EXPECT_EQ(DeviceAncestorPaths("//a//b"), (std::vector<std::string>{"//a"}));
    // The number is written as eight hexadecimal digits, and the leading dot goes before the file
    // name, not before the path.
    EXPECT_EQ(DeviceTemporaryName("/Documents/notes.db", 0xab), "/Documents/.notes.db.000000ab.tmp");
    EXPECT_EQ(DeviceTemporaryName("/x", 1), "/.x.00000001.tmp");
    // Beside a target of the longest name, the temporary name still is one.
    std::string longest;
    // 127 two-byte letters plus the "a" below make 255 bytes, the longest name allowed.
    for (int i = 0; i < 127; ++i) longest += "\xD0\x96";
    longest += "a";
    // The dot and the 13-byte ending leave room for 240 bytes of the name, 254 in all; another
    // whole letter would make 256.
    EXPECT_EQ(DeviceTemporaryName("/d/" + longest, 2), "/d/." + longest.substr(0, 240) + ".00000002.tmp");
}

// A reply is refused if it has an Error key of any type or is not a dictionary at all. The reason
// is filled in only when the error is a string.
TEST(AfcReplies, ContainerRefusalsOfAnyShape) {
    struct Case {
        const char* name;
        const char* xml;
        bool refused;
        std::string error;
    };
    const Case cases[] = {
        {"complete", "<dict><key>Status</key><string>Complete</string></dict>", false, ""},
        {"lookup failed", "<dict><key>Error</key><string>ApplicationLookupFailed</string></dict>", true,
         "ERROR: ApplicationLookupFailed\n"},
        {"error of another type", "<dict><key>Error</key><integer>5</integer></dict>", true, "ERROR: \n"},
        {"not a dictionary", "<array><string>Error</string></array>", true, "ERROR: \n"},
    };
    for (const Case& c : cases) {
        const std::string xml = std::string("<plist version=\"1.0\">") + c.xml + "</plist>";
        plist_t result = nullptr;
        plist_from_xml(xml.data(), uint32_t(xml.size()), &result);
        // A parse failure leaves the pointer null, and a null reply also counts as refused, so
        // without this stop a broken test document could pass for a refusal.
        ASSERT_NE(result, nullptr) << c.name;
        std::string error;
        EXPECT_EQ(HouseArrestRefusal(result, error), c.refused) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        plist_free(result);
    }
    std::string error;
    EXPECT_TRUE(HouseArrestRefusal(nullptr, error));
}

TEST(AfcReplies, ChunkSizesAndProgressText) {
    const struct {
        // The chunk is half the figure in MiB, rounded up, with a minimum of 1 MiB: 3 gives 2 and
        // 41 gives 21. The file variant stops at 0x1900000 (25 MiB), so 51 gives 25 instead of 26;
        // the fuse variant stops at 0x1400000 (20 MiB).
        uint64_t figure, file, fuse;
    } sizes[] = {{0, MiB, MiB}, {1, MiB, MiB}, {3, 2 * MiB, 2 * MiB}, {30, 15 * MiB, 15 * MiB},
                 {40, 20 * MiB, 20 * MiB}, {41, 21 * MiB, 0x1400000}, {50, 25 * MiB, 0x1400000},
                 {51, 0x1900000, 0x1400000}, {5000, 0x1900000, 0x1400000}};
    for (const auto& s : sizes) {
        EXPECT_EQ(FileProducerBufferSize(s.figure), s.file) << s.figure;
        EXPECT_EQ(FuseProducerBufferSize(s.figure), s.fuse) << s.figure;
        // Even the largest file chunk has to fit into the transfer buffer.
        EXPECT_LE(FileProducerBufferSize(s.figure), FuseTransferBufferSize);
    }
    EXPECT_EQ(CopyProgressText("Copying a.txt\n", 1536, 3 * MiB, 0), "Copying a.txt\n1.5 kB\t/ 3.0 MB,   0 bytes/s");
    EXPECT_EQ(CopyProgressPercent(1, 3), 33);
    EXPECT_EQ(CopyProgressPercent(5, 0), 0);
    // Multiplying the done count by 100 in 64 bits would overflow here. The half is rounded down,
    // so the share is just under 50 and is cut to 49.
    EXPECT_EQ(CopyProgressPercent(UINT64_MAX / 2, UINT64_MAX), 49);
    // More copied than announced is held at 100, and a total of zero, above, gives 0 instead of a
    // division by zero.
    EXPECT_EQ(CopyProgressPercent(7, 5), 100);
}

}  // namespace
