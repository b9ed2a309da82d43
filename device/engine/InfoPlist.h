#pragma once
// The backup's Info.plist, which the computer writes (the device never sends it): the device's
// lockdown values, its installed apps with what a restore needs to reinstall them, their icons
// and a few iTunes files from the device.

#include <libimobiledevice/afc.h>
#include <libimobiledevice/libimobiledevice.h>
#include <plist/plist.h>

#include <cstdint>
#include <string>

// The Info.plist dictionary in the order iTunes writes it; null when the lockdown handshake
// fails. afc may be null (no iTunes files then). The caller frees the result.
plist_t mb2_build_info_plist(const char* udid, idevice_t device, afc_client_t afc);

// A device file read whole over AFC: its bytes, or false (no client, no such file, empty, larger
// than the engine reads, or cut short).
bool mb2_read_device_file(afc_client_t afc, const char* path, std::string& bytes);

// 32 characters of "ABCDEF0123456789" at random.
std::string mb2_new_backup_guid();
