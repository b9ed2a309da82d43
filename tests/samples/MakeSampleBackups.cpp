// Writes one sample backup of each layout into the folder given on the command line, for opening
// in the program by hand: iOS 3 (per-file), iOS 9 (Manifest.mbdb), iOS 9 encrypted with a known
// password, and iOS 12 (Manifest.db). Each folder is named by its device's identifier, as
// iTunes names backup folders.

#include "tests/support/BackupFixture.h"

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

    struct Sample {
        const char* what;
        BackupFixtureSpec spec;
    };
    Sample samples[] = {
        {"iOS 3.1.3, per-file layout", SampleSpec(BackupLayout::PerFile)},
        {"iOS 9.3.5, Manifest.mbdb", SampleSpec(BackupLayout::Mbdb)},
        {"iOS 9.3.5, Manifest.mbdb, encrypted (password \"morvath\")", SampleSpec(BackupLayout::Mbdb)},
        {"iOS 12.4.1, Manifest.db", SampleSpec(BackupLayout::ManifestDb)},
    };
    samples[2].spec.password = "morvath";
    samples[2].spec.deviceName = samples[2].spec.displayName = "Dev's iPhone 6s (encrypted)";
    samples[2].spec.uniqueIdentifier = "E4B0F1C2D3A4958677F8E9D0C1B2A3948576E5F4";

    int failures = 0;
    for (const Sample& sample : samples) {
        const wxString folder = root + "/" + wxString::FromUTF8(sample.spec.uniqueIdentifier.c_str()).Lower();
        std::string reason;
        if (WriteBackupFixture(folder, sample.spec, &reason)) {
            std::printf("%s\n    %s\n", sample.what, static_cast<const char*>(folder.utf8_str()));
        } else {
            std::fprintf(stderr, "%s: %s\n", sample.what, reason.c_str());
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
