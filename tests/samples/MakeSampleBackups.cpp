// Writes one sample backup of each layout into the folder given on the command line, for opening
// in the program by hand: iOS 3 (per-file), iOS 9 (Manifest.mbdb), iOS 9 encrypted with a known
// password, iOS 12 (Manifest.db), iOS 5, the backups of WindowSampleBackups() and iOS 3 encrypted
// with the same password (asked at start). Each folder is
// named by its device's identifier, as iTunes names backup folders.

#include "tests/support/BackupFixture.h"
#include "tests/support/CleaningSamples.h"
#include "tests/support/MediaSamples.h"
#include "tests/support/MessagesFixture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowSamples.h"

#include <wx/filename.h>
#include <wx/init.h>

#include <cstdio>
#include <string>

using namespace testing_support;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    wxInitializer init(argc, argv);
    if (!init.IsOk()) return 2;
    const wxString root = wxFileName::DirName(wxString::FromUTF8(argv[1])).GetPath();

    int failures = 0;
    TempDir work;
    std::vector<SampleBackup> samples = SampleBackups();
    for (SampleBackup& extra : WindowSampleBackups()) samples.push_back(extra);
    samples.push_back(EncryptedOldSample());
    samples.push_back(LongTextsSample());
    for (SampleBackup& sample : samples) {
        if (!AddMediaSamples(sample.spec, work.Path()))
            std::fprintf(stderr, "%s: the media tools failed; no media added\n", sample.description.c_str());
        AddCleaningSamples(sample.spec);
        LeaveOutStoredData(sample.spec);
        const wxString folder = root + "/" + wxString::FromUTF8(sample.spec.uniqueIdentifier.c_str()).Lower();
        std::string reason;
        if (WriteBackupFixture(folder, sample.spec, &reason)) {
            std::printf("%s\n    %s\n", sample.description.c_str(), static_cast<const char*>(folder.utf8_str()));
        } else {
            std::fprintf(stderr, "%s: %s\n", sample.description.c_str(), reason.c_str());
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
