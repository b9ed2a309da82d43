#include "controls/CachedImage.h"

#include "platform/Paths.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <map>
#include <utility>

namespace controls {

wxImage CachedImage(const wxString& fileName, wxBitmapType type) {
    static std::map<std::pair<wxString, wxBitmapType>, wxImage> loaded;  // user-interface thread
    const auto key = std::make_pair(fileName, type);
    const auto found = loaded.find(key);
    if (found != loaded.end()) return found->second;
    wxImage image;
    {
        wxLogNull quiet;  // a missing or unreadable image is the caller's to handle, not a log window
        const wxString path = platform::ImagePath(fileName);
        if (wxFileName::FileExists(path)) image.LoadFile(path, type);
    }
    if (image.IsOk()) loaded.emplace(key, image);
    return image;
}

}  // namespace controls
