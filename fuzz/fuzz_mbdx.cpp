// Manifest.mbdx, the file-ID index beside Manifest.mbdb, read from the backup folder.
#include "backup/Mbdb.h"
#include "fuzz/support/FuzzSupport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const wxString folder = fuzzing::EmptyFolder("mbdx");
    fuzzing::WriteInput("mbdx/Manifest.mbdx", data, size);
    CMbdx mbdx;
    if (mbdx.Load(folder)) {
        if (mbdx.m_entries.size() != mbdx.m_count) std::abort();
        // Each loaded entry must be reachable by its own file ID. Only a null result fails, so
        // with duplicate IDs the lookup may return either entry.
        for (const auto& entry : mbdx.m_entries)
            if (mbdx.FindEntry(entry->FileId()) == nullptr) std::abort();
        // This lookup may miss, so its result is ignored.
        mbdx.FindEntry("0000000000000000000000000000000000000000");
    }
    fuzzing::TakeMessageCount();
    return 0;
}
