#pragma once
// The command ids the information views share, and the rules that enable their tools. A tool,
// the menu entry with the same id and the update-UI rule that enables both share one id and one
// handler, so a menu entry always follows its tool.

#include <wx/defs.h>

#include <cstdint>

enum ViewCommandId : int {
    ViewRestore = 1002,             // tool "Restore", "Restore to device"
    ViewExport = 1025,              // tool "Export", "Export as original database file"
    ViewImport = 1026,              // messages: tool "Import"
    ViewDeleteMessage = 1027,       // messages: the message list's "Delete"
    ViewExportConversation = 1028,  // messages: the message list's "Export"
    ViewImportFromFolder = 2001,    // messages' import menu: does nothing
    ViewImportFromDatabase = 2002,
    ViewImportFromCsv = 2003,
    ViewExportExcel = 2020,
    ViewExportCsv = 2021,
    ViewExportHtml = 2022,          // Safari history and bookmarks
    ViewExportIcal = 2023,          // calendar
    ViewExportVCard = 2024,         // contacts
    ViewExportVCards = 2025,        // contacts: one file per contact
    ViewSelectAllMessages = 2026,   // messages: the message list's select-all
    ViewMessageTimer = 2027,        // messages: the conversation timer
    ViewOpen = wxID_OPEN,           // 5000
    ViewNew = wxID_NEW,             // 5002, notes
    ViewSelectAll = wxID_SELECTALL, // 5037
    ViewDelete = wxID_DELETE,       // 5038
};
static_assert(ViewOpen == 5000 && ViewNew == 5002 && ViewSelectAll == 5037 && ViewDelete == 5038,
              "the toolkit's stock ids are the views' tool ids");

// The eight information views.
enum class InfoView { Contacts, Messages, CallHistory, Calendar, Notes, RecentEmail, SafariBookmarks, SafariHistory };

// Stands for the search control in ViewToolEnabled (it has no command id).
constexpr int ViewSearchControl = -1;

// What a view's update-UI rules look at.
struct ViewToolState {
    bool loaded = false;        // PanelBase::m_loaded
    int selected = 0;           // selected rows or tree items of the main list or tree
    bool rootSelected = false;  // Safari bookmarks: the tree's root is the selected item
    int messagesSelected = 0;   // messages: selected items of the message list
    int messages = 0;           // messages: items of the message list
};

// Whether the tool or menu entry with id (or ViewSearchControl) is enabled in view. Ids without
// a rule (the menus' own export and select-all entries) are always enabled.
bool ViewToolEnabled(InfoView view, int id, const ViewToolState& state);

// Whether id has an update-UI rule in view.
bool ViewToolHasRule(InfoView view, int id);
