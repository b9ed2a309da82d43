#pragma once
// The store of saved dialog geometry: a file of its own beside the program's settings (or in the
// run's temporary folder when there are none), never the toolkit's default configuration, whose
// file would collide with the program's data folder.

class wxTopLevelWindow;

// Points the toolkit's persistence manager at that store; once per run, before the first
// dialog registers itself.
void UseWindowGeometryStore();

// Writes what the store holds to its file.
void FlushWindowGeometryStore();

// Gives an editor window the size it opens at while it has no saved geometry: two thirds of the
// display it opens on (long lines need the room), at least its form's size and at most the
// display, centred. Call it before the window's geometry is restored.
void OpenAtUsableSize(wxTopLevelWindow* window);
