/*
 * Writes a complete sample backup folder from a BackupFixtureSpec, in the layout of iOS 3, of
 * Manifest.mbdb or of Manifest.db. SampleSpec makes the basic content, SampleBackups and its
 * neighbours add the databases of a device generation, and WriteBackupFixture turns the finished
 * spec into files. The iOS 3 layout stores its files before Manifest.plist, which lists their
 * digests; the newer ones store files after that plist and finish with the index. A password in
 * the spec is what makes a backup encrypted, and contents stay plain in the spec until they are
 * written.
 */
#include "tests/support/BackupFixture.h"

#include "backup/Digest.h"
#include "backup/PlistXml.h"
#include "tests/support/BackupIndexFixture.h"
#include "tests/support/CalendarFixture.h"
#include "tests/support/CallHistoryFixture.h"
#include "tests/support/DeviceDatabaseFixture.h"
#include "tests/support/EncryptedBackup.h"
#include "tests/support/ManifestDbFixture.h"
#include "tests/support/MbdbFixture.h"
#include "tests/support/MessagesFixture.h"
#include "tests/support/RecentsFixture.h"
#include "tests/support/SafariFixture.h"
#include "tests/support/TestFiles.h"

#include <sqlite3.h>
#include <wx/filename.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unistd.h>

namespace testing_support {

// Works in one pass over the source, so the ampersand of an entity it has just written isn't
// escaped again: R&D gives R&amp;D. Quotes are left alone, which suits element text but not an
// attribute.
std::string PlistEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

namespace {

std::string Str(const std::string& key, const std::string& value) {
    return "\t<key>" + PlistEscape(key) + "</key>\n\t<string>" + PlistEscape(value) + "</string>\n";
}

// The buffer has one byte more than the encoded size, and the resize cuts it to the length
// Base64Encode reports. A 20-byte SHA-1 takes a 29-byte buffer and ends as 28 characters.
std::string Base64Of(const std::string& bytes) {
    std::string out(wxBase64EncodedSize(bytes.size()) + 1, '\0');
    out.resize(Base64Encode(out.data(), out.size(), bytes.data(), bytes.size()));
    return out;
}

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool IsOld(const BackupFixtureSpec& spec) { return spec.layout == BackupLayout::PerFile; }

std::string AppsDict(const BackupFixtureSpec& spec) {
    std::string apps = "\t<key>Applications</key>\n\t<dict>\n";
    for (const FixtureApp& app : spec.apps) {
        apps += "\t\t<key>" + PlistEscape(app.bundleId) + "</key>\n\t\t<dict>\n";
        apps += "\t\t\t<key>CFBundleIdentifier</key>\n\t\t\t<string>" + PlistEscape(app.bundleId) + "</string>\n";
        // An app with no display name gets no CFBundleDisplayName key at all, rather than an empty
        // one; com.example.weather in SampleSpec is such an app.
        if (!app.displayName.empty())
            apps += "\t\t\t<key>CFBundleDisplayName</key>\n\t\t\t<string>" + PlistEscape(app.displayName) + "</string>\n";
        apps += "\t\t\t<key>CFBundleVersion</key>\n\t\t\t<string>" + PlistEscape(app.version) + "</string>\n";
        apps += "\t\t\t<key>ContainerContentClass</key>\n\t\t\t<string>Data/Application</string>\n";
        apps += "\t\t\t<key>Path</key>\n\t\t\t<string>/var/mobile/Containers/Bundle/Application/" + PlistEscape(app.bundleId) +
                ".app</string>\n";
        apps += "\t\t</dict>\n";
    }
    return apps + "\t</dict>\n";
}

bool Fail(std::string* reason, const std::string& text) {
    if (reason) *reason = text;
    return false;
}

bool WritePlist(const wxString& path, const std::string& xml, bool binary) {
    return WriteBytes(path, binary ? ToBinaryPlist(xml) : xml);
}

// Applies to the three plists at the top of the folder; Manifest.db keeps its name whatever
// lowerCaseNames says.
std::string PlistName(const BackupFixtureSpec& spec, const std::string& name) {
    return spec.lowerCaseNames ? Lower(name) : name;
}

// The file key of encrypted backups in the per-file layout. WriteBackupFixture passes it to
// WriteOldStoredFile and, with the password, to MakeAuthData; both have to get the same key, or
// unlocking with the password would give one that doesn't fit the files.
const std::string kOldBackupKey = "0123456789abcdef0123456789abcdef";
}  // namespace

std::string ToBinaryPlist(const std::string& xml) {
    std::string out(xml.size() * 2 + 4096, '\0');
    // ConvertPlist gets a fixed buffer of twice the XML size plus 4096 bytes, so even a very short
    // list has room. If it reports nothing written, the XML itself is returned, so a caller gets a
    // plist in one form or the other and no error.
    const int32_t n = CPlistXml::ConvertPlist(out.data(), uint32_t(out.size()), xml.c_str(), int32_t(xml.size()),
                                              PlistFormatBinary);
    if (n <= 0) return xml;
    out.resize(size_t(n));
    return out;
}

// iOS 3 records a single true or false; the newer layouts record a state by name, where a complete
// backup gives "finished" and an incomplete one "uploading".
std::string StatusPlistXml(const BackupFixtureSpec& spec) {
    if (IsOld(spec))
        return PlistDict(std::string("\t<key>Backup Success</key>\n\t<") + (spec.complete ? "true" : "false") + "/>\n");
    return PlistDict("\t<key>BackupState</key>\n\t<string>new</string>\n"
                 "\t<key>Date</key>\n\t<date>" + spec.lastBackupDate + "</date>\n"
                 "\t<key>IsFullBackup</key>\n\t<false/>\n" +
                 Str("SnapshotState", spec.complete ? "finished" : "uploading") +
                 Str("UUID", "6B29FC40-CA47-1067-B31D-00DD010662DA") +
                 Str("Version", spec.layout == BackupLayout::ManifestDb ? "3.2" : "2.4"));
}

// Writes uniqueIdentifier as the spec has it, while Manifest.plist gets it in lower case, so a
// comparison of the two has to ignore case.
std::string InfoPlistXml(const BackupFixtureSpec& spec) {
    return PlistDict(Str("Build Version", spec.buildVersion) + Str("Device Name", spec.deviceName) +
                 Str("Display Name", spec.displayName) + Str("GUID", "9F3A8E1C22B14D6C8E0A1B2C3D4E5F60") +
                 Str("ICCID", "8944110068256270054") + Str("IMEI", spec.imei) +
                 "\t<key>Installed Applications</key>\n\t<array/>\n"
                 "\t<key>Last Backup Date</key>\n\t<date>" + spec.lastBackupDate + "</date>\n" +
                 Str("Phone Number", spec.phoneNumber) + Str("Product Name", "iPhone") +
                 Str("Product Type", spec.productType) + Str("Product Version", spec.productVersion) +
                 Str("Serial Number", spec.serialNumber) + Str("Target Identifier", spec.uniqueIdentifier) +
                 Str("Target Type", "Device") + Str("Unique Identifier", spec.uniqueIdentifier) +
                 "\t<key>iTunes Files</key>\n\t<dict>\n\t\t<key>IC-Info.sidb</key>\n\t\t<data>AAAA</data>\n\t</dict>\n" +
                 Str("iTunes Version", "12.5.1.21"));
}

// Builds the database in a temporary file, reads it back as bytes and removes it whether or not
// the SQL worked. Returns an empty string if the file can't be made, opened or filled. SQLite
// accepts the empty file left by mkstemp as a new database.
std::string SmsDatabaseBytes(bool oldSchema) {
    char tmpl[] = "/tmp/morvath-sms-XXXXXX";
    const int fd = ::mkstemp(tmpl);
    if (fd < 0) return std::string();
    ::close(fd);
    sqlite3* db = nullptr;
    std::string bytes;
    if (sqlite3_open(tmpl, &db) == SQLITE_OK) {
        // Dates here count from 2001: 495448200 is 13 September 2016, 08:30 UTC. The old schema
        // below counts from 1970, where 1262340000 is 1 January 2010, 10:00 UTC. chat_message_join
        // puts messages 1 to 3 in the chat of handle 1 and messages 4 and 5 in that of handle 2.
        // DELETE journal mode keeps the content in the one file that is read back, with no
        // write-ahead log beside it.
        const char* modern =
            "PRAGMA journal_mode=DELETE;"
            "CREATE TABLE handle (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, id TEXT NOT NULL, country TEXT, "
            "service TEXT NOT NULL, uncanonicalized_id TEXT, UNIQUE (id, service));"
            "CREATE TABLE chat (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, style INTEGER, "
            "state INTEGER, account_id TEXT, properties BLOB, chat_identifier TEXT, service_name TEXT, "
            "room_name TEXT, account_login TEXT, is_archived INTEGER DEFAULT 0, last_addressed_handle TEXT, "
            "display_name TEXT, group_id TEXT);"
            "CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, text TEXT, "
            "replace INTEGER DEFAULT 0, service_center TEXT, handle_id INTEGER DEFAULT 0, subject TEXT, "
            "country TEXT, attributedBody BLOB, version INTEGER DEFAULT 0, type INTEGER DEFAULT 0, "
            "service TEXT, account TEXT, account_guid TEXT, error INTEGER DEFAULT 0, date INTEGER, "
            "date_read INTEGER, date_delivered INTEGER, is_delivered INTEGER DEFAULT 0, "
            "is_finished INTEGER DEFAULT 0, is_emote INTEGER DEFAULT 0, is_from_me INTEGER DEFAULT 0, "
            "is_empty INTEGER DEFAULT 0, is_read INTEGER DEFAULT 0, is_sent INTEGER DEFAULT 0, "
            "cache_has_attachments INTEGER DEFAULT 0);"
            "CREATE TABLE chat_handle_join (chat_id INTEGER, handle_id INTEGER, UNIQUE(chat_id, handle_id));"
            "CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER, PRIMARY KEY (chat_id, message_id));"
            "CREATE TABLE attachment (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, "
            "created_date INTEGER DEFAULT 0, start_date INTEGER DEFAULT 0, filename TEXT, uti TEXT, "
            "mime_type TEXT, transfer_state INTEGER DEFAULT 0, is_outgoing INTEGER DEFAULT 0, "
            "transfer_name TEXT, total_bytes INTEGER DEFAULT 0);"
            "CREATE TABLE message_attachment_join (message_id INTEGER, attachment_id INTEGER, "
            "UNIQUE(message_id, attachment_id));"
            "INSERT INTO handle VALUES (1, '+447700900456', 'gb', 'SMS', NULL);"
            "INSERT INTO handle VALUES (2, 'ben@example.com', 'gb', 'iMessage', NULL);"
            "INSERT INTO chat (ROWID, guid, style, state, account_id, chat_identifier, service_name) VALUES "
            "(1, 'SMS;-;+447700900456', 45, 3, 'p:0', '+447700900456', 'SMS'),"
            "(2, 'iMessage;-;ben@example.com', 45, 3, 'e:0', 'ben@example.com', 'iMessage');"
            "INSERT INTO chat_handle_join VALUES (1, 1), (2, 2);"
            "INSERT INTO message (ROWID, guid, text, handle_id, service, date, is_from_me, is_read, is_sent, "
            "is_delivered, is_finished) VALUES "
            "(1, 'A1', 'Are we still on for lunch tomorrow?', 1, 'SMS', 495448200, 0, 1, 0, 1, 1),"
            "(2, 'A2', 'Yes, 12:30 at the usual place.', 1, 'SMS', 495448260, 1, 1, 1, 1, 1),"
            "(3, 'A3', 'Great, see you there!', 1, 'SMS', 495448320, 0, 1, 0, 1, 1),"
            "(4, 'B1', 'Did you get the photos from the weekend?', 2, 'iMessage', 495534600, 0, 1, 0, 1, 1),"
            "(5, 'B2', 'Not yet - could you send them again?', 2, 'iMessage', 495534700, 1, 1, 1, 1, 1);"
            "INSERT INTO chat_message_join VALUES (1, 1), (1, 2), (1, 3), (2, 4), (2, 5);";
        // The msg_group row has to agree with the messages: newest_message is the ROWID of the
        // last one, 3 here, and an unread_count of 0 goes with read being 1 in all three rows.
        const char* old =
            "PRAGMA journal_mode=DELETE;"
            "CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, address TEXT, date INTEGER, "
            "text TEXT, flags INTEGER, replace INTEGER, svc_center TEXT, group_id INTEGER, association_id INTEGER, "
            "height INTEGER, UIFlags INTEGER, version INTEGER, subject TEXT, country TEXT, headers BLOB, "
            "recipients BLOB, read INTEGER);"
            "CREATE TABLE msg_group (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, type INTEGER, newest_message INTEGER, "
            "unread_count INTEGER, hash INTEGER);"
            "CREATE TABLE group_member (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, group_id INTEGER, address TEXT, "
            "country TEXT);"
            "CREATE TABLE _SqliteDatabaseProperties (key TEXT, value TEXT, UNIQUE (key));"
            "INSERT INTO _SqliteDatabaseProperties VALUES ('_ClientVersion', '7');"
            "INSERT INTO msg_group VALUES (1, 0, 3, 0, 0);"
            "INSERT INTO group_member VALUES (1, 1, '+447700900456', 'gb');"
            "INSERT INTO message (ROWID, address, date, text, flags, group_id, read) VALUES "
            "(1, '+447700900456', 1262340000, 'Happy new year!', 2, 1, 1),"
            "(2, '+447700900456', 1262340060, 'Happy new year to you too!', 3, 1, 1),"
            "(3, '+447700900456', 1262340120, 'Party at ours on Saturday?', 2, 1, 1);";
        if (sqlite3_exec(db, oldSchema ? old : modern, nullptr, nullptr, nullptr) == SQLITE_OK) {
            // Closing comes before reading, so that SQLite has finished with the file. db is then
            // cleared to keep the cleanup below from closing it twice.
            sqlite3_close(db);
            db = nullptr;
            bytes = ReadBytes(tmpl);
        }
    }
    // Still open here when opening or the SQL failed; sqlite3_open normally gives a handle that
    // needs closing even when it reports an error.
    if (db) sqlite3_close(db);
    ::unlink(tmpl);
    return bytes;
}

BackupFixtureSpec SampleSpec(BackupLayout layout) {
    BackupFixtureSpec spec;
    spec.layout = layout;
    const bool old = layout == BackupLayout::PerFile;
    // Manifest.mbdb has no branch: it keeps the defaults of BackupFixtureSpec, which SampleBackups
    // describes as iOS 9.3.5.
    if (old) {
        spec.productVersion = "3.1.3";
        spec.productType = "iPhone1,2";
        spec.buildVersion = "7E18";
        spec.deviceName = spec.displayName = "Ben's iPhone 3G";
        spec.lastBackupDate = "2010-01-02T10:15:00Z";
        spec.uniqueIdentifier = "5F2D1B7A9C3E4F60718293A4B5C6D7E8F9012345";
    } else if (layout == BackupLayout::ManifestDb) {
        spec.productVersion = "12.4.1";
        spec.productType = "iPhone10,4";
        spec.buildVersion = "16G102";
        spec.deviceName = spec.displayName = "Cara's iPhone 8";
        spec.lastBackupDate = "2019-09-01T18:45:10Z";
        spec.uniqueIdentifier = "00008030001A2D3E0C12802E00000000000000AB";
    }
    spec.apps = {{"com.example.notebook", "Notebook", "2.3"}, {"com.example.weather", "", "5.1"}};
    const std::string sms = SmsDatabaseBytes(old);
    spec.files.push_back({"HomeDomain", "Library", "", true});
    spec.files.push_back({"HomeDomain", "Library/SMS", "", true});
    spec.files.push_back({"HomeDomain", "Library/SMS/sms.db", sms});
    spec.files.push_back({"HomeDomain", "Library/Preferences", "", true});
    spec.files.push_back({"HomeDomain", "Library/Preferences/com.apple.springboard.plist",
                          ToBinaryPlist(PlistDict("\t<key>SBShowBatteryPercentage</key>\n\t<true/>\n"))});
    spec.files.push_back({"HomeDomain", "Library/Notes", "", true});
    spec.files.push_back({"HomeDomain", "Library/Notes/readme.txt", "Remember to call the plumber on Monday.\n"});
    // The length of 22 is given because the bytes contain zeros; without it the string would end
    // after the first four. They are a JPEG's start marker, JFIF header and end marker, with no
    // picture between. In the per-file layout the last argument has the photo stored as .mdbackup.
    spec.files.push_back({"MediaDomain", "Media/DCIM/100APPLE/IMG_0001.JPG",
                          std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xD9", 22),
                          false, old});
    spec.files.push_back({"AppDomain-com.example.notebook", "Documents", "", true});
    spec.files.push_back({"AppDomain-com.example.notebook", "Documents/todo.txt", "milk\neggs\nbread\n"});
    spec.files.push_back({"AppDomain-com.example.weather", "Library/Preferences/com.example.weather.plist",
                          ToBinaryPlist(PlistDict(Str("City", "Edinburgh")))});
    return spec;
}

// Adds the parent folders that aren't listed yet, from the outside in, then the file. For
// Library/SMS/sms.db the first slash gives Library and the next gives Library/SMS. The file itself
// is added without a lookup, so a path given twice is listed twice.
void AddStoredFile(BackupFixtureSpec& spec, const std::string& domain, const std::string& path,
                   const std::string& content) {
    size_t from = 0;
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', from)) {
        const std::string folder = path.substr(0, slash);
        const bool known = std::any_of(spec.files.begin(), spec.files.end(), [&](const FixtureStoredFile& file) {
            return file.domain == domain && file.path == folder;
        });
        if (!known) spec.files.push_back({domain, folder, "", true});
        from = slash + 1;
    }
    spec.files.push_back({domain, path, content});
}

// The order is relied upon: entry 2 becomes the encrypted sample below, and EncryptedOldSample
// copies entry 0. The iOS 5 sample joins after the first two loops, so those add no notes, resized
// files or link to it, but it is in time for the messages, calendar, calls, recents and Safari
// data.
std::vector<SampleBackup> SampleBackups() {
    std::vector<SampleBackup> samples = {
        {"iOS 3.1.3, per-file layout", SampleSpec(BackupLayout::PerFile)},
        {"iOS 9.3.5, Manifest.mbdb", SampleSpec(BackupLayout::Mbdb)},
        {"iOS 9.3.5, Manifest.mbdb, encrypted (password \"morvath\")", SampleSpec(BackupLayout::Mbdb)},
        {"iOS 12.4.1, Manifest.db", SampleSpec(BackupLayout::ManifestDb)},
    };
    // The views' databases, as each device generation keeps them.
    for (SampleBackup& sample : samples) {
        const BackupLayout layout = sample.spec.layout;
        AddSampleNotes(sample.spec, layout == BackupLayout::PerFile, layout == BackupLayout::Mbdb);
    }
    // What real backups hold: databases whose recorded size is older than their data (both ways),
    // and a link (the carrier settings are one on every phone).
    for (SampleBackup& sample : samples) {
        auto& files = sample.spec.files;
        files.push_back({"HomeDomain", "Library/Caches", "", true});
        // The index will say 2048 bytes while 3000 are stored; the keyboard file below says 4096
        // and has 700. WriteBackupFixture puts recordedSize into Manifest.mbdb and Manifest.db,
        // whereas the iOS 3 layout states the real length.
        FixtureStoredFile grown{"HomeDomain", "Library/Caches/com.apple.mobilesafari.db", FixtureBytes("grown", 3000)};
        grown.recordedSize = 2048;
        files.push_back(grown);
        files.push_back({"HomeDomain", "Library/Keyboard", "", true});
        FixtureStoredFile shrunk{"HomeDomain", "Library/Keyboard/dynamic-text.dat", FixtureBytes("shrunk", 700)};
        shrunk.recordedSize = 4096;
        files.push_back(shrunk);
        FixtureStoredFile carrier{"HomeDomain", "Library/Preferences/com.apple.carrier.plist",
                                  "/var/mobile/Library/Carrier Bundles/iPhone/51089/carrier.plist"};
        carrier.link = true;
        files.push_back(carrier);
    }
    // Entries 1 and 2 start from the same spec, so this one needs its own identifier:
    // MakeSampleBackups names folders by it, and the two would land in the same one. The reference
    // isn't used after the push_back below, which may move the elements.
    BackupFixtureSpec& encrypted = samples[2].spec;
    encrypted.password = "morvath";
    encrypted.deviceName = encrypted.displayName = "Dev's iPhone 6s (encrypted)";
    encrypted.uniqueIdentifier = "E4B0F1C2D3A4958677F8E9D0C1B2A3948576E5F4";
    SampleBackup five{"iOS 5.1.1, Manifest.mbdb", SampleSpec(BackupLayout::Mbdb)};
    five.spec.productVersion = "5.1.1";
    five.spec.productType = "iPhone4,1";
    five.spec.buildVersion = "9B206";
    five.spec.deviceName = five.spec.displayName = "Eve's iPhone 4S";
    five.spec.lastBackupDate = "2012-03-10T20:05:00Z";
    five.spec.uniqueIdentifier = "7C4E2A0B1D3F5968A7B6C5D4E3F2A1B0C9D8E7F6";
    samples.push_back(five);
    // Each sample's messages in the sms.db generation of its version, with the sample address book
    // and its photos (AddSampleContacts).
    for (SampleBackup& sample : samples) AddSampleMessages(sample.spec, std::stoi(sample.spec.productVersion));
    for (SampleBackup& sample : samples) AddSampleCalendar(sample.spec, std::stoi(sample.spec.productVersion));
    // Calls, recent addresses (in that address book up to iOS 5) and Safari's history and bookmarks.
    for (SampleBackup& sample : samples) {
        const int major = std::stoi(sample.spec.productVersion);
        AddSampleCalls(sample.spec, major);
        // Has to follow AddSampleMessages: that replaces the address book through
        // AddSampleContacts, and recents kept inside it would be lost if they had been written
        // first.
        AddSampleRecents(sample.spec, major);
        AddSampleSafari(sample.spec, major);
    }
    return samples;
}

// The lower-case form of the identifier that EncryptedOldSample sets, which is how
// MakeSampleBackups names the folder; change both together.
const char kEncryptedOldSampleFolder[] = "b3e1a9c7d5f3e1a9c7d5b3e1a9c7d5f3e1a9c7d5";

SampleBackup EncryptedOldSample() {
    SampleBackup sample{"iOS 3.1.3, per-file layout, encrypted (password \"morvath\")", SampleBackups()[0].spec};
    sample.spec.password = "morvath";
    sample.spec.deviceName = sample.spec.displayName = "Ben's iPhone 3G (encrypted)";
    sample.spec.uniqueIdentifier = "B3E1A9C7D5F3E1A9C7D5B3E1A9C7D5F3E1A9C7D5";
    return sample;
}

// Layout and version are chosen separately: the layout settles the device details and how files
// are stored, the version which generation of the databases goes in. productVersion must begin
// with a number, as std::stoi throws otherwise.
BackupFixtureSpec SampleViewsSpec(BackupLayout layout, const std::string& productVersion) {
    BackupFixtureSpec spec = SampleSpec(layout);
    spec.productVersion = productVersion;
    const int major = std::stoi(productVersion);
    AddSampleNotes(spec, major <= 3, false);
    AddSampleMessages(spec, major);
    AddSampleCalendar(spec, major);
    AddSampleCalls(spec, major);
    AddSampleRecents(spec, major);
    AddSampleSafari(spec, major);
    return spec;
}

// Works out where WriteBackupFixture puts a file, without checking that it is there; folders and
// links have no stored file. With Manifest.db an id beginning 3d lies in the subfolder 3d.
// mdbackup counts in the per-file layout alone.
wxString StoredFilePath(const wxString& folder, BackupLayout layout, const std::string& domain,
                        const std::string& path, bool mdbackup) {
    const wxString id = HexFileId(domain, path);
    switch (layout) {
        case BackupLayout::PerFile: return folder + "/" + id + (mdbackup ? ".mdbackup" : ".mddata");
        case BackupLayout::Mbdb: return folder + "/" + id;
        case BackupLayout::ManifestDb: return folder + "/" + id.Left(2) + "/" + id;
    }
    return wxString();
}

// Stops at the first failure and leaves what was written so far. An existing folder is accepted
// and its old files aren't cleared, so a different spec needs a fresh folder.
bool WriteBackupFixture(const wxString& folder, const BackupFixtureSpec& spec, std::string* reason) {
    if (!wxFileName::Mkdir(folder, 0755, wxPATH_MKDIR_FULL)) return Fail(reason, "can't create the folder");
    const bool encrypted = !spec.password.empty();
    const bool binary = spec.binaryPlists;
    if (!WritePlist(folder + "/" + PlistName(spec, "Status.plist"), StatusPlistXml(spec), binary) ||
        !WritePlist(folder + "/" + PlistName(spec, "Info.plist"), InfoPlistXml(spec), binary))
        return Fail(reason, "can't write Status.plist or Info.plist");
    const std::string manifestPath = std::string((folder + "/" + PlistName(spec, "Manifest.plist")).utf8_str());

    if (spec.layout == BackupLayout::PerFile) {
        std::string files = "\t<key>Files</key>\n\t<dict>\n";
        const std::string folderPath(folder.utf8_str());
        for (const FixtureStoredFile& file : spec.files) {
            if (file.folder || file.link) continue;  // iOS 3 keeps no folder or link entries
            std::string id, hash;
            if (file.mdbackup) {
                id = WriteMdbackupFile(folderPath, file.domain, file.path, file.content);
                wxMemoryBuffer data;
                data.AppendData(file.content.data(), file.content.size());
                hash = std::string(DigestBuffer(data, file.path.c_str(), "false", file.domain.c_str(), "3.0").utf8_str());
            } else {
                id = WriteOldStoredFile(folderPath, file.domain, file.path, file.content,
                                        encrypted ? kOldBackupKey : std::string());
                // The digest is read back from the file on disk, so it covers the bytes as stored.
                // That is why a file marked missing is written first and deleted afterwards: its
                // entry still needs a digest.
                hash = std::string(DigestFileContents(folder + "/" + wxString(id) + ".mddata", file.path.c_str(), "false",
                                                      file.domain.c_str(), "3.0")
                                       .utf8_str());
                if (file.missing) wxRemoveFile(folder + "/" + wxString(id) + ".mddata");
            }
            // FileLength is the size of the plain content, whatever the stored file measures. Mode
            // 420 is octal 0644.
            files += "\t\t<key>" + id + "</key>\n\t\t<dict>\n\t\t\t<key>DataHash</key>\n\t\t\t<data>\n\t\t\t" + hash +
                     "\n\t\t\t</data>\n\t\t\t<key>Domain</key>\n\t\t\t<string>" + PlistEscape(file.domain) +
                     "</string>\n\t\t\t<key>FileLength</key>\n\t\t\t<integer>" + std::to_string(file.content.size()) +
                     "</integer>\n\t\t\t<key>Group ID</key>\n\t\t\t<integer>501</integer>\n"
                     "\t\t\t<key>ModificationTime</key>\n\t\t\t<date>" + spec.lastBackupDate +
                     "</date>\n\t\t\t<key>Mode</key>\n\t\t\t<integer>420</integer>\n"
                     "\t\t\t<key>User ID</key>\n\t\t\t<integer>501</integer>\n\t\t</dict>\n";
        }
        files += "\t</dict>\n";
        // Converted to binary even when binaryPlists is off. AuthSignature is the SHA-1 of exactly
        // these bytes and Data carries them, so they are made once and used for both.
        const std::string data = ToBinaryPlist(PlistDict(AppsDict(spec) + Str("DeviceId", Lower(spec.uniqueIdentifier)) +
                                                     files + Str("Version", "6.2")));
        std::string top = (encrypted ? "\t<key>AuthData</key>\n\t<data>" +
                                           Base64Of(MakeAuthData(spec.password, kOldBackupKey)) + "</data>\n"
                                     : std::string()) +
                          "\t<key>AuthSignature</key>\n\t<data>" + Base64Of(Sha1Bytes(data)) + "</data>\n" +
                          Str("AuthVersion", "1.0") + "\t<key>Data</key>\n\t<data>" + Base64Of(data) + "</data>\n" +
                          "\t<key>IsEncrypted</key>\n\t<integer>" + (encrypted ? "1" : "0") + "</integer>\n";
        if (!WritePlist(wxString::FromUTF8(manifestPath.c_str()), PlistDict(top), binary))
            return Fail(reason, "can't write Manifest.plist");
        return true;
    }

    FixtureKeybag keybag;
    if (encrypted) keybag = MakeKeybag(spec.password, 10);
    std::string top = AppsDict(spec);
    // The damage goes into the plist's copy alone. The files below are encrypted with the intact
    // keybag, so a damaged backup goes wrong at its keybag and not in its files.
    if (encrypted)
        top += "\t<key>BackupKeyBag</key>\n\t<data>" + Base64Of(DamagedKeybagBytes(keybag, spec.keybagDamage)) +
               "</data>\n";
    top += "\t<key>Date</key>\n\t<date>" + spec.lastBackupDate + "</date>\n";
    top += std::string("\t<key>IsEncrypted</key>\n\t<") + (encrypted ? "true" : "false") + "/>\n";
    top += "\t<key>Lockdown</key>\n\t<dict>\n" + Str("DeviceName", spec.deviceName) +
           Str("ProductType", spec.productType) + Str("ProductVersion", spec.productVersion) +
           Str("SerialNumber", spec.serialNumber) + Str("UniqueDeviceID", Lower(spec.uniqueIdentifier)) + "\t</dict>\n";
    top += Str("SystemDomainsVersion", "24.0") +
           Str("Version", spec.layout == BackupLayout::ManifestDb ? "10.0" : "9.1") +
           "\t<key>WasPasscodeSet</key>\n\t<false/>\n";
    if (!WritePlist(wxString::FromUTF8(manifestPath.c_str()), PlistDict(top), binary))
        return Fail(reason, "can't write Manifest.plist");

    // Both indexes are filled side by side in the loop and one of them is written at the end, so a
    // new kind of entry has to be added to both.
    const bool twoDigit = spec.layout == BackupLayout::ManifestDb;
    MbdbBuilder mbdb;
    ManifestDbBuilder db;
    std::vector<std::string> roots;
    for (const FixtureStoredFile& file : spec.files) {
        // Gives a domain its root record, with an empty path, just before the domain's first
        // entry. The lookup in roots keeps it to one even when a domain's files are scattered
        // through the list.
        if (std::find(roots.begin(), roots.end(), file.domain) == roots.end()) {
            roots.push_back(file.domain);
            mbdb.Add(MbdbRecordSpec::Folder(file.domain, ""));
            db.AddFolder(file.domain, "");
        }
        if (file.folder) {
            mbdb.Add(MbdbRecordSpec::Folder(file.domain, file.path));
            db.AddFolder(file.domain, file.path);
            continue;
        }
        if (file.link) {
            MbdbRecordSpec record = MbdbRecordSpec::File(file.domain, file.path, 0);
            // 0xA1ED is octal 0120755, the Unix mode of a symbolic link with permissions 0755. A
            // link has no content of its own, so its digest is cleared and the loop moves on
            // before storing anything.
            record.mode = 0xA1ED;
            record.link = file.content;
            record.digest.reset();
            mbdb.Add(record);
            MBFileSpec archive;
            archive.relativePath = file.path;
            archive.mode = 0xA1ED;
            archive.target = file.content;
            db.Add(file.domain, archive);
            continue;
        }
        std::string stored = file.content;
        const uint64_t recordedSize = file.recordedSize.value_or(file.content.size());
        MbdbRecordSpec record = MbdbRecordSpec::File(file.domain, file.path, recordedSize);
        // Taken of the plain content, before an encrypted file's stored bytes take its place.
        record.digest = Sha1Bytes(file.content);
        // The class 3 given to MakeEncryptedFile must match the record's protectionClass, since a
        // reader uses it to pick the keybag key that unwraps the file's own key.
        if (encrypted) {
            const EncryptedFile e = MakeEncryptedFile(keybag, file.domain, file.path, file.content, 3);
            record.key = e.recordKey;
            record.protectionClass = 3;
            stored = e.stored;
        }
        mbdb.Add(record);
        MBFileSpec archive;
        archive.relativePath = file.path;
        archive.size = recordedSize;
        db.Add(file.domain, archive);
        // Comes after both indexes have the entry, so the backup lists a file that isn't on disk.
        if (file.missing) continue;
        if (WriteStoredFile(folder, file.domain, file.path, stored, twoDigit).empty())
            return Fail(reason, "can't write a stored file");
    }
    // Written last, so a failure to store a file leaves the folder without a new index.
    const bool ok = twoDigit ? db.Write(folder + "/Manifest.db") : mbdb.WriteTo(folder, true);
    return ok || Fail(reason, "can't write the manifest index");
}

}  // namespace testing_support
