#pragma once
// The media databases of a device as SQL: Photos.sqlite of each schema generation (Photo up to
// iOS 4, ZGENERICASSET for iOS 5 to 13 with ZMOMENT from iOS 7, ZASSET from iOS 14),
// voicemail.db and Recordings.db. The address book the caller look-up reads is AddressBookFixture's.

#include <string>
#include <vector>

namespace testing_support {

struct PhotoAsset {
    long key;
    int kind;           // 0 photo, 1 video
    std::string title;  // ZTITLE (iOS 5 and 6) or Photo.title
    double created;     // seconds since 2001
    int width, height;
    std::string directory, fileName;
    long moment = 0;    // ZMOMENT key, 0 for NULL
};
struct PhotoMoment {
    long key;
    std::string title;  // empty: NULL
};
std::string PhotosDatabaseSql(int iosMajor, const std::vector<PhotoAsset>& assets,
                              const std::vector<PhotoMoment>& moments = {});

struct Voicemail {
    long key;
    long long date;
    std::string sender, callback;
    int duration;
    long long expiration;
    int flags;
};
std::string VoicemailDatabaseSql(const std::vector<Voicemail>& mails);

struct VoiceMemo {
    long key;
    int labelPreset;
    std::string customLabel;  // empty: NULL
    double date, duration;
    std::string path;
};
std::string RecordingsDatabaseSql(const std::vector<VoiceMemo>& memos);

}  // namespace testing_support
