#pragma once
// The once-per-run cache of the program's images that the forms' tools and every list's image list
// read through.

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/string.h>

namespace controls {

// The image of the program's image folder with that file name, read as `type`, from memory after
// the first read; an invalid image when the file is missing or unreadable.
wxImage CachedImage(const wxString& fileName, wxBitmapType type = wxBITMAP_TYPE_ANY);

}  // namespace controls
