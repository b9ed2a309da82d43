/*
 * Checks that plists which nest too deeply, expand too far, are damaged or come from too large a
 * file are refused, while ordinary ones still load. The helpers build binary plists byte by byte,
 * so a test can make shapes that a normal writer would not: Array encodes one object, and Bplist
 * joins objects and adds the offset table and trailer. The bytes go to the limit checks directly
 * and in many tests to CPlistXml as well, which shows that loading, converting and saving apply
 * the same limits. File size limits are shared state, so the last test restores them in each
 * round.
 */
#include "backup/PlistLimits.h"
#include "backup/PlistXml.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

using testing_support::ReadBytes;
using testing_support::RecordingUi;
using testing_support::RunPython;
using testing_support::TempDir;

namespace {
// The most significant byte comes first, as binary plists store integers: BigEndian(0x0102, 4)
// gives 00 00 01 02. A width too small for the value drops its high bytes, and one over 8 would
// shift a 64-bit value too far, which is undefined.
std::string BigEndian(uint64_t value, unsigned width) {
    std::string out(width, '\0');
    for (unsigned i = 0; i < width; ++i) out[width - 1 - i] = char((value >> (8 * i)) & 0xff);
    return out;
}

// A binary plist of the given objects (marker and contents each), 2-byte refs, 4-byte offsets.
std::string Bplist(const std::vector<std::string>& objects, uint64_t top = 0) {
    std::string out = "bplist00";
    std::vector<uint64_t> offsets;
    for (const auto& o : objects) {
        // Taken before the object is appended, so the offset names its marker byte. The first is
        // 8, right after the magic. References are indexes into this list, not byte positions.
        offsets.push_back(out.size());
        out += o;
    }
    const uint64_t table = out.size();
    for (uint64_t off : offsets) out += BigEndian(off, 4);
    // The trailer is 32 bytes: 6 zeros, the offset size, the reference size, then object count,
    // top index and table position in 8 bytes each. The two sizes must agree with the 4-byte
    // offsets above and the 2-byte references that Array writes.
    out += std::string(6, '\0');
    out += char(4);
    out += char(2);
    out += BigEndian(objects.size(), 8) + BigEndian(top, 8) + BigEndian(table, 8);
    return out;
}

// An array of refs (2 bytes each), with the extended count form past 14.
std::string Array(const std::vector<uint16_t>& refs) {
    std::string out;
    if (refs.size() < 15) {
        out += char(0xa0 | refs.size());
    } else {
        // A low nibble of 15 says that the count follows as an integer, and 0x11 marks one of 2
        // bytes. Fifteen references begin af 11 00 0f, while fourteen need only ae.
        out += char(0xaf);
        out += char(0x11);
        out += BigEndian(refs.size(), 2);
    }
    for (uint16_t r : refs) out += BigEndian(r, 2);
    return out;
}

// levels arrays, each holding the next; the last is empty. The top array is level 1.
std::string NestedBinary(unsigned levels) {
    std::vector<std::string> objects;
    // Object i refers to object i + 1, so three levels give arrays holding 1, 2 and nothing. The
    // form i + 1 < levels avoids the unsigned wrap that levels - 1 would have at zero.
    for (unsigned i = 0; i + 1 < levels; ++i) objects.push_back(Array({uint16_t(i + 1)}));
    objects.push_back(Array({}));
    return Bplist(objects);
}

// The same depth in XML: arrays down to a string at the given level.
std::string NestedXml(unsigned levels) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    // The string is a level itself, hence one array fewer than levels: three levels give two
    // arrays around the string.
    for (unsigned i = 0; i + 1 < levels; ++i) xml += "<array>";
    xml += "<string>x</string>";
    for (unsigned i = 0; i + 1 < levels; ++i) xml += "</array>";
    return xml + "</plist>\n";
}
}  // namespace

TEST(PlistLimits, AcceptsWhatRealWritersProduce) {
    // Python's writer shares equal strings and numbers and uses 1-byte offsets, refs up to 2 bytes.
    TempDir dir;
    // The big file has far more than 255 objects, which forces 2-byte references; the small one
    // fits 1-byte references and offsets. The values include non-ASCII text, a date, a negative
    // number, one list under two keys, and 2**63, one past the signed 64-bit range.
    const std::string script =
        "import plistlib,sys,datetime\n"
        "shared=['same']*3\n"
        "files={('f%05d' % i): {'Domain':'HomeDomain','Path':'Library/x%d' % i,'Size':i*1000,"
        "'Greylist':False,'Digest':bytes([i%256])*20} for i in range(3000)}\n"
        "d={'Files':files,'u':'\\u00e9\\u4e2d','big':2**63,'neg':-5,'r':1.5,"
        "'d':datetime.datetime(2011,1,2,3,4,5),'s1':shared,'s2':shared,'deep':[[[[{'a':[]}]]]]}\n"
        "open(sys.argv[1],'wb').write(plistlib.dumps(d,fmt=plistlib.FMT_BINARY))\n"
        "open(sys.argv[2],'wb').write(plistlib.dumps({'a':1},fmt=plistlib.FMT_BINARY))\n";
    ASSERT_EQ(RunPython(script, {(dir / "big.plist").ToStdString(), (dir / "small.plist").ToStdString()}), 0);
    for (const char* name : {"big.plist", "small.plist"}) {
        const std::string bytes = ReadBytes(dir / name);
        EXPECT_TRUE(BinaryPlistWithinLimits(bytes.data(), bytes.size())) << name;
        CPlistXml plist;
        ASSERT_NE(plist.LoadFromBuffer(bytes.data(), bytes.size()), nullptr) << name;
    }
    CPlistXml plist;
    const std::string big = ReadBytes(dir / "big.plist");
    plist.LoadFromBuffer(big.data(), big.size());
    // This is the last of the 3000 generated entries, so output cut short would show here.
    EXPECT_NE(std::strstr(plist.GetXml(), "<key>f02999</key>"), nullptr);

    // And our own writer's output, at the deepest nesting allowed.
    EXPECT_TRUE(BinaryPlistWithinLimits(NestedBinary(kMaxPlistDepth).data(), NestedBinary(kMaxPlistDepth).size()));
}

TEST(PlistLimits, RefusesNestingPastTheLimitInEveryForm) {
    RecordingUi ui;
    TempDir dir;
    CPlistXml plist;
    // Deep enough to overflow the stack in the library's recursion, and just past the limit.
    for (unsigned levels : {kMaxPlistDepth + 1, 200000u}) {
        const std::string binary = NestedBinary(levels);
        EXPECT_FALSE(BinaryPlistWithinLimits(binary.data(), binary.size())) << levels;
        EXPECT_EQ(plist.LoadFromBuffer(binary.data(), binary.size()), nullptr) << levels;
        EXPECT_FALSE(CPlistXml::SavePlistFile(dir / "b.plist", binary.data(), int32_t(binary.size()), PlistFormatXml));

        const std::string xml = NestedXml(levels);
        EXPECT_FALSE(TextPlistWithinLimits(xml.data(), xml.size())) << levels;
        // Far too small for a result, yet the nesting must be refused first: the message expected
        // below is the one for an invalid plist, not the one for a full buffer.
        char out[64];
        EXPECT_EQ(CPlistXml::ConvertPlist(out, sizeof out, xml.data(), int32_t(xml.size()), PlistFormatBinary), 0);
        EXPECT_FALSE(CPlistXml::SavePlistFile(dir / "x.plist", xml.data(), int32_t(xml.size()), PlistFormatBinary));
    }
    // Each round posts three messages in call order: binary save, conversion, XML save. The direct
    // checks and LoadFromBuffer post none, so two rounds make six.
    ASSERT_EQ(ui.messages.size(), 6u);
    EXPECT_EQ(ui.messages[0].text, "Can't save file, invalid plist:" + (dir / "b.plist"));
    EXPECT_EQ(ui.messages[1].text, "Invalid plist.");
    EXPECT_EQ(ui.messages[2].text, "Can't save file, invalid plist:" + (dir / "x.plist"));

    // At the limit every form still converts.
    const std::string xml = NestedXml(kMaxPlistDepth);
    // The limit is inclusive. The binary form made here is loaded again, so a depth accepted in
    // one form has to be accepted in the other.
    std::string out(1 << 16, '\0');
    const int32_t n = CPlistXml::ConvertPlist(out.data(), uint32_t(out.size()), xml.data(), int32_t(xml.size()),
                                              PlistFormatBinary);
    ASSERT_GT(n, 0);
    EXPECT_NE(plist.LoadFromBuffer(out.data(), size_t(n)), nullptr);
    EXPECT_TRUE(CPlistXml::SavePlistFile(dir / "ok.plist", xml.data(), int32_t(xml.size()), PlistFormatXml));

    // Brackets of JSON or OpenStep text count too; inside quotes they don't.
    const std::string json = std::string(300, '[') + std::string(300, ']');
    EXPECT_FALSE(TextPlistWithinLimits(json.data(), json.size()));
    const std::string quoted = "{\"a\": \"" + std::string(300, '[') + "\"}";
    EXPECT_TRUE(TextPlistWithinLimits(quoted.data(), quoted.size()));
    // Closing tags inside a comment or CDATA never lower the count.
    std::string hidden = "<plist>";
    // Each round opens one array and hides three closing tags. Counting those would keep the depth
    // near zero; skipping them leaves kMaxPlistDepth arrays open with a string in the innermost,
    // one level too deep.
    for (unsigned i = 0; i < kMaxPlistDepth; ++i) hidden += "<array><!-- </array></array> --><string><![CDATA[</array>]]></string>";
    EXPECT_FALSE(TextPlistWithinLimits(hidden.data(), hidden.size()));
}

TEST(PlistLimits, RefusesSharedContainersThatExpandBeyondTheInput) {
    // Each array holds the next one twice: 40 levels spell 2^40 nodes in a few hundred bytes.
    std::vector<std::string> objects;
    // Expanded, level n has 2^(n-1) nodes, 2^40 - 1 in total. The file needs only 8 + 39 * 5 + 1
    // bytes for magic and objects, 160 for offsets and 32 for the trailer, 396 in all.
    for (uint16_t i = 0; i < 39; ++i) objects.push_back(Array({uint16_t(i + 1), uint16_t(i + 1)}));
    objects.push_back(Array({}));
    const std::string binary = Bplist(objects);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(BinaryPlistWithinLimits(binary.data(), binary.size()));
    CPlistXml plist;
    EXPECT_EQ(plist.LoadFromBuffer(binary.data(), binary.size()), nullptr);
    // Visiting the expanded nodes one by one would take far longer than this, so the refusal has
    // to come from bounded work.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // A reference back to an ancestor is a loop, refused the same way.
    const std::string loop = Bplist({Array({1}), Array({0})});
    EXPECT_FALSE(BinaryPlistWithinLimits(loop.data(), loop.size()));
}

TEST(PlistLimits, SharedReferencesBuildNoMoreThanASmallMultipleOfTheFile) {
    // An Info.plist of 16 MB: one array whose 3-byte references all name one string, some 5.6
    // million nodes as libplist expands them.
    const uint64_t refs = (uint64_t(16) << 20) / 3;
    std::string binary = "bplist00";
    // Built by hand because Bplist and Array are fixed to 2-byte references. 0x13 announces a
    // count of 8 bytes; the 5,592,405 references then fill 16 MiB less one byte.
    binary += char(0xaf);
    binary += char(0x13);
    binary += BigEndian(refs, 8);
    for (uint64_t i = 0; i < refs; ++i) binary += BigEndian(1, 3);
    const uint64_t stringAt = binary.size();
    // The escape ends at x, which is no hex digit. Before a letter such as a, the literal has to
    // be split, as in "\x51" "a" further down.
    binary += "\x51x";
    const uint64_t table = binary.size();
    binary += BigEndian(8, 4) + BigEndian(stringAt, 4) + std::string(6, '\0');
    binary += char(4);
    binary += char(3);
    binary += BigEndian(2, 8) + BigEndian(0, 8) + BigEndian(table, 8);
    TempDir dir;
    const wxString path = dir / "Info.plist";
    // A missing file loads as null too, so without this check the refusal expected below would
    // prove nothing.
    ASSERT_TRUE(testing_support::WriteBytes(path, binary));

    RecordingUi ui;
    const auto cost = testing_support::MeasureInChild([&] {
        CPlistXml plist;
        return plist.LoadPlistAsXml(path, nullptr, wxString(), PlistKind::Info) == nullptr ? 1 : 0;
    });
    ASSERT_TRUE(cost.ran);
    EXPECT_EQ(cost.result, 1);
    // 524,288,000 bytes, or about 93 for each reference in the file.
    EXPECT_LT(cost.peakBytes, uint64_t(500) << 20);
    EXPECT_LT(cost.time, std::chrono::seconds(5));

    // A shared string or data counts its bytes each time too.
    const std::string blob = "\x4f\x13" + BigEndian(4 << 20, 8) + std::string(4 << 20, 'b');
    std::vector<uint16_t> many(8, 1);
    const std::string sharedBlob = Bplist({Array(many), blob});
    EXPECT_FALSE(BinaryPlistWithinLimits(sharedBlob.data(), sharedBlob.size()));
    const std::string twice = Bplist({Array({1, 1}), blob});
    EXPECT_TRUE(BinaryPlistWithinLimits(twice.data(), twice.size()));
}

TEST(PlistLimits, RefusesDamagedStructure) {
    // The array is at bytes 8 to 12, the string at 13, the integer at 15, the offset table at 17
    // and the trailer at 29, 61 bytes in all. The fixed positions in the cases below depend on
    // this layout.
    const std::string good = Bplist({Array({1, 2}), "\x51" "a", "\x10\x05"});
    ASSERT_TRUE(BinaryPlistWithinLimits(good.data(), good.size()));
    const size_t trailer = good.size() - 32;
    struct Case {
        const char* what;
        size_t at;
        std::string bytes;
    };
    // Some cases need more than a plain range check. The table position UINT64_MAX - 7 plus the 12
    // bytes of the table wraps round to 4. Marker 0x5e claims 14 characters, bytes 14 to 27, which
    // is inside the file but runs into the offset table at 17.
    const std::vector<Case> cases = {
        {"offset size 0", trailer + 6, std::string(1, '\0')},
        {"ref size 9", trailer + 7, std::string(1, '\x09')},
        {"no objects", trailer + 8, BigEndian(0, 8)},
        {"object count past the table", trailer + 8, BigEndian(1000, 8)},
        {"top past the objects", trailer + 16, BigEndian(3, 8)},
        {"table inside the header", trailer + 24, BigEndian(4, 8)},
        {"table past the end", trailer + 24, BigEndian(UINT64_MAX - 7, 8)},
        {"offset past the objects", trailer - 4, BigEndian(0xffffffff, 4)},
        {"ref to no object", 9, BigEndian(7, 2)},
        {"string longer than the data", 13, std::string(1, '\x5e')},
        {"extended count too wide", 8, "\xaf\x14"},
        {"unknown type", 13, std::string(1, '\x70')},
        {"integer of 32 bytes", 15, std::string(1, '\x15')},
    };
    for (const Case& c : cases) {
        std::string bad = good;
        // Overwrites as many bytes as it inserts, so nothing else moves and each case damages one
        // spot.
        bad.replace(c.at, c.bytes.size(), c.bytes);
        EXPECT_FALSE(BinaryPlistWithinLimits(bad.data(), bad.size())) << c.what;
        CPlistXml plist;
        EXPECT_EQ(plist.LoadFromBuffer(bad.data(), bad.size()), nullptr) << c.what;
    }
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(BinaryPlistWithinLimits(good.data(), cut)) << cut;
    EXPECT_FALSE(BinaryPlistWithinLimits(nullptr, 100));
}

// A file of exactly its kind's limit is read; one byte more is refused by its size alone, from a
// backup folder and from anywhere else.
TEST(PlistLimits, AFileOfExactlyItsKindsLimitIsReadAndOneByteMoreIsNot) {
    TempDir dir;
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                            "<dict><key>a</key><string>b</string></dict></plist>\n";
    // One pair: key reference 1, value reference 2. The explicit length of 5 is needed because the
    // literal contains zero bytes.
    const std::string binary = Bplist({std::string("\xd1\x00\x01\x00\x02", 5), "\x51" "a", "\x51" "b"});
    ASSERT_TRUE(testing_support::WriteBytes(dir / "xml.plist", xml));
    ASSERT_TRUE(testing_support::WriteBytes(dir / "binary.plist", binary));
    const struct {
        PlistKind kind;
        // A pointer to member lets the loop change the limit of one kind and leave the others at
        // their defaults.
        uint64_t PlistFileLimits::*limit;
    } kinds[] = {{PlistKind::Status, &PlistFileLimits::status},
                 {PlistKind::Manifest, &PlistFileLimits::manifest},
                 {PlistKind::Info, &PlistFileLimits::info},
                 {PlistKind::FileMetadata, &PlistFileLimits::fileMetadata},
                 {PlistKind::FileData, &PlistFileLimits::fileData},
                 {PlistKind::Other, &PlistFileLimits::other}};
    for (const auto& k : kinds) {
        for (const char* name : {"xml.plist", "binary.plist"}) {
            for (const wxString& folder : {dir.Path(), wxString()}) {
                const wxString path = dir / name;
                const uint64_t size = ReadBytes(path).size();
                const std::string where = std::string(name) + (folder.empty() ? "" : " in a backup") + ", kind " +
                                          std::to_string(int(k.kind));
                RecordingUi ui;
                PlistFileLimits limits;
                limits.*k.limit = size;
                // The setter returns the limits it replaces. They are put back before the last
                // check of the round, and the EXPECT checks in between do not leave the function,
                // so a failure cannot carry small limits into the next round.
                const PlistFileLimits before = SetPlistFileLimits(limits);
                CPlistXml plist;
                const char* read = plist.LoadPlistAsXml(path, nullptr, folder, k.kind);
                EXPECT_TRUE(read && std::strstr(read, "<string>b</string>")) << where;
                limits.*k.limit = size - 1;
                SetPlistFileLimits(limits);
                EXPECT_EQ(plist.LoadPlistAsXml(path, nullptr, folder, k.kind), nullptr) << where;
                SetPlistFileLimits(before);
                // The recorder is new in each round, so this single message also shows that the
                // read at the exact limit posted none. It names the limit, size - 1, not the
                // file's size.
                EXPECT_EQ(ui.Texts(), std::vector<wxString>{PlistTooLargeText(path, size - 1)}) << where;
            }
        }
    }
}
