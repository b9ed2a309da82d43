/*
 * Decides whether a view's tool is enabled, from the view, the command id and a snapshot of its
 * load state and selection counts. One group of ids follows the loaded flag alone; the rest are
 * judged by what is selected. ViewToolEnabled first asks ViewToolHasRule, so an id without a rule
 * comes out enabled.
 */
#include "views/ViewCommands.h"

namespace {

// The tools each view enables while it is loaded (besides its search control).
bool EnabledWhenLoaded(InfoView view, int id) {
    switch (id) {
        case ViewExport:
        case ViewRestore:
        case ViewSearchControl: return true;
        case ViewImport: return view == InfoView::Messages;
        case ViewNew: return view == InfoView::Notes;
        default: return false;
    }
}

}  // namespace

bool ViewToolHasRule(InfoView view, int id) {
    if (EnabledWhenLoaded(view, id) || id == ViewDelete) return true;
    switch (id) {
        case ViewOpen:
            return view == InfoView::Messages || view == InfoView::Notes || view == InfoView::SafariHistory ||
                   view == InfoView::SafariBookmarks;
        case ViewDeleteMessage:
        case ViewExportConversation: return view == InfoView::Messages;
        default: return false;
    }
}

bool ViewToolEnabled(InfoView view, int id, const ViewToolState& s) {
    if (!ViewToolHasRule(view, id)) return true;
    if (EnabledWhenLoaded(view, id)) return s.loaded;
    // A case added here needs its id in ViewToolHasRule too, or the first check returns true
    // before this switch is reached.
    switch (id) {
        case ViewDelete:
            // With selected at 1 and rootSelected set this is false, though ViewOpen for the same
            // state is true.
            if (view == InfoView::SafariBookmarks) return s.selected > 0 && !s.rootSelected;
            return s.selected > 0;
        case ViewOpen:
            if (view == InfoView::Messages) return s.messagesSelected == 1;
            if (view == InfoView::SafariHistory) return s.selected == 1;
            return s.selected > 0;  // notes; Safari bookmarks, the root included
        case ViewDeleteMessage: return s.messagesSelected > 0;
        case ViewExportConversation: return s.loaded && s.messages > 0;
        default: return true;
    }
}
