// An .ipa archive of the desktop library: its root entries "iTunesMetadata.plist" and
// "iTunesArtwork" extracted into the cache, and the metadata read for the app's store details.
#include "backup/BackupRecords.h"
#include "device/ExtractAppInfo.h"
#include "fuzz/support/FuzzSupport.h"

#include <wx/filename.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const wxString folder = fuzzing::EmptyFolder("ipa");
    const wxString archive = fuzzing::WriteInput("ipa/app.ipa", data, size);
    const wxString prefix = folder + "/cache";
    // Each input is extracted afresh: a cache file newer than the archive would be reused.
    wxRemoveFile(prefix + "_iTunesMetadata.plist");
    wxRemoveFile(prefix + "_iTunesArtwork");
    if (ReadIpaMetadata(archive, prefix) != 0 && wxFileName::FileExists(prefix + "_iTunesMetadata.plist")) {
        CBackupAppInfo app;
        ParseIpaMetadata(app, prefix + "_iTunesMetadata.plist");
    }
    ReadIpaArtwork(archive, prefix);
    fuzzing::TakeMessageCount();
    return 0;
}
