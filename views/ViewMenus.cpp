/*
 * Picks menu entry tables by view and shows them as popups. A caller takes a table and passes it
 * with its event to ShowToolDropDown or ShowListMenu, which builds a fresh wxMenu, converts the
 * position to the view's client coordinates and hands both to the function kept in Popup(). That
 * function is the one piece of changeable state: SetViewMenuPopup swaps it. The tables are
 * function-local statics, built at the first call and returned by reference, so callers may keep
 * the reference but not change the entries.
 */
#include "views/ViewMenus.h"

#include <memory>

namespace {

const ViewMenuEntry kSep{0, nullptr};
const ViewMenuEntry kOriginal{ViewExport, "Export as original database file"};
// Shares its id with kExcelList: the wording differs between drop-down and list menu, but one
// command handler serves both.
const ViewMenuEntry kExcelDropDown{ViewExportExcel, "Export as Excel file"};
const ViewMenuEntry kExcelList{ViewExportExcel, "Export as Excel XLS file"};
const ViewMenuEntry kCsv{ViewExportCsv, "Export as CSV text file"};
const ViewMenuEntry kHtml{ViewExportHtml, "Export as HTML file"};
const ViewMenuEntry kIcal{ViewExportIcal, "Export as ICAL file"};
const ViewMenuEntry kVCard{ViewExportVCard, "Export as vCard file"};
const ViewMenuEntry kVCards{ViewExportVCards, "Export as multiple vCard files"};
const ViewMenuEntry kDelete{ViewDelete, "Delete selected item(s)"};
const ViewMenuEntry kRestore{ViewRestore, "Restore to device"};
const ViewMenuEntry kSelectAll{ViewSelectAll, "Select all"};

void DefaultPopup(wxWindow* view, wxMenu& menu, const wxPoint& at) {
    view->PopupMenu(&menu, at);
}

// Returned by reference so that SetViewMenuPopup can assign to the same static object the menu
// routines call.
ViewMenuPopup& Popup() {
    static ViewMenuPopup popup = &DefaultPopup;
    return popup;
}

}  // namespace

const ViewMenuEntries& ExportMenuEntries(InfoView view) {
    static const ViewMenuEntries contacts{kOriginal, kExcelDropDown, kCsv, kVCard, kVCards};
    static const ViewMenuEntries plain{kOriginal, kExcelDropDown, kCsv};
    static const ViewMenuEntries calendar{kOriginal, kExcelDropDown, kCsv, kIcal};
    static const ViewMenuEntries history{{ViewExport, "Export as original plist file"}, kHtml, kExcelDropDown, kCsv};
    static const ViewMenuEntries bookmarks{kOriginal, kHtml, kExcelDropDown, kCsv};
    switch (view) {
        case InfoView::Contacts: return contacts;
        case InfoView::Calendar: return calendar;
        case InfoView::SafariHistory: return history;
        case InfoView::SafariBookmarks: return bookmarks;
        default: return plain;
    }
}

// messageList counts for the Messages view alone; other views ignore it.
const ViewMenuEntries& ListMenuEntries(InfoView view, bool messageList) {
    // Own ids, apart from the ViewSelectAll and kDelete used by chats, because both lists belong
    // to one view and its handlers must tell them apart.
    static const ViewMenuEntries messages{{ViewSelectAllMessages, "Select all items"},
                                          {ViewDeleteMessage, "Delete selected item(s)"}};
    static const ViewMenuEntries chats{{ViewSelectAll, "Select all items"}, kDelete, kSep, kOriginal, kCsv,
                                       kExcelList, kSep, kRestore};
    static const ViewMenuEntries notes{kDelete, kSep, kOriginal, kCsv, kExcelList, kSep, kRestore};
    static const ViewMenuEntries contacts{kDelete, kSep, kOriginal, kCsv, kExcelList, kVCard, kVCards, kSep, kRestore};
    static const ViewMenuEntries plain{kSelectAll, kSep, kDelete, kSep, kOriginal, kCsv, kExcelList, kSep, kRestore};
    static const ViewMenuEntries calendar{kSelectAll, kSep, kDelete, kSep, kOriginal, kCsv,
                                          kExcelList, kIcal, kSep, kRestore};
    static const ViewMenuEntries history{{ViewOpen, "Open URL"}, kSep, kSelectAll, kSep, kDelete, kSep, kOriginal,
                                         kHtml, kCsv, kExcelList, kSep, kRestore};
    static const ViewMenuEntries bookmarks{{ViewOpen, "Open"}, kSep, kSelectAll, kSep, kDelete, kSep, kOriginal,
                                           kHtml, kCsv, kExcelList, kSep, kRestore};
    switch (view) {
        case InfoView::Messages: return messageList ? messages : chats;
        case InfoView::Notes: return notes;
        case InfoView::Contacts: return contacts;
        case InfoView::Calendar: return calendar;
        case InfoView::SafariHistory: return history;
        case InfoView::SafariBookmarks: return bookmarks;
        default: return plain;  // recent e-mail, call history
    }
}

wxMenu* BuildViewMenu(const ViewMenuEntries& entries) {
    auto* menu = new wxMenu;
    AppendMenuEntries(*menu, entries);
    return menu;
}

const ViewMenuEntries& ImportMenuEntries() {
    static const ViewMenuEntries entries{{ViewImport, "Import from another backup"},
                                         {ViewImportFromFolder, "Import from a backup folder"},
                                         {ViewImportFromDatabase, "Import from an exported database file"},
                                         {ViewImportFromCsv, "Import from a .csv file"}};
    return entries;
}

void ShowExportDropDown(wxWindow* view, wxAuiToolBarEvent& event, const ViewMenuEntries& entries) {
    // ViewExport is also the id of the drop-down's first entry, so a press beside the arrow and
    // that entry run the same command.
    ShowToolDropDown(view, event, entries, ViewExport);
}

void ShowToolDropDown(wxWindow* view, wxAuiToolBarEvent& event, const ViewMenuEntries& entries, int plainCommand) {
    if (!event.IsDropDownClicked()) {
        // ProcessEvent runs the handler before it returns, and the view gets the same kind of
        // event as from a chosen menu entry.
        wxCommandEvent original(wxEVT_MENU, plainCommand);
        original.SetEventObject(view);
        view->GetEventHandler()->ProcessEvent(original);
        return;
    }
    auto* bar = dynamic_cast<wxAuiToolBar*>(event.GetEventObject());
    // The cast gives null when the event came from something other than a wxAuiToolBar; there is
    // then no tool to place the menu under.
    if (!bar) return;
    const int id = event.GetId();
    bar->SetToolSticky(id, true);
    // PopupMenu does not take ownership, so the menu is freed here on leaving the scope. An
    // installed popup function must therefore be done with it when it returns.
    std::unique_ptr<wxMenu> menu(BuildViewMenu(entries));
    const wxRect rect = bar->GetToolRect(id);
    // The tool's rectangle is in the bar's coordinates, hence the way through the screen. With y 2
    // and height 24 the anchor is 2 + 24 - 1 = 25, the tool's last pixel row.
    const wxPoint anchor = view->ScreenToClient(bar->ClientToScreen(wxPoint(rect.x, rect.y + rect.height - 1)));
    Popup()(view, *menu, anchor);
    bar->SetToolSticky(id, false);
}

void ShowListMenu(wxWindow* view, wxWindow* control, const wxMouseEvent& event, const ViewMenuEntries& entries) {
    std::unique_ptr<wxMenu> menu(BuildViewMenu(entries));
    // The position is in the coordinates of the window that received the press (a tree-list
    // control passes on the press of its item area).
    auto* source = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (!source) source = control;
    const wxPoint at = view->ScreenToClient(source->ClientToScreen(event.GetPosition()));
    Popup()(view, *menu, at);
}

ViewMenuPopup SetViewMenuPopup(ViewMenuPopup popup) {
    ViewMenuPopup previous = Popup();
    // An empty function brings DefaultPopup back, since calling an empty std::function would
    // throw. The old one is copied out first, so it can be handed back later.
    Popup() = popup ? std::move(popup) : ViewMenuPopup(&DefaultPopup);
    return previous;
}
