// What the right-hand side shows for a device-tree node: the device summary page or one of the
// device panels; and the device page's links.
#include "DeviceSummary.h"

#include "BackupSummary.h"
#include "DeviceModels.h"
#include "DeviceTree.h"
#include "MorvathFrame.h"
#include "backup/BackupRecords.h"
#include "device/records/DeviceRecords.h"
#include "backup/TextHelpers.h"
#include "controls/dialogs/DlgHtmlMessage.h"
#include "device/panels/AppList.h"
#include "device/CiDevice.h"
#include "device/browsers/CrashReporter.h"
#include "device/DeviceErrors.h"
#include "device/browsers/FileExplorer.h"
#include "device/panels/SystemLog.h"
#include "device/engine/BackupEngine.h"
#include "device/engine/EngineState.h"
#include "platform/AppServices.h"
#include "platform/UserInterface.h"

#include <wx/html/htmlwin.h>
#include <wx/intl.h>
#include <wx/utils.h>

#include <cctype>
#include <cstring>
#include <string>

namespace {

// Ends the link tag that the caller has opened: it closes the quote of the address, adds the style
// and closes the tag. Whatever stands before it must therefore be an address still inside its
// single quote.
const char kLinkStyle[] = "' style='color: #1E90FF; text-decoration: none;'>";
// RestoreLinkTarget puts this in front and RestoreLinkFolder strips it. OnDeviceSummaryLink tests
// for the same word, so they must change together.
const char kRestoreLink[] = "restore:";

// The visible text of a backup, with its parts escaped for the page. A backup without a valid date
// gets empty brackets, since an invalid date cannot be formatted.
wxString BackupLabel(const CBackupDeviceInfo& backup) {
    const wxString date = backup.m_lastBackupDate.IsValid() ? backup.m_lastBackupDate.Format(DateTimeFormat) : wxString();
    return EscapeHtml(backup.m_displayName) + " (" + EscapeXml(date) + ")" + EscapeXml(backup.ListMark());
}

// A link names its backup by folder, never by its place in the list: the list changes under a
// page that is still shown (a deletion, a refresh, a node reloaded).
wxString RestoreLink(const CBackupDeviceInfo& backup) {
    return "<a href='" + RestoreLinkTarget(backup.m_folder) + kLinkStyle + BackupLabel(backup) + "</a><br>";
}

}  // namespace

// Turns a folder into a link address that RestoreLinkFolder can turn back: "/a b" becomes
// "restore:/a%20b". The percent sign is encoded as well (%25), so one in the result always starts
// an escape.
wxString RestoreLinkTarget(const wxString& folder) {
    // Percent-encoded UTF-8: no quote, markup or entity of the folder's name reaches the page.
    wxString target = kRestoreLink;
    const wxScopedCharBuffer bytes = folder.utf8_str();
    for (size_t i = 0; i < bytes.length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes.data()[i]);
        // The limit of 0x80 keeps isalnum to ASCII whatever the locale. The test for zero is
        // needed because strchr also finds the terminator of its string, so a zero byte would
        // count as allowed.
        if ((c < 0x80 && std::isalnum(c)) || (c && std::strchr("/._-", c)))
            target += wxUniChar(c);
        else
            target += wxString::Format("%%%02X", unsigned(c));
    }
    return target;
}

// The reverse of RestoreLinkTarget. It returns false for another prefix, a broken escape, a raw
// character outside ASCII, or bytes that are empty or not valid UTF-8.
bool RestoreLinkFolder(const wxString& target, wxString& folder) {
    wxString rest;
    if (!target.StartsWith(kRestoreLink, &rest)) return false;
    // Bytes are gathered first and decoded together at the end, because one character may be
    // spread over several escapes: "%C3%A9" is a single letter.
    std::string bytes;
    for (size_t i = 0; i < rest.length(); ++i) {
        const wxUniChar c = rest[i];
        if (c == '%') {
            const wxString pair = rest.Mid(i + 1, 2);
            unsigned long value = 0;
            // The length test catches an escape cut off at the end, such as "%2". The digit tests
            // are needed because ToULong alone would also accept a sign or a leading space, as in
            // "%+5".
            if (pair.length() != 2 || !wxIsxdigit(pair[0]) || !wxIsxdigit(pair[1]) || !pair.ToULong(&value, 16))
                return false;
            bytes += char(value);
            // Skips the two digits; the loop's own step passes the percent sign.
            i += 2;
        } else if (c.IsAscii()) {
            bytes += char(c.GetValue());
        } else {
            return false;
        }
    }
    folder = wxString::FromUTF8(bytes);
    return !folder.empty();
}

// Builds the page from its arguments without asking the device, so it can be redrawn cheaply. Its
// links carry a word and an argument, such as "backup:" and the UDID, which OnDeviceSummaryLink
// takes apart again. A new kind of link needs a branch there too.
wxString BuildDeviceSummaryHtml(const CiDevice& device, const wxString& udidText, const CBackupInfo& backups,
                                bool encrypted) {
    const DeviceModel model = FindDeviceModel(device.m_productType);
    const int major = MajorVersionOf(device.m_productVersion);
    // Device values are outside input: escaped even where the page shows them as they stand.
    const wxString udid = EscapeXml(udidText);
    wxString html;
    html << "<html>" << "<body style='font-family: Arial, sans-serif;'>"
         << "<table width='100%' style='text-align: center; margin: 20px 0;'>" << "<tr><td>"
         << "<h3 style='color: #2E8B57;'>" << EscapeXml(model.displayName) << "</h3>"
         << "<table width='600' height='400' style='border: 1px solid #ccc; background-color: #efeffa; margin: 0 auto;'>"
         << "<tr><td width='150' style='text-align: center; vertical-align: middle;'>"
         << "<img src='" << PictureUrl(model.pictureFile) << "' style='max-width: 100%; height: auto;'/>"
         << "</td><td style='vertical-align: top; padding: 10px;'>";
    // For these versions the backup and encryption links are left out; the rest of the page is the
    // same.
    if (major <= 3) {
        html << "<hr>" << "Tolvane does not support backup from iOS 3 or earlier. Please backup this device with iTunes.";
    } else {
        html << "<hr><a href='backup:" << udid << kLinkStyle << "<strong>" << _("Backup Now")
             << "</strong></a><hr><div style='font-size: 0.9em;'>";
        // The link offers the opposite of the present state: "decrypt:" when encryption is on,
        // "encrypt:" when it is off. Both branches leave the link open, and the line after them
        // closes it.
        if (encrypted)
            html << "Backup encryption is turned on. You can click the link below to turn it off." << "<br><a href='decrypt:"
                 << udid << "' style='color: #FF4500; text-decoration: none;'>" << _("Encryption Off");
        else
            html << "Backup encryption is turned off. You can click the link below to turn it on." << "<br><a href='encrypt:"
                 << udid << "' style='color: #32CD32; text-decoration: none;'>" << _("Encryption On");
        html << "</a>" << "</div>";
    }
    html << "<hr><a href='more:" << udid << kLinkStyle << "<strong>" << _("More Information")
         << "</strong></a></td></tr><tr><td colspan='2' style='padding: 10px;'>";
    html << "<strong>" << EscapeHtml(device.m_deviceName) << "</strong><br><br><div style='font-size: 0.9em;'>";
    html << "<strong>iOS " << EscapeXml(device.m_productVersion) << "</strong> (build " << EscapeXml(device.m_buildVersion)
         << ")<br>";
    // The rows appear in this order, and a double break at the end of a row sets off a group.
    // Values stand here unescaped because the loop escapes them; hence udidText and not udid,
    // which would be escaped twice.
    const struct {
        const char* label;
        wxString value;
        const char* ending;
    } properties[] = {
        {"Phone Number", device.m_phoneNumber, "<br><br>"},
        {"Serial Number", device.m_serialNumber, "<br>"},
        {"Unique Identifier", udidText, "<br><br>"},
        {"CPU Architecture", device.m_cpuArchitecture, "<br>"},
        {"Firmware Version", device.m_firmwareVersion, "<br>"},
        {"Baseband Version", device.m_basebandVersion, "<br><br>"},
        {"Bluetooth Address", device.m_bluetoothAddress, "<br>"},
        {"WiFi Address", device.m_wifiAddress, "<br>"},
        {"Time Zone", device.m_timeZone, "<br><br>"},
    };
    for (const auto& property : properties)
        html << "<strong>" << wxGetTranslation(property.label) << ": </strong>" << EscapeXml(property.value)
             << property.ending;

    // A backup can land in both lists. On a device with major version 12, its own finished backup
    // of version 12 is in both, another device's version 11 is in the second list only, and
    // another device's version 13 is in neither.
    wxString own, restorable;
    for (const auto& backup : backups.m_backups) {
        // A restore refuses a backup whose last run did not finish: it gets no link.
        const bool finished = backup->m_runState == CBackupDeviceInfo::RunState::Finished;
        // UDIDs are compared without regard to case, so a difference in spelling does not hide the
        // device's own backup.
        if (backup->m_uniqueIdentifier.Lower() == udidText.Lower())
            own << (finished ? RestoreLink(*backup)
                             : BackupLabel(*backup) + " " + EscapeHtml(_("(did not finish, cannot be restored)")) + "<br>");
        if (finished && MajorVersionOf(backup->m_productVersion) <= major) restorable << RestoreLink(*backup);
    }
    if (!own.empty())
        html << "<hr><strong>" << _("Backup of this device (click to restore)") << ": </strong><br>" << own;
    if (!restorable.empty())
        html << "<br><strong>" << _("This device can be restored from below backups (click to restore)")
             << ": </strong><br>" << restorable;
    html << "</div></td></tr></table></td></tr></table></body></html>";
    return html;
}

void MorvathFrame::OnDeviceTreeSelChanged(wxTreeEvent& event) {
    // The root and an empty selection have no page, so the present one stays.
    if (event.GetItem().IsOk() && event.GetItem() != m_devicesRoot) BuildDeviceSummary();
    event.Skip();
}

// Fills the page that belongs to the selected node, then swaps it in. The switch picks and
// prepares the page; the part after it hides the others and stops the work of panels that are
// left. It also runs after an encryption change, to renew the device page.
void MorvathFrame::BuildDeviceSummary() {
    const wxTreeItemId selected = m_deviceTree->GetSelection();
    CMyDevTreeData* data = DeviceTreeData(selected);
    if (!data) {
        ui::Ui().MessageBox(_("Assert: tree data not initialized."), "Message", wxOK, nullptr);
        return;
    }
    wxBusyCursor busy;
    ClearPageStatus();
    // The app lists lie directly below their device node, so the parent holds the session and the
    // apps. Deeper nodes go through DeviceNodeOf instead.
    const CMyDevTreeData* parent = DeviceTreeData(m_deviceTree->GetItemParent(selected));
    wxWindow* page = nullptr;
    switch (data->m_type) {
    case DeviceNodeType::Device:
        FillDeviceSummaryPage(*data);
        page = m_panelDeviceSummary;
        break;
    case DeviceNodeType::UserApps:
    case DeviceNodeType::FileSharing:
        if (parent) m_appList->ShowApps(parent->m_device, parent->m_fuse, parent->m_apps,
                                        data->m_type == DeviceNodeType::UserApps ? 0 : 1);
        page = m_appListWindow;
        break;
    case DeviceNodeType::RawFileSystem:
        m_fileExplorer->SetDevice(data->m_fileNode, wxEmptyString, "Raw File System");
        page = m_fileExplorerWindow;
        break;
    case DeviceNodeType::Tools:
        page = m_toolListWindow;
        break;
    case DeviceNodeType::App:
    case DeviceNodeType::SharedApp:
        m_fileExplorer->SetDevice(data->m_fileNode, data->m_version, m_deviceTree->GetItemText(selected));
        page = m_fileExplorerWindow;
        break;
    case DeviceNodeType::SystemLog:
        // The tools' nodes lie below "Tools": the session is the device node's.
        if (const CMyDevTreeData* device = DeviceTreeData(DeviceNodeOf(selected))) m_systemLog->StartLog(device->m_device);
        page = m_systemLogWindow;
        break;
    case DeviceNodeType::CrashReport:
        if (const CMyDevTreeData* device = DeviceTreeData(DeviceNodeOf(selected))) m_crashReporter->SetDevice(device->m_device);
        page = m_crashReporterWindow;
        break;
    default:
        // Returns before anything is hidden, so a node type without a page leaves the window as it
        // is.
        return;
    }
    m_panelBackupSide->Hide();
    m_panelDeviceSide->Show();
    // The app list's thread and the log are stopped unless their own page is the one now shown, so
    // neither keeps running behind another panel.
    if (page != m_appListWindow) m_appList->CancelThread();
    if (page != m_systemLogWindow) m_systemLog->StopLog();
    for (wxWindow* panel : {static_cast<wxWindow*>(m_panelDeviceSummary), m_appListWindow, m_fileExplorerWindow,
                            m_toolListWindow, m_systemLogWindow, m_crashReporterWindow})
        if (panel) panel->Show(panel == page);
    m_panelDeviceSide->Layout();
    m_panelMain->Layout();
    m_mgr.Update();
}

// Redraws the device page. The encryption state is kept in m_summaryEncrypted together with the
// UDID it belongs to. With askDevice false it is reused for the same device, and another device is
// asked all the same.
void MorvathFrame::FillDeviceSummaryPage(const CMyDevTreeData& data, bool askDevice) {
    if (!data.m_entry || !data.m_device) return;
    CiDevice& device = *data.m_device;
    // Only the backups changed: the device's encryption as it answered for this page before.
    if (askDevice || m_summaryDevice != data.m_udid) {
        // The version is tested first, so a device of version 3 or lower is not asked: its page
        // shows no encryption link.
        m_summaryEncrypted = MajorVersionOf(device.m_productVersion) > 3 && device.IsBackupEncrypted();
        m_summaryDevice = data.m_udid;
    }
    m_deviceSummaryHtml->SetPage(BuildDeviceSummaryHtml(device, data.m_udid, m_backupInfo, m_summaryEncrypted));
}

// Redraws only while a device node is selected. Otherwise nothing needs doing, since the page is
// built from m_backupInfo again when a device is next selected.
void MorvathFrame::BackupListChanged() {
    const CMyDevTreeData* selected = DeviceTreeData(m_deviceTree->GetSelection());
    if (selected && selected->m_type == DeviceNodeType::Device) FillDeviceSummaryPage(*selected, false);
}

// Acts on a link of the device page according to the word before the colon; an unknown word does
// nothing. Restore and the information page work on the selected node, while backup and encryption
// take the UDID from the link itself.
void MorvathFrame::OnDeviceSummaryLink(const wxString& target) {
    const wxTreeItemId selected = m_deviceTree->GetSelection();
    CMyDevTreeData* data = DeviceTreeData(selected);
    wxString argument;
    if (target.StartsWith("restore:")) {
        if (!data) return;
        wxString folder;
        CBackupDeviceInfo* backup = nullptr;
        // A link that cannot be decoded skips the search, so it ends in the same message as a
        // backup that is no longer in the list.
        if (RestoreLinkFolder(target, folder))
            for (const auto& record : m_backupInfo.m_backups)
                if (record->m_folder == folder) {
                    // The list still owns the record; this is a plain pointer to it.
                    backup = record.get();
                    break;
                }
        if (!backup) {
            // The page was older than the list: it shows the backups there are now.
            ui::ShowMessage(wxString::Format(_("The backup of this link is no longer loaded:\n%s\n\nThe device page "
                                               "now lists the backups that can be restored."),
                                             folder));
            BackupListChanged();
            return;
        }
        wxString udid = data->m_udid;
        wxString version = data->m_version;
        RestoreToDevice(folder, backup, udid, version, 0);
    } else if (target.StartsWith("backup:", &argument)) {
        BackupDevice(argument);
    } else if (target.StartsWith("encrypt:", &argument) || target.StartsWith("decrypt:", &argument)) {
        const bool on = target.StartsWith("encrypt:");
        wxString password;
        if (on) {
            if (!ui::Ui().AskPassword(_("Please enter a password for encrypt the backup of this device:\n"),
                                      _("Please enter a password..."), this, password))
                return;
            wxString confirmation;
            if (!ui::Ui().AskPassword(_("Please confirm the password you just entered:\n"), _("Please enter a password..."),
                                      this, confirmation))
                return;
            // The result is kept before the confirmation is overwritten, so the copy is blanked
            // whether or not the two match.
            const bool same = password == confirmation;
            for (size_t i = 0; i < confirmation.length(); ++i) confirmation[i] = ' ';
            if (!same) {
                ui::ShowMessage(_("Your password and confirmation password do not match, please try again."));
                return;
            }
        } else if (!ui::Ui().AskPassword(_("Enter the password to turn encryption off:\n"), _("Please enter password..."),
                                         this, password)) {
            return;
        }
        const std::string udid = argument.utf8_string();
        // The engine takes a plain C string. Once this copy exists, the dialog's text is
        // overwritten with spaces.
        std::string typed = password.utf8_string();
        for (size_t i = 0; i < password.length(); ++i) password[i] = ' ';
        // The device may wait for its passcode: the switch shows that and keeps the window alive.
        const int result = ChangeBackupEncryption(udid.c_str(), on, on ? nullptr : typed.c_str(),
                                                  on ? typed.c_str() : nullptr, this);
        // Unlike a plain memset on a buffer that is not read again, this call is not removed by
        // the optimizer. It comes before the result is looked at, so it covers success and failure
        // alike.
        explicit_bzero(typed.data(), typed.size());
        if (result == 0) {
            // The page is renewed before the message appears, so that its link already offers the
            // opposite switch.
            BuildDeviceSummary();
            ui::ShowMessage(on ? "Backup encryption turned on. Now when you backup this device, the backup will encrypt with "
                                 "the password you entered."
                               : "Backup encryption turned of. Now when you backup this device, the backup will not encrypt.");
        } else {
            ui::ShowMessage(EngineFailureMessage(EngineErrorText));
        }
    } else if (target.StartsWith("more:")) {
        wxString html = "<html><body><h3>Battery</h3>";
        if (data && data->m_device) {
            wxBusyCursor busy;
            const wxString battery = data->m_device->GetBatteryInfo();
            // The first nine characters of the battery text are left out; a text no longer than
            // that adds nothing.
            if (!battery.empty()) html += EscapeXml(battery.Mid(9));
            html += "\n";
            const wxString domains = data->m_device->GetDomainsInfo();
            if (!domains.empty())
                html += domains;
            else
                ui::ShowMessage(data->m_device->ErrorText());
        }
        html += "</body></html>";
        // HTML folds runs of blanks and ignores line ends, so both are replaced to keep the layout
        // of the text. The replacement runs over the whole page, tags included, which is why the
        // tags written here contain no spaces.
        html.Replace("\n", "<br>");
        html.Replace(" ", "&nbsp;");
        CDlgHtmlMessage dialog(this);
        dialog.m_htmlWindow->SetPage(html);
        dialog.ShowModal();
    }
}
