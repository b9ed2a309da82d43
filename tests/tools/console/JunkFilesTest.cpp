// What the clean dialog's pages offer, without windows: the two areas and the classification of
// their files, the six temporary-file groups, and the preview page of one file.

#include "tools/JunkFiles.h"
#include "tools/PanelClean.h"

#include "backup/BackupRecords.h"

#include <gtest/gtest.h>

#include <memory>

using namespace junk;

namespace {

struct Entry {
    const char* domain;
    const char* path;
    // Unix file modes: 0x81A4 is a regular file (octal 100644), 0x41ED a folder (040755) and
    // 0xA1ED a symbolic link (120755).
    uint16_t mode = 0x81A4;
    uint64_t size = 10;
};

// Builds the backup in memory, with no folder on disk. The entries keep their order, so entry i is
// m_files[i]; the tests below depend on this when they compare entryIndex or set a flag on
// m_files[0].
std::unique_ptr<CBackupDeviceInfo> MemoryBackup(int iosMajor, const std::vector<Entry>& entries) {
    auto backup = std::make_unique<CBackupDeviceInfo>();
    backup->m_iosMajor = iosMajor;
    backup->m_indexed = true;
    for (const Entry& e : entries) {
        auto entry = std::make_unique<CBackupFileInfo>();
        entry->SetDomain(wxString(e.domain));
        entry->SetRelativePath(wxString::FromUTF8(e.path));
        entry->SetMode(e.mode);
        entry->SetSize(e.size);
        backup->m_files.push_back(std::move(entry));
    }
    // Comes after the last entry is added, so that the index covers them all.
    backup->RebuildFileIndex();
    return backup;
}

// The page that lists a name (-1: neither) and the icon each page gives it.
struct AreaCase {
    Entry entry;
    // Both false means that neither page lists the file; its icon is then never compared and stays
    // 0.
    bool messages, camera;
    // In the cases below 5 goes with pictures, 6 with a video, 7 with sounds and 4 with everything
    // else.
    int icon;  // on the page that lists it
};

}  // namespace

// All cases go into one backup, so each page must pick its own files from among the others.
TEST(JunkFiles, EachPageListsItsAreaAndClassifiesByName) {
    // The near misses carry the rules. "Library/sms" fails because case counts in the folder name;
    // a folder and a link inside the area are skipped; the right path in HomeDomain isn't enough.
    // On the camera page Info.plist in .MISC is left out while NOTES.PLIST in 100APPLE is listed.
    const AreaCase cases[] = {
        {{"MediaDomain", "Library/SMS/Attachments/4f/15/G/IMG_0001.JPG"}, true, false, 5},
        {{"MediaDomain", "Library/sms/Attachments/4f/15/G/IMG_0002.JPG"}, false, false, 0},
        {{"MediaDomain", "Library/SMS"}, false, false, 0},
        {{"MediaDomain", "Library/SMS/Attachments/4f", 0x41ED}, false, false, 0},
        {{"MediaDomain", "Library/SMS/Attachments/4f/link.jpg", 0xA1ED}, false, false, 0},
        {{"HomeDomain", "Library/SMS/Drafts/x.jpg"}, false, false, 0},
        {{"MediaDomain", "Library/SMS/Parts/0a/12/3-1._preview"}, true, false, 5},
        {{"MediaDomain", "Library/SMS/Parts/0a/12/3-2.amr"}, true, false, 7},
        {{"MediaDomain", "Library/SMS/Parts/0a/12/IMG.JPG.part"}, true, false, 4},
        {{"MediaDomain", "Library/SMS/Parts/0a/12/notes.plist"}, true, false, 4},
        {{"CameraRollDomain", "Media/DCIM/100APPLE/IMG_0003.MOV"}, false, true, 6},
        {{"CameraRollDomain", "Media/DCIM/.MISC/Info.plist"}, false, false, 0},
        {{"CameraRollDomain", "Media/DCIM/100APPLE/NOTES.PLIST"}, false, true, 4},
        {{"CameraRollDomain", "Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_0001.JPG/5005.JPG"}, false, true, 5},
        {{"CameraRollDomain", "Media/PhotoData/Thumbnails/158x158.ithmb"}, false, false, 0},
        {{"CameraRollDomain", "Media/PhotoData/MetaData/DCIM/100APPLE/IMG_0001.BTH"}, false, true, 4},
        {{"MediaDomain", "Media/PhotoStreamsData/1/100APPLE/IMG_0100.JPG.tmp"}, false, true, 5},
        {{"MediaDomain", "Media/DCIM/100APPLE/IMG_0005.m4a"}, false, true, 7},
        {{"HomeDomain", "Media/DCIM/100APPLE/IMG_0006.JPG"}, false, false, 0},
    };
    std::vector<Entry> entries;
    for (const AreaCase& c : cases) entries.push_back(c.entry);
    auto backup = MemoryBackup(9, entries);
    for (JunkArea area : {JunkArea::Messages, JunkArea::CameraRoll}) {
        const std::vector<JunkFile> listed = ListJunkFiles(*backup, area, "");
        // Walks the listed files in step with the cases, which works because the list keeps the
        // order of the entries. It moves on only when the next listed file is case i.
        size_t at = 0;
        for (size_t i = 0; i < std::size(cases); ++i) {
            const bool expected = area == JunkArea::Messages ? cases[i].messages : cases[i].camera;
            // The size is tested first, so nothing is read past the end once all listed files are
            // used up.
            const bool shown = at < listed.size() && listed[at].entryIndex == int32_t(i);
            EXPECT_EQ(shown, expected) << cases[i].entry.path;
            if (!shown) continue;
            EXPECT_EQ(listed[at].icon, cases[i].icon) << cases[i].entry.path;
            EXPECT_EQ(listed[at].isImage, cases[i].icon == 5) << cases[i].entry.path;
            EXPECT_EQ(listed[at].name, wxString(cases[i].entry.domain) + "/" + cases[i].entry.path);
            ++at;
        }
        // Anything left over is a file listed twice, out of order or without a case.
        EXPECT_EQ(at, listed.size());
    }
    // A name holding ".JPG." is a picture on the camera page only.
    bool image = true;
    // The flag is true beforehand, so this also shows that the call writes false and doesn't
    // merely leave it alone.
    EXPECT_EQ(ClassifyJunkFile("MediaDomain/Library/SMS/Parts/a/IMG.JPG.part", JunkArea::Messages, &image), 4);
    EXPECT_FALSE(image);
    EXPECT_EQ(ClassifyJunkFile("MediaDomain/Library/SMS/Parts/a/IMG.JPG.part", JunkArea::CameraRoll, &image), 5);
    EXPECT_TRUE(image);
}

TEST(JunkFiles, ReferencedFilesAreNeverListedAndTheFilterIgnoresCase) {
    auto backup = MemoryBackup(9, {{"CameraRollDomain", "Media/DCIM/100APPLE/IMG_0001.JPG"},
                                   {"CameraRollDomain", "Media/DCIM/100APPLE/img_0002.jpg"},
                                   {"CameraRollDomain", "Media/DCIM/100APPLE/MOV_0003.MOV"}});
    // This name matches the filter "img" as well, so only the reference can keep it out. The third
    // file is unreferenced and fails on the filter alone, which leaves img_0002.jpg.
    backup->m_files[0]->SetReferenced(true);
    std::vector<wxString> names;
    for (const JunkFile& file : ListJunkFiles(*backup, JunkArea::CameraRoll, "img")) names.push_back(file.name);
    EXPECT_EQ(names, std::vector<wxString>{"CameraRollDomain/Media/DCIM/100APPLE/img_0002.jpg"});
}

TEST(JunkFiles, CacheGroupsSizeRegularFilesAndMarkBelowTheirFolders) {
    struct Case {
        Entry entry;
        int iosMajor;
        int sized;   // group whose size counts it, -1 none
        int marked;  // group that marks it, -1 none
    };
    // The first four cases show that the thumbnails' place depends on the version: MediaDomain
    // counts for 4 but not for 5, CameraRollDomain for 5 but not for 4.
    const Case cases[] = {
        {{"MediaDomain", "Media/PhotoData/Thumbnails/158x158.ithmb", 0x81A4, 100}, 4, CacheThumbnails, CacheThumbnails},
        {{"CameraRollDomain", "Media/PhotoData/Thumbnails/158x158.ithmb", 0x81A4, 100}, 4, -1, -1},
        {{"CameraRollDomain", "Media/DCIM/.THMB/IMG_1.THM", 0x81A4, 100}, 5, CacheThumbnails, CacheThumbnails},
        {{"MediaDomain", "Media/PhotoData/Thumbnails/158x158.ithmb", 0x81A4, 100}, 5, -1, -1},
        {{"HomeDomain", "Library/Cookies/Cookies.binarycookies", 0x81A4, 300}, 9, CacheCookies, CacheCookies},
        // Named like the folder: counted in the size, but marking needs the folder's "/".
        {{"HomeDomain", "Library/Cookies.plist", 0x81A4, 40}, 9, CacheCookies, -1},
        // A folder is marked with its group and never counted.
        {{"HomeDomain", "Library/Caches/com.apple.WebAppCache/Databases", 0x41ED, 4096}, 9, -1, CacheWebApp},
        {{"HomeDomain", "Library/Passes/Cards/p1.pkpass/.cache/logo.png", 0x81A4, 50}, 9, CachePasses, CachePasses},
        {{"HomeDomain", "Library/Passes/Cards/p2.pkpass/a.cache", 0x81A4, 50}, 9, -1, CachePasses},
        {{"HomeDomain", "Library/Passes/Cards/p3.pkpass/pass.json", 0x81A4, 50}, 9, -1, -1},
        {{"HomeDomain", "Library/SMS/Drafts/d1/composition.plist", 0x81A4, 20}, 9, CacheSmsDrafts, CacheSmsDrafts},
        {{"RootDomain", "Library/Caches/locationd/cache.plist", 0x81A4, 70}, 9, CacheLocation, CacheLocation},
        {{"WirelessDomain", "Library/Caches/locationd/cache.plist", 0x81A4, 70}, 9, -1, -1},
    };
    for (const Case& c : cases) {
        // A backup of this one file, so a group's total is either the file's size or 0.
        auto backup = MemoryBackup(c.iosMajor, {c.entry});
        const CacheGroupTotals totals = SizeCacheGroups(*backup);
        for (int group = 0; group < CacheGroupCount; ++group) {
            EXPECT_EQ(totals.bytes[size_t(group)], group == c.sized ? c.entry.size : 0u) << c.entry.path << " " << group;
            std::array<bool, CacheGroupCount> checked{};
            // Just one group is ticked per round, so a mark can be traced to that group.
            checked[size_t(group)] = true;
            // Marking never takes a mark away, so without this reset the mark of an earlier group
            // would still be there for the next ones.
            backup->m_files[0]->SetMarkedForRemoval(false);
            MarkCacheGroups(*backup, checked);
            EXPECT_EQ(backup->m_files[0]->MarkedForRemoval(), group == c.marked) << c.entry.path << " " << group;
        }
    }
}

// The file belongs to no group, so ticking them all marks nothing and returns 0. A mark set before
// the call has to survive it.
TEST(JunkFiles, MarkingTheGroupsNeverUnmarks) {
    auto backup = MemoryBackup(9, {{"HomeDomain", "Library/Preferences/a.plist"}});
    backup->m_files[0]->SetMarkedForRemoval(true);
    std::array<bool, CacheGroupCount> all;
    all.fill(true);
    EXPECT_EQ(MarkCacheGroups(*backup, all), 0u);
    EXPECT_TRUE(backup->m_files[0]->MarkedForRemoval());
}

TEST(CleanPreview, PicturesFitTheirBoxAndEveryTextIsEscaped) {
    struct Case {
        int width, height;
        const char* shown;
    };
    // A landscape picture is limited to 640 wide (1280x960 is halved), a portrait or square one to
    // 600 (1200x1600 is halved, 700x700 becomes 600x600). 300x200 fits and isn't enlarged. A null
    // text means that no picture may appear.
    for (const Case& c : {Case{1280, 960, "width=\"640\" height=\"480\""}, Case{1200, 1600, "width=\"600\" height=\"800\""},
                          Case{700, 700, "width=\"600\" height=\"600\""}, Case{300, 200, "width=\"300\" height=\"200\""},
                          // Of no size the header tells, or beyond any camera's: described, not decoded.
                          Case{-1, -1, nullptr}, Case{40000, 30000, nullptr}}) {
        CleanFileItem item;
        item.name = "CameraRollDomain/Media/DCIM/100APPLE/IMG_0001.JPG";
        item.isImage = true;
        item.width = c.width;
        item.height = c.height;
        const wxString page = CleanPreviewPage(item, item.name, "1/1/16 10:00", "1.2 MB", "/tmp/p/x IMG.JPG");
        if (c.shown)
            EXPECT_TRUE(page.Contains(c.shown)) << c.width << "x" << c.height << "\n" << page;
        else
            EXPECT_FALSE(page.Contains("<img")) << c.width << "x" << c.height << "\n" << page;
        // These are the picture's own dimensions, not the shown ones, and they are printed even
        // when there is no picture: -1 appears as -1.
        EXPECT_TRUE(page.Contains(wxString::Format("<strong>Width: </strong>%d<br><strong>Height: </strong>%d<br>",
                                                   c.width, c.height)));
        // The link to the file comes and goes with the picture. The space in its path must be
        // written as %20 to form a valid URL.
        EXPECT_EQ(page.Contains("<a href=\"file:///tmp/p/x%20IMG.JPG\">"), c.shown != nullptr) << page;
    }

    CleanFileItem named;
    // Holds both tags and a quote, so it tests escaping in text. isImage keeps its default; the
    // page for sounds and videos is expected instead.
    named.name = "MediaDomain/Library/SMS/Attachments/4f/15/G/<b>bold</b>\".m4a";
    // The date text and the file's path carry markup too, since neither may reach the page as it
    // is.
    const wxString page = CleanPreviewPage(named, named.name, "<i>", "10", "/tmp/p/a\"b.m4a");
    EXPECT_FALSE(page.Contains("<b>")) << page;
    EXPECT_FALSE(page.Contains("<i>")) << page;
    EXPECT_TRUE(page.Contains("&lt;b&gt;bold&lt;/b&gt;&quot;.m4a")) << page;
    EXPECT_TRUE(page.Contains("This is an audio/video file")) << page;
    // A bare quote would end the attribute that holds the path, and the rest of the name would be
    // read as markup.
    EXPECT_FALSE(page.Contains("a\"b")) << page;
}
