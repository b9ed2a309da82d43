/*
 * Shows a device's system log as it grows and exports the shown lines to a file. StartLog starts
 * the capture if needed and a timer, whose ticks call UpdateRows to compare the device's line
 * counter with the last one seen. Without a filter the list covers all lines the device keeps;
 * with one, m_rows holds the numbers of the matching lines, and the list gets a pointer to it.
 * Line numbers count from the start of the log, so they stay valid when old lines are dropped.
 */
#include "device/panels/SystemLog.h"

#include "device/CiDevice.h"
#include "platform/AtomicFile.h"
#include "platform/UserInterface.h"

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <algorithm>

CSystemLog::CSystemLog(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : PanelLog(parent, id, pos, size, style) {
    m_listCtrl->InsertColumn(0, _("System Logs"), wxLIST_FORMAT_LEFT, 1200);
    m_timer.SetOwner(this, SystemLogTimerId);
    Bind(wxEVT_TIMER, &CSystemLog::OnTimer, this, SystemLogTimerId);
}

CSystemLog::~CSystemLog() {
    Unbind(wxEVT_TIMER, &CSystemLog::OnTimer, this, SystemLogTimerId);
    m_timer.Stop();
    // The main window stops the capture before the sessions go; the panel never touches a
    // device from its destructor.
    m_listCtrl->m_device = nullptr;
    // The list is a child window and is destroyed after the panel's own members, so it must not
    // keep a pointer to m_rows.
    m_listCtrl->m_rows = nullptr;
}

// Only one device is captured at a time for the panel: a change of device stops the former
// capture. Null just empties the list. If the capture already runs, the rows come with the first
// timer tick.
bool CSystemLog::StartLog(CiDevice* device) {
    m_timer.Stop();
    if (m_device && m_device != device) m_device->StopSystemLog();
    m_device = device;
    m_listCtrl->m_device = device;
    m_listCtrl->SetItemCount(0);
    // A count that won't occur, so the next UpdateRows can't take the log for unchanged.
    m_seen = UINT64_MAX;
    m_rows.clear();
    m_scanned = 0;
    if (!device) return false;
    if (!device->IsCapturingSystemLog()) {
        bool started;
        {
            const auto busy = ui::Ui().ShowBusy(_("Starting system log service, please wait..."));
            started = device->StartSystemLog();
        }
        if (!started) {
            if (device->m_error[0] != '\0') ui::ShowMessage(device->ErrorText());
            return false;
        }
        UpdateRows();
    }
    m_timer.Start(280, wxTIMER_CONTINUOUS);
    return true;
}

void CSystemLog::StopTimer() { m_timer.Stop(); }

void CSystemLog::StopLog() {
    m_timer.Stop();
    if (m_device) m_device->StopSystemLog();
    m_device = nullptr;
    m_listCtrl->m_device = nullptr;
    m_listCtrl->SetItemCount(0);
}

void CSystemLog::ForgetDevice(CiDevice* device) {
    if (device && device == m_device) StopLog();
}

void CSystemLog::OnTimer(wxTimerEvent& /*event*/) {
    // Stopped during the update and started again after it, so a slow update is followed by a full
    // 280 ms pause.
    m_timer.Stop();
    UpdateRows();
    m_timer.Start(280, wxTIMER_CONTINUOUS);
}

void CSystemLog::UpdateRows() {
    if (!m_device) return;
    const uint64_t appended = m_device->Appended();
    if (appended == m_seen) return;
    m_seen = appended;
    size_t rows;
    if (m_filter.empty()) {
        m_listCtrl->m_rows = nullptr;
        rows = m_device->Count();
    } else {
        // Only the lines that came since the last look are searched, outside the device's lock.
        std::vector<std::string> lines;
        uint64_t first = 0;
        m_device->CopyLines(m_scanned, lines, first);
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(m_filter) != std::string::npos) m_rows.push_back(first + i);
        m_scanned = first + lines.size();
        // Lines numbered below this are gone from the device. With 1200 appended and 1000 kept,
        // oldest is 200, and matches 150, 180 and 250 shrink to 250. Matches are added in rising
        // order, which lower_bound relies on.
        const uint64_t oldest = m_device->Appended() - m_device->Count();
        m_rows.erase(m_rows.begin(), std::lower_bound(m_rows.begin(), m_rows.end(), oldest));
        m_listCtrl->m_rows = &m_rows;
        rows = m_rows.size();
    }
    m_listCtrl->SetItemCount(long(rows));
    if (rows > 0) {
        m_listCtrl->EnsureVisible(long(rows) - 1);
        // Old lines dropped at the bound move every row: what is shown is drawn again.
        m_listCtrl->Refresh();
    }
}

// The text is compared as UTF-8 bytes, so case matters. Resetting m_scanned makes UpdateRows
// search all kept lines again, and resetting m_seen makes it run even if no line has come.
void CSystemLog::SetFilter(const wxString& text) {
    m_filter = text.utf8_string();
    m_rows.clear();
    m_scanned = 0;
    m_seen = UINT64_MAX;
    m_listCtrl->m_rows = m_filter.empty() ? nullptr : &m_rows;
    m_listCtrl->SetItemCount(0);
    UpdateRows();
}

void CSystemLog::OnSearch(wxCommandEvent& /*event*/) { SetFilter(m_searchCtrl->GetValue()); }

void CSystemLog::OnSearchCancel(wxCommandEvent& /*event*/) {
    m_searchCtrl->ChangeValue(wxEmptyString);
    SetFilter(wxEmptyString);
}

std::string CSystemLog::ShownText() const {
    std::string text;
    if (!m_device) return text;
    std::vector<std::string> lines;
    uint64_t first = 0;
    m_device->CopyLines(0, lines, first);
    const auto add = [&text](const std::string& line) {
        text += line;
        text += "\r\n";
    };
    if (!m_listCtrl->m_rows) {
        for (const auto& line : lines) add(line);
    } else {
        for (const uint64_t number : *m_listCtrl->m_rows)
            if (number >= first && number - first < lines.size()) add(lines[size_t(number - first)]);
    }
    return text;
}

void CSystemLog::OnUpdateExport(wxUpdateUIEvent& event) { event.Enable(m_listCtrl->GetItemCount() > 0); }

void CSystemLog::OnExport(wxCommandEvent& /*event*/) {
    if (m_listCtrl->GetItemCount() <= 0) return;
    wxLogNull quiet;
    const wxString path = ui::Ui().ChooseSaveFile(_("Export System Log to file"), wxEmptyString, "system.log",
                                                  "System Log File (*.log)|*.log", this);
    if (path.empty()) return;
    // Read after the dialog has closed, so the export holds the lines shown then, not those from
    // when it was opened.
    const std::string text = ShownText();
    // Written beside the target and renamed over it: the chosen file is never left half-written.
    if (!platform::WriteFileAtomically(path, text.data(), text.size())) {
        ui::ShowMessage(_("Can't open file for write:\n") + path);
        return;
    }
    ui::ShowMessage(_("System log exported to:\n") + path);
}
