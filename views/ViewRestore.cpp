/*
 * Turns a restore request for one view into selected flags on the backup's entries and starts the
 * device restore. RestoreViewToDevice drives it: confirmation, saving, a further question for old
 * recent-address data, selection, then the restore call. The texts come from NoticeOf and the
 * paths from RestoreSelection, both chosen by view, and the paths partly by iOS version too. The
 * order matters, because the flags in the backup are shared state that the restore reads.
 */
#include "views/ViewRestore.h"

#include "backup/BackupRecords.h"
#include "platform/AppServices.h"
#include "platform/UserInterface.h"
#include "views/PanelBase.h"

#include <wx/intl.h>

namespace views {

// A const at namespace scope is private to its source file by default; the extern declaration in
// the included header is what makes this one visible elsewhere.
const char* const RestoreStoreFolder = "HomeDomain/Library/com.apple.itunesstored";

namespace {

// The notice each view shows before it restores; a second text is appended after a blank line.
struct RestoreNotice {
    // Null means the view has no notice, and ConfirmRestore then agrees without asking.
    const char* text = nullptr;
    const char* iCloudText = nullptr;
};

// wxTRANSLATE only marks a literal for the message catalogue and leaves it in English;
// ConfirmRestore looks up the translation when the notice is shown. The returned pointers refer to
// string literals, so they stay valid after the return.
RestoreNotice NoticeOf(InfoView view) {
    switch (view) {
        case InfoView::Contacts:
            return {wxTRANSLATE("This will restore all contacts from this backup and overwrite contacts on your "
                                "device, do you really want to continue?"),
                    wxTRANSLATE("If you want to continue, please take your device, go to the iOS's 'Settings' app, "
                                "tap 'iCloud', then turn off 'Contacts' item. After restore you can turn it on if "
                                "you need.")};
        // No second text here: the extra advice is part of the first literal, after its own blank
        // line, so iCloudText stays null.
        case InfoView::Messages:
            return {wxTRANSLATE("This will restore all messages from this backup and overwrite messages on your "
                                "device, do you really want to continue?\n\nNOTICE: For iOS 7 & 8, only restore "
                                "messages may not works, we recommend you do a full restore with 'Remove items from "
                                "device that will not be restored' option checked.")};
        case InfoView::Notes:
            return {wxTRANSLATE("This will restore all notes from this backup and overwrite notes on your device, "
                                "do you really want to continue?"),
                    wxTRANSLATE("If you want to continue, please take your device, go to the iOS's 'Settings' app, "
                                "tap 'iCloud', then turn off 'Notes' item. After restore you can turn it on if you "
                                "need.")};
        case InfoView::SafariHistory:
            return {wxTRANSLATE("This will restore all history from this backup and overwrite history on your "
                                "device, do you really want to continue?"),
                    wxTRANSLATE("If you want to continue, please take your device, go to the iOS's 'Settings' app, "
                                "tap 'iCloud', then turn off 'Safari' item. After restore you can turn it on if you "
                                "need.")};
        case InfoView::SafariBookmarks:
            return {wxTRANSLATE("This will restore all bookmarks from this backup and overwrite bookmarks on your "
                                "device, do you really want to continue?"),
                    wxTRANSLATE("If you want to continue, please take your device, go to the iOS's 'Settings' app, "
                                "tap 'iCloud', then turn off 'Safari' item. After restore you can turn it on if you "
                                "need.")};
        case InfoView::Calendar:
            return {wxTRANSLATE("This will restore all calendars from this backup and overwrite calendars on your "
                                "device, do you really want to continue?"),
                    wxTRANSLATE("If you want to continue, please take your device, go to the iOS's 'Settings' app, "
                                "tap 'iCloud', then turn off 'Calendars' item. After restore you can turn it on if "
                                "you need.")};
        // These two get the empty notice below. Recent e-mail has its own question in
        // RestoreViewToDevice, asked for iOS 5 and older.
        case InfoView::CallHistory:
        case InfoView::RecentEmail: break;
    }
    return {};
}

// False when the user turned the restore down.
bool ConfirmRestore(wxWindow* window, InfoView view) {
    const RestoreNotice notice = NoticeOf(view);
    if (!notice.text) return true;
    wxString text = wxGetTranslation(notice.text);
    // The two texts are looked up separately, so each must match its own catalogue entry; the
    // blank line between them is not part of either.
    if (notice.iCloudText) text += "\n\n" + wxGetTranslation(notice.iCloudText);
    // Any answer other than wxOK counts as a refusal.
    return ui::Ui().MessageBox(text, _("Notice"), wxOK | wxCANCEL | wxCENTRE, window) == wxOK;
}

}  // namespace

// The steps are in running order: a later one overrides an earlier one where their paths overlap.
// Paths begin with the backup domain, followed by the path inside it.
std::vector<RestoreStep> RestoreSelection(InfoView view, int v) {
    std::vector<RestoreStep> steps;
    switch (view) {
        case InfoView::Contacts: steps = {{"HomeDomain/Library/AddressBook", true}}; break;
        case InfoView::Messages:
            // Drafts lies below the SMS folder selected just before, so its flag is cleared again
            // afterwards. With these two steps swapped, drafts would end up selected.
            steps = {{"HomeDomain/Library/SMS", true},
                     {"HomeDomain/Library/SMS/Drafts", false},
                     {"MediaDomain/Library/SMS", true}};
            break;
        case InfoView::Notes: steps = {{"HomeDomain/Library/Notes", true}}; break;
        case InfoView::SafariHistory:
            // Both the domain and the file depend on the version: 6 gives the plist in HomeDomain,
            // 7 the plist in the Safari app's domain, 8 and later History.db in that same domain.
            if (v <= 6)
                steps = {{"HomeDomain/Library/Safari/History.plist", true}};
            else if (v == 7)
                steps = {{"AppDomain-com.apple.mobilesafari/Library/Safari/History.plist", true}};
            else
                steps = {{"AppDomain-com.apple.mobilesafari/Library/Safari/History.db", true}};
            break;
        case InfoView::SafariBookmarks: steps = {{"HomeDomain/Library/Safari/Bookmarks.db", true}}; break;
        case InfoView::Calendar: steps = {{"HomeDomain/Library/Calendar", true}}; break;
        // The limit of 5 must agree with the question in RestoreViewToDevice: for version 5 the
        // whole address book is selected, which is what the user is asked about there, while
        // version 6 selects Mail unasked.
        case InfoView::RecentEmail:
            // Before iOS 6 the recent addresses live in the address book.
            steps = {{v <= 5 ? "HomeDomain/Library/AddressBook" : "HomeDomain/Library/Mail", true}};
            break;
        case InfoView::CallHistory:
            // Both places are selected whatever the version.
            steps = {{"HomeDomain/Library/CallHistoryDB", true}, {"WirelessDomain/Library/CallHistory", true}};
            break;
    }
    // Added after the switch, so that it follows the steps of whichever view was chosen.
    steps.push_back({RestoreStoreFolder, true});
    return steps;
}

void SelectRestoreFiles(CBackupDeviceInfo& backup, InfoView view, int iosMajor) {
    // Flags left from an earlier selection would otherwise be restored along with this view's
    // data.
    for (auto& entry : backup.m_files) entry->SetSelected(false);
    for (const RestoreStep& step : RestoreSelection(view, iosMajor)) {
        if (step.select)
            backup.SelectFiles(step.path);
        else
            backup.DeselectFiles(step.path);
    }
}

void RestoreViewToDevice(wxWindow* window, PanelBase& panel, InfoView view) {
    CBackupDeviceInfo* backup = panel.m_backup;
    if (!backup) return;
    // Read once, so that the question about contacts and the selection below go by the same
    // version.
    const int major = panel.m_iosVersion;
    if (!ConfirmRestore(window, view)) return;
    // A failed save has said so; the backup is restored as it was last saved.
    panel.SaveChanges();
    // Asked before the selection is touched, so that No leaves it as it was, like a Cancel above.
    if (view == InfoView::RecentEmail && major <= 5 &&
        ui::Ui().MessageBox(_("For iOS 5 or before, recent email address stored in database of contacts.\nDo you "
                              "want restore contacts from this backup?"),
                            "Notice", wxYES_NO | wxCENTRE, nullptr) != wxYES)
        return;
    // Sets flags on the very object passed to RestoreToDevice below, so it has to run before that
    // call.
    SelectRestoreFiles(*backup, view, major);
    wxString folder = backup->m_folder;
    wxString udid;
    wxString version;
    wxGetApp().RestoreToDevice(folder, backup, udid, version, 1);
}

}  // namespace views
