/*
 * Fills a backup spec with a camera roll, voicemail, voice memos and an app's own media. The tools
 * first make the files in the work folder; their bytes are then read back and stored in spec by
 * domain and path. The database rows name the same files, so a name or size changed in one place
 * has to be changed in the other.
 */
#include "tests/support/MediaSamples.h"

#include "tests/support/DeviceDatabaseFixture.h"
#include "tests/support/MediaDatabaseFixture.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestFiles.h"

namespace testing_support {

bool AddMediaSamples(BackupFixtureSpec& spec, const wxString& work) {
    // The chain stops at the first tool that fails, and spec isn't touched before the check below,
    // so a false result leaves it as it was.
    const bool ok = MakeImage("-size 640x480 plasma:fractal -seed 7", work + "/IMG_0001.JPG") &&
                    MakeHeic(480, 640, work + "/IMG_0002.HEIC") &&
                    MakeMedia("-f lavfi -i \"testsrc2=size=640x360:rate=5:duration=12\" -f lavfi -i sine=duration=12 "
                              "-c:v mpeg4 -q:v 6 -c:a aac -shortest",
                              work + "/IMG_0003.MOV") &&
                    MakeMedia("-f lavfi -i sine=frequency=440:duration=4 -c:a aac", work + "/memo.m4a") &&
                    MakeImage("-size 64x64 xc:orange", work + "/cover.png");
    if (!ok) return false;
    // stoi stops at the first dot, so "12.4.1" gives 12; a version that doesn't start with a
    // number throws.
    const int major = std::stoi(spec.productVersion);
    const std::string jpg = ReadBytes(work + "/IMG_0001.JPG");
    const std::string heic = ReadBytes(work + "/IMG_0002.HEIC");
    const std::string mov = ReadBytes(work + "/IMG_0003.MOV");
    const std::string m4a = ReadBytes(work + "/memo.m4a");
    // Remove the stub picture the base sample carries at the same place.
    for (auto it = spec.files.begin(); it != spec.files.end();)
        it = it->path == "Media/DCIM/100APPLE/IMG_0001.JPG" ? spec.files.erase(it) : it + 1;

    const std::string dcimDomain = major <= 4 ? "MediaDomain" : "CameraRollDomain";
    AddStoredFile(spec, dcimDomain, "Media/DCIM/100APPLE/IMG_0001.JPG", jpg);
    AddStoredFile(spec, dcimDomain, "Media/DCIM/100APPLE/IMG_0002.HEIC", heic);
    AddStoredFile(spec, dcimDomain, "Media/DCIM/100APPLE/IMG_0003.MOV", mov);
    if (major > 3) {
        // Sizes and file names repeat those of the files made above. The first two assets belong
        // to moment 1, Edinburgh; the video has 0 and so no moment.
        const std::vector<PhotoAsset> assets = {
            {1, 0, "Arthur's Seat", 494000000, 640, 480, "DCIM/100APPLE", "IMG_0001.JPG", 1},
            {2, 0, "Portrait", 494100000, 480, 640, "DCIM/100APPLE", "IMG_0002.HEIC", 1},
            {3, 1, "Fireworks", 494200000, 640, 360, "DCIM/100APPLE", "IMG_0003.MOV", 0}};
        const std::string photos = SqliteDatabaseBytes(PhotosDatabaseSql(major, assets, {{1, "Edinburgh"}}));
        const std::string domain = major == 4 ? "MediaDomain" : "CameraRollDomain";
        AddStoredFile(spec, domain, "Media/PhotoData/Photos.sqlite", photos);
    }
    // Both voicemails get the same bytes; the durations of 21 and 8 in the database aren't
    // measured from them.
    const std::string amr = "#!AMR\n" + std::string(320, '\x3c');
    // The row keys are the names of the sound files: mail 1 is in 1.amr. The second mail expires
    // 2592000 seconds, or 30 days, after its date.
    AddStoredFile(spec, "HomeDomain", "Library/Voicemail/voicemail.db",
                       SqliteDatabaseBytes(VoicemailDatabaseSql(
                           {{1, 1473841800, "+447700900123", "+447700900123", 21, 0, 3},
                            {2, 1473928200, "+15550100", "+15550100", 8, 1476520200, 2}})));
    AddStoredFile(spec, "HomeDomain", "Library/Voicemail/1.amr", amr);
    AddStoredFile(spec, "HomeDomain", "Library/Voicemail/2.amr", amr);
    // The callers' names come from the sample address book (Ann Lee is among its people).
    AddStoredFile(spec, "MediaDomain", "Media/Recordings/Recordings.db",
                       SqliteDatabaseBytes(RecordingsDatabaseSql(
                           {{1, 4, "", 495000000, 4.2, "/var/mobile/Media/Recordings/20160914 083000.m4a"},
                            {2, 7, "Choir practice", 495100000, 4.0, "/var/mobile/Media/Recordings/choir.m4a"}})));
    // The memo rows hold the device's full path; its part from Media/ on is the path stored here.
    AddStoredFile(spec, "MediaDomain", "Media/Recordings/20160914 083000.m4a", m4a);
    AddStoredFile(spec, "MediaDomain", "Media/Recordings/choir.m4a", m4a);
    AddStoredFile(spec, "AppDomain-com.example.notebook", "Documents/song.m4a", m4a);
    AddStoredFile(spec, "AppDomain-com.example.notebook", "Documents/cover.png", ReadBytes(work + "/cover.png"));
    return true;
}

}  // namespace testing_support
