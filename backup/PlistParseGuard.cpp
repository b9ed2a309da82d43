// Every parse of a property list in the process passes the limits of PlistLimits.h first, also
// those libimobiledevice and libusbmuxd make of a device's answers before handing the program a
// tree. The libraries take any answer up to 16 MiB, and libplist's readers, its copy and its
// release recurse once per level: a 16 MiB answer can nest millions of levels, far past any
// thread's stack. These definitions take the place of libplist's own for every caller in the
// process (the program's are exported, so the libraries bind to them) and hand the bytes on to
// libplist's only when they are within the limits; beyond them the caller gets no tree, as from a
// damaged answer, and reports it.
#include "backup/PlistLimits.h"

#include <plist/plist.h>

#include <dlfcn.h>

#include <atomic>
#include <cstring>

namespace {
using Parse = void (*)(const char*, uint32_t, plist_t*);

Parse Next(const char* name, std::atomic<Parse>& cache) {
    Parse parse = cache.load(std::memory_order_acquire);
    if (!parse) {
        parse = reinterpret_cast<Parse>(::dlsym(RTLD_NEXT, name));
        cache.store(parse, std::memory_order_release);
    }
    return parse;
}

// Devices end some XML answers with a NUL, outside every element: it is no string's NUL.
uint32_t WithoutTrailingNuls(const char* text, uint32_t length) {
    while (length > 0 && text[length - 1] == '\0') --length;
    return length;
}
}  // namespace

extern "C" {

void plist_from_bin(const char* plist_bin, uint32_t length, plist_t* plist) {
    static std::atomic<Parse> next{nullptr};
    if (!plist) return;
    *plist = nullptr;
    const Parse parse = Next("plist_from_bin", next);
    if (parse && plist_bin && BinaryPlistWithinLimits(plist_bin, length)) parse(plist_bin, length, plist);
}

void plist_from_xml(const char* plist_xml, uint32_t length, plist_t* plist) {
    static std::atomic<Parse> next{nullptr};
    if (!plist) return;
    *plist = nullptr;
    const Parse parse = Next("plist_from_xml", next);
    if (parse && plist_xml && TextPlistWithinLimits(plist_xml, WithoutTrailingNuls(plist_xml, length)))
        parse(plist_xml, length, plist);
}

void plist_from_memory(const char* plist_data, uint32_t length, plist_t* plist) {
    if (!plist) return;
    *plist = nullptr;
    if (!plist_data || length < 8) return;
    if (std::memcmp(plist_data, "bplist00", 8) == 0)
        plist_from_bin(plist_data, length, plist);
    else
        plist_from_xml(plist_data, length, plist);
}

}  // extern "C"
