#pragma once
// What the clean dialog's pages offer, free of windows: the unreferenced files of the two junk
// pages with their classification, and the six groups of temporary files with their sizes and
// the entries they take.

#include <wx/string.h>

#include <array>
#include <cstdint>
#include <vector>

class CBackupDeviceInfo;
class CBackupFileInfo;

namespace junk {

enum class JunkArea { Messages, CameraRoll };

// Whether an entry lies in the page's area: a regular file of the page's domains whose relative
// path begins with one of its folders (exact, case-sensitive).
bool InJunkArea(const CBackupFileInfo& entry, JunkArea area);

// The list image of a file (5 image, 6 movie, 7 sound, 4 anything else) by its name; isImage
// receives whether the preview shows it as a picture.
int ClassifyJunkFile(const wxString& name, JunkArea area, bool* isImage);

struct JunkFile {
    int32_t entryIndex = 0;
    wxString name;  // domain + "/" + relative path
    int64_t size = 0;
    uint32_t modified = 0;  // seconds since 1970, UTC
    int icon = 4;
    bool isImage = false;
};

// The area's files whose referenced flag is clear, in entry order; the camera page leaves out
// names ending in ".plist". A filter (already lower case) keeps the names whose lower case
// holds it.
std::vector<JunkFile> ListJunkFiles(const CBackupDeviceInfo& backup, JunkArea area, const wxString& filter);

// The groups of the "Temporary Files" page, in the order of its check boxes.
enum CacheGroup { CacheThumbnails, CacheWebApp, CachePasses, CacheCookies, CacheSmsDrafts, CacheLocation, CacheGroupCount };
extern const char* const kCacheGroupNames[CacheGroupCount];

struct CacheGroupTotals {
    std::array<uint64_t, CacheGroupCount> bytes{};
    std::array<uint32_t, CacheGroupCount> files{};
};
CacheGroupTotals SizeCacheGroups(const CBackupDeviceInfo& backup);

// Marks for removal every entry (folders too) of the checked groups; nothing is unmarked.
// Returns how many entries it marked.
size_t MarkCacheGroups(CBackupDeviceInfo& backup, const std::array<bool, CacheGroupCount>& checked);

}  // namespace junk
