#pragma once
// A line of text in the middle of a list's row area while the list has no rows: how an empty
// page says why it is empty ("No notes.", "This backup has no notes database."), and, where the
// user can do something about it, a link below the text that does it ("Enter password...").

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <functional>

class wxWindow;
class CBackupDeviceInfo;

// Sets the note of list (a report wxListCtrl or an xxTreeListCtrl); empty text: none. The note
// shows only while the list has no rows, and goes with the list. With a link text, a click on
// the link (or Return in the list) runs action once the event is over, so that the action may
// show a dialog or fill the list.
void SetEmptyNote(wxWindow* list, const wxString& text, const wxString& link = wxString(),
                  std::function<void()> action = {});
// The note of list; empty when it has none.
wxString EmptyNoteOf(const wxWindow* list);
// Where the note's link lies in the list's row area (ListRowArea); empty when none shows.
wxRect EmptyNoteLinkRect(wxWindow* list);

// The link text of a locked backup's note, and what it does: a backup whose files are not even
// listed (an iOS 3 backup's names are encrypted too) is loaded again by the window, which asks;
// else the password is asked here. True when the backup is unlocked in place, so that the caller
// shows its page again.
wxString EnterPasswordLink();
bool EnterBackupPassword(CBackupDeviceInfo* backup);

// The child of list that draws its rows (the tree list's main window; the toolkit's list keeps
// it as the largest of its children, below the header); list itself when it has none.
wxWindow* ListRowArea(wxWindow* list);
