#pragma once
// Checks made before a property list from outside reaches libplist. Its binary reader, its writers
// and its tree release recurse once per level of nesting and expand every reference to a shared
// object anew, so a small crafted file could exhaust the stack, or the memory and time of the
// process. These checks walk the bytes themselves, with nothing but loops.

#include <cstddef>
#include <cstdint>

// Objects nested deeper than this are refused (the top object is level 1, its elements level 2).
// Devices write a handful of levels; a bookmark tree some dozens.
constexpr unsigned kMaxPlistDepth = 256;

// The most nodes any parse may build. libplist spends about 140 bytes on each node, and expands a
// shared object anew at every reference to it.
constexpr uint64_t kMaxPlistNodes = uint64_t(2) << 20;

// True when bytes beginning with "bplist00" are a well-formed binary property list within the
// limits: the trailer, the offset table and every object reachable from the top lie within the
// bytes, every reference names an object, nesting stays within kMaxPlistDepth, the tree the
// references spell (shared objects counted each time they are reached) has no more than maxNodes
// nodes, nor more than one for every 4 bytes of input (beyond a few thousand), its strings and
// data no more than twice the input's bytes (beyond 1 MiB), and no UTF-16 string holds a NUL
// (libplist's getters abort on the string it makes of one).
bool BinaryPlistWithinLimits(const void* bytes, uint64_t length, uint64_t maxNodes = kMaxPlistNodes);

// True when XML (or JSON/OpenStep) text nests no deeper than kMaxPlistDepth and holds no NUL byte
// (no text form allows one; libplist's XML reader keeps it inside a string, and its string
// getters then abort the process). The depth count errs on the high side (every element counts,
// whatever its name), never on the low side.
bool TextPlistWithinLimits(const char* text, uint64_t length);

// Either check, by the bytes' form, for input handed to libplist's form-detecting reader.
bool PlistWithinLimits(const void* bytes, uint64_t length, uint64_t maxNodes = kMaxPlistNodes);

// What a property-list file holds, for the size the program reads of it.
enum class PlistKind { Status, Manifest, Info, FileMetadata, FileData, Other };

// The largest file of each kind that is read. The readers need several times a file's size in
// memory, so a file far larger than any device writes is refused by the size of the open file,
// before anything of it is read.
struct PlistFileLimits {
    uint64_t status = uint64_t(1) << 20;     // Status.plist: a handful of keys
    uint64_t manifest = uint64_t(32) << 20;  // Manifest.plist: apps and keybag; iOS 3: every file's record
    uint64_t info = uint64_t(128) << 20;     // Info.plist: the iTunes files and every app's icon
    uint64_t fileMetadata = uint64_t(1) << 20;  // an iOS 3 .mdinfo: one file's record
    uint64_t fileData = UINT32_MAX;          // an .mdbackup: a whole stored file with its record
    uint64_t other = uint64_t(64) << 20;     // any other (History.plist, a file in the editor)
};
uint64_t MaxPlistFileBytes(PlistKind kind);
// The most nodes a binary file of each kind may expand to, far above what devices write (an iOS 3
// Manifest.plist has some 25 nodes for each file of the backup: 80,000 files at the ceiling).
uint64_t MaxPlistNodes(PlistKind kind);
// A test seam; returns the limits it replaces.
PlistFileLimits SetPlistFileLimits(const PlistFileLimits& limits);
