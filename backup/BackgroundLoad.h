#pragma once
// Loading backup folders on a worker thread. A large index takes seconds to read: meanwhile the
// user-interface thread keeps the window painted and the progress display live (its Cancel stops
// the backup being read), and at start-up the backups are read while the window is being built.
// The records reach the user-interface thread whole, one folder after another, with the
// messages their loading raised.

#include <wx/string.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CBackupDeviceInfo;
namespace ui {
class ProgressReporter;
}

// One message a load raised, to be shown on the user-interface thread.
struct DeferredMessage {
    wxString text;
    wxString caption;
    long style = 0;
};

// What loading one folder gave.
struct LoadedFolder {
    wxString folder;
    std::unique_ptr<CBackupDeviceInfo> record;  // with the reason in its m_errorText when not loaded
    bool loaded = false;
    bool cancelled = false;                     // the user stopped it: record is null
    std::vector<DeferredMessage> messages;
};

class BackgroundLoad {
public:
    // Starts loading the folders, in order.
    explicit BackgroundLoad(std::vector<wxString> folders);
    // Stops what is left and waits for the worker.
    ~BackgroundLoad();
    BackgroundLoad(const BackgroundLoad&) = delete;
    BackgroundLoad& operator=(const BackgroundLoad&) = delete;

    const std::vector<wxString>& Folders() const { return m_folders; }

    // User-interface thread: the next folder's result, waiting for it with progress (may be
    // null) kept up to date; a cancel on progress stops the folder being read. Null once every
    // folder has been handed out.
    std::unique_ptr<LoadedFolder> Next(ui::ProgressReporter* progress);

private:
    class WorkerProgress;
    void Run();

    std::vector<wxString> m_folders;  // deep copies, read by the worker
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<LoadedFolder>> m_done;
    size_t m_handedOut = 0;
    bool m_stop = false;
    size_t m_cancelled = size_t(-1);  // the folder the user stopped
    // The progress of the folder being read: its value and message as its loader last gave them.
    int m_value = 0;
    bool m_pulsed = false;  // the loader last said it is busy without a value
    wxString m_message;
    bool m_newMessage = false;
    std::thread m_worker;
};
