#pragma once
// Dialog geometry that persists between runs. The toolkit's persistence manager would keep it in
// its global configuration (a file in the home folder); ours keeps it in the program's own store.

#include <wx/string.h>

class wxTopLevelWindow;

namespace platform {

// Names the window, restores the position and size saved under that name and saves them again
// when the window is destroyed. Without a configuration store nothing is kept.
void RegisterWindowGeometry(wxTopLevelWindow* window, const wxString& name);

}  // namespace platform
