/*
 * Opens the view on the selected notebook tab for the current backup. SetBackup and a page change
 * both lead to LoadPage, which recognises the tab by its translated title, looks up the page's
 * database with MediaPageFileKey or starts a file scan, and then has the view show its status. The
 * backup pointer is borrowed, so it has to be cleared through SetBackup or CloseAll before the
 * backup goes away.
 */
#include "media/MediaBrowser.h"

#include "backup/BackupRecords.h"
#include "controls/PageOpening.h"
#include "media/OthersView.h"
#include "media/PhotosView.h"
#include "views/PanelBase.h"

#include <wx/intl.h>

namespace {
const char* const kCameraRoll = "Camera Roll";
const char* const kVoiceMail = "Voice Mail";
const char* const kVoiceMemo = "Voice Memo";
const char* const kOthers = "Other Multimedia files";

bool Is(const wxString& title, const char* english) { return title == wxGetTranslation(english); }
}  // namespace

// The comparison is with the English titles, so callers pass the constants above and not a tab's
// text, which may be translated. On iOS 3 the camera roll has no database key, because LoadPage
// scans the files instead.
wxString MediaPageFileKey(const wxString& title, int32_t iosMajor) {
    if (title == kCameraRoll) {
        if (iosMajor == 3) return wxString();
        return iosMajor == 4 ? "MediaDomain/Media/PhotoData/Photos.sqlite"
                             : "CameraRollDomain/Media/PhotoData/Photos.sqlite";
    }
    if (title == kVoiceMail) return "HomeDomain/Library/Voicemail/voicemail.db";
    if (title == kVoiceMemo) return "MediaDomain/Media/Recordings/Recordings.db";
    return wxString();
}

CMediaBrowser::CMediaBrowser(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxAuiNotebook(parent, id, pos, size, style) {}

CMediaBrowser::~CMediaBrowser() { m_backup = nullptr; }

void CMediaBrowser::SetBackup(CBackupDeviceInfo* backup) {
    m_backup = backup;
    LoadPage();
}

void CMediaBrowser::LoadPage() {
    if (m_backup) m_iosMajor = m_backup->m_iosMajor;
    const int selected = GetSelection();
    if (selected == wxNOT_FOUND) return;
    wxWindow* page = GetPage(size_t(selected));
    const wxString title = GetPageText(size_t(selected));
    auto* view = dynamic_cast<PanelBase*>(page);
    // Pages that are no PanelBase, or whose title is none of the four, are left alone.
    if (!view) return;
    const bool known = Is(title, kCameraRoll) || Is(title, kVoiceMail) || Is(title, kVoiceMemo) || Is(title, kOthers);
    if (!known) return;
    // A null backup closes just the selected view; CloseAll is what closes the others.
    if (!m_backup) {
        view->Close();
        return;
    }
    view->m_iosVersion = m_iosMajor;
    if (Is(title, kCameraRoll)) {
        auto* photos = dynamic_cast<CPhotosView*>(page);
        if (!photos) return;
        if (m_iosMajor == 3) {
            photos->ScanDcimFiles(m_backup, wxEmptyString);
            photos->m_folderMode = true;
        } else {
            photos->m_folderMode = false;
            photos->Open(m_backup, wxEmptyString, MediaPageFileKey(kCameraRoll, m_iosMajor));
        }
    } else if (Is(title, kOthers)) {
        if (auto* others = dynamic_cast<COthersView*>(page)) others->ScanMediaFiles(m_backup, wxEmptyString);
    } else {
        view->Open(m_backup, wxEmptyString, MediaPageFileKey(Is(title, kVoiceMail) ? kVoiceMail : kVoiceMemo, m_iosMajor));
    }
    // A page kept as it was shown writes its text again.
    view->ShowStatus();
}

void CMediaBrowser::ShowPageStatus() {
    const int selected = GetSelection();
    if (selected == wxNOT_FOUND || !m_backup) return;
    if (auto* view = dynamic_cast<PanelBase*>(GetPage(size_t(selected)))) view->ShowStatus();
}

void CMediaBrowser::OnPageChanged(wxAuiNotebookEvent& event) {
    if (m_backup)
        OpenPageOutsideClick(*this, [this] {
            // The backup is checked again because this may run after the event, when CloseAll may
            // have cleared it.
            if (m_backup) LoadPage();
        });
    event.Skip();
}

void CMediaBrowser::CloseAll() {
    for (size_t i = 0; i < GetPageCount(); ++i) {
        const wxString title = GetPageText(i);
        if (!(Is(title, kCameraRoll) || Is(title, kVoiceMail) || Is(title, kVoiceMemo) || Is(title, kOthers))) continue;
        if (auto* view = dynamic_cast<PanelBase*>(GetPage(i))) view->Close();
    }
    m_backup = nullptr;
}
