#pragma once
// The export drop-down of a view's Export tool and the right-button menus of its lists. Both are
// built anew each time from the entry tables below, hold plain entries whose ids are the views'
// command ids, and do no work themselves: the chosen entry's command reaches the view, whose
// handlers (and update-UI rules, bound by the same ids) do the rest.

#include "controls/MenuEntries.h"
#include "views/ViewCommands.h"

#include <wx/aui/auibar.h>
#include <wx/menu.h>

#include <functional>
#include <vector>

using ViewMenuEntry = MenuEntry;
using ViewMenuEntries = MenuEntries;

// The entries of a view's export drop-down, top to bottom.
const ViewMenuEntries& ExportMenuEntries(InfoView view);

// The right-button menus. The messages view has two: its conversation list's and, with
// messageList set, its message list's.
const ViewMenuEntries& ListMenuEntries(InfoView view, bool messageList = false);

// A new popup menu holding entries, texts translated; the caller owns it.
wxMenu* BuildViewMenu(const ViewMenuEntries& entries);

// The messages view's Import drop-down.
const ViewMenuEntries& ImportMenuEntries();

// A tool drop-down handler's steps: a press beside the arrow runs the tool's own command
// (plainCommand) and opens nothing; a press on the arrow makes the tool sticky, opens the menu at
// the tool's lower left corner and releases the tool after the chosen command ran.
void ShowToolDropDown(wxWindow* view, wxAuiToolBarEvent& event, const ViewMenuEntries& entries, int plainCommand);
// The same for the Export tool, whose own command is the original-file export (id 1025).
void ShowExportDropDown(wxWindow* view, wxAuiToolBarEvent& event, const ViewMenuEntries& entries);

// The right-button handler's steps: the menu opens where the button was pressed (event's
// position, in control's client coordinates). The selection is left as it was.
void ShowListMenu(wxWindow* view, wxWindow* control, const wxMouseEvent& event, const ViewMenuEntries& entries);

// How a menu is shown: popped up on view at the point (view's client coordinates), returning when
// it closed, after the chosen entry's command reached view. Tests install their own and get the
// previous one back.
using ViewMenuPopup = std::function<void(wxWindow* view, wxMenu& menu, const wxPoint& at)>;
ViewMenuPopup SetViewMenuPopup(ViewMenuPopup popup);
