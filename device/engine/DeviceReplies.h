#pragma once
// Readers of what a device answers: property-list values turned into text, the app records of
// an installation-proxy listing and their sizes. Every reply is outside input, so each reader
// copes with missing keys, wrong types, huge texts and deep nesting, and bounds its output.
// Nothing here talks to a device; the session (CiDevice) hands the replies in.

#include <plist/plist.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class DeviceAppInfo;
class DeviceAppList;

// Byte limits of the session's texts: the last error and a rendered reply.
constexpr size_t DeviceErrorCapacity = 1024;
constexpr size_t DeviceTextCapacity = 65536;

// Nesting below this depth is not rendered; a hostile reply can't exhaust the stack.
constexpr int PlistTextMaxDepth = 64;

// A UTF-8 text cut to at most limit bytes without splitting a character.
std::string CutUtf8(const std::string& text, size_t limit);

// The node's UTF-8 string value as wide text; empty when the node is missing or not a string.
wxString PlistStringToWx(plist_t node);
// The same as UTF-8 bytes.
std::string PlistStringValue(plist_t node);

// The text rendering of property lists, appending to out and indenting by depth blanks. out
// grows to at most limit bytes (cut at a character boundary).
void PlistToText(plist_t node, std::string& out, int& depth, size_t limit = DeviceTextCapacity - 1);
void PlistArrayToText(plist_t node, std::string& out, int& depth, size_t limit = DeviceTextCapacity - 1);
void PlistDictToText(plist_t node, std::string& out, int& depth, size_t limit = DeviceTextCapacity - 1);

// True when a string or key of the tree holds a NUL byte. libplist 2.2 aborts the process when
// such a key or string is read through its accessors (dictionary iteration included), and a
// binary reply can carry one, so a reply that does is refused before it is walked.
bool PlistHoldsNul(plist_t node);

// The text with &, < and > as entities: device texts shown inside an HTML page.
std::string EscapeMarkup(const std::string& text);

// "\n[" XML "]\n[" hex of the binary form "]\n": how a value of the wrong type is shown.
std::string PlistDump(plist_t node);

// Ordinal comparison of two apps' names, code unit by code unit; a proper prefix first.
int CompareDeviceApps(const DeviceAppInfo* a, const DeviceAppInfo* b);
// Sorts the list in place by CompareDeviceApps.
void SortDeviceApps(DeviceAppList& apps);

// Reads one app record of a listing; null with error set when it has no bundle identifier.
DeviceAppInfo* ReadDeviceApp(plist_t item, std::string& error);

// Empties apps and appends a record per item of a listing (an array), in order, then sorts them.
// Returns the item count; -1 with error set when the result is not an array or an item has no
// bundle identifier (the records read before it stay, sorted).
int ReadDeviceApps(plist_t result, DeviceAppList& apps, std::string& error);

// The sizes of one item of a size listing: false when it has no bundle identifier.
bool ReadAppSize(plist_t item, wxString& bundleId, uint64_t& appSize, uint64_t& dataSize);

// An unsigned integer value, 0 when the node is missing or of another type.
uint64_t PlistUintValue(plist_t node);
