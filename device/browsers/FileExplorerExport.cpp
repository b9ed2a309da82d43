// The device file explorer's export: the selected rows, or the tree's folder, copied into a local
// folder under one progress dialog, with the conflict and retry prompts and the conversion of the
// device's PNG variant.
#include "device/browsers/FileExplorer.h"

#include "backup/CompactText.h"
#include "backup/TextHelpers.h"
#include "device/records/DeviceRecords.h"
#include "device/AfcReplies.h"
#include "device/browsers/BrowserCommon.h"
#include "device/CiFuse.h"
#include "device/DeviceErrors.h"
#include "media/CgbiPngConverter.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <memory>
#include <set>
#include <vector>

namespace {

// What an export needs of one chosen entry, taken before any folder is walked: a search can show
// a folder and entries below it, and nothing the walk lists may be a node the list still shows.
struct ExportEntry {
    CiDevice* device = nullptr;
    CiFuse* fuse = nullptr;
    wxString appId, appName;
    bool documentsOnly = false;
    wxString parentPath, name;
    bool folder = false;
    uint64_t size = 0;

    static ExportEntry Of(CDevFileNode* node) {
        ExportEntry entry;
        entry.device = node->m_device;
        entry.fuse = node->m_fuse;
        entry.appId = node->m_appId;
        entry.appName = node->m_appName;
        entry.documentsOnly = node->m_documentsOnly;
        entry.parentPath = node->m_parentPath;
        entry.name = node->m_name;
        entry.folder = node->IsDirectory();
        entry.size = entry.folder ? 0 : node->GetSize();
        return entry;
    }
    // A node of its own, outside the tree the panel shows, for walking the folder.
    std::unique_ptr<CDevFileNode> WalkNode() const {
        return std::make_unique<CDevFileNode>(device, fuse, parentPath, name, appId, appName, documentsOnly);
    }
};

}  // namespace

void CFileExplorer::CollectExportFolder(CDevFileNode* node, const wxString& localFolder, wxArrayString& sources,
                                        wxArrayString& targets, uint64_t& total) {
    std::vector<wxString> locals;  // the local folder of each depth on the way down
    std::vector<std::set<wxString>> taken;  // the local names given in each of them
    // Each folder is listed afresh as it is entered.
    const auto enter = [&](CDevFileNode* folder, const wxString& local, size_t depth) {
        if (!EntryStep(folder->GetPath())) return false;
        for (CDevFileNode* child : folder->m_children) DeleteDevFileTree(child);
        folder->m_children.clear();
        folder->m_childrenLoaded = false;
        if (!folder->LoadChildren()) return false;
        if (!wxFileName::DirExists(local)) wxFileName::Mkdir(local, 0777);
        locals.resize(depth);
        locals.push_back(local);
        taken.resize(depth);
        taken.emplace_back();
        return true;
    };
    if (!enter(node, localFolder, 0)) return;
    WalkDevFileTree(node, [&](CDevFileNode* child, size_t depth) {
        // A device name becomes a local one only when it can't leave the folder.
        if (child->m_name == ".." || !IsSafeDeviceName(child->m_name)) return DevWalkStep::Skip;
        if (!child->StatKnown() && !EntryStep(child->m_parentPath)) return DevWalkStep::Stop;
        // Two long names cut alike stay apart.
        const wxString local =
            locals[depth] + platform::UniqueFileName(LocalNameOfDeviceName(child->m_name), taken[depth]);
        if (child->IsDirectory()) return enter(child, local + "/", depth + 1) ? DevWalkStep::Enter : DevWalkStep::Skip;
        sources.Add(child->GetPath());
        targets.Add(local);
        total = SaturatingAdd(total, child->GetSize());
        return DevWalkStep::Skip;
    });
}

void CFileExplorer::OnExport(wxCommandEvent&) {
    DeviceUse use(*this);
    wxLogNull quiet;
    const bool treeMode = FocusedPane() == Pane::Tree;
    FocusSwitchOff focus;
    const wxString folder = ChooseExportFolder(this);
    if (folder.empty()) return;

    std::unique_ptr<ui::ProgressReporter> progress = OpenExportProgress();
    std::vector<ExportEntry> chosen;
    if (treeMode) {
        if (CDevFileNode* node = SelectedFolder()) chosen.push_back(ExportEntry::Of(node));
    } else {
        for (long row = FirstSelectedRow(); row != -1;
             row = m_listCtrl->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
            CDevFileNode* node = RowNode(row);
            if (node && node->m_name != "..") chosen.push_back(ExportEntry::Of(node));
        }
    }

    CopyBatch batch;
    std::set<wxString> taken;
    // Reading the folders' entries pulses the export's display; its Cancel ends the export.
    m_entryDisplay = progress.get();
    for (const ExportEntry& entry : chosen) {
        const bool root = entry.parentPath.empty();
        if (!root && !IsSafeDeviceName(entry.name)) continue;
        if (entry.folder) {
            // A root's files go straight into the chosen folder.
            const std::unique_ptr<CDevFileNode> walk = entry.WalkNode();
            CollectExportFolder(
                walk.get(),
                root ? folder : folder + platform::UniqueFileName(LocalNameOfDeviceName(entry.name), taken) + "/",
                batch.sources, batch.targets, batch.total);
        } else {
            batch.sources.Add(entry.parentPath + entry.name);
            batch.targets.Add(folder + platform::UniqueFileName(LocalNameOfDeviceName(entry.name), taken));
            batch.total = SaturatingAdd(batch.total, entry.size);
        }
    }
    m_entryDisplay = nullptr;
    if (m_entriesStopped) return;

    // The copies go through the layer of the last entry, open on its root.
    CiFuse* fuse = nullptr;
    if (!chosen.empty() && chosen.back().fuse) {
        const std::unique_ptr<CDevFileNode> anchor = chosen.back().WalkNode();
        if (anchor->EnsureAppConnection()) fuse = chosen.back().fuse;
    }
    const bool convertPng = m_convertPngOption && m_convertPngOption();
    ExportCopy how;
    how.copy = [&](size_t i, ui::ProgressReporter* shown, uint64_t* done, const wxString& text, time_t start) {
        if (!fuse) return -int(AFC_E_SERVICE_NOT_CONNECTED);
        return fuse->CopyFileFromDevice(std::string(batch.targets[i].fn_str()), compact::Utf8Of(batch.sources[i]), batch.total,
                                        shown, done, text, start);
    };
    how.copied = [&](size_t i) {
        // Rewritten in place through a temporary file beside it; a standard PNG stays as copied.
        if (convertPng && batch.targets[i].Right(4).Lower() == ".png") NormalizePngFile(batch.targets[i], batch.targets[i]);
    };
    how.aborted = [this] { return DeviceGone(); };
    how.reason = [&](size_t, int code) { return fuse ? fuse->CopyFailureText(code) : AfcErrorMessage(-code); };
    FinishExport(this, folder, batch, how, std::move(progress));
}
