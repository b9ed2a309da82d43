/*
 * Holds what the file browsers share: texts for rows and the status bar, menu placement, reading
 * of local folders, and the batch copy behind an export. An export starts with the choice of a
 * folder, and FinishExport then turns the caller's copy callbacks into rules for RunCopyBatch,
 * which owns the order of conflict, copy and retry questions. Copy steps share one byte counter
 * and one start time, so progress and speed cover the whole batch and not a single file. The menu
 * popup and the free space query are process-wide hooks; setting one returns the earlier one so
 * that it can be put back.
 */
#include "device/browsers/BrowserCommon.h"

#include "backup/TextHelpers.h"
#include "device/AfcReplies.h"
#include "platform/AppServices.h"
#include "platform/AtomicFile.h"

#include <wx/app.h>
#include <wx/aui/auibar.h>
#include <wx/datetime.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/mimetype.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>
#include <memory>

// ---- rows ----

wxString BrowserFileExtension(const wxString& name) {
    // Not found (-1) and a leading dot (0) both mean no extension, so ".profile" has none, and
    // neither has ".a.txt". Otherwise the text after the last dot counts: "a.tar.gz" gives "gz".
    const int firstDot = name.Find('.');
    if (firstDot <= 0 || name == "..") return wxEmptyString;
    return name.AfterLast('.');
}

wxString BrowserFileTypeText(const wxString& name) {
    const wxString extension = BrowserFileExtension(name);
    if (!extension.empty() && wxTheMimeTypesManager) {
        wxLogNull quiet;  // an unknown type is no error worth showing
        std::unique_ptr<wxFileType> type(wxTheMimeTypesManager->GetFileTypeFromExtension(extension));
        wxString description;
        if (type && type->GetDescription(&description) && !description.empty()) return description;
    }
    return extension + " File";
}

wxString BrowserTimeText(int64_t seconds) {
    // Only -1 stands for a missing time; 0 is shown as a real date.
    if (seconds == -1) return wxEmptyString;
    return wxDateTime(time_t(seconds)).Format(DateTimeFormat);
}

wxString SelectionStatusText(int count, bool anyFolder, uint64_t size) {
    // With a folder in the selection the size is left out and the size argument ignored.
    if (anyFolder) return wxString::Format(wxPLURAL("%d item selected", "%d items selected", count), count);
    return wxString::Format(wxPLURAL("%d item selected:     Size: ", "%d items selected:     Size: ", count), count) +
           FormatSize(size);
}

void ShowBrowserStatus(const wxString& text) {
    // Field 1 is the second one, so a status bar with a single field, or no frame at all, drops
    // the text silently.
    wxFrame* frame = wxGetApp().m_frame;
    if (frame && frame->GetStatusBar() && frame->GetStatusBar()->GetFieldsCount() > 1) frame->SetStatusText(text, 1);
}

FocusSwitchOff::FocusSwitchOff() {
    if (wxGetApp().m_frame) wxGetApp().m_frame->EnableVisibleFocus(false);
}

FocusSwitchOff::~FocusSwitchOff() {
    // Switches the focus display on again whatever it was before, so two of these objects must not
    // overlap: the end of the inner one would end the effect of the outer.
    if (wxGetApp().m_frame) wxGetApp().m_frame->EnableVisibleFocus(true);
}

bool FocusIsIn(const wxWindow* control) {
    const wxWindow* focus = wxWindow::FindFocus();
    // The in-place editor of a label: its keys (Delete among them) are the editor's.
    if (!control || dynamic_cast<const wxTextCtrl*>(focus)) return false;
    // Climbs from the focused window through its parents, so the control itself and anything
    // nested in it count. Without a focused window the loop never runs and the answer is false.
    for (const wxWindow* window = focus; window; window = window->GetParent())
        if (window == control) return true;
    return false;
}

// ---- menus ----

void SelectRowUnderPointer(wxListCtrl* list, const wxPoint& at) {
    int flags = 0;
    const long hit = list->HitTest(at, flags);
    // A click beside the rows changes nothing, and a click on a selected row keeps the whole
    // selection, so a menu can act on several rows.
    if (hit < 0 || (list->GetItemState(hit, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED)) return;
    // Each search starts from the top again; it ends because the row just found is deselected and
    // can't be found twice.
    for (long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    list->SetItemState(hit, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

namespace {
BrowserMenuPopup& MenuPopup() {
    static BrowserMenuPopup popup;
    return popup;
}
}  // namespace

// Hands back the popup in force until now. An empty one brings back the normal PopupMenu call in
// ShowBrowserMenu.
BrowserMenuPopup SetBrowserMenuPopup(BrowserMenuPopup popup) {
    BrowserMenuPopup previous = std::move(MenuPopup());
    MenuPopup() = std::move(popup);
    return previous;
}

void ShowBrowserMenu(wxWindow* panel, wxMenu& menu, const wxPoint& at) {
    if (MenuPopup())
        MenuPopup()(panel, menu, at);
    else
        panel->PopupMenu(&menu, at);
}

void ShowToolDropDown(wxWindow* panel, wxAuiToolBar* toolBar, int toolId, wxMenu& menu) {
    // Keeps the button looking pressed while the menu is open. PopupMenu returns only once the
    // menu has closed, so the reset below comes after the user's choice.
    toolBar->SetToolSticky(toolId, true);
    const wxRect rect = toolBar->GetToolRect(toolId);
    // The tool's rectangle is in toolbar coordinates, while the menu is placed in those of the
    // panel; the way between them goes through the screen.
    const wxPoint at = panel->ScreenToClient(toolBar->ClientToScreen(rect.GetBottomLeft()));
    ShowBrowserMenu(panel, menu, at);
    toolBar->SetToolSticky(toolId, false);
}

// ---- local folders ----

namespace {

enum class LocalKind { File, Folder, Other };

// A link counts as the file it points at; a link to a folder is left out, as is every entry
// that is neither a regular file nor a folder.
LocalKind KindOf(const wxString& path) {
    const std::string bytes(path.fn_str());
    struct stat st {};
    // lstat looks at the link itself, which is what lets links be told from real folders; stat
    // would report the target at once.
    if (lstat(bytes.c_str(), &st) != 0) return LocalKind::Other;
    if (S_ISLNK(st.st_mode)) {
        // Overwrites st with the link's target; a dangling link fails here and is left out.
        if (stat(bytes.c_str(), &st) != 0) return LocalKind::Other;
        return S_ISREG(st.st_mode) ? LocalKind::File : LocalKind::Other;
    }
    if (S_ISDIR(st.st_mode)) return LocalKind::Folder;
    if (S_ISREG(st.st_mode)) return LocalKind::File;
    return LocalKind::Other;
}

wxString JoinLocal(const wxString& folder, const wxString& name) {
    return folder.EndsWith("/") || folder.EndsWith(wxString(wxFILE_SEP_PATH)) ? folder + name
                                                                              : folder + wxFILE_SEP_PATH + name;
}

// Every usable entry of folder with its kind, in the listing's order; false when it can't be read.
template <typename Visit>
bool VisitLocalFolder(const wxString& folder, const wxString& pattern, bool hidden, Visit visit) {
    wxLogNull quiet;
    wxDir dir(folder);
    if (!dir.IsOpened()) return false;
    // Both kinds are requested whatever the caller wants, since KindOf decides the kind; callers
    // filter in visit.
    const int flags = wxDIR_FILES | wxDIR_DIRS | wxDIR_NO_FOLLOW | (hidden ? wxDIR_HIDDEN : 0);
    wxString name;
    for (bool more = dir.GetFirst(&name, pattern, flags); more; more = dir.GetNext(&name)) {
        if (name == "." || name == "..") continue;
        const LocalKind kind = KindOf(JoinLocal(folder, name));
        if (kind != LocalKind::Other) visit(name, kind == LocalKind::Folder);
    }
    return true;
}

}  // namespace

LocalFolderListing ReadLocalFolder(const wxString& folder, bool hidden) {
    LocalFolderListing listing;
    // opened tells an unreadable folder from an empty one, as both leave the two lists empty.
    listing.opened = VisitLocalFolder(folder, wxEmptyString, hidden, [&](const wxString& name, bool isFolder) {
        (isFolder ? listing.folders : listing.files).Add(name);
    });
    return listing;
}

// Appends to names without clearing it and returns how many were added, so an unreadable folder
// gives 0. Only the wxDIR_FILES and wxDIR_DIRS bits of flags matter; hidden entries are not
// requested.
int ListLocalFolder(const wxString& folder, const wxString& pattern, int flags, wxArrayString& names) {
    int count = 0;
    VisitLocalFolder(folder, pattern, false, [&](const wxString& name, bool isFolder) {
        if (isFolder ? (flags & wxDIR_DIRS) == 0 : (flags & wxDIR_FILES) == 0) return;
        names.Add(name);
        ++count;
    });
    return count;
}

// ---- exports ----

namespace {
FreeSpaceQuery& FreeSpace() {
    static FreeSpaceQuery query = [](const wxString& folder, uint64_t& freeBytes) {
        struct statvfs fs {};
        if (statvfs(std::string(folder.fn_str()).c_str(), &fs) != 0) return false;
        // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of
        // 4096 bytes make 4096000. Both are widened first so that the product is computed in 64
        // bits.
        freeBytes = uint64_t(fs.f_bavail) * uint64_t(fs.f_frsize);
        return true;
    };
    return query;
}
}  // namespace

FreeSpaceQuery SetFreeSpaceQuery(FreeSpaceQuery query) {
    FreeSpaceQuery previous = FreeSpace();
    FreeSpace() = std::move(query);
    return previous;
}

bool CheckExportFolder(const wxString& folder) {
    if (!wxDirExists(folder)) {
        ui::ShowMessage(_("Folder not exists, please select an exist folder."));
        return false;
    }
    if (!wxFileName::IsDirWritable(folder)) {
        ui::ShowMessage(_("Have no write permission on this folder, please select another one."));
        return false;
    }
    return true;
}

// False after telling the user, also when no query is set. The first comparison keeps the unsigned
// subtraction from wrapping when less is free than needed. For a total of 10000000 bytes, 11048576
// free bytes pass and 11048575 don't.
bool CheckExportFreeSpace(const wxString& folder, uint64_t total) {
    uint64_t freeBytes = 0;
    if (!FreeSpace() || !FreeSpace()(folder, freeBytes)) {
        ui::ShowMessage(_("Can't get disk free space, please select a folder on another drive."));
        return false;
    }
    // At least one MiB of room beyond the files.
    if (freeBytes <= total || freeBytes - total <= 1048575) {
        ui::ShowMessage(_("Disk free space not enough, please select a folder on another drive."));
        return false;
    }
    return true;
}

// Returns 0 when copied, 1 when the user cancelled and a negative errno on failure, the codes
// RunCopyBatch tells apart. total and done belong to the whole batch; done may be null.
int CopyLocalFile(const wxString& target, const wxString& source, uint64_t total, ui::ProgressReporter* progress,
                  uint64_t* done, const wxString& prefix, time_t start) {
    constexpr size_t kBlock = 1048576;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBlock]);
    if (!buffer) return -ENOMEM;
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(std::string(source.fn_str()).c_str(), "rb"), &std::fclose);
    if (!in) return errno ? -errno : -EIO;
    platform::AtomicFile out;
    // Cleared so that a failure that sets no errno is reported as EIO and not as some older error.
    errno = 0;
    if (!out.Open(target)) return errno ? -errno : -EIO;
    uint64_t count = done ? *done : 0;
    if (start == 0) start = std::time(nullptr);
    for (;;) {
        const size_t read = std::fread(buffer.get(), 1, kBlock, in.get());
        // fread returns 0 at the end of the file and on an error alike; only ferror separates
        // them, and without it a read error would commit a truncated copy.
        if (read == 0) {
            if (std::ferror(in.get())) return -EIO;
            break;
        }
        errno = 0;
        if (!out.Write(buffer.get(), read)) return errno ? -errno : -EIO;
        count += read;
        if (progress && total > 0) {
            const time_t elapsed = std::time(nullptr) - start;
            // No rate in the first second, which also avoids a division by zero. After that it is
            // the average since start: 30000000 bytes in 10 seconds give 3000000.
            const uint64_t rate = elapsed >= 1 ? count / uint64_t(elapsed) : 0;
            if (!progress->Update(CopyProgressPercent(count, total), CopyProgressText(prefix, count, total, rate)))
                return 1;
        }
    }
    errno = 0;
    if (!out.Commit()) return errno ? -errno : -EIO;
    // Written back only after the commit, so a failed attempt that is retried doesn't count its
    // bytes twice.
    if (done) *done = count;
    return 0;
}

std::unique_ptr<ui::ProgressReporter> OpenBatchProgress(const wxString& title, const wxString& message) {
    return ui::Ui().CreateProgress(title, message, 100, wxTheApp ? wxTheApp->GetTopWindow() : nullptr,
                                   ui::CancellableTimedProgress | ui::ProgressOption::Smooth);
}

bool AbortableProgress::Update(int value, const wxString& message) {
    // The inner reporter is updated even when the abort check is about to say stop. Without an
    // inner reporter only that check can end the work.
    const bool goOn = m_inner ? m_inner->Update(value, message) : true;
    return goOn && !(m_aborted && m_aborted());
}

bool AbortableProgress::Pulse(const wxString& message) {
    const bool goOn = m_inner ? m_inner->Pulse(message) : true;
    return goOn && !(m_aborted && m_aborted());
}

bool AbortableProgress::WasCancelled() const {
    return (m_inner && m_inner->WasCancelled()) || (m_aborted && m_aborted());
}

// completed becomes true only when the loop reaches the end; a cancel or a lost device returns
// early with the number copied so far. Skipped and ignored files don't prevent completion: of 5
// files with 1 skipped and 1 ignored, copied is 3 and completed is true.
CopyBatchResult RunCopyBatch(const CopyBatch& batch, const CopyBatchRules& rules, ui::ProgressReporter* progress) {
    CopyBatchResult result;
    const auto aborted = [&rules] { return rules.aborted && rules.aborted(); };
    AbortableProgress shown(progress, rules.aborted);
    // Answers given for all files, remembered for the later conflicts of this batch.
    bool replaceAll = false, skipAll = false;
    uint64_t done = 0;
    const time_t start = std::time(nullptr);
    // The device went: the user hears why the batch stopped, and how far it got.
    const auto gone = [&rules, &result] {
        if (!rules.goneMessage.empty()) ui::ShowMessage(wxString::Format(rules.goneMessage, result.copied));
        return result;
    };
    for (size_t i = 0; i < batch.sources.size() && i < batch.targets.size(); ++i) {
        if (aborted()) return gone();
        if (rules.targetExists(i)) {
            if (skipAll) continue;
            if (!replaceAll) {
                bool forAll = false;
                const int answer = ui::Ui().AskConflict(ui::ConflictKind::FileExists, batch.targets[i],
                                                        rules.conflictTitle, rules.conflictParent, forAll);
                if (answer == ui::ConflictCancel) return result;
                // The device may have gone while the question was open, so this is checked again
                // before acting on the answer.
                if (aborted()) return gone();
                if (answer == ui::ConflictNo) {
                    skipAll = forAll;
                    continue;
                }
                if (answer == ui::ConflictYes) replaceAll = forAll;
                skipAll = false;
            }
        }
        // Built once per file and reused by every retry.
        const wxString text = rules.progressText(i);
        for (;;) {
            const int code = rules.copy(i, &shown, &done, text, start);
            if (code == 0) {
                if (rules.copied) rules.copied(i);
                ++result.copied;
                break;
            }
            // A cancel made in the progress window ends the batch without a further question.
            if (code == 1) return result;
            // Comes before the retry question: a copy that failed because the device went gets the
            // one disconnect message, not an offer to retry.
            if (aborted()) return gone();
            const wxString reason = rules.reason ? rules.reason(i, code) : wxString();
            const int answer = ui::Ui().MessageBox(
                wxString::Format(rules.retryQuestion, batch.sources[i], batch.targets[i],
                                 reason.empty() ? wxString() : reason + "\n", code),
                _("Error"), wxYES_NO | wxCANCEL, nullptr);
            if (answer == wxCANCEL) return result;
            if (aborted()) return gone();
            // Yes runs the same file again without asking about the conflict anew; No leaves it
            // uncounted and goes on to the next.
            if (answer == wxYES) continue;
            if (answer == wxNO) break;
            return result;
        }
    }
    result.completed = true;
    return result;
}

// ---- the export both browsers run ----

wxString ChooseExportFolder(wxWindow* panel) {
    wxString folder = ui::ChooseExportFolder(_("Select target folder"), panel);
    if (folder.empty()) return wxEmptyString;
    // The separator is added before the check, so callers can append names directly. An empty
    // result means either that the user chose nothing or that the folder was refused with a
    // message.
    if (!folder.EndsWith("/")) folder += "/";
    return CheckExportFolder(folder) ? folder : wxString();
}

std::unique_ptr<ui::ProgressReporter> OpenExportProgress() {
    return OpenBatchProgress(_("Exporting files..."), _("Exporting selected files, please wait..."));
}

// Takes over the progress window, which therefore closes on every return path.
void FinishExport(wxWindow* panel, const wxString& folder, const CopyBatch& batch, const ExportCopy& how,
                  std::unique_ptr<ui::ProgressReporter> progress) {
    if ((how.aborted && how.aborted()) || !CheckExportFreeSpace(folder, batch.total)) return;
    CopyBatchRules rules;
    rules.conflictTitle = _("Export File");
    rules.conflictParent = panel;
    rules.retryQuestion = _("Error occurred when exporting\n%s\nTo\n%s\n%sError code: %d\n\nDo you want to retry?\n\n"
                            "Yes to retry, No to ignore, Cancel to abort.\n\n");
    rules.reason = how.reason;
    rules.goneMessage = _("The device was disconnected. The export has stopped after %d files.");
    // The rules refer to batch and don't copy it, which holds because RunCopyBatch finishes before
    // this function returns.
    rules.targetExists = [&batch](size_t i) { return wxFileName::FileExists(batch.targets[i]); };
    rules.progressText = [&batch](size_t i) { return _("Exporting: ") + batch.sources[i] + "\n"; };
    rules.copy = how.copy;
    rules.copied = how.copied;
    rules.aborted = how.aborted;
    const CopyBatchResult result = RunCopyBatch(batch, rules, progress.get());
    // A stopped export gets no summary: the user cancelled it or has already been told of the
    // disconnect.
    if (!result.completed) return;
    if (progress) progress->Update(100);
    // Closes the progress window before the summary box appears.
    progress.reset();
    ui::ShowMessage(wxString::Format("%d files exported.", result.copied));
}
