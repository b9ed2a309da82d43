#pragma once
// Loading backup folders on a worker thread. A large index takes seconds to read: meanwhile the
// user-interface thread keeps the window painted and the progress display live (its Cancel stops
// the backup being read), and at start-up the backups are read while the window is being built.
// The records reach the user-interface thread whole, one folder after another. Whatever the
// worker's store code asks of the user (a message, a yes/no question, a password) is put to the
// user on the user-interface thread while the worker waits for the answer.

#include <wx/string.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CBackupDeviceInfo;
namespace ui {
class ProgressReporter;
class UserInterface;
}

// What loading one folder gave.
struct LoadedFolder {
    wxString folder;
    std::unique_ptr<CBackupDeviceInfo> record;  // with the reason in its m_errorText when not loaded
    bool loaded = false;
    bool cancelled = false;  // the user stopped it: record is null
};

class BackgroundLoad {
public:
    // Starts loading the folders, in order.
    explicit BackgroundLoad(std::vector<wxString> folders);
    // Stops what is left (a question not yet put is answered as cancelled) and waits for the worker.
    ~BackgroundLoad();
    BackgroundLoad(const BackgroundLoad&) = delete;
    BackgroundLoad& operator=(const BackgroundLoad&) = delete;

    const std::vector<wxString>& Folders() const { return m_folders; }

    // User-interface thread: the next folder's result, waiting for it with progress (may be
    // null) kept up to date and the worker's questions put to the user; a cancel on progress
    // stops the folder being read. Null once every folder has been handed out.
    std::unique_ptr<LoadedFolder> Next(ui::ProgressReporter* progress);

    // From now on every folder not handed out yet is stopped (the program is closing).
    void CancelAll();

private:
    class WorkerProgress;
    class WorkerInterface;
    void Run();
    // Worker: has question run on the user-interface thread and waits for it; false, without
    // running it, when the folder was stopped first.
    bool Ask(size_t folder, const std::function<void(ui::UserInterface&)>& question);
    // User-interface thread, lock held: puts the waiting question, if any; true when it did.
    bool AnswerQuestion(std::unique_lock<std::mutex>& lock);
    bool Stopped(size_t folder) const { return m_stop || m_cancelled == folder || m_cancelAll; }

    std::vector<wxString> m_folders;  // deep copies, read by the worker
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<LoadedFolder>> m_done;
    size_t m_handedOut = 0;
    bool m_stop = false;
    bool m_cancelAll = false;
    size_t m_cancelled = size_t(-1);  // the folder the user stopped
    // The worker's question waiting for the user-interface thread, and whether it is being put.
    const std::function<void(ui::UserInterface&)>* m_question = nullptr;
    size_t m_questionFolder = 0;
    bool m_asking = false;
    bool m_answered = false;
    // The progress of the folder being read: its value and message as its loader last gave them.
    int m_value = 0;
    bool m_pulsed = false;  // the loader last said it is busy without a value
    wxString m_message;
    bool m_newMessage = false;
    std::thread m_worker;
};
