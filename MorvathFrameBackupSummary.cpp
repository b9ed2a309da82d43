// What the right-hand side shows for a backups-tree node: the summary page of a backup, the file
// browser, the information views or the media views; and the links of the summary page.
#include "BackupSummary.h"

#include "BackupTree.h"
#include "DeviceModels.h"
#include "MorvathFrame.h"
#include "backup/BackupRecords.h"
#include "backup/TextHelpers.h"
#include "controls/EmptyNote.h"
#include "media/MediaBrowser.h"
#include "platform/AppServices.h"
#include "platform/Paths.h"
#include "views/InfoBrowser.h"

#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/intl.h>

namespace {

// Takes a long so that the int32_t counts widen to fit "%ld". Digits are not grouped: 12345 comes
// out as "12345".
wxString Number(long value) { return wxString::Format("%ld", value); }

}  // namespace

// Makes the src value of the summary's img tag. The path becomes a URL first and is escaped last:
// escaping first would let the URL step encode the entities themselves.
wxString PictureUrl(const wxString& pictureFile) {
    // A model without a picture gives an empty src, not a URL made from an empty file name.
    if (pictureFile.empty()) return wxEmptyString;
    return EscapeXml(wxFileSystem::FileNameToURL(wxFileName(platform::ImagePath(pictureFile))));
}

// Builds the whole page as one string from the record and touches no window, so it can be called
// again whenever the record changes. BuildBackupSummary hands the result to the HTML window.
wxString BuildBackupSummaryHtml(const CBackupDeviceInfo& backup) {
    const DeviceModel model = FindDeviceModel(backup.m_productType);
    int32_t totalCount = 0, otherCount = 0, appCount = 0;
    uint64_t totalBytes = 0, otherBytes = 0, appBytes = 0;
    // One call fills three pairs of count and bytes: the first goes to the Total row, the second
    // behind the System Files link, the third into the User App row.
    backup.GetFileStatistics(&totalCount, &totalBytes, &otherCount, &otherBytes, &appCount,
                             &appBytes);
    // The opening tag shared by both boxes of the page; each use needs its own closing table tag.
    const wxString boxTable =
        "<table width=700 height=400 style='border: 1px solid #ccc; background-color: #efeffa; "
        "margin: 0 auto;'>";
    // An invalid wxDateTime must not be formatted, so a backup without a date shows an empty one.
    const wxString date =
        backup.m_lastBackupDate.IsValid() ? backup.m_lastBackupDate.Format(DateTimeFormat) : "";

    wxString html;
    html << "<html>"
         << "<body style='font-family: Arial, sans-serif;'>"
         << "<table width='100%' style='text-align: center; margin: 20px 0;'>";
    // Any state but Finished brings this warning. It is tested apart from the lock below, so a
    // page can carry both notices.
    if (backup.m_runState != CBackupDeviceInfo::RunState::Finished)
        html << "<tr><td><font color='#B22222'><strong>"
             << EscapeXml(_("This backup is incomplete: its last backup did not finish."))
             << "</strong><br>" << EscapeXml(_("Its files and its index may not match."))
             << "<br>" << EscapeXml(_("Make a new backup of the device before you restore it or rely on it."))
             << "</font></td></tr>";
    // The pages of a locked backup show nothing: the summary says why, with the way out.
    if (backup.IsLocked())
        html << "<tr><td><font color='#B22222'><strong>"
             << EscapeXml(backup.m_lockReason.empty()
                              ? _("This backup is encrypted and its password was not given, so its pages show nothing.")
                              : backup.m_lockReason)
             << "</strong></font>"
             << (backup.m_contentsRefused ? wxString()
                                          : "<br><a href=password>" + EscapeXml(EnterPasswordLink()) + "</a>")
             << "</td></tr>";
    // Its files are not even listed: no count stands for them.
    const bool unlisted = !backup.m_lockReason.empty();
    // The lock notice depends on IsLocked(), this word on m_lockReason: a locked backup with an
    // empty reason gets the general notice and still shows its counts. The User App row also
    // counts apps, so it can't use this helper and tests unlisted itself.
    const auto files = [unlisted](long count, uint64_t bytes) {
        return unlisted ? _("locked") : Number(count) + _(" Files, ") + FormatSize(bytes);
    };
    // The href words in these rows are the keys that OnSummaryLink compares; a word changed on one
    // side only leaves a link that does nothing. Record texts are escaped because a device name
    // holding "<" would otherwise be read as markup. The translatable "User Information" text
    // includes the closing strong tag and the contact link, so a translation has to keep both.
    html << "<tr><td>"
         << "<h3 style='color: #2E8B57;'>" << EscapeHtml(model.displayName) << "</h3>"
         << boxTable
         << "<tr><td width=150 style='text-align: center; vertical-align: middle;'>"
         << "<img src='" << PictureUrl(model.pictureFile)
         << "' style='max-width: 100%; height: auto;'/>"
         << "</td><td style='vertical-align: top; padding: 10px;'>"
         << "<strong>" << EscapeHtml(backup.m_displayName) << "</strong><br><hr><font size=2>"
         << "<strong>iOS " << EscapeHtml(backup.m_productVersion) << "</strong> (build "
         << EscapeHtml(backup.m_buildVersion) << ")<br><br>"
         << "<strong>Phone Number: </strong>"
         << (backup.m_phoneNumber.empty() ? wxString("n/a") : EscapeHtml(backup.m_phoneNumber))
         << "<br><br><strong>Serial Number: </strong>" << EscapeHtml(backup.m_serialNumber)
         << "<br><br><strong>Unique Identifier: </strong>"
         << EscapeHtml(backup.m_uniqueIdentifier)
         << "<br><br><strong>IMEI: </strong>" << EscapeHtml(backup.m_imei)
         << "</font></td></tr></table></td></tr>"
         << "<tr><td align=center><h3>What's In Backup</h3>"
         << boxTable
         << "<tr><td colspan=2 valign=top><strong>Backup Date: </strong>" << EscapeHtml(date)
         << "<hr><br><strong>Location: </strong><br><font size=2>" << EscapeHtml(backup.m_folder)
         << "</font><br>"
         << "<br><strong>Total: </strong>" << files(totalCount, totalBytes)
         << "</td></tr><tr><td colspan=2 valign=top align=center><strong>System Files: "
            "</strong><a href=system>"
         << files(otherCount, otherBytes)
         << "</a><hr></td></tr><tr><td valign=top><strong>"
         << _("User Information:</strong><br><a href=contact>Contacts</a><br>")
         << "<a href=message>Messages</a><br>"
         << "<a href=history>Call History</a><br>"
         << "<a href=calendar>Calendars</a><br>"
         << "<a href=note>Notes</a><br>"
         << "<a href=email>Recent Email Address</a><br>"
         << "<a href=bookmark>Safari Bookmarks</a><br>"
         << "<a href=shistory>Safari History</a>"
         << "</td>"
         << "<td valign=top><strong>Multimedia Files: </strong><br>"
         << "<a href=photo>Camera Roll</a><br>"
         << "<a href=voicemail>Voice Mails</a><br>"
         << "<a href=voicememo>Voice Memos</a><br>"
         << "<a href=others>Other Multimedia Files</a></td></tr>"
         << "<tr><td colspan=2 align=center><hr><strong>User App: </strong><a href=apps>"
         << (unlisted ? _("locked")
                      : Number(long(backup.m_apps.size())) + " Apps, " + Number(appCount) + _(" Data Files, ") +
                            FormatSize(appBytes))
         << "</a>"
         << "</td></tr></table></td></tr><tr><td align=center>"
         << "<strong>(NOTE: Before making any changes please select Duplicate from the File menu "
            "to make a copy of the backup)</strong></td></tr></table>"
         << "</body></html>";
    return html;
}

// SelectItem raises this event just as a click does. The links and searches of this class rely on
// that: they select a node and leave the showing to this handler.
void MorvathFrame::OnBackupTreeSelChanged(wxTreeEvent& event) {
    BuildBackupSummary(event.GetItem());
    event.Skip();
}

void MorvathFrame::BuildBackupSummary(wxTreeItemId item) {
    const CMyBakTreeData* data = BackupTreeData(item);
    // A node whose record is being reloaded holds no backup for the moment.
    if (!data || data->m_nodeType > AppPluginFilesNode || data->m_nodeType < 0 || !data->m_backup) {
        // The page on display stays as it was; only the pointer is dropped, so that it can't
        // outlive a record that ReloadBackupNode deletes.
        m_currentBackup = nullptr;
        return;
    }
    m_currentBackup = data->m_backup;
    ClearPageStatus();
    // Only a backup node leaves the switch by break and reaches the summary below; the other cases
    // show their own view and return.
    switch (data->m_nodeType) {
    case BackupNode:
        break;
    case InformationNode:
        ShowInfoBrowser(data->m_backup);
        return;
    case MultimediaNode:
        ShowMediaBrowser(data->m_backup);
        return;
    // The file groups and the domain and folder nodes under them, which carry their group's type.
    // A group node has an empty domain path, a folder node its full one.
    default:
        ShowSysBrowser(data->m_backup, data->m_domainPath, data->m_nodeType);
        return;
    }

    m_backupSummaryHtml->SetPage(BuildBackupSummaryHtml(*data->m_backup));
    ShowBackupPage(m_panelBackupSummary, false);
}

// Compares with the text on the tab, so the title must already be translated. The first match
// wins, and without one the selected page stays.
void SelectPageByTitle(wxAuiNotebook* book, const wxString& title) {
    if (!book) return;
    for (size_t i = 0; i < book->GetPageCount(); ++i) {
        if (book->GetPageText(i) == title) {
            book->SetSelection(i);
            return;
        }
    }
}

// The tab is chosen first, so the browser is already on the right page when the tree selection
// brings it up.
void MorvathFrame::OpenInfoPage(wxTreeItemId backupNode, const wxString& title) {
    SelectPageByTitle(m_infoBrowser, title);
    SelectGroupItem(backupNode, InformationNode);
}

void MorvathFrame::OpenMediaPage(wxTreeItemId backupNode, const wxString& title) {
    SelectPageByTitle(m_mediaBrowser, title);
    SelectGroupItem(backupNode, MultimediaNode);
}

void MorvathFrame::OnSummaryLink(wxHtmlLinkEvent& event) {
    // The page never follows a link itself: the event is not passed on.
    const wxString target = event.GetLinkInfo().GetHref();
    // The device side's summary sends its links here too, so the visible panel decides whose link
    // it is; with neither shown the click is dropped.
    if (!m_panelBackupSide->IsShown()) {
        if (m_panelDeviceSide->IsShown()) OnDeviceSummaryLink(target);
        return;
    }

    // The summary shows for a backup node, so the selection is the parent whose groups are
    // searched below.
    const wxTreeItemId node = m_backupTree->GetSelection();
    if (!node.IsOk()) return;
    struct PageLink {
        const char* target;
        const char* title;
        bool media;
    };
    // Titles must equal the tab texts, not the link texts: the link "Calendars" opens the tab
    // "Calendar". The table is built once, so titles are translated at the click.
    static const PageLink pages[] = {
        {"contact", "Contacts", false},       {"message", "Messages", false},
        {"history", "Call History", false},   {"calendar", "Calendar", false},
        {"note", "Notes", false},             {"email", "Recent Email", false},
        {"bookmark", "Safari Bookmarks", false}, {"shistory", "Safari History", false},
        {"photo", "Camera Roll", true},       {"voicemail", "Voice Mail", true},
        {"voicememo", "Voice Memo", true},    {"others", "Other Multimedia files", true},
    };
    if (target == "password") {
        // The password dialog comes after the click: shown inside it, the page keeps the mouse.
        CallAfter([this] {
            // Read when the deferred call runs, not at the click, since the selection may have
            // moved in between.
            CBackupDeviceInfo* backup = m_currentBackup;
            if (!EnterBackupPassword(backup)) return;
            const wxTreeItemId selected = m_backupTree->GetSelection();
            // The page is rebuilt only if the record still has a node. That test compares
            // addresses and does not read the record.
            if (selected.IsOk() && FindBackupNodeOf(backup).IsOk()) BuildBackupSummary(selected);
        });
        return;
    }
    if (target == "apps") {
        SelectGroupItem(node, UserAppFilesNode);
        return;
    }
    if (target == "system") {
        SelectGroupItem(node, SystemFilesNode);
        return;
    }
    // A target that is not in the table ends the loop without any effect.
    for (const PageLink& page : pages) {
        if (target != page.target) continue;
        if (page.media)
            OpenMediaPage(node, wxGetTranslation(page.title));
        else
            OpenInfoPage(node, wxGetTranslation(page.title));
        return;
    }
}
