/*
 * Walks the table once, top to bottom; an entry with id 0 never has its text read.
 */
#include "controls/MenuEntries.h"

#include <wx/intl.h>
#include <wx/menu.h>

void AppendMenuEntries(wxMenu& menu, const MenuEntries& entries) {
    for (const MenuEntry& entry : entries) {
        if (entry.id == 0)
            menu.AppendSeparator();
        else
            menu.Append(entry.id, wxGetTranslation(entry.text));
    }
}
