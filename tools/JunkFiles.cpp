/*
 * Decides from an entry's domain, path and kind which files the clean pages offer and which
 * entries a cleaning takes. Two separate paths run through it: ListJunkFiles picks unreferenced
 * files with InJunkArea and classifies them by name, while SizeCacheGroups and MarkCacheGroups run
 * the entries through one table of path prefixes. That table is built for the backup's iOS
 * version, and TestedDomain must agree with it. Only MarkCacheGroups changes the backup, and only
 * by setting removal marks.
 */
#include "tools/JunkFiles.h"

#include "backup/BackupRecords.h"
#include "backup/TextHelpers.h"

#include <string_view>

namespace junk {

// In the order of the CacheGroup enum, whose values index it; a new group needs its name at the
// same position.
const char* const kCacheGroupNames[CacheGroupCount] = {"Camera Roll Thumbnails", "Web App Cache", "Passes Cache",
                                                       "Cookies",                "SMS Drafts",    "Location Cache"};

namespace {

// Any of the domains combines with any of the folders; they are not pairs.
struct Area {
    std::vector<const char*> domains;
    std::vector<std::string_view> folders;
};

// The folders end in a slash, so "Library/SMS/" does not take in a neighbour such as
// "Library/SMSx/other".
const Area& AreaOf(JunkArea area) {
    static const Area messages{{"MediaDomain"}, {"Library/SMS/"}};
    static const Area camera{{"MediaDomain", "CameraRollDomain"},
                             {"Media/DCIM/", "Media/PhotoData/MetaData/", "Media/PhotoData/Thumbnails/V2/",
                              "Media/PhotoStreamsData/"}};
    return area == JunkArea::Messages ? messages : camera;
}

bool EndsWithAny(const wxString& ext, std::initializer_list<const char*> endings) {
    for (const char* ending : endings)
        if (ext == ending) return true;
    return false;
}

// One group's prefixes: the sizing column, and the marking column (with the trailing "/"). Passes
// also need ".cache/" (sizing) or ".cache" (marking) past the key's first character.
struct GroupRule {
    // The index into the totals and the check boxes, which is not the rule's position in the
    // table.
    int group;
    std::vector<wxString> sizing;
    // With the trailing slash a folder's own entry, such as "HomeDomain/Library/Cookies", is not
    // marked, but everything below it is, subfolders included.
    std::vector<wxString> marking;
    const char* sizingHolds = nullptr;
    const char* markingHolds = nullptr;
};

// The table's order, which the tests follow.
std::vector<GroupRule> GroupRules(int iosMajor) {
    // The thumbnails' domain changes after iOS 4. TestedDomain makes the same choice, and the two
    // must change together or the thumbnails are never reached.
    const wxString thumbs = iosMajor <= 4 ? "MediaDomain" : "CameraRollDomain";
    return {
        {CacheThumbnails,
         {thumbs + "/Media/DCIM/.THMB", thumbs + "/Media/PhotoData/Thumbnails"},
         {thumbs + "/Media/DCIM/.THMB/", thumbs + "/Media/PhotoData/Thumbnails/"}},
        {CacheWebApp, {"HomeDomain/Library/Caches/com.apple.WebAppCache"}, {"HomeDomain/Library/Caches/com.apple.WebAppCache/"}},
        {CacheCookies, {"HomeDomain/Library/Cookies"}, {"HomeDomain/Library/Cookies/"}},
        {CachePasses, {"HomeDomain/Library/Passes/Cards/"}, {"HomeDomain/Library/Passes/Cards/"}, ".cache/", ".cache"},
        {CacheSmsDrafts, {"HomeDomain/Library/SMS/Drafts"}, {"HomeDomain/Library/SMS/Drafts/"}},
        {CacheLocation, {"RootDomain/Library/Caches/locationd"}, {"RootDomain/Library/Caches/locationd/"}},
    };
}

bool Matches(const wxString& key, const std::vector<wxString>& prefixes, const char* holds) {
    bool begins = false;
    for (const wxString& prefix : prefixes) begins = begins || key.StartsWith(prefix);
    // Find gives -1 when the text is absent, so 1 or more means found past the first character. In
    // "HomeDomain/Library/Passes/Cards/a.cache/x" the text ".cache/" is found at 33. The folder
    // "a.cache" itself passes only the marking test, which has no slash.
    return begins && (!holds || key.Find(holds) >= 1);
}

// A quick test that spares most other domains the building of a key and the prefix search. At iOS
// 4 it lets MediaDomain through, at iOS 5 CameraRollDomain instead.
bool TestedDomain(const CBackupFileInfo& entry, int iosMajor) {
    const wxString& domain = entry.Domain();
    return domain == wxS("HomeDomain") || domain == wxS("RootDomain") ||
           domain == (iosMajor <= 4 ? wxS("MediaDomain") : wxS("CameraRollDomain"));
}

}  // namespace

bool InJunkArea(const CBackupFileInfo& entry, JunkArea area) {
    // Only regular files count, so folders are never listed as junk.
    if (entry.Kind() != 0x8000) return false;
    const std::string_view path = entry.RelativePathUtf8();
    if (path.empty()) return false;
    const Area& rule = AreaOf(area);
    bool inDomain = false;
    for (const char* domain : rule.domains) inDomain = inDomain || entry.Domain() == domain;
    if (!inDomain) return false;
    // substr stops at the end of a shorter path, so such a path just compares unequal.
    for (std::string_view folder : rule.folders)
        if (path.substr(0, folder.size()) == folder) return true;
    return false;
}

int ClassifyJunkFile(const wxString& name, JunkArea area, bool* isImage) {
    const wxString lower = name.Lower();
    // The last four characters, dot included for three-letter endings: "IMG_1.JPG" gives ".jpg"
    // and icon 5.
    const wxString ext = lower.Right(4);
    int icon = 4;
    bool image = false;
    if (EndsWithAny(ext, {".jpg", ".png", ".nef", ".gif", ".bmp", "view"})) {
        icon = 5;
        image = true;
    } else if (EndsWithAny(ext, {".m4v", ".mp4", ".mov"})) {
        icon = 6;
    } else if (EndsWithAny(ext, {".mp3", ".m4a", ".amr", ".aac"})) {
        icon = 7;
    } else if (area == JunkArea::CameraRoll && (lower.Contains(".jpg.") || lower.Contains(".png."))) {
        icon = 5;
        image = true;
    }
    // The caller may pass null when only the icon matters.
    if (isImage) *isImage = image;
    return icon;
}

std::vector<JunkFile> ListJunkFiles(const CBackupDeviceInfo& backup, JunkArea area, const wxString& filter) {
    std::vector<JunkFile> files;
    for (size_t i = 0; i < backup.m_files.size(); ++i) {
        const CBackupFileInfo& entry = *backup.m_files[i];
        // Relies on the referenced flags being set beforehand; without an analysis, files in use
        // would be listed too.
        if (!InJunkArea(entry, area) || entry.Referenced()) continue;
        const wxString name = entry.FileIndexKey();
        if (area == JunkArea::CameraRoll && name.EndsWith(".plist")) continue;
        if (!filter.empty() && !name.Lower().Contains(filter)) continue;
        JunkFile file;
        // A position in m_files, valid only while that list keeps its order and length.
        file.entryIndex = int32_t(i);
        file.name = name;
        file.size = int64_t(entry.Size());
        file.modified = entry.ModifiedTime();
        file.icon = ClassifyJunkFile(name, area, &file.isImage);
        files.push_back(std::move(file));
    }
    return files;
}

CacheGroupTotals SizeCacheGroups(const CBackupDeviceInfo& backup) {
    CacheGroupTotals totals;
    const std::vector<GroupRule> rules = GroupRules(backup.m_iosMajor);
    for (const auto& entry : backup.m_files) {
        if (entry->Kind() != 0x8000 || !TestedDomain(*entry, backup.m_iosMajor)) continue;
        const wxString key = entry->FileIndexKey();
        for (const GroupRule& rule : rules) {
            if (!Matches(key, rule.sizing, rule.sizingHolds)) continue;
            totals.bytes[size_t(rule.group)] = SaturatingAdd(totals.bytes[size_t(rule.group)], entry->Size());
            ++totals.files[size_t(rule.group)];
            // The first matching rule takes the file, so no file is counted in two groups.
            break;
        }
    }
    return totals;
}

// Unlike the sizing, this has no test of the kind, so folders below a group's path are marked as
// well.
size_t MarkCacheGroups(CBackupDeviceInfo& backup, const std::array<bool, CacheGroupCount>& checked) {
    size_t marked = 0;
    const std::vector<GroupRule> rules = GroupRules(backup.m_iosMajor);
    for (auto& entry : backup.m_files) {
        if (!TestedDomain(*entry, backup.m_iosMajor)) continue;
        const wxString key = entry->FileIndexKey();
        for (const GroupRule& rule : rules) {
            // An unchecked group is passed over without ending the search, so a later checked one
            // could still take the entry.
            if (!checked[size_t(rule.group)] || !Matches(key, rule.marking, rule.markingHolds)) continue;
            // Counts only new marks: of 5 matching entries with 2 marked before, the result is 3.
            if (!entry->MarkedForRemoval()) ++marked;
            entry->SetMarkedForRemoval(true);
            break;
        }
    }
    return marked;
}

}  // namespace junk
