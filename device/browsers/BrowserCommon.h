#pragma once
// What the two file browsers of the device side (the device file explorer and the crash report
// panel) share: the Type column's text, the selection summary in the status bar, the focus
// switch, pop-up menus, local folder listings, the checks of an export's target folder and the
// copy loop of a batch with its conflict and retry prompts.

#include "platform/UserInterface.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>

class wxAuiToolBar;
class wxListCtrl;
class wxMenu;
class wxPoint;
class wxWindow;

// ---- rows ----

// The extension the Type column goes by: the text after the last "." when the name's first "."
// is not its first character; empty otherwise (also for ".." and names without a dot).
wxString BrowserFileExtension(const wxString& name);
// The system's description of the file's type, or the extension followed by " File".
wxString BrowserFileTypeText(const wxString& name);
// A time in seconds since 1970 in local time with DateTimeFormat; empty for -1.
wxString BrowserTimeText(int64_t seconds);

// "%d item(s) selected" with any folder among the rows, else "%d item(s) selected:     Size: " and
// the size of the files.
wxString SelectionStatusText(int count, bool anyFolder, uint64_t size);
// Writes into field 1 of the main window's status bar (nothing without one).
void ShowBrowserStatus(const wxString& text);

// Turns the main window's focus switch off for its lifetime, and on again on every way out.
class FocusSwitchOff {
public:
    FocusSwitchOff();
    ~FocusSwitchOff();
    FocusSwitchOff(const FocusSwitchOff&) = delete;
    FocusSwitchOff& operator=(const FocusSwitchOff&) = delete;
};

// True when the keyboard focus is in control (the generic list's inner window counts), but not
// in an editor of a label.
bool FocusIsIn(const wxWindow* control);

// ---- menus ----

// A right click on a row that is not selected selects it alone: the menu's commands act on it.
void SelectRowUnderPointer(wxListCtrl* list, const wxPoint& at);

// Shows a pop-up menu of a browser; tests put in one that records and chooses.
using BrowserMenuPopup = std::function<void(wxWindow* panel, wxMenu& menu, const wxPoint& at)>;
BrowserMenuPopup SetBrowserMenuPopup(BrowserMenuPopup popup);
void ShowBrowserMenu(wxWindow* panel, wxMenu& menu, const wxPoint& at);
// The menu of a tool's drop-down arrow: the tool held down, the menu below its left edge.
void ShowToolDropDown(wxWindow* panel, wxAuiToolBar* toolBar, int toolId, wxMenu& menu);

// ---- local folders ----

// What a local folder holds, in the order of the listing, hidden entries included. Links to
// folders, and anything that is neither a file nor a folder (a pipe would block a copy for
// ever), are left out, so a walk never runs round a link cycle.
struct LocalFolderListing {
    bool opened = false;
    wxArrayString files;
    wxArrayString folders;
};
LocalFolderListing ReadLocalFolder(const wxString& folder, bool hidden = true);

// The names a folder listing gives ("" pattern: all), appended to names; their count. flags are
// the toolkit's wxDIR_FILES / wxDIR_DIRS; hidden entries are never listed.
int ListLocalFolder(const wxString& folder, const wxString& pattern, int flags, wxArrayString& names);

// ---- exports ----

// The free bytes available to the user on the drive of folder; false when unknown. A seam for tests.
using FreeSpaceQuery = std::function<bool(const wxString& folder, uint64_t& freeBytes)>;
FreeSpaceQuery SetFreeSpaceQuery(FreeSpaceQuery query);

// The folder an export goes to: it must exist and be writable (else its message, and false).
bool CheckExportFolder(const wxString& folder);
// total bytes fit with a MiB to spare (else its message, and false).
bool CheckExportFreeSpace(const wxString& folder, uint64_t total);

// Copies a local file through a temporary file beside target that is renamed over it only when
// whole, so a failure or cancel leaves target as it was: 0, 1 when the user cancelled, or the
// negated errno. The progress line and done counter as CiFuse's copies keep them.
int CopyLocalFile(const wxString& target, const wxString& source, uint64_t total, ui::ProgressReporter* progress,
                  uint64_t* done, const wxString& prefix, time_t start);

// The progress dialog of a batch.
std::unique_ptr<ui::ProgressReporter> OpenBatchProgress(const wxString& title, const wxString& message);

// A progress display that reports a cancel once aborted() says so (the device went away).
class AbortableProgress : public ui::ProgressReporter {
public:
    AbortableProgress(ui::ProgressReporter* inner, std::function<bool()> aborted)
        : m_inner(inner), m_aborted(std::move(aborted)) {}
    bool Update(int value, const wxString& message = wxEmptyString) override;
    bool Pulse(const wxString& message = wxEmptyString) override;
    bool WasCancelled() const override;
    int GetRange() const override { return m_inner ? m_inner->GetRange() : 100; }

private:
    ui::ProgressReporter* m_inner;
    std::function<bool()> m_aborted;
};

// Source i is copied to target i.
struct CopyBatch {
    wxArrayString sources;
    wxArrayString targets;
    uint64_t total = 0;
};

// How a browser copies one batch.
struct CopyBatchRules {
    wxString conflictTitle;  // "Import File", "Export File"
    wxWindow* conflictParent = nullptr;
    // The question after a failed copy: "...%s\nTo\n%s\n%sError code: %d..." (source, target, the
    // reason's line, code).
    wxString retryQuestion;
    // What a failed copy's code means, in the user's words (may be empty).
    std::function<wxString(size_t index, int code)> reason;
    // Shown when the batch stops because aborted says so (the device went), unless the user
    // cancelled; empty: nothing.
    wxString goneMessage;
    std::function<bool(size_t index)> targetExists;
    std::function<wxString(size_t index)> progressText;
    // 0 copied, 1 cancelled, negative an error code.
    std::function<int(size_t index, ui::ProgressReporter* progress, uint64_t* done, const wxString& text, time_t start)>
        copy;
    std::function<void(size_t index)> copied;  // after a copy that succeeded (may be empty)
    std::function<bool()> aborted;             // true stops the batch (may be empty)
};

struct CopyBatchResult {
    bool completed = false;  // every file was dealt with: no cancel, no abort
    int copied = 0;
};

// The copy loop: an existing target asks the file-conflict prompt (its "for all" answer holds
// for the rest), a failed copy offers Yes to retry, No to ignore and Cancel to stop.
CopyBatchResult RunCopyBatch(const CopyBatch& batch, const CopyBatchRules& rules, ui::ProgressReporter* progress);

// ---- the export both browsers run ----

// The folder dialog of an export and its checks: the chosen folder ending in "/", or empty when
// the user cancelled or the folder can't be used (its message shown).
wxString ChooseExportFolder(wxWindow* panel);
// The progress dialog an export collects its files under.
std::unique_ptr<ui::ProgressReporter> OpenExportProgress();

// How one export copies its files.
struct ExportCopy {
    // 0 copied, 1 cancelled, negative an error code (CopyBatchRules::copy).
    std::function<int(size_t index, ui::ProgressReporter* progress, uint64_t* done, const wxString& text, time_t start)>
        copy;
    std::function<void(size_t index)> copied;  // may be empty
    std::function<bool()> aborted;             // may be empty
    std::function<wxString(size_t index, int code)> reason;  // may be empty
};

// The rest of an export once its files are collected: the free-space check, the copies with
// their conflict and retry prompts, and the summary "%d files exported.".
void FinishExport(wxWindow* panel, const wxString& folder, const CopyBatch& batch, const ExportCopy& how,
                  std::unique_ptr<ui::ProgressReporter> progress);
