#pragma once
// Dialog geometry that persists between runs. The toolkit's persistence manager would keep it in
// its global configuration (a file in the home folder); ours keeps it in the program's own store.

#include <wx/string.h>

class wxTopLevelWindow;

namespace platform {

// A member of the window's class: names the window and restores the position and size saved under
// that name; saves them again when the member goes, while the window is still whole.
// Without a configuration store nothing is kept.
class WindowGeometry {
public:
    WindowGeometry(wxTopLevelWindow* window, const wxString& name);
    ~WindowGeometry();
    WindowGeometry(const WindowGeometry&) = delete;
    WindowGeometry& operator=(const WindowGeometry&) = delete;

private:
    wxTopLevelWindow* m_window;
    bool m_registered = false;
};

}  // namespace platform
