// Stored paths of a backup as the file browser's export turns them into local paths: whatever the
// path holds, the result lies below the chosen folder, one plain name per level, or is refused.
#include "editors/SysBrowserFiles.h"
#include "fuzz/support/FuzzSupport.h"

#include <wx/tokenzr.h>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString stored = wxString::FromUTF8(reinterpret_cast<const char*>(data), size);
    for (const wxString& target : {wxString("/home/user/export"), wxString("/home/user/export/"), wxString("/")}) {
        const wxString destination = ExportDestination(target, stored);
        if (destination.empty()) continue;
        const wxString prefix = target.EndsWith("/") ? target : target + "/";
        if (!destination.StartsWith(prefix) || destination.length() == prefix.length()) std::abort();
        for (const wxString& name : wxStringTokenize(destination.Mid(prefix.length()), "/", wxTOKEN_RET_EMPTY_ALL))
            if (name.empty() || name == "." || name == ".." || name.Find('\0') != wxNOT_FOUND) std::abort();
    }
    return 0;
}
