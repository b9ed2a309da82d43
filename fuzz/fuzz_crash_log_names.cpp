// What the crash-log copier reads of the device's answers: the names of a folder listing turned
// into local names (never a way out of the folder, never a control character), and an entry's
// file information. The body of an AFC data reply is split at
// its NUL bytes into the list the library hands over.
#include "backup/TextHelpers.h"
#include "device/AfcReplies.h"
#include "device/CrashLogEntries.h"
#include "fuzz/support/FuzzSupport.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    std::vector<std::string> texts;
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != '\0') continue;
        texts.emplace_back(bytes + start, i - start);
        start = i + 1;
    }
    std::vector<char*> list;
    for (auto& text : texts) list.push_back(text.data());
    list.push_back(nullptr);

    const CrashLogEntryInfo info = ReadCrashLogEntryInfo(list.data());
    if (!info.sized && info.size != 0) std::abort();

    for (const std::string& name : AfcDirectoryNames(list.data())) {
        const std::string local = CrashLogLocalName(name);
        if (local.empty()) continue;
        // A local name is one entry of the local folder: never the folder itself or the one above.
        if (local == "." || local == ".." || local.find('/') != std::string::npos || local.find('\0') != std::string::npos)
            std::abort();
        // Nor one that shows in another order than it is, or hides characters.
        for (const wxUniChar c : wxString::FromUTF8(local.data(), local.size()))
            if (IsNameControlCharacter(c)) std::abort();
    }
    return 0;
}
