#pragma once
// What a well-used phone's backup holds for the cleaner to find (iOS 4 to 9): message
// attachments and parts that sms.db no longer names, an attachment folder left empty, a picture
// and thumbnail that Photos.sqlite no longer names beside a thumbnail it does, and a file of each
// group of temporary files. The sample backups carry it; the cleaner's tests use it too.

#include "tests/support/BackupFixture.h"

namespace testing_support {

// Keys of the junk, for the tests.
extern const char* const kJunkPictureKey;  // MediaDomain/Library/SMS/Attachments/7a/03/…/IMG_0042.JPG (1280 x 960)
extern const char* const kJunkVoiceKey;    // …/Voice Memo.amr beside it
extern const char* const kJunkPhotoPath;   // Media/DCIM/100APPLE/IMG_0004.JPG (700 x 700) in the camera's domain

// Adds them to spec (nothing for a version outside 4 to 9), with the folders they need.
void AddCleaningSamples(BackupFixtureSpec& spec);

// Adds a stored file and, before it, the folders it needs that spec doesn't list yet.
void AddFileWithFolders(BackupFixtureSpec& spec, const std::string& domain, const std::string& path,
                        const std::string& content);

}  // namespace testing_support
