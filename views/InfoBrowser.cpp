/*
 * Opens the view of the selected tab on the matching file of the backup. The tab's translated text
 * is turned back into its English title, and the title and iOS major version together choose the
 * file key. SetBackup and a page change both end in OpenCurrentPage, which does this work with the
 * shared, unowned m_backup.
 */
#include "views/InfoBrowser.h"

#include "backup/BackupRecords.h"
#include "controls/PageOpening.h"
#include "views/PanelBase.h"

#include <wx/intl.h>

const char* const InfoPageTitles[8] = {"Recent Email", "Safari History", "Safari Bookmarks", "Call History",
                                       "Notes",        "Calendar",       "Contacts",         "Messages"};

// The bands are checked from the oldest version up. For Safari History, 6 gives the plist in
// HomeDomain, 7 the plist in AppDomain and 8 the History.db.
wxString InfoPageFileKey(const wxString& title, int32_t v) {
    if (title == "Recent Email")
        return v <= 5 ? "HomeDomain/Library/AddressBook/AddressBook.sqlitedb" : "HomeDomain/Library/Mail/Recents";
    if (title == "Safari History") {
        if (v <= 6) return "HomeDomain/Library/Safari/History.plist";
        if (v == 7) return "AppDomain-com.apple.mobilesafari/Library/Safari/History.plist";
        return "AppDomain-com.apple.mobilesafari/Library/Safari/History.db";
    }
    if (title == "Safari Bookmarks") return "HomeDomain/Library/Safari/Bookmarks.db";
    if (title == "Call History")
        return v <= 7 ? "WirelessDomain/Library/CallHistory/call_history.db"
                      : "HomeDomain/Library/CallHistoryDB/CallHistory.storedata";
    if (title == "Notes") return v <= 3 ? "HomeDomain/Library/Notes/notes.db" : "HomeDomain/Library/Notes/notes.sqlite";
    if (title == "Calendar") return "HomeDomain/Library/Calendar/Calendar.sqlitedb";
    if (title == "Contacts") return "HomeDomain/Library/AddressBook/AddressBook.sqlitedb";
    if (title == "Messages") return "HomeDomain/Library/SMS/sms.db";
    return wxEmptyString;
}

namespace {
// The English title whose translation the tab text is; empty when none.
wxString PageTitle(const wxString& tabText) {
    // An untranslated title comes back from wxGetTranslation unchanged, so such tabs match too.
    // Where two titles share a translation, the first in the array wins.
    for (const char* title : InfoPageTitles)
        if (tabText == wxGetTranslation(title)) return title;
    return wxEmptyString;
}
}  // namespace

CInfoBrowser::CInfoBrowser(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxAuiNotebook(parent, id, pos, size, style) {}

CInfoBrowser::~CInfoBrowser() {
    m_backup = nullptr;
}

void CInfoBrowser::SetBackup(CBackupDeviceInfo* backup) {
    m_backup = backup;
    OpenCurrentPage();
}

PanelBase* CInfoBrowser::PageView(size_t index, wxString* title) {
    if (index >= GetPageCount()) return nullptr;
    const wxString english = PageTitle(GetPageText(index));
    if (english.empty()) return nullptr;
    if (title) *title = english;
    // The result is also null when the page is no PanelBase, although the title has then been set.
    return dynamic_cast<PanelBase*>(GetPage(index));
}

void CInfoBrowser::OpenCurrentPage() {
    const int selected = GetSelection();
    if (selected == wxNOT_FOUND) return;
    // Without a backup the version of the last one stays.
    if (m_backup) m_iosVersion = m_backup->m_iosMajor;
    wxString title;
    PanelBase* view = PageView(size_t(selected), &title);
    if (!view) return;
    if (m_backup) {
        view->m_iosVersion = m_iosVersion;
        view->Open(m_backup, wxEmptyString, InfoPageFileKey(title, m_iosVersion));
    } else {
        view->Close();
    }
}

void CInfoBrowser::OnPageChanged(wxAuiNotebookEvent& event) {
    if (m_backup)
        OpenPageOutsideClick(*this, [this] {
            // This may run after the event is over, and CloseAllPages may have cleared the backup
            // by then, so it is tested again.
            if (m_backup) OpenCurrentPage();
        });
    event.Skip();
}

void CInfoBrowser::CloseAllPages() {
    const size_t count = GetPageCount();
    for (size_t i = 0; i < count; ++i)
        if (PanelBase* view = PageView(i)) view->Close();
    // The frame may free the backup next; a later tab click must not reach it.
    m_backup = nullptr;
}
