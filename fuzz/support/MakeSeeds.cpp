// Writes a seed corpus for every fuzz target: fuzz_make_seeds OUTPUT_FOLDER gives
// OUTPUT_FOLDER/<target>/<seed>. The seeds are the small fixtures the tests build, made with the
// store's own writers, so nothing binary is kept in the repository.
#include "backup/Digest.h"
#include "backup/PlistXml.h"
#include "device/AmsMessages.h"
#include "fuzz/support/FuzzSupport.h"
#include "tests/support/AddressBookFixture.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/CalendarFixture.h"
#include "tests/support/CallHistoryFixture.h"
#include "tests/support/DeviceDatabaseFixture.h"
#include "tests/support/EncryptedBackup.h"
#include "tests/support/ManifestDbFixture.h"
#include "tests/support/MediaDatabaseFixture.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/MessagesFixture.h"
#include "tests/support/MbdbFixture.h"
#include "tests/support/RecentsFixture.h"
#include "tests/support/SafariFixture.h"
#include "tests/support/SmsDbFixture.h"
#include "tests/support/TestFiles.h"

#include <plist/plist.h>
#include <wx/dir.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/mstream.h>
#include <wx/zipstrm.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Output root that Seed puts in front of each target's folder. main fills it from the command line
// before the first seed function runs; until then it is empty and a seed would land under "/".
wxString g_root;

// Writes one seed as root/target/name and ends the process with status 1 if the folder or file
// can't be written, so callers have no result to check. The name must be unique within its target,
// since a second seed of the same name replaces the first, and must hold no slash, since just the
// target's folder is created. The bytes are written by length, so zeros inside them survive.
void Seed(const char* target, const std::string& name, const std::string& bytes) {
    const wxString folder = g_root + "/" + target;
    // The full flag also creates missing parents, so the output folder need not exist beforehand.
    // A folder that is already there is used as it is, and seeds from an earlier run stay unless a
    // new one has the same name.
    if (!wxDirExists(folder) && !wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL)) {
        std::fprintf(stderr, "can't create %s\n", static_cast<const char*>(folder.utf8_str()));
        std::exit(1);
    }
    wxFile file;
    // The second argument allows overwriting, which lets the tool run again over an existing
    // corpus. A short write counts as a failure, so a truncated seed doesn't go unnoticed.
    if (!file.Create(folder + "/" + wxString::FromUTF8(name), true) ||
        file.Write(bytes.data(), bytes.size()) != bytes.size()) {
        std::fprintf(stderr, "can't write seed %s/%s\n", target, name.c_str());
        std::exit(1);
    }
}

// A zip of the entries in order, stored or deflated, as an .ipa archive holds them.
std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries, bool stored) {
    // The archive is built in memory and copied out at the end. This stream is declared outside
    // the inner block because it has to outlive the zip stream that writes to it.
    wxMemoryOutputStream memory;
    {
        // Level 0 stores the data as it is and -1 asks for the default compression. The block
        // around the zip stream matters: its destructor writes the central directory, so reading
        // the memory before the closing brace would give an archive without its end.
        wxZipOutputStream zip(memory, stored ? 0 : -1);
        for (const auto& [name, bytes] : entries) {
            // Starting an entry closes the one before it, so no explicit close is needed between
            // entries.
            zip.PutNextEntry(wxString::FromUTF8(name));
            zip.Write(bytes.data(), bytes.size());
        }
    }
    // The size is taken after the zip stream is gone, when it includes the central directory.
    std::string bytes(size_t(memory.GetSize()), '\0');
    memory.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// Shared opening of the XML seeds. It leaves the plist element open; Plist adds the closing tag.
const char kHeader[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// The body must be one complete root element ending in a newline, with markup characters already
// escaped, because it is inserted as it stands.
std::string Plist(const std::string& body) { return kHeader + body + "</plist>\n"; }

// The property lists of a backup folder and of the tests, as XML text.
std::vector<std::pair<std::string, std::string>> XmlPlists() {
    // The first member becomes part of seed file names, so it must stay unique. Between them the
    // lists cover nested and empty containers, empty strings and data, dates, reals and booleans.
    // In "manifest", -42 needs a signed integer while 18446744073709551615 is 2^64 - 1, the
    // largest unsigned 64-bit value and too big for a signed one. In "array", a string mixes named
    // entities with the numeric reference &#x41;, the letter A. In "uid", a dictionary with the
    // key CF$UID is the XML spelling of a keyed archive's object reference.
    return {
        {"plain", Plist("<dict>\n\t<key>Device Name</key>\n\t<string>Anna's iPhone</string>\n"
                        "\t<key>Data</key>\n\t<data>QUJD</data>\n\t<key>Nested</key>\n\t<dict>\n"
                        "\t\t<key>Deep</key>\n\t\t<string></string>\n\t</dict>\n</dict>\n")},
        {"info", Plist("<dict>\n\t<key>Build Version</key>\n\t<string>8C148</string>\n"
                       "\t<key>Device Name</key>\n\t<string>iPhone</string>\n"
                       "\t<key>Last Backup Date</key>\n\t<date>2011-01-02T03:04:05Z</date>\n"
                       "\t<key>Product Version</key>\n\t<string>4.2.1</string>\n"
                       "\t<key>Target Identifier</key>\n\t<string>0123456789abcdef0123456789abcdef01234567</string>\n"
                       "\t<key>iTunes Version</key>\n\t<string>10.1</string>\n</dict>\n")},
        {"status", Plist("<dict>\n\t<key>BackupState</key>\n\t<string>new</string>\n"
                         "\t<key>Date</key>\n\t<date>2020-05-06T07:08:09Z</date>\n"
                         "\t<key>IsFullBackup</key>\n\t<false/>\n\t<key>SnapshotState</key>\n"
                         "\t<string>finished</string>\n\t<key>UUID</key>\n\t<string>ABCD-1234</string>\n"
                         "\t<key>Version</key>\n\t<string>3.3</string>\n</dict>\n")},
        {"manifest", Plist("<dict>\n\t<key>BackupKeyBag</key>\n\t<data>VkVSUwAAAAQAAAADVFlQRQAAAAQAAAAB</data>\n"
                           "\t<key>IsEncrypted</key>\n\t<true/>\n\t<key>Lockdown</key>\n\t<dict>\n"
                           "\t\t<key>ProductVersion</key>\n\t\t<string>9.3</string>\n\t</dict>\n"
                           "\t<key>Applications</key>\n\t<dict>\n\t\t<key>com.example.app</key>\n"
                           "\t\t<dict>\n\t\t\t<key>CFBundleIdentifier</key>\n\t\t\t<string>com.example.app</string>\n"
                           "\t\t\t<key>Path</key>\n\t\t\t<string>/var/mobile/Applications/X/Example.app</string>\n"
                           "\t\t</dict>\n\t</dict>\n\t<key>Version</key>\n\t<real>9.1</real>\n"
                           "\t<key>Count</key>\n\t<integer>-42</integer>\n\t<key>Big</key>\n"
                           "\t<integer>18446744073709551615</integer>\n</dict>\n")},
        {"mdinfo", Plist("<dict>\n\t<key>Domain</key>\n\t<string>HomeDomain</string>\n"
                         "\t<key>Path</key>\n\t<string>Library/Notes/notes.db</string>\n"
                         "\t<key>Greylist</key>\n\t<false/>\n\t<key>Version</key>\n\t<string>3.0</string>\n"
                         "\t<key>Metadata</key>\n\t<data>YnBsaXN0MDDQCAAAAAAAAAEBAAAAAAAAAAEAAAAAAAAAAAAAAAAAAAAJ</data>\n"
                         "</dict>\n")},
        {"array", Plist("<array>\n\t<string>a</string>\n\t<integer>1</integer>\n\t<real>2.5</real>\n"
                        "\t<true/>\n\t<data></data>\n\t<array/>\n\t<dict/>\n\t<string>&lt;&amp;&#x41;</string>\n"
                        "</array>\n")},
        {"uid", Plist("<dict>\n\t<key>$objects</key>\n\t<array>\n\t\t<string>$null</string>\n"
                      "\t\t<dict>\n\t\t\t<key>CF$UID</key>\n\t\t\t<integer>1</integer>\n\t\t</dict>\n"
                      "\t</array>\n</dict>\n")},
    };
}

std::string ReadAll(const wxString& path) { return testing_support::ReadBytes(path); }

// Gives the binary form of an XML plist through the program's own converter. The output goes to a
// fixed buffer of 65536 bytes that is then cut to the returned length, so the binary form of a
// seed has to fit in that. A result of zero or less counts as failure and ends the run.
std::string BinaryOf(const std::string& xml) {
    std::string out(1 << 16, '\0');
    const int32_t n = CPlistXml::ConvertPlist(out.data(), uint32_t(out.size()), xml.data(), int32_t(xml.size()),
                                              PlistFormatBinary);
    if (n <= 0) {
        std::fprintf(stderr, "can't convert a seed plist\n");
        std::exit(1);
    }
    // Without this cut the seed would carry the unused zeros of the buffer behind the plist, and a
    // binary plist is read from the trailer at its end.
    out.resize(size_t(n));
    return out;
}
namespace ts = testing_support;

// Manifest.mbdb/.mbdx, Manifest.db and the MBFile archives, from the index fixtures.
void IndexSeeds() {
    // The plain case: two folders and a file in one domain, with no digest, key or properties set
    // here.
    ts::MbdbBuilder small;
    small.Add(ts::MbdbRecordSpec::Folder("HomeDomain", ""))
        .Add(ts::MbdbRecordSpec::Folder("HomeDomain", "Library"))
        .Add(ts::MbdbRecordSpec::File("HomeDomain", "Library/Notes/notes.db", 4096));
    // A record with the optional parts filled: a path with two-byte UTF-8 letters, a digest, a key
    // and extended properties, one of which has an empty value.
    ts::MbdbRecordSpec rich = ts::MbdbRecordSpec::File("AppDomain-com.example.app", "Documents/\xc3\xa9t\xc3\xa9.txt", 12);
    rich.digest = std::string(20, '\x11');
    // 44 bytes: a four-byte class number, here 3 with the high byte first, then 40 bytes in the
    // place of the wrapped key. The explicit length 4 is needed because the literal begins with
    // zeros and would otherwise give an empty string.
    rich.key = std::string("\x00\x00\x00\x03", 4) + std::string(40, '\x22');
    rich.properties = {{"com.apple.quarantine", "0001;5a"}, {"x", ""}};
    ts::MbdbRecordSpec link = ts::MbdbRecordSpec::File("MediaDomain", "Media/link", 0);
    // 0xA1ED is 0120755 in octal: the file type bits 0xA000 of a symbolic link plus the
    // permissions 0755. The type bits mark the record as a link; the target is set separately on
    // the next line.
    link.mode = 0xA1ED;
    link.link = "/var/mobile/Media/target";
    // A domain name made up for the seed, so that readers also meet one they have no entry for.
    ts::MbdbRecordSpec unknown = ts::MbdbRecordSpec::File("SomeNewDomain", "x", 1);
    ts::MbdbBuilder full;
    full.Add(ts::MbdbRecordSpec::Folder("AppDomain-com.example.app", "")).Add(rich).Add(link).Add(unknown);
    // Both seeds of a name come from the same builder, so the index seed describes the very
    // records of the data seed.
    for (const auto& [name, builder] : {std::pair<const char*, const ts::MbdbBuilder*>{"small", &small},
                                        {"full", &full}}) {
        Seed("fuzz_mbdb", name, builder->Bytes());
        Seed("fuzz_mbdx", name, builder->MbdxBytes());
    }
    Seed("fuzz_mbdb", "header-only", "mbdb\x05\x00");

    ts::MBFileSpec file;
    file.relativePath = "Library/SMS/sms.db";
    file.size = 65536;
    file.digest = std::string(20, '\x33');
    // Copied after the size and digest are set, so the encrypted entry shares them and differs in
    // path, key and attributes. Anything added to the first entry below this line would not reach
    // the copy.
    ts::MBFileSpec encrypted = file;
    encrypted.relativePath = "Library/Keychains/keychain-backup.plist";
    // Same 44-byte layout as the key in the mbdb record, but here the class number 3 has its low
    // byte first. The two must not be unified.
    encrypted.encryptionKey = std::string("\x03\x00\x00\x00", 4) + std::string(40, '\x44');
    // Just the eight-byte magic of a binary plist with no body or trailer, which gives the reader
    // of the attributes a plist that ends too early.
    encrypted.extendedAttributes = "bplist00";
    ts::MBFileSpec linkFile;
    linkFile.relativePath = "Media/link";
    linkFile.mode = 0xA1ED;
    linkFile.target = "/var/mobile/x";
    // Leaves the link without a protection class, so the archive is also built for an entry where
    // that optional value is absent.
    linkFile.protectionClass.reset();
    // Numbers the entries in list order: 0 is the plain file, 1 the encrypted one, 2 the link.
    // With two forms of each this gives six seeds, from bin0 and xml0 to bin2 and xml2.
    int n = 0;
    for (const ts::MBFileSpec* spec : {&file, &encrypted, &linkFile}) {
        const std::string tag = std::to_string(n++);
        Seed("fuzz_mbfile_archive", "bin" + tag, ts::BuildMBFileArchive(*spec));
        Seed("fuzz_mbfile_archive", "xml" + tag, ts::BuildMBFileArchiveXml(*spec));
    }

    // Manifest.db files are written by SQLite, then taken whole as seeds.
    const wxString temp = fuzzing::EmptyFolder("seed-db");
    // The entries reuse the specs above, so the archives inside the database match those given to
    // the archive target alone.
    ts::ManifestDbBuilder db;
    db.AddFolder("HomeDomain", "").AddFolder("HomeDomain", "Library").Add("HomeDomain", file)
        .Add("AppDomain-com.example.app", encrypted).Add("MediaDomain", linkFile);
    // A row whose domain and path are ordinary but whose file column isn't an archive. It stands
    // among good rows, so a reader meets the failure in the middle of a listing and not just at
    // opening.
    ts::ManifestDbRow damaged;
    damaged.domain = "HomeDomain";
    damaged.relativePath = "Library/damaged";
    damaged.file = "not an archive";
    db.AddRow(damaged);
    // The database has to be written out before it is read back below; a failure here ends the run
    // instead of leaving an empty seed.
    if (!db.Write(temp + "/Manifest.db")) {
        std::fprintf(stderr, "can't write the Manifest.db seed\n");
        std::exit(1);
    }
    Seed("fuzz_manifest_db", "manifest", ReadAll(temp + "/Manifest.db"));
}

// Keybags, AuthData, old-format blobs and the iOS 3 per-file layout, from the encryption fixtures.
void EncryptionSeeds() {
    // The keybag, then 72 bytes of wrapped file key: asymmetric whole, symmetric in the last 40.
    for (uint32_t version : {2u, 3u, 4u}) {
        // Each version gives three seeds. The keybag bytes come first and the reader's file key
        // fills the last 72, so whatever follows the keybag must add up to exactly that length.
        ts::FixtureKeybag keybag = ts::MakeKeybag("password", 10, version);
        const std::string fileKey(32, '\x55');
        const std::string v = "v" + std::to_string(version);
        // Wrapping a 32-byte key gives 40 bytes, so 32 zeros in front fill the 72 and put the
        // wrapped key at the end.
        Seed("fuzz_keybag", v + "-class3", keybag.bytes + std::string(32, '\0') + ts::WrapFileKey(keybag, 3, fileKey));
        const std::string asymmetric = ts::WrapFileKey(keybag, 2, fileKey);
        // The padding is worked out from the real length: a wrapped key of 72 bytes gets none. It
        // must not be longer than 72, because the subtraction is unsigned and would wrap to a huge
        // count.
        Seed("fuzz_keybag", v + "-class2", keybag.bytes + std::string(72 - asymmetric.size(), '\0') + asymmetric);
        // Built with 10000 where the other two seeds have 10, and followed by 72 bytes of value 1
        // in place of a real wrapped key, so the unwrapping is tried on data that doesn't fit.
        Seed("fuzz_keybag", v + "-slow", ts::MakeKeybag("password", 10000, version).bytes + std::string(72, '\1'));
    }
    // Two bare records, a tag and a big-endian number each, with neither class keys nor the 72
    // trailing bytes: an input that ends before a reader has what it needs.
    Seed("fuzz_keybag", "record", ts::KeybagRecord("VERS", ts::BigEndian32(3)) + ts::KeybagRecord("TYPE", ts::BigEndian32(1)));

    // Used as 32 raw bytes, not decoded as hexadecimal. The same key goes into the AuthData seeds,
    // the blobs and the encrypted stored file below, so these belong together.
    const std::string backupKey = "0123456789abcdef0123456789abcdef";
    Seed("fuzz_authdata", "password", ts::MakeAuthData("password", backupKey));
    Seed("fuzz_authdata", "other", ts::MakeAuthData("other", backupKey, "pepper!!"));

    const std::string metadata = ts::OldMetadataPlist("HomeDomain", "Library/Notes/notes.db");
    const std::string blob = ts::MakeOldBlob(backupKey, ts::FixtureBytes("k", 32), ts::FixtureBytes("iv", 16), metadata);
    Seed("fuzz_old_blob", "metadata", blob);
    // Same keys as the seed above but with three bytes of content instead of a plist, so
    // decryption can succeed while the parsing after it has nothing to work with.
    Seed("fuzz_old_blob", "short", ts::MakeOldBlob(backupKey, ts::FixtureBytes("k", 32), ts::FixtureBytes("iv", 16), "abc"));
    Seed("fuzz_file_metadata", "plain", "\x00" + metadata);
    Seed("fuzz_file_metadata", "plain-bin", "\x00" + BinaryOf(metadata));
    Seed("fuzz_file_metadata", "encrypted", "\x01" + blob);

    // The files written here share one folder and are told apart by the identifier each writer
    // returns, which is also the base of the file name to read back. The paths a.db, b.db and c.db
    // differ so that no file replaces another.
    const wxString folder = fuzzing::EmptyFolder("seed-old");
    const std::string plainId = ts::WriteOldStoredFile(folder.ToStdString(), "HomeDomain", "Library/a.db", "data");
    Seed("fuzz_mdinfo", "plain", ReadAll(folder + "/" + plainId + ".mdinfo"));
    // The extra argument is the backup key; with it the file is stored encrypted, while the call
    // above leaves it out.
    const std::string encId =
        ts::WriteOldStoredFile(folder.ToStdString(), "HomeDomain", "Library/b.db", "secret", backupKey);
    Seed("fuzz_mdinfo", "encrypted", ReadAll(folder + "/" + encId + ".mdinfo"));
    const std::string mdbackupId =
        ts::WriteMdbackupFile(folder.ToStdString(), "HomeDomain", "Library/c.db", "the data of a file");
    Seed("fuzz_mdbackup", "xml", ReadAll(folder + "/" + mdbackupId + ".mdbackup"));
    // The same file converted, so both encodings carry equal content and differ in the parser they
    // reach.
    Seed("fuzz_mdbackup", "binary", BinaryOf(ReadAll(folder + "/" + mdbackupId + ".mdbackup")));
}
}  // namespace

// Pictures made by ImageMagick and heif-enc, and a device PNG built here.
void MediaSeeds() {
    // Scratch folder for the pictures. They are made as files because the tools write to a path,
    // then read back as bytes.
    testing_support::TempDir dir;
    // Name and drawing arguments of each picture; the extension picks the format. Most are 9 by 7,
    // so width and height differ and a reader that swaps them gives a different answer. The icon
    // is square.
    const struct {
        const char* name;
        const char* args;
    } images[] = {{"a.png", "-size 9x7 xc:red"},       {"a.jpg", "-size 9x7 gradient: -interlace Plane"},
                  {"a.gif", "-size 9x7 xc:green"},     {"a.bmp", "-size 9x7 xc:blue"},
                  {"a.tiff", "-size 9x7 xc:white"},    {"a.ico", "-size 16x16 xc:yellow"},
                  {"a.psd", "-size 9x7 xc:white"},     {"a.tga", "-size 9x7 xc:white"}};
    for (const auto& image : images) {
        // A picture that can't be made, for instance because the tool isn't installed or lacks the
        // format, is left out without an error. The corpus can therefore differ between machines
        // while the run still succeeds.
        if (!testing_support::MakeImage(image.args, dir / image.name)) continue;
        Seed("fuzz_imageinfo", image.name, testing_support::ReadBytes(dir / image.name));
    }
    // Skipped in the same way when it can't be encoded. The one picture serves two targets, the
    // general image reader and the HEIC reader.
    if (testing_support::MakeHeic(16, 16, dir / "a.heic")) {
        const std::string heic = testing_support::ReadBytes(dir / "a.heic");
        Seed("fuzz_imageinfo", "a.heic", heic);
        Seed("fuzz_heic_reader", "a.heic", heic);
    }
    testing_support::CgbiSpec spec;
    Seed("fuzz_cgbi_png", "icon", testing_support::CgbiPngBytes(spec));
    // Changes the same spec, so the seeds from here on hold their image data in three IDAT chunks.
    // That includes the one given to the image target below.
    spec.idatPieces = 3;
    Seed("fuzz_cgbi_png", "three-idat", testing_support::CgbiPngBytes(spec));
    Seed("fuzz_imageinfo", "cgbi", testing_support::CgbiPngBytes(spec));
}

// Device databases of the views, and one whose schema tries what a crafted one would.
void DeviceDatabaseSeeds() {
    namespace ts = testing_support;
    // One calendar for each of three system versions, filled with the same sample, so the seeds
    // differ by schema rather than by content.
    for (int ios : {4, 7, 9}) {
        ts::CalendarDbBuilder calendar(ios);
        ts::FillSampleCalendar(calendar);
        // The first byte stands for the version and has to agree with the database behind it: 0
        // for 4, 1 for 7 and 2 for 9. Adding a version to the loop means extending this choice,
        // since anything other than 4 and 7 gets 2.
        Seed("fuzz_calendar_events", "ios" + std::to_string(ios), std::string(1, char(ios == 4 ? 0 : ios == 7 ? 1 : 2)) + calendar.Bytes());
    }
    Seed("fuzz_device_database", "notes-sqlite", ts::SqliteDatabaseBytes(ts::NotesSqliteSchema() + ts::NotesSqliteRows()));
    Seed("fuzz_device_database", "notes-db", ts::SqliteDatabaseBytes(ts::NotesDbSchema() + ts::NotesDbRows()));
    Seed("fuzz_device_database", "sms", ts::SmsDatabaseBytes(false));
    // The message model's input: a byte that picks iOS 4, 5 or 9, then the database.
    Seed("fuzz_sms_model", "ios4", std::string(1, '\0') + ts::SampleSmsDatabase(4));
    Seed("fuzz_sms_model", "ios5", std::string(1, '\1') + ts::SampleSmsDatabase(5));
    Seed("fuzz_sms_model", "ios9", std::string(1, '\2') + ts::SampleSmsDatabase(9));
    // Building this database ends even though the view recurses without limit, because SQLite
    // stores the text of a view and runs it when something selects from it. In the same way the
    // trigger's call isn't made here: it waits for a delete, and the script just inserts. The cost
    // appears when a reader treats the view as a table or removes a row.
    Seed("fuzz_device_database", "crafted",
         ts::SqliteDatabaseBytes("CREATE TABLE znote (z_pk INTEGER PRIMARY KEY, ztitle TEXT);"
                                 "CREATE VIEW forever AS WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c)"
                                 " SELECT n FROM c;"
                                 "CREATE TRIGGER t AFTER DELETE ON znote BEGIN SELECT load_extension('x'); END;"
                                 "INSERT INTO znote VALUES (1, 'a');"));
}

// Zone files of the system's database: zones with daylight time, with changes of their rules,
// and without daylight time now.
void ZoneFileSeeds() {
    // The files are read from the machine that runs the tool, so their content follows the
    // installed time zone data.
    for (const char* zone : {"America/New_York", "America/Sao_Paulo", "Europe/Moscow", "Europe/Zurich", "Asia/Tokyo"}) {
        std::string name = zone;
        // A slash in the name would ask for a subfolder that Seed doesn't create, so
        // America/New_York is saved as America-New_York. The original spelling is still used for
        // reading.
        for (char& c : name)
            if (c == '/') c = '-';
        Seed("fuzz_zone_file", name, testing_support::ReadBytes(wxString("/usr/share/zoneinfo/") + zone));
    }
}

// The files of the call history, recent e-mail and Safari pages.
void InfoViewSeeds() {
    namespace ts = testing_support;
    // The version goes both to the builder and to the sample calls, so the rows fit the schema
    // they are inserted into.
    for (int major : {3, 7, 8, 12}) {
        const std::string name = "calls-" + std::to_string(major);
        Seed("fuzz_info_view_databases", name, ts::CallHistoryBytes(major, ts::SampleCalls(major)));
    }
    for (int major : {6, 7})
        Seed("fuzz_info_view_databases", "recents-" + std::to_string(major), ts::RecentsBytes(major, ts::SampleRecents()));
    Seed("fuzz_info_view_databases", "abrecent", ts::WithAbRecents(ts::SqliteDatabaseBytes(""), ts::SampleRecents()));
    Seed("fuzz_info_view_databases", "bookmarks", ts::SqliteDatabaseBytes(ts::BookmarksDbSql(ts::SampleBookmarks())));
    Seed("fuzz_info_view_databases", "history-db",
         ts::SqliteDatabaseBytes(ts::SafariHistoryDbSql(ts::SampleHistoryItems())));
    // The two seeds hold the same entries; the flag picks the XML form for this one and the binary
    // form for the next.
    Seed("fuzz_safari_history_plist", "xml", ts::SafariHistoryPlist(ts::SampleHistoryEntries(), false));
    Seed("fuzz_safari_history_plist", "binary", ts::SafariHistoryPlist(ts::SampleHistoryEntries(), true));
}

// Address books of both schema generations and an images database.
void ContactsSeeds() {
    namespace ts = testing_support;
    Seed("fuzz_contacts", "book-ios9", ts::SampleContactsBook(9));
    Seed("fuzz_contacts", "book-ios3", ts::SampleContactsBook(3));
    Seed("fuzz_contacts", "images-ios9", ts::SampleContactImages(9));
    Seed("fuzz_contacts", "images-ios3", ts::SampleContactImages(3));
}

// sms.db of the three generations with a part and an attachment, and Photos.sqlite of both kinds.
void JunkFinderSeeds() {
    namespace ts = testing_support;
    // The schema changes at 6, so of these versions just 9 takes the first branch, while 4 and 5
    // take the second.
    for (int major : {4, 5, 9}) {
        ts::SmsDbBuilder sms(major);
        if (major >= 6) {
            // The rows are added in the order of their references: the handle's number goes into
            // the chat, both go into the message, and the message's number goes into the
            // attachment. Another order would have no number to pass on.
            const int64_t handle = sms.AddHandle("+447700900456");
            const int64_t chat = sms.AddChat(45, "+447700900456", "SMS", {handle});
            sms.AddAttachment(sms.AddMessage({chat, handle, "x", 1}), "~/Library/SMS/Attachments/4f/15/G/IMG_0001.JPG",
                              "image/jpeg");
        } else {
            // The older layout has no handle or chat rows: the message names its group and address
            // directly, and the attachment is a piece that belongs to the message.
            const int64_t group = sms.AddGroup(0, {"+447700900456"});
            const int64_t message = sms.AddSms({group, "+447700900456", 1261299600, "", 2, 1});
            sms.AddPiece(message, 1, "image/jpeg", "IMG_0001.jpg", nullptr);
        }
        Seed("fuzz_junk_finder", "sms-" + std::to_string(major), sms.Bytes());
    }
    for (int major : {4, 9})
        Seed("fuzz_junk_finder", "photos-" + std::to_string(major),
             ts::SqliteDatabaseBytes(ts::PhotosDatabaseSql(major, {{1, 0, "", 5e8, 640, 480, "DCIM/100APPLE", "IMG_0001.JPG"}})));
}

// DeviceLink messages as the engine's dispatcher takes them: mode, length, message, raw stream.
std::string LinkSeed(char mode, plist_t message, const std::string& stream = std::string()) {
    // libplist allocates this buffer with the C allocator, hence the plain free once the bytes
    // have been copied.
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(message, &bytes, &length);
    plist_free(message);
    std::string seed(1, mode);
    // Four bytes, high byte first: a length of 300 becomes 00 00 01 2C. The counter must be
    // signed, since the loop ends when it drops from 0 to -8.
    for (int shift = 24; shift >= 0; shift -= 8) seed += char((length >> shift) & 0xFF);
    seed.append(bytes, length);
    free(bytes);
    return seed + stream;
}

// Builds the array form of a message: its name first, then the arguments. Appending hands each
// item over to the array, so the caller gives up ownership, and LinkSeed's one free releases the
// lot. An empty list gives a message of just the name.
plist_t LinkMessage(const char* name, std::initializer_list<plist_t> items) {
    plist_t message = plist_new_array();
    plist_array_append_item(message, plist_new_string(name));
    for (plist_t item : items) plist_array_append_item(message, item);
    return message;
}

// The texts are copied into the nodes, so temporary strings may be passed as long as they live
// until the call returns.
plist_t Strings(std::initializer_list<const char*> texts) {
    plist_t array = plist_new_array();
    for (const char* text : texts) plist_array_append_item(array, plist_new_string(text));
    return array;
}

// A name in the raw stream: four bytes of length, high byte first, then the text without a
// terminator. "ab/one" gives 00 00 00 06 and six characters. A length of zero can't be a name,
// which is why four zero bytes can end a list.
std::string StreamName(const std::string& name) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += char((name.size() >> shift) & 0xFF);
    return out + name;
}

// A block in the raw stream. The length counts the code byte as well as the payload, so "first"
// gives 00 00 00 06, the code and five characters, and an empty payload still gives length 1.
std::string StreamBlock(char code, const std::string& payload) {
    const uint32_t length = uint32_t(payload.size() + 1);
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += char((length >> shift) & 0xFF);
    return out + code + payload;
}

void DeviceLinkSeeds() {
    const std::string udid = "0123456789abcdef0123456789abcdef01234567";
    // A path inside the device's folder. The move and remove messages both name it, so they aim at
    // the same file.
    const std::string stored = udid + "/ab/abcdef";
    const char* target = "fuzz_device_link";
    Seed(target, "list", LinkSeed(0, LinkMessage("DLContentsOfDirectory", {plist_new_string(udid.c_str())})));
    Seed(target, "mkdir", LinkSeed(0, LinkMessage("DLMessageCreateDirectory", {plist_new_string((udid + "/x/y").c_str())})));
    // The two moves overlap: one renames a file inside the folder ab and the other moves ab
    // itself, so the outcome depends on the order in which the entries are handled.
    plist_t moves = plist_new_dict();
    plist_dict_set_item(moves, stored.c_str(), plist_new_string((udid + "/ab/moved").c_str()));
    plist_dict_set_item(moves, (udid + "/ab").c_str(), plist_new_string((udid + "/cd").c_str()));
    Seed(target, "move", LinkSeed(0, LinkMessage("DLMessageMoveItems", {moves, plist_new_dict(), plist_new_real(3.5)})));
    Seed(target, "remove",
         LinkSeed(0, LinkMessage("DLMessageRemoveItems",
                                 {Strings({stored.c_str(), (udid + "/out").c_str()}), plist_new_dict(), plist_new_real(4)})));
    Seed(target, "copy",
         LinkSeed(0, LinkMessage("DLMessageCopyItem", {plist_new_string((udid + "/ab").c_str()),
                                                       plist_new_string((udid + "/copy").c_str())})));
    Seed(target, "free", LinkSeed(0, LinkMessage("DLMessageGetFreeDiskSpace", {})));
    // Two files in a row. Each starts with two names, the second of them below the device's
    // folder, followed by blocks. The first file has one 0x0C block and ends with an empty 0x00
    // block; the second has a block of 40000 bytes and ends with a 0x0B block that carries text.
    // Four zero bytes close the list.
    const std::string upload = StreamName("ab/one") + StreamName(udid + "/ab/one") + StreamBlock(0x0C, "first") +
                               StreamBlock(0x00, "") + StreamName("ab/two") + StreamName(udid + "/ab/two") +
                               StreamBlock(0x0C, std::string(40000, 't')) + StreamBlock(0x0B, "done") +
                               std::string(4, '\0');
    // The announced total of 40005 is the sum of the two 0x0C payloads, 5 and 40000. The text of
    // the 0x0B block isn't counted, so the number must be changed along with those payloads.
    Seed(target, "upload",
         LinkSeed(0, LinkMessage("DLMessageUploadFiles", {plist_new_dict(), plist_new_real(12), plist_new_uint(40005)}),
                  upload));
    // The list mixes paths in a subfolder, at the top of SRC and without the SRC prefix, so one
    // request takes several ways through the path handling.
    Seed(target, "download",
         LinkSeed(1, LinkMessage("DLMessageDownloadFiles",
                                 {Strings({"SRC/ab/abcdef", "SRC/Manifest.db", "Status.plist", "SRC/missing"}),
                                  plist_new_dict(), plist_new_real(20)})));
    Seed(target, "partial",
         LinkSeed(3, LinkMessage("DLMessageDownloadFiles",
                                 {Strings({"SRC/ab/ab0123456789abcdef0123456789abcdef012345",
                                           "SRC/cd/cd0123456789abcdef0123456789abcdef012345", "SRC/ab/abcdef"}),
                                  plist_new_dict(), plist_new_real(20)})));
    // Passed on as the message's argument below, which makes the message its owner; it isn't freed
    // here.
    plist_t verdict = plist_new_dict();
    plist_dict_set_item(verdict, "ErrorCode", plist_new_uint(105));
    plist_dict_set_item(verdict, "ErrorDescription", plist_new_string("No <space> left"));
    Seed(target, "verdict", LinkSeed(1, LinkMessage("DLMessageProcessMessage", {verdict})));
    Seed(target, "change", LinkSeed(2, LinkMessage("DLContentsOfDirectory", {plist_new_string(".")})));
}

// Returns 0 when the corpus is complete and 2 for a wrong call. A failure while making a required
// seed leaves through exit with status 1, which leaves the seeds written up to then in place.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    // Has to come first: the seed functions use the toolkit's files, folders and streams, and the
    // temporary folders come from the same support code.
    fuzzing::Initialize();
    g_root = wxString::FromUTF8(argv[1]);

    MediaSeeds();
    DeviceDatabaseSeeds();
    InfoViewSeeds();
    ZoneFileSeeds();
    ContactsSeeds();
    JunkFinderSeeds();
    DeviceLinkSeeds();
    // Ten seeds for each of the seven lists: four for the two readers, three for saving and three
    // for searching. The binary form is made once and shared.
    for (const auto& [name, xml] : XmlPlists()) {
        const std::string binary = BinaryOf(xml);
        for (const char* target : {"fuzz_plist_buffer", "fuzz_plist_file"}) {
            Seed(target, name + ".xml", xml);
            Seed(target, name + ".bin", binary);
        }
        Seed("fuzz_plist_save", name + ".xml-bin", "\x01" + xml);
        Seed("fuzz_plist_save", name + ".xml-xml", "\x08" + xml);
        Seed("fuzz_plist_save", name + ".bin-xml", std::string("\x0a") + binary);
        // Control bytes: name index in the low three bits, text in the next three, depth on top.
        Seed("fuzz_xml_find", name + ".dict", "\x00" + xml);
        // 0x49 is 01 001 001 in binary: name index 1, text 1, depth 1.
        Seed("fuzz_xml_find", name + ".key", "\x49" + xml);
        // 0xCA is 11 001 010 in binary: name index 2, text 1 and depth 3, the largest value two
        // bits can hold.
        Seed("fuzz_xml_find", name + ".deep", "\xca" + xml);
    }
    // The two dates are written differently on purpose of coverage: the purchase date as a date
    // element, the release date as a string of the same shape. The escaped ampersand in the
    // artist's name checks that entities are resolved.
    const std::string itunes = Plist(
        "<dict>\n\t<key>appleid</key>\n\t<string>anna@example.com</string>\n"
        "\t<key>artistname</key>\n\t<string>Example &amp; Co</string>\n"
        "\t<key>pricedisplay</key>\n\t<string>Free</string>\n"
        "\t<key>purchasedate</key>\n\t<date>2010-07-08T09:10:11Z</date>\n"
        "\t<key>releasedate</key>\n\t<string>2009-01-02T03:04:05Z</string>\n</dict>\n");
    Seed("fuzz_app_metadata", "xml", itunes);
    Seed("fuzz_app_metadata", "binary", BinaryOf(itunes));
    const std::string ipaMetadata = Plist(
        "<dict>\n\t<key>itemName</key>\n\t<string>Field Notes</string>\n"
        "\t<key>softwareVersionBundleId</key>\n\t<string>com.example.notes</string>\n"
        "\t<key>bundleShortVersionString</key>\n\t<string>3.2</string>\n"
        "\t<key>purchaseDate</key>\n\t<date>2012-03-04T05:06:07Z</date>\n</dict>\n");
    // The metadata stands between two other entries, so a reader has to search by name instead of
    // taking the first. The contents of the neighbours are mere stubs: one letter, and the
    // eight-byte PNG signature.
    Seed("fuzz_ipa_archive", "xml", Zip({{"Payload/Notes.app/Info.plist", "x"},
                                         {"iTunesMetadata.plist", ipaMetadata},
                                         {"iTunesArtwork", std::string("\x89PNG\r\n\x1a\n", 8)}}, true));
    // Metadata alone, as a binary plist and compressed, so the reader has to inflate before it can
    // parse.
    Seed("fuzz_ipa_archive", "binary-deflated", Zip({{"iTunesMetadata.plist", BinaryOf(ipaMetadata)}}, false));
    Seed("fuzz_plist_save", "json", "\x08{\"a\": [1, 2.5, true, \"x\"], \"b\": {}}");
    Seed("fuzz_plist_save", "openstep", "\x09{ a = (1, \"two\", <0a0b>); b = { c = d; }; }");
    // Hex-editor expressions as people type them, and raw code for the executor.
    const char* expressions[] = {"word[ 4 * dword[ @ ] + 128 ]", "byte[ @ ]", "-7 % 2 + 7 / 2",
                                 "log(8, 2) * ctg(PI / 4)", "ldouble[@] + double[1] - float[2]",
                                 "(1 + 2.5) * -llong[cur] % qword[0]", "pow(2, 63) / 0"};
    for (size_t i = 0; i < sizeof expressions / sizeof expressions[0]; ++i)
        Seed("fuzz_hex_expression", "text" + std::to_string(i), expressions[i]);
    // The length 13 is given because the code contains zero bytes, at which a plain literal would
    // be cut.
    Seed("fuzz_hex_expression", "raw", std::string("\xFF\x01\x00\x00\x00\x02\x03\x00\x00\x00\x00\x00\x00", 13));
    // Block-list edits: operation, position (two bytes), length, four bytes a command.
    Seed("fuzz_hex_block_edits", "typing", std::string("\x00\x00\x64\x01\x00\x00\x65\x01\x05\x00\x00\x00"
                                                       "\x02\x00\x10\x08\x04\x00\x08\x10\x07\x00\x00\x00", 24));
    Seed("fuzz_hex_block_edits", "moves", std::string("\x04\x0b\xb7\x05\x82\x00\x00\x02\x05\x00\x00\x00"
                                                      "\x06\x00\x00\x00\x08\x00\x00\x00\x84\x00\x00\xff", 24));
    // Eight bytes of magic with nothing behind them, so the format is recognised but there is no
    // trailer to read.
    Seed("fuzz_plist_buffer", "magic", "bplist00");
    // The text ends in a character of four UTF-8 bytes, so its length in bytes differs from its
    // length in characters.
    Seed("fuzz_typedstream", "body", ts::AttributedBodyBlob("See you at 6 \xf0\x9f\x91\x8b"));
    // 200 characters are more than a signed byte can count, so the length has to be written in a
    // longer form than for the short text above.
    Seed("fuzz_typedstream", "mutable-body", ts::AttributedBodyBlob(std::string(200, 'x'), true));
    Seed("fuzz_typedstream", "attachment-info", ts::AttachmentInfoBlob({"A1B2C3D4-1111", "F0E1D2C3-2222", "3"}));
    // Device replies: an app listing, a diagnostics answer and a lockdown domain.
    const std::string apps = Plist(
        "<array>\n\t<dict>\n\t\t<key>CFBundleIdentifier</key>\n\t\t<string>com.example.b</string>\n"
        "\t\t<key>CFBundleDisplayName</key>\n\t\t<string>b</string>\n"
        "\t\t<key>CFBundleVersion</key>\n\t\t<string>7</string>\n"
        "\t\t<key>UIFileSharingEnabled</key>\n\t\t<true/>\n"
        "\t\t<key>StaticDiskUsage</key>\n\t\t<integer>1024</integer>\n"
        "\t\t<key>iTunesArtwork</key>\n\t\t<data>iVBORw0KGgo=</data>\n\t</dict>\n"
        "\t<dict>\n\t\t<key>CFBundleIdentifier</key>\n\t\t<string>com.example.a</string>\n\t</dict>\n</array>\n");
    // A date and a real inside an array inside a dictionary: value types and nesting that a flat
    // listing of keys wouldn't reach.
    const std::string gasGauge = Plist(
        "<dict>\n\t<key>GasGauge</key>\n\t<dict>\n\t\t<key>CycleCount</key>\n\t\t<integer>412</integer>\n"
        "\t\t<key>Cells</key>\n\t\t<array>\n\t\t\t<real>3.9</real>\n\t\t\t<date>2024-05-01T10:00:00Z</date>\n"
        "\t\t</array>\n\t</dict>\n</dict>\n");
    for (const auto& [name, xml] : {std::make_pair(std::string("apps"), apps), std::make_pair(std::string("gasgauge"), gasGauge)}) {
        Seed("fuzz_device_replies", name + ".xml", xml);
        Seed("fuzz_device_replies", name + ".bin", BinaryOf(xml));
    }
    // One byte short of the eight-byte magic, for the check on files too small to hold it.
    Seed("fuzz_plist_file", "seven", "bplist0");

    // AFC data replies as the device sends them, and house_arrest's answers.
    const std::string info("st_size\0" "2048\0" "st_blocks\0" "8\0" "st_nlink\0" "1\0" "st_ifmt\0" "S_IFREG\0"
                           "st_mtime\0" "1700000000000000000\0", 81);
    // Mixes the ways a line can end: a newline followed by a zero, a carriage return with newline,
    // and an empty line.
    Seed("fuzz_syslog_lines", "lines", std::string("Jan  2 10:00:00 Phone kernel[0] <Notice>: one\n\0two\r\n\n", 53));
    // The two-byte letter takes up bytes 2047 and 2048, so it ends exactly at a multiple of 1024,
    // and the line runs on for another 3000 bytes. A change in the first count would move the
    // letter.
    Seed("fuzz_syslog_lines", "long", std::string(2046, 'a') + "\xC3\xA9" + std::string(3000, 'b') + "\n");
    // Several kinds of broken UTF-8: a lone lead byte, a four-byte character missing its last
    // byte, an encoded surrogate, a stray continuation byte and an overlong slash.
    Seed("fuzz_syslog_lines", "broken", "caf\xE9 \xF0\x9F\x98 \xED\xA0\x80\n\x80\xC0\xAF\n");
    Seed("fuzz_afc_replies", "info", info);
    // Besides the two dot entries and an ordinary folder there is a name with a slash in it, which
    // must not be taken for a path, and one with a two-byte letter.
    Seed("fuzz_afc_replies", "listing", std::string(".\0..\0DCIM\0a/b\0Caf\xC3\xA9\0", 20));
    Seed("fuzz_afc_replies", "vend-refused",
         "<plist version=\"1.0\"><dict><key>Error</key><string>ApplicationLookupFailed</string></dict></plist>");
    Seed("fuzz_afc_replies", "vend-complete",
         BinaryOf("<plist version=\"1.0\"><dict><key>Status</key><string>Complete</string></dict></plist>"));
    Seed("fuzz_crash_log_names", "info", info);
    // The names test the handling of the .synced ending: removing it from the third leaves a
    // normal report name, and removing it from the fourth leaves just two dots, the parent folder.
    Seed("fuzz_crash_log_names", "listing", std::string(".\0..\0a.ips.synced\0...synced\0b:c.ips\0", 36));
    // The first name contains the right-to-left override U+202E, which makes the end of a name
    // display reversed; the second starts with the control character U+0085.
    Seed("fuzz_crash_log_names", "bidi", std::string("Mail\xE2\x80\xAEsspi.crash\0\xC2\x85x.ips\0", 26));

    // The backup helper's replies and a restore request.
    Seed("fuzz_helper_messages", "progress", AmsProgressReply(42));
    Seed("fuzz_helper_messages", "error", AmsErrorReply(1234));
    Seed("fuzz_helper_messages", "done", AmsFinishedReply());
    // The identifier and password contain an ampersand, an angle bracket and a two-byte letter, so
    // the request has to escape and encode them to stay readable.
    Seed("fuzz_helper_messages", "request",
         BuildAmsRequest("Morvath_Temp", "UDID&1", 0x3E, wxString::FromUTF8("p\xC3\xA4ss&<")).utf8_string());

    // Text files in each encoding the text editor keeps.
    Seed("fuzz_text_encoding", "utf8", "caf\xC3\xA9\r\n");
    Seed("fuzz_text_encoding", "utf8-bom", "\xEF\xBB\xBFnote");
    // Lengths are given for the UTF-16 and UTF-32 seeds because half or more of their bytes are
    // zeros.
    Seed("fuzz_text_encoding", "utf16le", std::string("\xFF\xFEh\0i\0", 6));
    Seed("fuzz_text_encoding", "utf16be", std::string("\xFE\xFF\0h\0i", 6));
    // Its mark FF FE 00 00 begins with the UTF-16 mark FF FE, so a detector has to try the longer
    // one first.
    Seed("fuzz_text_encoding", "utf32le", std::string("\xFF\xFE\0\0h\0\0\0", 8));
    // The last byte is a letter in Latin-1 but an unfinished character in UTF-8, which is what
    // tells the two apart when there is no mark.
    Seed("fuzz_text_encoding", "latin1", "caf\xE9");
    Seed("fuzz_export_path", "nested", "Library/Preferences/com.apple.springboard.plist");
    // Goes one folder down and three up, so taken literally it ends two levels above the export
    // folder.
    Seed("fuzz_export_path", "climb", "Library/../../../.bashrc");
    // Puts an empty part, a single dot, a colon, a control character and a final parent step into
    // one path.
    Seed("fuzz_export_path", "odd", "a//b/./c:d\x01/..");

    // Base64 of digests and <data> values as the plists hold them, wrapped and padded.
    unsigned char digest[20];
    Sha1Buffer("abc", 3, digest);
    char text[32];
    const size_t n = Base64Encode(text, sizeof text, digest, sizeof digest);
    // Built from the returned length, so the seed holds the characters alone and nothing left over
    // in the buffer.
    Seed("fuzz_base64", "digest", std::string(text, n));
    // Line breaks of both kinds and tabs surround and split the text, as in an indented data
    // element, and the decoder has to skip them.
    Seed("fuzz_base64", "wrapped", "\n\tVkVSUwAAAAQAAAADVFlQ\r\n\tRQAAAAQAAAAB\n");
    Seed("fuzz_base64", "pad1", "QUI=");
    Seed("fuzz_base64", "pad2", "QQ==");
    // Has one padding character where two are needed, followed by a character outside the
    // alphabet.
    Seed("fuzz_base64", "bad", "QQ=*");

    // The plists of the sample backups, each with the control byte of its slot (see the target).
    {
        // The two layouts use different control bytes for the same three lists: status, info and
        // manifest are 0, 1 and 2 here and 4, 5 and 6 for the mbdb layout, which is the first set
        // plus 4.
        ts::BackupFixtureSpec perFile = ts::SampleSpec(ts::BackupLayout::PerFile);
        perFile.productVersion = "3.1.3";
        ts::BackupFixtureSpec mbdb = ts::SampleSpec(ts::BackupLayout::Mbdb);
        const wxString folder = fuzzing::EmptyFolder("seed-backup");
        if (!ts::WriteBackupFixture(folder, perFile)) std::exit(1);
        const char* names[3] = {"Status.plist", "Info.plist", "Manifest.plist"};
        for (int i = 0; i < 3; ++i)
            Seed("fuzz_backup_info", std::string("perfile-") + names[i], std::string(1, char(i)) + ReadAll(folder + "/" + names[i]));
        // Status and info are taken straight from the functions that make their text, so no folder
        // is needed yet; the manifest further down is read from a written backup.
        Seed("fuzz_backup_info", "mbdb-status", std::string(1, char(4)) + ts::StatusPlistXml(mbdb));
        Seed("fuzz_backup_info", "mbdb-info", std::string(1, char(5)) + ts::InfoPlistXml(mbdb));
        // A folder of its own for each backup, so that files of the same name from the other
        // layouts can't be picked up by mistake.
        const wxString indexed = fuzzing::EmptyFolder("seed-backup-mbdb");
        if (!ts::WriteBackupFixture(indexed, mbdb)) std::exit(1);
        Seed("fuzz_backup_info", "mbdb-manifest", std::string(1, char(6)) + ReadAll(indexed + "/Manifest.plist"));
        // Starts again from the sample instead of changing the spec above, so the password and
        // version set here don't leak into the other seeds.
        ts::BackupFixtureSpec encrypted = ts::SampleSpec(ts::BackupLayout::Mbdb);
        encrypted.productVersion = "8.4";
        encrypted.password = "password";
        encrypted.binaryPlists = false;
        const wxString enc = fuzzing::EmptyFolder("seed-backup-enc");
        if (!ts::WriteBackupFixture(enc, encrypted)) std::exit(1);
        // 14 is 8 + 4 + 2: the mbdb manifest's 6 with 8 added for the encrypted backup.
        Seed("fuzz_backup_info", "encrypted-manifest", std::string(1, char(14)) + ReadAll(enc + "/Manifest.plist"));
    }

    IndexSeeds();
    EncryptionSeeds();
    return 0;
}
