#pragma once
// The media of the sample backups: a camera roll (Photos.sqlite of the backup's generation, or
// the DCIM folder of iOS 3) with real JPEG, HEIC and video files, voicemail (its callers in
// the sample address book), voice memos, and other media files.

#include "tests/support/BackupFixture.h"

namespace testing_support {

// Adds them to spec, made by the media tools into work; false when a tool failed.
bool AddMediaSamples(BackupFixtureSpec& spec, const wxString& work);

}  // namespace testing_support
