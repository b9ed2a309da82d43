#pragma once
// Window geometry kept between runs (the toolkit's persistence manager) goes to the program's
// own configuration file, never to the toolkit's default store in the home folder.

class wxTopLevelWindow;
class wxString;

namespace platform {

// Names the window, registers it and restores the geometry saved under that name; the geometry
// is saved again when the window is destroyed.
void PersistWindowGeometry(wxTopLevelWindow* window, const wxString& name);

}  // namespace platform
