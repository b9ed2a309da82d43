/*
 * Checks how CMbdb and CMbdx read Manifest.mbdb and Manifest.mbdx, write them back and react to
 * damaged input. In the loading tests, bytes go from an MbdbBuilder or a hand-made string into a
 * TempDir, Load reads that folder, and the members are compared with the source; the writing tests
 * compare the new files with a builder's bytes. CMbdb::Load returns its failures as text, while
 * CMbdx::Load and CMbdb::Write show a message, which RecordingUi collects. Look-ups that need no
 * file are tested on objects filled by hand.
 */
#include "backup/Mbdb.h"
#include "tests/support/MbdbFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include "backup/Digest.h"

#include <algorithm>
#include <cstring>

using namespace testing_support;

namespace {

// Builds five records: two folders, a stored file with a key and a property, a link without a
// digest, and a stored file with a non-ASCII path. Tests reach them by position (2 is sms.db, 3
// the link, 4 the app's file), so a record inserted in front shifts those indexes. The last one
// must stay a stored file, because the cut test needs its mbdx entry.
MbdbBuilder SampleIndex() {
    MbdbBuilder builder;
    builder.Add(MbdbRecordSpec::Folder("HomeDomain", ""));
    builder.Add(MbdbRecordSpec::Folder("HomeDomain", "Library"));
    MbdbRecordSpec sms = MbdbRecordSpec::File("HomeDomain", "Library/SMS/sms.db", 4096);
    // The explicit length 13 (4 + 9) is needed: the literal starts with a zero byte and would
    // otherwise give an empty string.
    sms.key = std::string("\x00\x00\x00\x03keykeykey", 13);
    sms.properties = {{"com.apple.attr", std::string("v\x00x", 3)}};
    sms.inode = 0x1122334455667788ull;
    builder.Add(sms);
    MbdbRecordSpec link = MbdbRecordSpec::File("MediaDomain", "Media/link", 0);
    // 0xA1ED is a symbolic link with permissions 0755: the type bits 0xA000 plus 0x1ED. The root
    // folder's 0x41ED, checked below, has the same permissions with the directory type.
    link.mode = 0xA1ED;
    link.link = "../target";
    link.digest.reset();
    builder.Add(link);
    builder.Add(MbdbRecordSpec::File("AppDomain-com.example.app", "Documents/caf\xc3\xa9.txt", 7));
    return builder;
}

// Keeps the index, the error text and the result of one load together. Tests that load in a loop
// make a new one for each case, so no records or text carry over from the case before.
struct Loaded {
    CMbdb mbdb;
    wxString error;
    bool ok = false;
};

// Replaces Manifest.mbdb with the given bytes and loads the folder. It doesn't write a
// Manifest.mbdx, so a caller that wants one present or gone arranges that first. The result goes
// into out.ok instead of an assertion, because some callers expect the load to fail.
void LoadBytes(const TempDir& dir, const std::string& bytes, Loaded& out) {
    WriteBytes(dir / "Manifest.mbdb", bytes);
    out.ok = out.mbdb.Load(dir.Path(), out.error);
}

}  // namespace

TEST(Mbdb, ReadsEveryFieldOfEveryRecord) {
    RecordingUi ui;
    TempDir dir;
    const MbdbBuilder builder = SampleIndex();
    ASSERT_TRUE(builder.WriteTo(dir.Path()));

    CMbdb mbdb;
    wxString error;
    ASSERT_TRUE(mbdb.Load(dir.Path(), error)) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(ui.messages.empty());
    ASSERT_EQ(mbdb.m_records.size(), 5u);
    EXPECT_STREQ(mbdb.m_magic, "mbdb");
    EXPECT_EQ(mbdb.m_version, 0x0500);
    // The folder was passed without a final slash and is stored with one.
    // LowerCaseNamesArePreferred passes it with the slash and still gets a path without a doubled
    // one.
    EXPECT_EQ(mbdb.m_folder, dir.Path() + "/");
    EXPECT_EQ(mbdb.m_mbdbPath, dir / "Manifest.mbdb");
    EXPECT_EQ(mbdb.m_mbdxPath, dir / "Manifest.mbdx");
    EXPECT_TRUE(mbdb.m_mbdxLoaded);
    EXPECT_FALSE(mbdb.m_fromManifestDb);

    const CMbdbFileInfo& root = *mbdb.m_records[0];
    EXPECT_EQ(root.Domain(), "HomeDomain");
    EXPECT_TRUE(root.RelativePath().empty());
    EXPECT_EQ(root.m_mode, 0x41ED);
    // A length of 0xFFFF means that the string is absent and no bytes follow it. That differs from
    // a length of 0, which is a string that is present but empty.
    EXPECT_EQ(root.LinkLength(), 0xFFFF);
    EXPECT_EQ(root.DigestLength(), 0xFFFF);

    const CMbdbFileInfo& sms = *mbdb.m_records[2];
    EXPECT_EQ(sms.RelativePath(), "Library/SMS/sms.db");
    // The ID is the SHA-1 of domain, hyphen and path, here HomeDomain-Library/SMS/sms.db, in
    // lower-case hex. The mbdb record itself holds no ID.
    EXPECT_EQ(sms.FileId(), "3d0d7e5fb2ce288813306e4d4636395e047a3d28");
    EXPECT_EQ(sms.DigestLength(), 20);
    EXPECT_EQ(sms.Digest(), std::string(20, '\x11'));
    EXPECT_EQ(sms.KeyLength(), 13);
    EXPECT_EQ(sms.Key(), std::string("\x00\x00\x00\x03keykeykey", 13));
    EXPECT_EQ(sms.m_inode, 0x1122334455667788ull);
    EXPECT_EQ(sms.m_userId, 501u);
    EXPECT_EQ(sms.m_modifiedTime, 1400000000u);
    EXPECT_EQ(sms.m_statusChangeTime, 1400000001u);
    EXPECT_EQ(sms.m_birthTime, 1400000002u);
    EXPECT_EQ(sms.m_size, 4096u);
    EXPECT_EQ(sms.m_protectionClass, 4);
    ASSERT_EQ(sms.Properties().size(), 1u);
    EXPECT_EQ(sms.Properties()[0].m_name, "com.apple.attr");
    EXPECT_EQ(sms.Properties()[0].m_value, std::string("v\x00x", 3));

    // The recorded positions point at the digest, the size field and the modification time.
    const std::string bytes = builder.Bytes();
    // Positions count from the start of the file, header included, so they index the whole byte
    // string directly. Integers are big-endian: the size 4096 is 0x1000, hence 10 00 at the end of
    // eight bytes, and the time 1400000000 is 0x53724E00.
    EXPECT_EQ(bytes.substr(size_t(sms.m_digestPosition), 20), sms.Digest());
    EXPECT_EQ(bytes.substr(size_t(sms.m_sizePosition), 8), std::string("\0\0\0\0\0\0\x10\0", 8));
    EXPECT_EQ(bytes.substr(size_t(sms.m_timesPosition), 4), std::string("\x53\x72\x4e\x00", 4));

    const CMbdbFileInfo& link = *mbdb.m_records[3];
    EXPECT_EQ(link.LinkTarget(), "../target");
    EXPECT_EQ(link.RawLink(), "../target");

    const CMbdbFileInfo& app = *mbdb.m_records[4];
    EXPECT_EQ(app.RelativePath(), wxString::FromUTF8("Documents/caf\xc3\xa9.txt"));
    // The length counts UTF-8 bytes and not characters: 10 for the folder and its slash, 3 for
    // caf, 2 for the accented letter and 4 for .txt make 19, while the text has 18 characters.
    EXPECT_EQ(app.PathLength(), 19);
    EXPECT_FALSE(app.m_unknownDomain);

    // The mbdx entries are the stored files', with their offsets.
    ASSERT_EQ(mbdb.m_mbdx.m_entries.size(), 3u);
    EXPECT_EQ(mbdb.m_mbdx.m_count, 3u);
    EXPECT_EQ(mbdb.m_mbdx.m_entries[0]->FileId(), sms.FileId());
    // Offsets in the mbdx are relative to the end of the six-byte mbdb header, so the first record
    // is at 0. The two folders have no entry, which is why entry 0 belongs to record 2.
    EXPECT_EQ(mbdb.m_mbdx.m_entries[0]->m_offset, builder.Offsets()[2]);
    // FindEntry hands out a pointer to the entry that the object owns, not a copy, and null for an
    // ID it doesn't have.
    EXPECT_EQ(mbdb.m_mbdx.FindEntry(app.FileId()), mbdb.m_mbdx.m_entries[2].get());
    EXPECT_EQ(mbdb.m_mbdx.FindEntry("0000000000000000000000000000000000000000"), nullptr);
}

// Puts two indexes of different length in one folder, so the record count tells which was read: 2
// means the lower-case file. The names are separate files only on a case-sensitive file system.
TEST(Mbdb, LowerCaseNamesArePreferred) {
    RecordingUi ui;
    TempDir dir;
    MbdbBuilder one;
    one.Add(MbdbRecordSpec::File("HomeDomain", "a", 1));
    MbdbBuilder two = one;
    two.Add(MbdbRecordSpec::File("HomeDomain", "b", 1));
    WriteBytes(dir / "Manifest.mbdb", one.Bytes());
    WriteBytes(dir / "manifest.mbdb", two.Bytes());
    CMbdb mbdb;
    wxString error;
    ASSERT_TRUE(mbdb.Load(dir.Path() + "/", error));
    EXPECT_EQ(mbdb.m_records.size(), 2u);
    EXPECT_EQ(mbdb.m_mbdbPath, dir / "manifest.mbdb");
    EXPECT_FALSE(mbdb.m_mbdxLoaded);
}

// Every cut of a real-shaped index either loads all its records or is refused; a cut never
// loads as a smaller backup. Only a cut exactly between records reads as a shorter index, and
// then Manifest.mbdx, which places stored files beyond the cut, gives it away.
TEST(Mbdb, ACutIndexLoadsWholeOrIsRefused) {
    RecordingUi ui;
    TempDir dir;
    const MbdbBuilder builder = SampleIndex();  // ends with a stored file, as a device's does
    const std::string bytes = builder.Bytes();
    const std::vector<uint32_t> offsets = builder.Offsets();
    // Counts the records that start before the cut. A cut at byte 7 is inside the first record and
    // gives 1, so the index of the damaged record is the result less one. A cut exactly at the
    // start of the third record gives 2, the number of whole records in front of it.
    auto recordAt = [&](size_t cut) {  // the record a cut falls into, or the count before a boundary
        size_t i = 0;
        while (i < offsets.size() && 6 + offsets[i] < cut) ++i;
        return i;
    };
    for (const bool withMbdx : {true, false}) {
        for (size_t cut = 0; cut <= bytes.size(); ++cut) {
            // The file from the previous round has to go first, or the rounds without an mbdx
            // would still find the last one written.
            wxRemoveFile(dir / "Manifest.mbdx");
            if (withMbdx) WriteBytes(dir / "Manifest.mbdx", builder.MbdxBytes());
            Loaded loaded;
            LoadBytes(dir, bytes.substr(0, cut), loaded);
            // The first offset is 0, so a cut at 6 would also match as a boundary; cut > 6 keeps
            // it out, because a bare header is refused here. The same test stops cut - 6 from
            // wrapping around for shorter cuts.
            const bool boundary = cut > 6 && std::find(offsets.begin(), offsets.end(), cut - 6) != offsets.end();
            // With the mbdx present only the full file loads, since the last record is a stored
            // file and lies beyond any boundary cut. Without it nothing shows that records are
            // gone, so the smaller count is accepted.
            if (cut == bytes.size() || (boundary && !withMbdx)) {
                ASSERT_TRUE(loaded.ok) << cut << ": " << loaded.error;
                EXPECT_EQ(loaded.mbdb.m_records.size(), cut == bytes.size() ? offsets.size() : recordAt(cut)) << cut;
                continue;
            }
            EXPECT_FALSE(loaded.ok) << withMbdx << " " << cut;
            if (cut < 6) continue;  // the header's own errors
            // The offset named is where the cut record begins, or where a boundary cut ends the file.
            const unsigned at = boundary || cut == 6 ? unsigned(cut) : unsigned(6 + offsets[recordAt(cut) - 1]);
            // For a cut at 7 the offset named is 6, the start of the first record. A cut at 6 or
            // at a boundary names the cut itself.
            EXPECT_EQ(loaded.error, wxString::Format("Can't read MBDB file. (at %X)", at)) << withMbdx << " " << cut;
        }
    }
    EXPECT_TRUE(ui.messages.empty());
}

// Loads one damaged index after another. Most cases have a valid record in front, so the damage
// sits in the second record and the messages that name the previous domain and path have something
// to name.
TEST(Mbdb, DamagedFilesGiveTheirErrorText) {
    RecordingUi ui;
    TempDir dir;
    MbdbBuilder previous;
    previous.Add(MbdbRecordSpec::File("HomeDomain", "prev", 1));
    const std::string head = previous.Bytes();

    // Encodes a valid record after a single change, so the changed field alone decides the
    // outcome.
    auto record = [](auto change) {
        MbdbRecordSpec spec = MbdbRecordSpec::File("HomeDomain", "x", 1);
        change(spec);
        return EncodeRecord(spec);
    };
    std::string zeroDomain = head;
    // The 60 bytes that follow make sure that the zero length itself is refused and not a read
    // past the end.
    AppendU16(zeroDomain, 0);
    zeroDomain += std::string(60, '\0');
    std::string bigDomain = head;
    // The filler is longer than the declared 2049 bytes for the same reason: there is enough to
    // read, so the length is what fails.
    AppendU16(bigDomain, 2049);
    bigDomain += std::string(3000, 'A');
    // The path length ends 14 bytes into the record: 2 for the domain length, 10 for HomeDomain
    // and 2 for itself. That is the offset the message gives, counted from the end of head.
    std::string bigPath = head;
    AppendU16(bigPath, 10);
    bigPath += "HomeDomain";
    AppendU16(bigPath, 2049);
    bigPath += std::string(2100, 'p');
    // Puts the same damaged record directly after the header. The offset is then 6 + 14 = 20,
    // printed as 14 in hex, and the message has no previous record to name.
    std::string bigPathFirst = "mbdb";
    bigPathFirst += std::string("\x05\x00", 2);
    bigPathFirst += bigPath.substr(head.size());

    // For a bad length, the position is just behind the length field. The digest's is 2 + 10 + 2 +
    // 1 + 2 + 2 = 19 bytes into the record: domain length, HomeDomain, path length, x, link
    // length, digest length. The key's adds 20 digest bytes and its own length, so 41. A record
    // that ends early is named by its start instead. Hex 801 is 2049 and 2711 is 10001, while the
    // link's message prints its length in decimal.
    const struct {
        const char* name;
        std::string bytes;
        // Empty for the wrong magic, where only the start of the message is compared.
        wxString error;
    } cases[] = {
        {"magic", "mbdx" + std::string("\x05\x00", 2), ""},
        {"version", "mbdb" + std::string("\x04\x00", 2), "Unsupport MBDB version:\n0400"},
        {"zero domain", zeroDomain, wxString::Format("Invalid domain size at %X.", unsigned(head.size() + 2))},
        {"oversized domain", bigDomain, wxString::Format("Invalid domain size at %X.", unsigned(head.size() + 2))},
        {"short domain", head + std::string("\x00\x20Home", 6),
         wxString::Format("Can't read MBDB file. (at %X)", unsigned(head.size()))},
        {"oversized path", bigPath,
         wxString::Format("Invalid name size [801] at [%X]:\nPrev Domain:HomeDomain\nPrev Path:prev",
                          unsigned(head.size() + 14))},
        {"oversized path first", bigPathFirst, "Invalid name size [801] at [14]."},
        {"link 10001", head + record([](MbdbRecordSpec& s) { s.link = std::string(10001, 'l'); }),
         "Too big link path (10001)."},
        {"digest 129", head + record([](MbdbRecordSpec& s) { s.digest = std::string(129, 'd'); }),
         wxString::Format("Too big digest at %X.\nPrev Domain:HomeDomain\nPrev Path:prev",
                          unsigned(head.size() + 2 + 10 + 2 + 1 + 2 + 2))},
        {"key 10001", head + record([](MbdbRecordSpec& s) { s.key = std::string(10001, 'k'); }),
         wxString::Format("Too big pre2 (2711) at %X.", unsigned(head.size() + 2 + 10 + 2 + 1 + 2 + 2 + 20 + 2))},
        {"cut in fixed fields", head + record([](MbdbRecordSpec&) {}).substr(0, 30),
         wxString::Format("Can't read MBDB file. (at %X)", unsigned(head.size()))},
        {"cut in a property",
         head + record([](MbdbRecordSpec& s) { s.properties = {{"name", "value"}}; }).substr(0, 90),
         wxString::Format("Can't read MBDB file. (at %X)", unsigned(head.size()))},
    };
    for (const auto& c : cases) {
        Loaded loaded;
        LoadBytes(dir, c.bytes, loaded);
        EXPECT_FALSE(loaded.ok) << c.name;
        if (c.error.empty())
            EXPECT_TRUE(loaded.error.StartsWith("Invalid MBDB file:\n" + dir / "Manifest.mbdb")) << loaded.error;
        else
            EXPECT_EQ(loaded.error, c.error) << c.name;
    }
    // Nothing was shown and nothing written beside the manifest.
    EXPECT_TRUE(ui.messages.empty());
    // GetAllFiles also walks subfolders, so the single file found is the Manifest.mbdb that the
    // cases overwrote in turn.
    wxArrayString files;
    wxDir::GetAllFiles(dir.Path(), &files);
    EXPECT_EQ(files.size(), 1u);
}

// Loads lengths at their limits, next to the refused ones in the test above: a digest of 128
// against 129 and a key of 10000 against 10001. The second record has to load as well, which shows
// that the long fields of the first were consumed exactly.
TEST(Mbdb, LimitsAreInclusive) {
    RecordingUi ui;
    TempDir dir;
    MbdbRecordSpec longLink = MbdbRecordSpec::File("HomeDomain", std::string(2048, 'p'), 1);
    longLink.link = std::string(2048, 'l');
    longLink.digest = std::string(128, 'd');
    longLink.key = std::string(10000, 'k');
    MbdbRecordSpec emptyKey = MbdbRecordSpec::File("HomeDomain", "b", 1);
    // An empty key is stored with length 0 and must be read back as 0, not as the absent form.
    emptyKey.key = "";
    emptyKey.link = std::string(2047, 'l');
    MbdbBuilder builder;
    builder.Add(longLink).Add(emptyKey);
    Loaded loaded;
    LoadBytes(dir, builder.Bytes(), loaded);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    ASSERT_EQ(loaded.mbdb.m_records.size(), 2u);
    const CMbdbFileInfo& first = *loaded.mbdb.m_records[0];
    // A link of 2048 bytes is kept raw but gives no target text. One byte less, as in the second
    // record, gives the whole target.
    EXPECT_EQ(first.RawLink().size(), 2048u);
    EXPECT_TRUE(first.LinkTarget().empty());
    EXPECT_EQ(first.Digest().size(), 128u);
    EXPECT_EQ(first.KeyLength(), 10000);
    const CMbdbFileInfo& second = *loaded.mbdb.m_records[1];
    EXPECT_EQ(second.KeyLength(), 0);
    EXPECT_EQ(second.LinkTarget().length(), 2047u);
}

TEST(Mbdb, UnknownDomainsAreKeptFlaggedAndTheNextRecordReadsRight) {
    RecordingUi ui;
    TempDir dir;
    MbdbBuilder builder;
    builder.Add(MbdbRecordSpec::File("FutureDomain", "a", 1));
    builder.Add(MbdbRecordSpec::File("-HomeDomain", "b", 2));
    builder.Add(MbdbRecordSpec::File("AppDomainPlugin-com.example.widget", "c", 3));
    // The literal is split because D is a hex digit and would otherwise be read as part of the
    // escape before it.
    builder.Add(MbdbRecordSpec::File("N\xc3\xbc" "Domain-x", "d", 4));
    builder.Add(MbdbRecordSpec::File("Latin\xe9", "e", 5));
    Loaded loaded;
    LoadBytes(dir, builder.Bytes(), loaded);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_TRUE(loaded.error.empty());
    ASSERT_EQ(loaded.mbdb.m_records.size(), 5u);
    // Only the third, a plugin domain followed by its ID, is known. A hyphen in front of
    // HomeDomain is enough to make that name unknown.
    const bool unknown[] = {true, true, false, true, true};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(loaded.mbdb.m_records[i]->m_unknownDomain, unknown[i]) << i;
    EXPECT_EQ(loaded.mbdb.m_unknownDomainCount, 4u);
    // The sizes run from 1 to 5 in record order, so a 3 here shows that the reader was still
    // aligned after two unknown domains.
    EXPECT_EQ(loaded.mbdb.m_records[2]->m_size, 3u);
    EXPECT_EQ(loaded.mbdb.m_records[3]->Domain(), wxString::FromUTF8("N\xc3\xbc" "Domain-x"));
    // The lone byte E9 isn't valid UTF-8, so the domain is read as Latin-1 and flagged as such.
    // The next test writes such a domain and expects the same single byte.
    EXPECT_EQ(loaded.mbdb.m_records[4]->Domain(), wxString(L"Latin\u00e9"));
    EXPECT_TRUE(loaded.mbdb.m_records[4]->m_domainLatin1);
}

TEST(Mbdb, WriteOfEveryKeyGivesBackTheSameBytes) {
    RecordingUi ui;
    TempDir dir, out;
    MbdbBuilder builder = SampleIndex();
    builder.Add(MbdbRecordSpec::File("FutureDomain", "kept", 9));
    builder.Add(MbdbRecordSpec::File("Latin\xe9", "kept too", 9));
    builder.Add(MbdbRecordSpec::File("HomeDomain", "not utf-8 \xff", 9));
    ASSERT_TRUE(builder.WriteTo(dir.Path()));
    CMbdb mbdb;
    wxString error;
    ASSERT_TRUE(mbdb.Load(dir.Path(), error));
    // A path that isn't UTF-8 still reads as text; its bytes are what goes back.
    EXPECT_EQ(mbdb.m_records.back()->RelativePath(), wxString(L"not utf-8 \u00ff"));
    // Write selects records by text keys of the form domain:path. They are built here from the
    // decoded text, so records whose bytes weren't UTF-8 must be found by that text and still be
    // written with their original bytes.
    std::vector<wxString> keys;
    for (const auto& record : mbdb.m_records) keys.push_back(record->Domain() + ":" + record->RelativePath());
    ASSERT_TRUE(mbdb.Write(out.Path(), keys));
    EXPECT_EQ(ReadBytes(out / "Manifest.mbdb"), builder.Bytes());
    EXPECT_EQ(ReadBytes(out / "Manifest.mbdx"), builder.MbdxBytes());
    // EncodedSize has to agree with the real encoding, because the offsets in an mbdx are sums of
    // the sizes of the records in front.
    for (size_t i = 0; i < mbdb.m_records.size(); ++i)
        EXPECT_EQ(mbdb.m_records[i]->EncodedSize(), EncodeRecord(builder.Records()[i]).size()) << i;
    EXPECT_TRUE(ui.messages.empty());
}

TEST(Mbdb, WriteKeepsOnlyTheListedKeysWithTheirOffsets) {
    RecordingUi ui;
    TempDir dir, out;
    MbdbBuilder builder = SampleIndex();
    ASSERT_TRUE(builder.WriteTo(dir.Path()));
    CMbdb mbdb;
    wxString error;
    ASSERT_TRUE(mbdb.Load(dir.Path(), error));

    // With no keys the call succeeds and leaves two bare headers: 6 bytes for the mbdb, and 10 for
    // the mbdx, which adds a four-byte count of 0.
    ASSERT_TRUE(mbdb.Write(out.Path(), {}));
    EXPECT_EQ(ReadBytes(out / "Manifest.mbdb"), std::string("mbdb\x05\x00", 6));
    EXPECT_EQ(ReadBytes(out / "Manifest.mbdx"), std::string("mbdx\x02\x00\x00\x00\x00\x00", 10));

    // The two matching keys are given in the opposite order to the records, yet the output keeps
    // the index order. HomeDomain:Library/SMS matches no record and is passed over without failing
    // the call. FromUTF8 is needed for the accented key, since wxString converts a plain char
    // string by the current locale.
    ASSERT_TRUE(mbdb.Write(out.Path(), {wxString::FromUTF8("AppDomain-com.example.app:Documents/caf\xc3\xa9.txt"),
                                        "HomeDomain:Library/SMS/sms.db", "HomeDomain:Library/SMS"}));
    MbdbBuilder expected;
    // A fresh builder counts offsets from 0 again, as the written index must.
    expected.Add(builder.Records()[2]).Add(builder.Records()[4]);
    EXPECT_EQ(ReadBytes(out / "Manifest.mbdb"), expected.Bytes());
    // The second record's offset is the first record's size in bytes.
    const std::string mbdx = ReadBytes(out / "Manifest.mbdx");
    // An entry takes 26 bytes: 20 for the ID, 4 for the offset and 2 for the mode.
    ASSERT_EQ(mbdx.size(), 10u + 2 * 26);
    std::string offset;
    AppendU32(offset, uint32_t(EncodeRecord(builder.Records()[2]).size()));
    // Skips the header, the first entry and the second entry's ID, so the offset starts at byte 10
    // + 26 + 20 = 56.
    EXPECT_EQ(mbdx.substr(10 + 26 + 20, 4), offset);
    EXPECT_EQ(mbdx.substr(6, 4), std::string("\0\0\0\x02", 4));
    // The source backup is untouched.
    EXPECT_EQ(ReadBytes(dir / "Manifest.mbdb"), builder.Bytes());
}

TEST(Mbdb, WithoutMbdxNoMbdxIsWrittenAndAFailedOpenIsShown) {
    RecordingUi ui;
    TempDir dir, out;
    MbdbBuilder builder = SampleIndex();
    ASSERT_TRUE(builder.WriteTo(dir.Path(), false));
    CMbdb mbdb;
    wxString error;
    ASSERT_TRUE(mbdb.Load(dir.Path(), error));
    EXPECT_FALSE(mbdb.m_mbdxLoaded);
    EXPECT_TRUE(mbdb.m_mbdxPath.empty());
    ASSERT_TRUE(mbdb.Write(out.Path(), {"HomeDomain:Library"}));
    EXPECT_FALSE(wxFileName::FileExists(out / "Manifest.mbdx"));
    EXPECT_TRUE(ui.messages.empty());

    // Write has no argument for an error text, so it shows this failure itself. Loading and the
    // first write showed nothing, hence exactly one message.
    EXPECT_FALSE(mbdb.Write(out / "no/such/folder", {}));
    ASSERT_EQ(ui.Texts().size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Can't open MBDB file for writing.\n");
    EXPECT_EQ(ui.messages[0].caption, "Message");
}

// CMbdx::Load returns false in all these cases but shows a message only for a wrong magic or
// version; a missing file or too few entries stay quiet. A new recorder in each block starts the
// message count at zero.
TEST(Mbdx, MissingDamagedAndShortFiles) {
    TempDir dir;
    {
        RecordingUi ui;
        CMbdx mbdx;
        EXPECT_FALSE(mbdx.Load(dir.Path()));
        EXPECT_TRUE(ui.messages.empty());
    }
    const struct {
        std::string bytes;
        wxString message;
    } cases[] = {
        {"mbdb" + std::string("\x02\x00", 2), "Invalid MBDX file:\n" + dir / "Manifest.mbdx"},
        {"mbd", "Invalid MBDX file:\n" + dir / "Manifest.mbdx"},
        {"mbdx" + std::string("\x03\x00", 2), "Unsupport MBDX version:\n0300"},
    };
    for (const auto& c : cases) {
        RecordingUi ui;
        WriteBytes(dir / "Manifest.mbdx", c.bytes);
        CMbdx mbdx;
        EXPECT_FALSE(mbdx.Load(dir.Path()));
        ASSERT_EQ(ui.Texts().size(), 1u);
        EXPECT_EQ(ui.messages[0].text, c.message);
        EXPECT_EQ(ui.messages[0].caption, "Message");
    }
    // A count above the entries present keeps what was read; a huge count allocates nothing.
    MbdbBuilder builder = SampleIndex();
    std::string mbdx = builder.MbdxBytes();
    // Byte 9 is the lowest byte of the big-endian count in bytes 6 to 9, so the file now claims 5
    // entries and holds 3.
    mbdx[9] = 5;
    RecordingUi ui;
    WriteBytes(dir / "Manifest.mbdx", mbdx);
    CMbdx short_;
    EXPECT_FALSE(short_.Load(dir.Path()));
    EXPECT_EQ(short_.m_entries.size(), 3u);
    mbdx.replace(6, 4, "\xff\xff\xff\xff");
    // 30 bytes are the 10-byte header and the 20-byte ID of the first entry. Its offset and mode
    // are gone, so not a single entry is complete.
    WriteBytes(dir / "Manifest.mbdx", mbdx.substr(0, 30));
    CMbdx huge;
    EXPECT_FALSE(huge.Load(dir.Path()));
    EXPECT_TRUE(huge.m_entries.empty());
    EXPECT_TRUE(ui.messages.empty());

    // A failed mbdx doesn't stop the mbdb.
    builder.WriteTo(dir.Path(), false);
    CMbdb mbdb;
    wxString error;
    EXPECT_TRUE(mbdb.Load(dir.Path(), error));
    EXPECT_FALSE(mbdb.m_mbdxLoaded);
}

// Marks entries 1 and 3 as new and removes them, leaving 0, 2 and 4. The look-up before the
// removal matters: afterwards ID 3 must not be found any more and ID 4 must be found at its new
// index 2, so nothing remembered from the earlier look-up may be used.
TEST(Mbdx, NewEntriesAreRemovedInOrder) {
    CMbdx mbdx;
    for (int i = 0; i < 5; ++i) {
        auto entry = std::make_unique<CMbdxFileInfo>();
        // The ID 00...0i: its last byte is i.
        entry->m_rawId[19] = uint8_t(i);
        entry->m_new = i % 2 == 1;
        mbdx.m_entries.push_back(std::move(entry));
    }
    // The format pads to 40 digits, which equals the hex ID because i stays below 10.
    EXPECT_NE(mbdx.FindEntry(wxString::Format("%040d", 3)), nullptr);
    mbdx.RemoveNewEntries();
    ASSERT_EQ(mbdx.m_entries.size(), 3u);
    EXPECT_EQ(mbdx.m_entries[1]->FileId(), wxString::Format("%040d", 2));
    EXPECT_EQ(mbdx.FindEntry(wxString::Format("%040d", 3)), nullptr);
    EXPECT_EQ(mbdx.FindEntry(wxString::Format("%040d", 4)), mbdx.m_entries[2].get());
}

TEST(Mbdb, FindOwnerIdsTakesTheNearestListedFolder) {
    CMbdb mbdb;
    // Appends a record straight to m_records. The user ID is one above the group ID, so swapped
    // results would show.
    auto add = [&](const char* domain, const char* path, uint64_t size, uint32_t id) {
        auto record = std::make_unique<CMbdbFileInfo>();
        record->SetDomain(domain);
        record->SetRelativePath(path);
        record->m_size = size;
        record->m_groupId = id;
        record->m_userId = id + 1;
        mbdb.m_records.push_back(std::move(record));
    };
    // The domain's root, with its empty path, isn't taken as an owner: the first look-up gives 501
    // and not 10. That is the value for both IDs when no folder matches.
    add("HomeDomain", "", 0, 10);
    uint32_t group = 0, user = 0;
    mbdb.FindOwnerIds("HomeDomain/Library/Caches/x", group, user);
    EXPECT_EQ(group, 501u);
    EXPECT_EQ(user, 501u);
    add("HomeDomain", "Library/Caches/x", 5, 20);  // a file, not a folder
    add("HomeDomain", "Library", 0, 30);
    mbdb.FindOwnerIds("HomeDomain/Library/Caches/x", group, user);
    EXPECT_EQ(group, 30u);
    EXPECT_EQ(user, 31u);
    mbdb.FindOwnerIds("HomeDomain", group, user);
    EXPECT_EQ(group, 501u);
    // Records removed, changed and appended after a look-up are seen by the next one.
    mbdb.m_records.erase(mbdb.m_records.begin());
    // After the erase, index 1 is Library. A size other than 0 stops it from counting as a folder,
    // so the next look-up falls back to 501.
    mbdb.m_records[1]->m_size = 4;
    mbdb.FindOwnerIds("HomeDomain/Library/Caches/x", group, user);
    EXPECT_EQ(group, 501u);
    add("HomeDomain", "Library/Caches", 0, 40);
    mbdb.FindOwnerIds("HomeDomain/Library/Caches/x", group, user);
    EXPECT_EQ(group, 40u);
}

// Checks three stored files against their records. The contents of good and bad are the same, and
// bad keeps the builder's default digest, so only the digest makes the difference; missing has a
// record but no file.
TEST(Mbdb, VerifyDigestsReportsMissingAndWrongFiles) {
    RecordingUi ui;
    TempDir dir;
    const std::string content = "hello";
    unsigned char digest[20];
    Sha1Buffer(content.data(), content.size(), digest);
    MbdbRecordSpec good = MbdbRecordSpec::File("HomeDomain", "good", 5);
    good.digest = std::string(reinterpret_cast<char*>(digest), 20);
    MbdbRecordSpec bad = MbdbRecordSpec::File("HomeDomain", "bad", 5);
    MbdbRecordSpec missing = MbdbRecordSpec::File("HomeDomain", "missing", 5);
    MbdbBuilder builder;
    builder.Add(good).Add(bad).Add(missing);
    builder.WriteTo(dir.Path());
    WriteStoredFile(dir.Path(), "HomeDomain", "good", content, false);
    WriteStoredFile(dir.Path(), "HomeDomain", "bad", content, false);
    CMbdb mbdb;
    wxString error;
    ASSERT_TRUE(mbdb.Load(dir.Path(), error));
    EXPECT_FALSE(mbdb.VerifyDigests());
    // Two messages in record order show that the check goes on after the first failure.
    ASSERT_EQ(ui.Texts().size(), 2u);
    EXPECT_EQ(ui.messages[0].text, "Invalid hash:" + dir.Path() + "/" + HexFileId("HomeDomain", "bad") +
                                       "\nHomeDomain\nbad");
    EXPECT_EQ(ui.messages[1].text, "Can't hash file:" + dir.Path() + "/" + HexFileId("HomeDomain", "missing"));
}

TEST(Mbdb, CopiesAreDeepAndNewFlagsClear) {
    TempDir dir;
    RecordingUi ui;
    SampleIndex().WriteTo(dir.Path());
    CMbdb mbdb;
    wxString error;
    ASSERT_TRUE(mbdb.Load(dir.Path(), error));
    mbdb.m_records[1]->m_new = true;
    mbdb.m_mbdx.m_entries[0]->m_new = true;
    mbdb.m_indexFilesRewritten = true;
    // The copy is made while the flags are set, so clearing them in the source afterwards shows
    // whether the two share records.
    CMbdb copy(mbdb);
    ASSERT_EQ(copy.m_records.size(), mbdb.m_records.size());
    EXPECT_NE(copy.m_records[2].get(), mbdb.m_records[2].get());
    EXPECT_EQ(copy.m_records[2]->Key(), mbdb.m_records[2]->Key());
    // The copy has to find its own entry; a pointer to the source's entry would dangle once the
    // source is gone.
    EXPECT_EQ(copy.m_mbdx.FindEntry(mbdb.m_mbdx.m_entries[1]->FileId()), copy.m_mbdx.m_entries[1].get());
    mbdb.ClearNewFlags();
    EXPECT_FALSE(mbdb.m_records[1]->m_new);
    EXPECT_FALSE(mbdb.m_mbdx.m_entries[0]->m_new);
    EXPECT_FALSE(mbdb.m_indexFilesRewritten);
    EXPECT_TRUE(copy.m_records[1]->m_new);
    // Clone returns a raw pointer that the caller owns, so it goes straight into a unique_ptr.
    std::unique_ptr<CMbdbFileInfo> clone(mbdb.m_records[2]->Clone());
    EXPECT_EQ(clone->Properties()[0].m_value, mbdb.m_records[2]->Properties()[0].m_value);
}
