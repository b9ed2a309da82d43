/*
 * Gathers a description of a connected device into one property-list dictionary, and reads small
 * device files whole over AFC. The build takes lockdown values in a short session, then fetches
 * the app records through the installation proxy, their icons through the springboard service, and
 * a few files by AFC. The first handshake is the one step whose failure ends the build; a later
 * failure leaves a key out or puts an empty or default value in its place. Library handles sit in
 * owning wrappers that release them at the end of their scope, while finished plist nodes pass to
 * the dictionary that holds them.
 */
#include "device/engine/InfoPlist.h"

#include "device/engine/DeviceHandles.h"
#include "device/engine/DeviceReplies.h"
#include "device/engine/InstallationBrowse.h"

#include <libimobiledevice/lockdown.h>
#include <libimobiledevice/property_list_service.h>
#include <libimobiledevice/sbservices.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

using namespace device_handles;

namespace {

// Seconds between 1970 and 2001, the epoch of property-list dates.
constexpr long kPlistEpoch = 978307200;
// iTunes files are small; a device that claims a huge one is not believed.
constexpr uint64_t kMaxDeviceFile = 64ull << 20;

// Looked up below "/iTunes_Control/iTunes/" on the device. A name is also the key of its bytes in
// "iTunes Files"; one that can't be read gets no key.
const char* const kITunesFiles[] = {"ApertureAlbumPrefs", "IC-Info.sidb",       "IC-Info.sidv",
                                    "PhotosFolderAlbums", "PhotosFolderName",   "PhotosFolderPrefs",
                                    "VoiceMemos.plist",   "iPhotoAlbumPrefs",   "iTunesApplicationIDs",
                                    "iTunesPrefs",        "iTunesPrefs.plist"};

using AfcInfo = Owned<char**, afc_dictionary_free>;
using Springboard = Owned<sbservices_client_t, sbservices_client_free>;

// A copy of the value, or null when it is missing or holds what libplist can't walk safely.
plist_t CopyOf(plist_t value) {
    if (!value || PlistHoldsNul(value)) return nullptr;
    return plist_copy(value);
}

// The copy is needed because a plist node has one parent: the source stays with the dictionary it
// came from, and dict takes over the copy. A value that CopyOf turns down adds no key.
void SetCopy(plist_t dict, const char* key, plist_t value) {
    if (plist_t copy = CopyOf(value)) plist_dict_set_item(dict, key, copy);
}

// The result is borrowed from dict and lives no longer than it. Testing for null and for the type
// here lets callers pass values.get() even after a failed lockdown read.
plist_t Item(plist_t dict, const char* key) {
    return dict && plist_get_node_type(dict) == PLIST_DICT ? plist_dict_get_item(dict, key) : nullptr;
}

// The user apps as the installation proxy lists them (an array the caller frees), or null.
plist_t BrowseApps(idevice_t device) {
    // Declared outside the block because it must outlive the lockdown client: the session closes
    // at the inner brace, and the port it handed out is used below to connect.
    Descriptor service;
    {
        Lockdown client;
        if (lockdownd_client_new_with_handshake(device, Fill(client), "Tolvane") != LOCKDOWN_E_SUCCESS) return nullptr;
        if (lockdownd_start_service(client.get(), "com.apple.mobile.installation_proxy", Fill(service)) !=
                LOCKDOWN_E_SUCCESS ||
            !service || service->port == 0)
            return nullptr;
    }
    PlistService installer;
    if (property_list_service_client_new(device, service.get(), Fill(installer)) != PROPERTY_LIST_SERVICE_E_SUCCESS)
        return nullptr;
    plist_t apps = nullptr;
    // No stop function is given, so the default limits are what ends a stalled browse: 30 s for a
    // page, 120 s for the list, 20000 apps.
    if (BrowseInstalledApps(installer.get(), {"CFBundleIdentifier", "ApplicationSINF", "iTunesMetadata"}, &apps) != 0)
        return nullptr;
    // The array belongs to this function from here on, so a refusal has to free it. The test for
    // NULs is made once on the whole array, which is why the app loop copies its parts with
    // plist_copy and not with CopyOf.
    if (apps && (plist_get_node_type(apps) != PLIST_ARRAY || PlistHoldsNul(apps))) {
        plist_free(apps);
        return nullptr;
    }
    return apps;
}

}  // namespace

// The generator yields 32-bit values and 16 divides 2^32, so the remainder favours no character.
// Mixing in the clock makes the seed vary between runs even where random_device is deterministic.
std::string mb2_new_backup_guid() {
    static const char kAlphabet[] = "ABCDEF0123456789";
    std::random_device seed;
    std::mt19937 random(seed() ^ uint32_t(std::time(nullptr)));
    std::string guid;
    for (int i = 0; i < 32; ++i) guid += kAlphabet[random() % 16];
    return guid;
}

// Asks for the size first, reads up to it and fills bytes on full success. Clearing bytes at the
// start matters to callers that reuse one string for several files: a failed read can't leave the
// previous file in it.
bool mb2_read_device_file(afc_client_t afc, const char* path, std::string& bytes) {
    bytes.clear();
    if (!afc || !path) return false;
    AfcInfo info;
    if (afc_get_file_info(afc, path, Fill(info)) != AFC_E_SUCCESS || !info) return false;
    uint64_t size = 0;
    // The info is a flat list of key, value, key, value with a null at its end, hence the step of
    // 2. Without an "st_size" the size stays 0 and the file is refused like an empty one.
    for (char** entry = info.get(); entry[0] && entry[1]; entry += 2)
        if (std::strcmp(entry[0], "st_size") == 0) size = std::strtoull(entry[1], nullptr, 10);
    if (size == 0 || size > kMaxDeviceFile) return false;
    uint64_t handle = 0;
    if (afc_file_open(afc, path, AFC_FOPEN_RDONLY, &handle) != AFC_E_SUCCESS) return false;
    std::string data(size_t(size), '\0');
    uint64_t have = 0;
    while (have < size) {
        uint32_t got = 0;
        // A file of 150000 bytes is asked for as 65536, 65536 and 18928. A shorter answer just
        // makes the loop ask again for the rest; an error or an answer of 0 bytes ends it, and the
        // handle is still closed below.
        const uint32_t want = uint32_t(std::min<uint64_t>(65536, size - have));
        if (afc_file_read(afc, handle, data.data() + have, want, &got) != AFC_E_SUCCESS || got == 0) break;
        have += got;
    }
    afc_file_close(afc, handle);
    // A file that ended early is left out rather than stored short.
    if (have != size) return false;
    bytes = std::move(data);
    return true;
}

// udid must not be null, since a std::string is made from it.
plist_t mb2_build_info_plist(const char* udid, idevice_t device, afc_client_t afc) {
    Plist values, itunesSettings, minITunes;
    {
        // The scope ends this lockdown session before BrowseApps opens its own. The results of the
        // three reads are not checked: a failed one leaves its holder null, and the code below
        // omits or defaults what depends on it.
        Lockdown client;
        if (lockdownd_client_new_with_handshake(device, Fill(client), "Tolvane") != LOCKDOWN_E_SUCCESS) return nullptr;
        lockdownd_get_value(client.get(), nullptr, nullptr, Fill(values));
        lockdownd_get_value(client.get(), "com.apple.iTunes", nullptr, Fill(itunesSettings));
        lockdownd_get_value(client.get(), "com.apple.mobile.iTunes", "MinITunesVersion", Fill(minITunes));
    }
    if (values && plist_get_node_type(values.get()) != PLIST_DICT) values.reset();

    plist_t applications = plist_new_dict();
    plist_t installed = plist_new_array();
    Plist apps;
    apps.reset(BrowseApps(device));
    if (apps) {
        // A failure here costs just the icons: the reset handle makes the icon test below fail,
        // and the apps are still recorded.
        Springboard springboard;
        if (sbservices_client_start_service(device, Fill(springboard), "Tolvane") != SBSERVICES_E_SUCCESS) {
            springboard.reset();
            std::printf("Couldn't establish sbservices connection. Continuing anyway.\n");
        }
        for (uint32_t i = 0; i < plist_array_get_size(apps.get()); ++i) {
            plist_t app = plist_array_get_item(apps.get(), i);
            plist_t id = Item(app, "CFBundleIdentifier");
            if (!id || plist_get_node_type(id) != PLIST_STRING) continue;
            const std::string bundleId = PlistStringValue(id);
            // Added before the test for the other two attributes, so an app that lacks one is
            // still listed as installed. Three apps, one of them without metadata, give 3
            // identifiers and 2 entries in "Applications".
            plist_array_append_item(installed, plist_copy(id));
            plist_t sinf = Item(app, "ApplicationSINF");
            plist_t metadata = Item(app, "iTunesMetadata");
            if (!sinf || !metadata) continue;
            plist_t entry = plist_new_dict();
            plist_dict_set_item(entry, "ApplicationSINF", plist_copy(sinf));
            char* png = nullptr;
            uint64_t pngSize = 0;
            if (springboard &&
                sbservices_get_icon_pngdata(springboard.get(), bundleId.c_str(), &png, &pngSize) == SBSERVICES_E_SUCCESS &&
                png && pngSize > 0)
                plist_dict_set_item(entry, "PlaceholderIcon", plist_new_data(png, pngSize));
            // plist_new_data made its own copy of the bytes, so the buffer is released here in
            // either case; without an icon call png is still null, which free accepts.
            free(png);
            plist_dict_set_item(entry, "iTunesMetadata", plist_copy(metadata));
            plist_dict_set_item(applications, bundleId.c_str(), entry);
        }
    }

    plist_t info = plist_new_dict();
    plist_dict_set_item(info, "Applications", applications);
    SetCopy(info, "Build Version", Item(values.get(), "BuildVersion"));
    SetCopy(info, "Device Name", Item(values.get(), "DeviceName"));
    SetCopy(info, "Display Name", Item(values.get(), "DeviceName"));
    plist_dict_set_item(info, "GUID", plist_new_string(mb2_new_backup_guid().c_str()));
    SetCopy(info, "ICCID", Item(values.get(), "IntegratedCircuitCardIdentity"));
    SetCopy(info, "IMEI", Item(values.get(), "InternationalMobileEquipmentIdentity"));
    plist_dict_set_item(info, "Installed Applications", installed);
    // libplist counts dates from 2001: the Unix time 1000000000 is stored as 21692800.
    plist_dict_set_item(info, "Last Backup Date", plist_new_date(int32_t(std::time(nullptr) - kPlistEpoch), 0));
    SetCopy(info, "MEID", Item(values.get(), "MobileEquipmentIdentifier"));
    plist_t phone = Item(values.get(), "PhoneNumber");
    if (phone && plist_get_node_type(phone) == PLIST_STRING) SetCopy(info, "Phone Number", phone);
    SetCopy(info, "Product Type", Item(values.get(), "ProductType"));
    SetCopy(info, "Product Version", Item(values.get(), "ProductVersion"));
    SetCopy(info, "Serial Number", Item(values.get(), "SerialNumber"));
    plist_dict_set_item(info, "Target Identifier", plist_new_string(udid));
    plist_dict_set_item(info, "Target Type", plist_new_string("Device"));
    std::string unique = udid;
    // The cast keeps toupper defined for bytes above 0x7F, which may be negative as plain char.
    for (char& c : unique) c = char(std::toupper(static_cast<unsigned char>(c)));
    plist_dict_set_item(info, "Unique Identifier", plist_new_string(unique.c_str()));

    std::string bytes;
    if (mb2_read_device_file(afc, "/Books/iBooksData2.plist", bytes))
        plist_dict_set_item(info, "iBooks Data 2", plist_new_data(bytes.data(), bytes.size()));
    // Stored even when it stays empty, as with a null afc, so the key is present in each finished
    // dictionary.
    plist_t files = plist_new_dict();
    for (const char* name : kITunesFiles) {
        if (mb2_read_device_file(afc, ("/iTunes_Control/iTunes/" + std::string(name)).c_str(), bytes))
            plist_dict_set_item(files, name, plist_new_data(bytes.data(), bytes.size()));
    }
    plist_dict_set_item(info, "iTunes Files", files);
    plist_t settings = itunesSettings && plist_get_node_type(itunesSettings.get()) == PLIST_DICT
                           ? CopyOf(itunesSettings.get())
                           : nullptr;
    // A missing, mistyped or refused value becomes an empty dictionary here, and a missing version
    // gets the fixed text below: unlike the SetCopy values, these two keys are not left out.
    plist_dict_set_item(info, "iTunes Settings", settings ? settings : plist_new_dict());
    plist_t version = CopyOf(minITunes.get());
    plist_dict_set_item(info, "iTunes Version", version ? version : plist_new_string("10.0.1"));
    return info;
}
