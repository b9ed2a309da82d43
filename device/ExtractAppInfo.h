#pragma once
// App information from the .ipa archives of the desktop iTunes library: each archive's
// "iTunesMetadata.plist" and "iTunesArtwork" are extracted into a cache folder, the app is stored
// with a 48 x 48 PNG icon in T_AppCache and joins AppInfoCache. Archives, their entries and the
// metadata are outside input: entries are read with a size cap and written under a temporary
// name renamed over the cache file only when whole, so a cut-off cache file is never used.

#include <wx/string.h>

#include <atomic>

class CBackupAppInfo;
namespace ui {
class ProgressReporter;
}

// The largest metadata and artwork entries extracted.
constexpr size_t IpaMetadataLimit = size_t(4) << 20;
constexpr size_t IpaArtworkLimit = size_t(16) << 20;

// Scans the .ipa archives of appDir (ending with the path separator) into T_AppCache and
// AppInfoCache (whose table rows LoadAppCacheRows read at start-up), then lets the backup store
// name apps from the known ones. False when appDir holds no .ipa file.
bool LoadIpaAppInfo(const wxString& appDir, ui::ProgressReporter* progress);

// Hands the known apps (the archives' store data first) to the backup store, which names a
// backup's app without a display name after them. LoadIpaAppInfo does it; a run without a
// library to scan calls it alone.
void ShareKnownApps();

// Extracts the archive's root entry "iTunesMetadata.plist" to prefix + "_iTunesMetadata.plist":
// 0 the archive can't be read or the entry can't be written, 1 extracted or not in the archive,
// 2 the cache file is there and not older than the archive (the archive is not opened).
int ReadIpaMetadata(const wxString& ipaPath, const wxString& prefix);

// The same for "iTunesArtwork"; true when prefix + "_iTunesArtwork" is there afterwards and no
// step failed.
bool ReadIpaArtwork(const wxString& ipaPath, const wxString& prefix);

// Reads the metadata property list at path (binary or XML) into info; false when it can't be
// read.
bool ParseIpaMetadata(CBackupAppInfo& info, const wxString& path);

// The same on the metadata's XML text: keys in any case, values as written, dates as UTC.
void ParseIpaMetadataXml(CBackupAppInfo& info, const wxString& xml);

// The folder of the extracted files (in the program's folder, so they last between runs; they
// hold the user's store account), ending with the separator.
wxString IpaCacheFolder();

// Archives opened since the start (tests).
extern std::atomic<int> IpaArchivesOpened;
