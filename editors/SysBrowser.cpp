#include "editors/SysBrowser.h"

#include "backup/BackupRecords.h"
#include "backup/TextHelpers.h"
#include "editors/EditorBase.h"
#include "platform/AppServices.h"
#include "platform/UserInterface.h"

#include <wx/frame.h>
#include <wx/intl.h>
#include <wx/menu.h>

namespace {

constexpr int kOpenTool = 1032;
constexpr int kOpenWithSystem = 2000;

void Report(const wxString& text) { ui::Ui().MessageBox(text, "Message", wxOK | wxCENTRE, nullptr); }

bool KindKeeps(int kind, const wxString& domain) {
    switch (kind) {
        case 1: return !domain.StartsWith("AppDomain");
        case 2: return domain.StartsWith("AppDomain-");
        case 5: return domain.StartsWith("AppDomainGroup-");
        case 6: return domain.StartsWith("AppDomainPlaceholder-");
        case 7: return domain.StartsWith("AppDomainPlugin-");
        default: return false;
    }
}

wxString FormatTime(uint32_t seconds) { return wxDateTime(time_t(seconds)).Format(DateTimeFormat); }

}  // namespace

wxString FormatPermissions(uint16_t mode) {
    wxString text;
    const uint16_t type = mode & 0xF000;
    text += type == 0x4000 ? 'd' : type == 0xA000 ? 'l' : '-';
    text += (mode & 0x100) ? 'r' : '-';
    text += (mode & 0x80) ? 'w' : '-';
    text += (mode & 0x800) ? 's' : (mode & 0x40) ? 'x' : '-';
    text += (mode & 0x20) ? 'r' : '-';
    text += (mode & 0x10) ? 'w' : '-';
    text += (mode & 0x400) ? 's' : (mode & 0x8) ? 'x' : '-';
    text += (mode & 0x4) ? 'r' : '-';
    text += (mode & 0x2) ? 'w' : '-';
    text += (mode & 0x1) ? 'x' : '-';
    return text;
}

CSysBrowser::CSysBrowser(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : PanelSysBrowser(parent, id, pos, size, style) {
    m_listCtrl->InsertColumn(0, _("Name"), wxLIST_FORMAT_LEFT, 380);
    m_listCtrl->InsertColumn(1, _("Size"), wxLIST_FORMAT_RIGHT, 80);
    m_listCtrl->InsertColumn(2, _("Permission"), wxLIST_FORMAT_LEFT, 90);
    m_listCtrl->InsertColumn(3, _("Date Modified"), wxLIST_FORMAT_LEFT, 150);
    m_listCtrl->InsertColumn(4, _("Date Created"), wxLIST_FORMAT_LEFT, 150);
    Bind(wxEVT_MENU, &CSysBrowser::OnOpenWithSystem, this, kOpenWithSystem);
}

CSysBrowser::~CSysBrowser() { Unbind(wxEVT_MENU, &CSysBrowser::OnOpenWithSystem, this, kOpenWithSystem); }

void CSysBrowser::CloseBackup() {
    m_backup = nullptr;
    m_listCtrl->m_backup = nullptr;
    m_listCtrl->DeleteAllItems();
}

void CSysBrowser::AddRow(size_t index, const wxString& name) {
    CBackupFileInfo& entry = *m_backup->m_files[index];
    const bool folder = entry.IsFolder();
    uint64_t size = entry.Size();
    if (folder && size == 0) size = m_backup->ComputeFolderStats(index);
    const long row = m_listCtrl->InsertItem(m_listCtrl->GetItemCount(), name, folder ? 3 : 4);
    m_listCtrl->SetItemData(row, long(index));
    m_listCtrl->SetItem(row, 1, FormatSize(size));
    m_listCtrl->SetItem(row, 2, FormatPermissions(entry.Mode()));
    m_listCtrl->SetItem(row, 3, FormatTime(entry.ModifiedTime()));
    m_listCtrl->SetItem(row, 4, FormatTime(entry.BirthTime()));
}

void CSysBrowser::ShowFolder(const wxString& folderPath, int folderKind) {
    if (!m_backup) {
        Report("assert: device info not set.");
        return;
    }
    m_folderKind = folderKind;
    m_listCtrl->m_backup = m_backup;
    m_listCtrl->Freeze();
    m_listCtrl->DeleteAllItems();
    wxString folder = folderPath;
    if (!folder.empty() && !folder.EndsWith("/")) folder += "/";
    const size_t n = folder.length();
    for (size_t i = 0; i < m_backup->m_files.size(); ++i) {
        const CBackupFileInfo& entry = *m_backup->m_files[i];
        const wxString domain = entry.Domain();
        if (!KindKeeps(folderKind, domain)) continue;
        const wxString full = entry.RelativePath().empty() ? domain : domain + "/" + entry.RelativePath();
        if (full.length() <= n || !full.StartsWith(folder)) continue;
        const wxString rest = full.Mid(n);
        const int slash = rest.Find('/');
        if (slash > 0) continue;  // deeper down
        wxString name = rest;
        if (entry.IsFolder() && entry.RelativePath().empty()) {
            // A domain's root shows the app it belongs to.
            wxString lookup = rest;
            if (folderKind == 5) lookup.Replace("AppDomainGroup-group.", "AppDomain-");
            if (folderKind == 6) lookup.Replace("AppDomainPlaceholder-", "AppDomain-");
            wxString tail;
            if (folderKind == 7) {
                tail = "." + rest.AfterLast('.');
                lookup = rest.BeforeLast('.');
                lookup.Replace("AppDomainPlugin-", "AppDomain-");
            }
            if (folderKind == 2 || folderKind >= 5) {
                const CBackupAppInfo* app = m_backup->FindAppByDomain(lookup);
                if (app && !app->m_displayName.empty()) {
                    name = app->m_displayName + tail;
                } else if (folderKind >= 5) {
                    lookup.Replace("AppDomain-", "");
                    name = lookup + tail;
                }
            }
        }
        AddRow(i, name);
    }
    m_listCtrl->Resort();
    m_listCtrl->Thaw();
    if (wxFrame* frame = wxGetApp().m_frame)
        frame->SetStatusText(wxString::Format(_("Total: %d Selected: 0 Selected Size: 0"), m_listCtrl->GetItemCount()), 1);
    m_currentFolder = folder;
}

long CSysBrowser::FirstSelectedRow() const { return m_listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }

void CSysBrowser::OpenItem(long row, unsigned int mode) {
    if (!m_backup || row < 0 || row >= m_listCtrl->GetItemCount()) return;
    const size_t index = size_t(m_listCtrl->GetItemData(row));
    if (index >= m_backup->m_files.size()) return;
    CBackupFileInfo& entry = *m_backup->m_files[index];
    const wxString name = entry.Domain() + "/" + entry.RelativePath();
    uint64_t newSize = 0;
    CEditorBase editor;
    // The dispatcher brings the manifest record up to date with the stored file.
    if (editor.EditBackupFile(entry.DataPath(), name, this, 0, mode, m_backup, &newSize)) {
        m_listCtrl->SetItem(row, 1, FormatSize(newSize));
        m_listCtrl->SetItem(row, 3, FormatTime(entry.ModifiedTime()));
    }
}

void CSysBrowser::OpenSelected(unsigned int mode) {
    const long row = FirstSelectedRow();
    if (!m_backup || row < 0) return;
    const size_t index = size_t(m_listCtrl->GetItemData(row));
    if (index >= m_backup->m_files.size() || m_backup->m_files[index]->IsFolder()) return;
    OpenItem(row, mode);
}

void CSysBrowser::OnOpen(wxCommandEvent&) { OpenSelected(EditorOpenBuiltIn); }

void CSysBrowser::OnOpenWithSystem(wxCommandEvent&) { OpenSelected(EditorOpenSystem); }

void CSysBrowser::OnUpdateOpen(wxUpdateUIEvent& event) {
    const long row = FirstSelectedRow();
    bool enable = m_backup && row >= 0 && m_listCtrl->GetSelectedItemCount() == 1;
    if (enable) {
        const size_t index = size_t(m_listCtrl->GetItemData(row));
        enable = index < m_backup->m_files.size() && !m_backup->m_files[index]->IsFolder();
    }
    event.Enable(enable);
}

void CSysBrowser::OnOpenDropDown(wxAuiToolBarEvent& event) {
    if (!event.IsDropDownClicked()) {
        OpenSelected(EditorOpenAutomatic);
        return;
    }
    m_toolBar->SetToolSticky(kOpenTool, true);
    wxMenu menu;
    menu.Append(kOpenTool, _("With Built-in Editor"));
    menu.Append(kOpenWithSystem, _("With System Default Editor"));
    const wxRect rect = m_toolBar->GetToolRect(kOpenTool);
    PopupMenu(&menu, m_toolBar->GetPosition() + rect.GetBottomLeft());
    m_toolBar->SetToolSticky(kOpenTool, false);
}

void CSysBrowser::OnItemActivated(wxListEvent& event) {
    if (!m_backup) {
        Report("Assert: No tree item selected.");
        return;
    }
    const long row = event.GetIndex();
    if (row < 0) return;
    const size_t index = size_t(m_listCtrl->GetItemData(row));
    if (index >= m_backup->m_files.size()) return;
    const CBackupFileInfo& entry = *m_backup->m_files[index];
    if (entry.IsFolder()) {
        const wxString path = entry.RelativePath().empty() ? entry.Domain() : entry.Domain() + "/" + entry.RelativePath();
        if (m_selectBackupNode) m_selectBackupNode(m_backup, path, m_folderKind);
        return;
    }
    if (entry.Kind() == 0xA000) {
        Report(_("This is a symbolic link, can't be view or edit."));
        return;
    }
    OpenItem(row, EditorOpenAutomatic);
}
