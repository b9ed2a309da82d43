#pragma once
// Product identifiers of iPads, iPhones and iPods with the model name and picture the summary
// pages show for them.

#include <wx/string.h>

#include <cstddef>

struct DeviceModelRow {
    const wchar_t* productType;
    const wchar_t* displayName;
    const wchar_t* pictureFile;  // below the image folder
};

// The rows, iPads first, then iPhones, then iPods, each by rising model number.
extern const DeviceModelRow DeviceModelTable[];
extern const size_t DeviceModelCount;

struct DeviceModel {
    wxString displayName;
    wxString pictureFile;
};

// The model of a product type (exact, case-sensitive); an unknown iPad, iPod or iPhone gets its
// family's generic model; anything else an empty name and picture.
DeviceModel FindDeviceModel(const wxString& productType);
