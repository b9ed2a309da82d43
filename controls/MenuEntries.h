#pragma once
// Pop-up and drop-down menus written as tables of entries. The entries are plain: their ids are
// the window's command ids, whose handlers and update-UI rules do the work.

#include <vector>

class wxMenu;

// One entry; id 0 is a separator.
struct MenuEntry {
    int id;
    const char* text;  // English; translated when the menu is built
};
using MenuEntries = std::vector<MenuEntry>;

// Appends entries to menu, top to bottom, texts translated.
void AppendMenuEntries(wxMenu& menu, const MenuEntries& entries);
