#pragma once
// Window geometry kept between runs (the toolkit's persistence manager) goes to the program's
// own configuration file, never to the toolkit's default store in the home folder.

class wxTopLevelWindow;
class wxString;

namespace platform {

// Names the window, registers it and restores the geometry saved under that name (position,
// size, maximized) from the program's settings.
void PersistWindowGeometry(wxTopLevelWindow* window, const wxString& name);

// Saves the window's geometry and forgets the window. Call it from the destructor of the
// window's own class: the toolkit would save it later, from inside the base destructor, when
// the object is no longer a top-level window.
void SaveWindowGeometry(wxTopLevelWindow* window);

}  // namespace platform
