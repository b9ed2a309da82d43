#pragma once
// A line of text in the middle of a list's row area while the list has no rows: how an empty
// page says why it is empty ("No notes.", "This backup has no notes database.").

#include <wx/string.h>

class wxWindow;

// Sets the note of list (a report wxListCtrl or an xxTreeListCtrl); empty text: none. The note
// shows only while the list has no rows, and goes with the list.
void SetEmptyNote(wxWindow* list, const wxString& text);
// The note of list; empty when it has none.
wxString EmptyNoteOf(const wxWindow* list);

// The child of list that draws its rows (the tree list's main window; the toolkit's list keeps
// it as the largest of its children, below the header); list itself when it has none.
wxWindow* ListRowArea(wxWindow* list);
