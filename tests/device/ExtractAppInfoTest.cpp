// App information from .ipa archives built here as iTunes keeps them (a zip with the app bundle,
// iTunesMetadata.plist and iTunesArtwork at its root), into T_AppCache and AppInfoCache.
#include "device/ExtractAppInfo.h"

#include "backup/BackupRecords.h"
#include "backup/IpaAppList.h"
#include "device/AppCache.h"
#include "platform/AppServices.h"
#include "platform/UserInterface.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/colour.h>
#include <wx/dir.h>
#include <wx/gdicmn.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>
#include <wx/wxsqlite3.h>
#include <wx/zipstrm.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>

namespace {

using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

// Builds small .ipa archives in memory, writes them to a temporary folder and checks what
// LoadIpaAppInfo makes of them. Each archive is put together from metadata text and image bytes,
// zipped without compression. Its data should end up in three places: rows of T_AppCache, the
// AppInfoCache list and the backup store's IpaAppList. The last two and the cache path are shared
// by the whole process, so the fixture resets them around each test. Later runs are imitated by
// clearing the lists in memory and dating the archives back, while the database and the extracted
// files stay.
std::string Metadata(const std::string& name, const std::string& id, const std::string& version,
                     const std::string& extra = "") {
    // The arguments go into the XML unescaped, so a caller must pass text that is valid there. The
    // entity in artistName is deliberate: a test expects it back undecoded.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>appleId</key>\n\t<string>ada@example.com</string>\n"
           "\t<key>artistName</key>\n\t<string>Example &amp; Sons</string>\n"
           "\t<key>itemName</key>\n\t<string>" + name + "</string>\n"
           "\t<key>priceDisplay</key>\n\t<string>Free</string>\n"
           "\t<key>purchaseDate</key>\n\t<date>2012-03-04T05:06:07Z</date>\n"
           "\t<key>softwareVersionBundleId</key>\n\t<string>" + id + "</string>\n"
           "\t<key>bundleShortVersionString</key>\n\t<string>" + version + "</string>\n" + extra +
           "</dict>\n</plist>\n";
}

std::string ImageBytes(wxBitmapType type, const wxColour& colour, int size = 120) {
    // The default of 120 pixels differs from the 48 that the tests expect of a stored icon, so an
    // icon that was never scaled is noticed. Saving needs the handler of the image type, which
    // SetUp registers.
    wxImage image(size, size);
    image.SetRGB(wxRect(0, 0, size, size), colour.Red(), colour.Green(), colour.Blue());
    wxMemoryOutputStream out;
    image.SaveFile(out, type);
    std::string bytes(size_t(out.GetSize()), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// A zip of the entries in order; stored (not compressed) so that a test can damage a byte.
std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    wxMemoryOutputStream memory;
    {
        // The block matters: the destructor of the zip stream writes the archive's directory at
        // the end. Copying the memory before that would give an archive without one.
        wxZipOutputStream zip(memory, 0);
        for (const auto& [name, data] : entries) {
            zip.PutNextEntry(name);
            zip.Write(data.data(), data.size());
        }
    }
    std::string bytes(size_t(memory.GetSize()), '\0');
    memory.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// An empty argument leaves its entry out altogether and doesn't add an empty one. The metadata
// comes before the artwork, so an archive cut inside the metadata has lost the artwork too.
std::string Ipa(const std::string& metadata, const std::string& artwork) {
    std::vector<std::pair<std::string, std::string>> entries{
        {"Payload/App.app/Info.plist", "<plist version=\"1.0\"><dict/></plist>"}};
    if (!metadata.empty()) entries.push_back({"iTunesMetadata.plist", metadata});
    if (!artwork.empty()) entries.push_back({"iTunesArtwork", artwork});
    return Zip(entries);
}

// One table row as a test sees it. The icon's size stays 0 by 0 when there is no blob or when it
// can't be read as PNG.
struct Row {
    wxString name, version, url;
    int iconWidth = 0, iconHeight = 0;
};

class ExtractAppInfoTest : public testing::Test {
protected:
    void SetUp() override {
        // The program registers them at start-up; the console runner does not.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
        // The path belongs to the application object and is put back in TearDown, so that later
        // tests don't use a database in a deleted folder.
        m_previousCache = wxGetApp().m_appCachePath;
        wxGetApp().m_appCachePath = m_home / "AppCache.db";
        wxSQLite3Database db;
        ASSERT_TRUE(OpenAppCache(db, wxGetApp().m_appCachePath));
        // Ends in a slash because Write appends the file name directly.
        m_apps = m_home / "Mobile Applications/";
        ASSERT_TRUE(wxFileName::Mkdir(m_apps, 0700, wxPATH_MKDIR_FULL));
        AppInfoCache.clear();
    }
    void TearDown() override {
        AppInfoCache.clear();
        IpaAppList.Clear();
        wxGetApp().m_appCachePath = m_previousCache;
    }
    // The ASSERT ends this helper, not the test that called it; the failure is still recorded.
    void Write(const std::string& name, const std::string& bytes) { ASSERT_TRUE(WriteBytes(m_apps + name, bytes)); }
    // The archives are older than anything extracted from them, as on a later run.
    void AgeArchives() {
        wxArrayString files;
        wxDir::GetAllFiles(m_apps, &files);
        // Two hours is far beyond the coarseness of file times, so the archives are clearly older
        // than what was just extracted. The null pointer leaves the creation time alone.
        const wxDateTime old = wxDateTime::Now() - wxTimeSpan::Hours(2);
        for (const wxString& file : files) wxFileName(file).SetTimes(&old, &old, nullptr);
    }
    std::map<wxString, Row> Rows() {
        std::map<wxString, Row> rows;
        // Opens the database anew on each call, so it shows what is really stored and not what the
        // code under test has in memory.
        wxSQLite3Database db;
        db.Open(wxGetApp().m_appCachePath);
        wxSQLite3ResultSet set = db.ExecuteQuery("SELECT app_id, app_name, version, url, icon FROM T_AppCache");
        while (set.NextRow()) {
            Row row{set.GetAsString(1), set.GetAsString(2), set.GetAsString(3)};
            int length = 0;
            const unsigned char* blob = set.GetBlob(4, length);
            if (blob && length > 0) {
                wxMemoryInputStream in(blob, size_t(length));
                wxImage icon;
                // Asks for PNG by name: an icon stored as the JPEG it came from would fail here
                // and keep size 0.
                if (icon.LoadFile(in, wxBITMAP_TYPE_PNG)) {
                    row.iconWidth = icon.GetWidth();
                    row.iconHeight = icon.GetHeight();
                }
            }
            rows[set.GetAsString(0)] = row;
        }
        return rows;
    }
    // Files left in the cache folder.
    wxArrayString CacheFiles() {
        wxArrayString files;
        // Hidden files are included because half-extracted files have names that begin with a dot.
        // Without the flag the check for leftovers would miss them.
        if (wxFileName::DirExists(IpaCacheFolder())) wxDir::GetAllFiles(IpaCacheFolder(), &files, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN);
        files.Sort();
        return files;
    }

    TempDir m_home;
    wxString m_apps;
    wxString m_previousCache;
};

// The two archives differ in image type and size, 120 pixels as PNG and 512 as JPEG, and both must
// end as icons of 48 by 48. The text file shows that other files in the folder add no row.
TEST_F(ExtractAppInfoTest, TwoArchivesGiveTwoRowsWithIconsAndALaterRunOpensNone) {
    Write("Field Notes 3.2.ipa", Ipa(Metadata("Field Notes", "com.example.notes", "3.2"),
                                     ImageBytes(wxBITMAP_TYPE_PNG, *wxBLUE)));
    Write("Trail's Maps.ipa", Ipa(Metadata("Trail's Maps", "com.example.maps", "1.9.1"),
                                  ImageBytes(wxBITMAP_TYPE_JPEG, *wxGREEN, 512)));
    Write("notes.txt", "not an archive");
    // The counter runs on through the whole process, so tests compare it with an earlier reading
    // and not with 0.
    const int opened = IpaArchivesOpened;
    EXPECT_TRUE(LoadIpaAppInfo(m_apps, nullptr));
    EXPECT_GT(IpaArchivesOpened - opened, 0);

    auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows["com.example.notes"].name, "Field Notes");
    // The url column holds the archive's file name without its extension. It is the link from the
    // app to its archive.
    EXPECT_EQ(rows["com.example.notes"].url, "Field Notes 3.2");
    EXPECT_EQ(rows["com.example.maps"].name, "Trail's Maps");  // an apostrophe, bound like any text
    EXPECT_EQ(rows["com.example.maps"].version, "1.9.1");
    for (const auto& [id, row] : rows) {
        EXPECT_EQ(row.iconWidth, 48) << id;
        EXPECT_EQ(row.iconHeight, 48) << id;
    }
    ASSERT_EQ(AppInfoCache.size(), 2u);
    for (const auto& app : AppInfoCache) {
        EXPECT_EQ(AppIconImage(*app).GetWidth(), 48);
        EXPECT_TRUE(app->m_fromIpa);
        EXPECT_EQ(app->m_ipaPath.BeforeLast('/') + "/", m_apps);
        EXPECT_TRUE(wxFileName::FileExists(app->m_iconPath));
    }
    // The backup store names apps after them, with the store's data.
    const CBackupAppInfo* named = IpaAppList.FindByBundleId("com.example.notes");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->m_appleId, "ada@example.com");

    // A later run: the table's rows are read at start-up and no archive is opened, yet the store
    // still learns the store data from what was extracted.
    AgeArchives();
    // Clearing both lists leaves what a new start of the program would find: the database and the
    // extracted files. The 2 below therefore counts rows read from the table.
    AppInfoCache.clear();
    IpaAppList.Clear();
    EXPECT_EQ(LoadAppCacheRows(wxGetApp().m_appCachePath), 2);
    const int before = IpaArchivesOpened;
    EXPECT_TRUE(LoadIpaAppInfo(m_apps, nullptr));
    EXPECT_EQ(IpaArchivesOpened, before);
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(AppInfoCache.size(), 2u);
    ASSERT_NE(IpaAppList.FindByBundleId("com.example.maps"), nullptr);
    // Since no archive was opened, this text can only come from the metadata extracted by the
    // first run.
    EXPECT_EQ(IpaAppList.FindByBundleId("com.example.maps")->m_artistName, "Example &amp; Sons");
}

// Key names match in any case, but values keep theirs, as Com.Example.X shows. The same text is
// parsed in three time zones, and the result must not change with them.
TEST_F(ExtractAppInfoTest, TheMetadataIsReadInAnyCaseAndItsDatesAreUtc) {
    const char* zones[] = {"America/New_York", "Asia/Tokyo", "UTC"};
    const char* previous = std::getenv("TZ");
    // Copied before the first setenv, which may overwrite the text that getenv pointed to.
    const std::string saved = previous ? previous : "";
    for (const char* zone : zones) {
        setenv("TZ", zone, 1);
        // Makes the C library take over the changed TZ at once.
        tzset();
        CBackupAppInfo info;
        info.m_version = "kept";
        ParseIpaMetadataXml(info, wxString::FromUTF8(
                                      "<plist><dict><KEY>ItemName</KEY><string>Zo\xC3\xA9 &amp; Co</string>"
                                      "<key>SOFTWAREVERSIONBUNDLEID</key><string>Com.Example.X</string>"
                                      "<key>purchaseDate</key><date>2012-03-04T05:06:07Z</date>"
                                      "<key>releaseDate</key><date>not a date</date></dict></plist>"));
        EXPECT_EQ(info.m_displayName, wxString::FromUTF8("Zo\xC3\xA9 &amp; Co")) << zone;  // as written
        EXPECT_EQ(info.m_bundleId, "Com.Example.X") << zone;
        EXPECT_EQ(info.m_version, "kept") << zone;  // no key: unchanged
        ASSERT_TRUE(info.m_purchaseDate.IsValid()) << zone;
        // The seconds for 05:06:07 UTC on that day. Read as local time, New York would give 18000
        // more (1330855567) and Tokyo 32400 fewer (1330805167).
        EXPECT_EQ(info.m_purchaseDate.GetTicks(), 1330837567) << zone;
        // A date that can't be read leaves the field invalid and doesn't stop the parsing.
        EXPECT_FALSE(info.m_releaseDate.IsValid()) << zone;
        EXPECT_TRUE(info.m_fromIpa);
    }
    // Tests the pointer and not the saved text, since a TZ that was set but empty differs from one
    // that was not set.
    if (previous) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();
}

// The byte FF can't occur in UTF-8. It becomes one replacement character (EF BF BD), while the
// text around it and the other keys survive.
TEST_F(ExtractAppInfoTest, OneBadTextInTheMetadataCostsOnlyItsOwnCharacters) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "iTunesMetadata.plist",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                           "<key>itemName</key><string>Maps</string><key>artistName</key><string>Ex\xFF Co</string>"
                           "<key>softwareVersionBundleId</key><string>com.example.maps</string></dict></plist>"));
    CBackupAppInfo info;
    ASSERT_TRUE(ParseIpaMetadata(info, dir / "iTunesMetadata.plist"));
    EXPECT_EQ(info.m_displayName, "Maps");
    EXPECT_EQ(info.m_bundleId, "com.example.maps");
    EXPECT_EQ(info.m_artistName, wxString::FromUTF8("Ex\xEF\xBF\xBD Co"));
}

// Three ways to be unusable: a wrong checksum, a missing end and too much data. None may leave a
// row, a list entry or a file in the cache folder.
TEST_F(ExtractAppInfoTest, DamagedOrOversizedEntriesAreNeverKept) {
    const std::string metadata = Metadata("Cut", "com.example.cut", "1");
    const std::string good = Ipa(metadata, ImageBytes(wxBITMAP_TYPE_PNG, *wxRED));
    // A byte of the stored metadata changed: its checksum no longer holds.
    std::string damaged = good;
    // The opening tag is 8 characters long, so this turns Cut into Kut. Finding the text works
    // because entries are stored uncompressed. The result is still valid XML, so the checksum is
    // what gives the damage away.
    damaged[damaged.find("<string>Cut</string>") + 8] = 'K';
    Write("damaged.ipa", damaged);
    // Cut off in the middle of the metadata.
    Write("cut.ipa", good.substr(0, good.find("<string>Cut</string>")));
    // Metadata larger than any store's.
    Write("huge.ipa", Ipa(Metadata("Huge", "com.example.huge", "1", "<key>x</key><string>" +
                                                                    std::string(IpaMetadataLimit, 'x') + "</string>"),
                          ImageBytes(wxBITMAP_TYPE_PNG, *wxRED)));
    // True although nothing could be used: the result says that archives were found, not that they
    // were good.
    EXPECT_TRUE(LoadIpaAppInfo(m_apps, nullptr));
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(AppInfoCache.empty());
    // Nothing half-written stays behind to be trusted on the next run.
    EXPECT_TRUE(CacheFiles().empty()) << (CacheFiles().empty() ? "" : CacheFiles()[0]);
}

// The metadata of Huge.ipa is sound, yet without a usable icon it gets no row. The other archive
// must still be handled in the same run.
TEST_F(ExtractAppInfoTest, ArtworkBeyondAnyRealIconIsNotDecodedAndHalfExtractedEntriesGo) {
    // 16000 pixels square in some 750 KB: decoded, 770 MB and seconds.
    Write("Huge.ipa", Ipa(Metadata("Huge", "com.example.huge", "1"), testing_support::SolidPng(16000, 16000)));
    Write("Fine.ipa", Ipa(Metadata("Fine", "com.example.fine", "1"), ImageBytes(wxBITMAP_TYPE_PNG, *wxRED)));
    // And what an earlier run left half-extracted in the cache goes.
    ASSERT_TRUE(wxFileName::Mkdir(IpaCacheFolder(), 0700, wxPATH_MKDIR_FULL));
    const wxString left = IpaCacheFolder() + ".Old_iTunesArtwork.x1Y2z3";
    ASSERT_TRUE(testing_support::WriteBytes(left, "part"));
    const wxDateTime earlier = wxDateTime::Now() - wxTimeSpan::Hours(2);
    // Just the modification time is set back, so the leftover looks like one from an earlier run
    // and not like a file being written now.
    ASSERT_TRUE(wxFileName(left).SetTimes(nullptr, &earlier, nullptr));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(LoadIpaAppInfo(m_apps, nullptr));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    auto rows = Rows();
    // Uses count, because the index operator of the map would insert an empty row for a missing
    // key.
    EXPECT_EQ(rows.count("com.example.huge"), 0u);
    EXPECT_EQ(rows["com.example.fine"].iconWidth, 48);
    EXPECT_FALSE(wxFileName::FileExists(left));
}

TEST_F(ExtractAppInfoTest, WithoutArtworkAnAppIsLookedAtAgainAndASecondArchiveOnlyLinks) {
    Write("NoArt.ipa", Ipa(Metadata("No Art", "com.example.noart", "2"), ""));
    Write("First.ipa", Ipa(Metadata("Same", "com.example.same", "1"), ImageBytes(wxBITMAP_TYPE_PNG, *wxRED)));
    EXPECT_TRUE(LoadIpaAppInfo(m_apps, nullptr));
    // Written after the first run, so that First already holds the link when this archive with the
    // same identifier turns up.
    Write("Second.ipa", Ipa(Metadata("Same", "com.example.same", "1"), ImageBytes(wxBITMAP_TYPE_PNG, *wxBLUE)));
    EXPECT_TRUE(LoadIpaAppInfo(m_apps, nullptr));
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows["com.example.same"].url, "First");  // the second only fills an empty link
    EXPECT_EQ(rows.count("com.example.noart"), 0u);

    // The archive without artwork has no link: it is searched again on every run.
    AgeArchives();
    AppInfoCache.clear();
    // Even with archives older than the extracted files, at least one is opened again. This is the
    // price of an app without artwork, which never gets a row to remember it by.
    const int before = IpaArchivesOpened;
    EXPECT_TRUE(LoadIpaAppInfo(m_apps, nullptr));
    EXPECT_GT(IpaArchivesOpened, before);
    EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(ExtractAppInfoTest, AFolderWithoutArchivesGivesFalseAndTheProgressMovesByWholePercents) {
    // An empty folder and one that doesn't exist give the same false, and neither adds a row.
    EXPECT_FALSE(LoadIpaAppInfo(m_apps, nullptr));
    EXPECT_FALSE(LoadIpaAppInfo(m_home / "missing/", nullptr));
    EXPECT_TRUE(Rows().empty());

    // Keeps each value it is given and never asks to stop: Update and Pulse return true to go on.
    struct Recorder : ui::ProgressReporter {
        bool Update(int value, const wxString&) override {
            values.push_back(value);
            return true;
        }
        bool Pulse(const wxString&) override { return true; }
        bool WasCancelled() const override { return false; }
        int GetRange() const override { return 100; }
        std::vector<int> values;
    } progress;
    // The content is no zip at all, yet the progress moves, since it counts archives and not
    // successes.
    for (int i = 0; i < 8; ++i) Write("app" + std::to_string(i) + ".ipa", "not a zip");
    EXPECT_TRUE(LoadIpaAppInfo(m_apps, &progress));
    // With 8 archives one step is 12.5 percent, cut to a whole number: 1 of 8 gives 12, 3 of 8
    // gives 37, 7 of 8 gives 87. Neither 0 nor 100 is reported, so a caller mustn't wait for 100
    // to know that the work is done.
    EXPECT_EQ(progress.values, (std::vector<int>{12, 25, 37, 50, 62, 75, 87}));
}

}  // namespace
