// A backup folder as the program opens it (LoadBackupInfo): Status.plist, Info.plist and
// Manifest.plist, then the index they lead to. The folders are the test fixture's sample backups
// of every layout (one encrypted); the first byte picks the folder and which of the three plists
// the rest of the input replaces. Each plist's size limit is lowered to a little above the
// samples', so that inputs reach past it.
#include "backup/BackupRecords.h"
#include "backup/PlistLimits.h"
#include "fuzz/support/FuzzSupport.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/TestFiles.h"

#include <wx/filename.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
namespace ts = testing_support;

struct Folder {
    wxString path;
    std::string plists[3];  // as written, to put back after each input
};
std::vector<Folder> g_folders;
const char* const kNames[3] = {"Status.plist", "Info.plist", "Manifest.plist"};

void Prepare() {
    struct Kind {
        ts::BackupLayout layout;
        const char* version;
        const char* password;
    };
    const Kind kinds[] = {{ts::BackupLayout::PerFile, "3.1.3", ""},
                          {ts::BackupLayout::Mbdb, "9.3.5", ""},
                          {ts::BackupLayout::ManifestDb, "12.4", ""},
                          {ts::BackupLayout::Mbdb, "8.4", "password"}};
    for (const Kind& kind : kinds) {
        ts::BackupFixtureSpec spec = ts::SampleSpec(kind.layout);
        spec.productVersion = kind.version;
        spec.password = kind.password;
        Folder folder;
        folder.path = fuzzing::EmptyFolder(wxString::Format("backup%zu", g_folders.size()));
        std::string reason;
        if (!ts::WriteBackupFixture(folder.path, spec, &reason)) {
            std::fprintf(stderr, "can't write the sample backup: %s\n", reason.c_str());
            std::abort();
        }
        for (int i = 0; i < 3; ++i) folder.plists[i] = ts::ReadBytes(folder.path + "/" + kNames[i]);
        g_folders.push_back(folder);
    }
    uint64_t largest[3] = {};
    for (const Folder& folder : g_folders)
        for (int i = 0; i < 3; ++i) largest[i] = std::max<uint64_t>(largest[i], folder.plists[i].size());
    PlistFileLimits limits;
    limits.status = largest[0] + 512;
    limits.info = largest[1] + 512;
    limits.manifest = largest[2] + 512;
    SetPlistFileLimits(limits);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    Prepare();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const Folder& folder = g_folders[(data[0] >> 2) % g_folders.size()];
    const int which = (data[0] & 3) % 3;
    const wxString path = folder.path + "/" + kNames[which];
    ts::WriteBytes(path, fuzzing::AsString(data + 1, size - 1));

    fuzzing::AnswerPasswords({"password"});  // an encrypted backup gets one try
    {
        CBackupDeviceInfo backup;
        backup.m_folder = folder.path;
        backup.LoadBackupInfo();
    }
    fuzzing::AnswerPasswords({});
    ts::WriteBytes(path, folder.plists[which]);
    fuzzing::TakeMessageCount();
    return 0;
}
