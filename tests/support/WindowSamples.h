#pragma once
// Sample backups of what the window meets in real backups beyond the basic samples, for opening
// by hand (tests/make-sample-backups writes them after SampleBackups()).

#include "tests/support/BackupFixture.h"

#include <vector>

namespace testing_support {

// An iOS 10 backup (Manifest.db) whose notes live only in NoteStore.sqlite, as from iOS 9 on, and
// whose sms.db holds a long history beside the sample conversations: a file larger than the
// size from which copying it shows a progress dialog (9 MB).
std::vector<SampleBackup> WindowSampleBackups();

// Once the media are in (AddMediaSamples): what a device left out of the iOS 10 sample, its
// camera roll's HEIC picture, listed in the index and in Photos.sqlite but not stored. Other
// specs are left as they are.
void LeaveOutStoredData(BackupFixtureSpec& spec);

// sms.db bytes of generation C (iOS 6 and later) with one more conversation of count messages
// from handle, each about length characters long.
std::string WithLongHistory(const std::string& smsDb, const std::string& handle, int count, int length);

}  // namespace testing_support
