/*
 * Adds files to a backup spec that a cleaning feature can find: message attachments, a camera
 * photo, thumbnails, caches, cookies and drafts. Files go through one helper that first lists the
 * missing parent folders, and the iOS version decides which files are added and which domain holds
 * the photos.
 */
#include "tests/support/CleaningSamples.h"

#include "tests/support/MessagesFixture.h"

#include <algorithm>

namespace testing_support {

const char* const kJunkPictureKey = "MediaDomain/Library/SMS/Attachments/7a/03/0D3B9E64-51A7-4C2B-8F0E-6A1D2C3B4E5F/IMG_0042.JPG";
const char* const kJunkVoiceKey = "MediaDomain/Library/SMS/Attachments/7a/03/0D3B9E64-51A7-4C2B-8F0E-6A1D2C3B4E5F/Voice Memo.amr";
// A path without its domain, unlike the two keys above, because the domain of the camera roll
// depends on the version.
const char* const kJunkPhotoPath = "Media/DCIM/100APPLE/IMG_0004.JPG";

namespace {

bool Listed(const BackupFixtureSpec& spec, const std::string& domain, const std::string& path) {
    return std::any_of(spec.files.begin(), spec.files.end(),
                       [&](const FixtureStoredFile& file) { return file.domain == domain && file.path == path; });
}

// Lists each part of the path that ends before a slash, outermost first: "a/b/c.txt" gives "a" and
// "a/b". A trailing slash makes the last name a folder too. Folders already listed for the domain
// are skipped.
void AddFolders(BackupFixtureSpec& spec, const std::string& domain, const std::string& path) {
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (!Listed(spec, domain, path.substr(0, slash))) spec.files.push_back({domain, path.substr(0, slash), "", true});
}

// Cuts off the domain, which is everything up to the first slash.
std::string PathOf(const char* key) {
    const std::string text = key;
    return text.substr(text.find('/') + 1);
}

}  // namespace

// Only folders are checked for duplicates; the file is appended regardless, so a path given twice
// is listed twice.
void AddFileWithFolders(BackupFixtureSpec& spec, const std::string& domain, const std::string& path,
                        const std::string& content) {
    AddFolders(spec, domain, path);
    spec.files.push_back({domain, path, content});
}

void AddCleaningSamples(BackupFixtureSpec& spec) {
    // "9.3.5" gives 9. A version that does not begin with a number makes stoi throw.
    const int major = std::stoi(spec.productVersion);
    if (major < 4 || major > 9) return;
    const std::string media = "MediaDomain";
    const std::string camera = major <= 4 ? "MediaDomain" : "CameraRollDomain";
    const std::string picture = PathOf(kJunkPictureKey);
    AddFileWithFolders(spec, media, picture, JpegBytes(1280, 960, 180, 60, 90));
    // The preview's name is the picture's without its extension: "IMG_0042-preview-right.jpg".
    AddFileWithFolders(spec, media, picture.substr(0, picture.rfind('.')) + "-preview-right.jpg",
                       JpegBytes(160, 120, 180, 60, 90));
    AddFileWithFolders(spec, media, PathOf(kJunkVoiceKey), "#!AMR\n" + std::string(1600, '\x3c'));
    if (major <= 5) AddFileWithFolders(spec, media, "Library/SMS/Parts/0c/07/9-1.jpg", JpegBytes(320, 240, 60, 150, 80));
    // A conversation deleted with its attachment left its two folders behind, empty.
    AddFolders(spec, media, "Library/SMS/Attachments/3f/03/9C2E4A1B-7D3F-4E5A-B6C7-D8E9F0A1B2C3/");

    AddFileWithFolders(spec, camera, kJunkPhotoPath, JpegBytes(700, 700, 70, 90, 160));
    AddFileWithFolders(spec, camera, "Media/DCIM/.MISC/Info.plist", "<plist/>");
    // The first thumbnail belongs to the photo added above and has its colours; the second is for
    // IMG_0001, which is not added here.
    if (major >= 7) {
        AddFileWithFolders(spec, camera, "Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_0004.JPG/5005.JPG",
                           JpegBytes(120, 120, 70, 90, 160));
        AddFileWithFolders(spec, camera, "Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_0001.JPG/5005.JPG",
                           JpegBytes(160, 120, 90, 90, 90));
    }

    // The count and character form keeps all 6000 zero bytes, where a C string would end at the
    // first.
    AddFileWithFolders(spec, camera, "Media/PhotoData/Thumbnails/158x158.ithmb", std::string(6000, '\0'));
    AddFileWithFolders(spec, "HomeDomain", "Library/Caches/com.apple.WebAppCache/ApplicationCache.db",
                       std::string(3000, 'w'));
    AddFileWithFolders(spec, "HomeDomain", "Library/Passes/Cards/pass.9f2c.pkpass/.cache/logo.png",
                       PngBytes(32, 32, 200, 40, 40));
    AddFileWithFolders(spec, "HomeDomain", "Library/Cookies/Cookies.binarycookies", std::string(900, 'c'));
    AddFileWithFolders(spec, "HomeDomain", "Library/SMS/Drafts/+447700900456/composition.plist", "<plist/>");
    AddFileWithFolders(spec, "RootDomain", "Library/Caches/locationd/consolidated.db", std::string(5000, 'l'));
}

}  // namespace testing_support
