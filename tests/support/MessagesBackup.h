#pragma once
// Backups with the sample messages for the messages view's tests and benchmark, loaded as the
// program loads them.

#include <wx/string.h>

#include <memory>

class CBackupDeviceInfo;

namespace testing_support {

// A backup of iosMajor in folder with the sample messages (per-file layout for iOS 3, Manifest.mbdb
// to iOS 9, Manifest.db from iOS 10), loaded; null (and a test failure) when that fails.
std::unique_ptr<CBackupDeviceInfo> WriteMessagesBackup(const wxString& folder, int iosMajor);
// Loads a backup folder as the program does; null (and a test failure) when it can't.
std::unique_ptr<CBackupDeviceInfo> LoadBackupFolder(const wxString& folder);

}  // namespace testing_support
