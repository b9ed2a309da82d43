// The switch of backup encryption, called on the user-interface thread. The device may wait for
// its owner to type the passcode on it, for as long as they take; the engine therefore runs on a
// worker thread while a progress window says what the device waits for and the program keeps
// answering.
#include "device/engine/BackupEngine.h"
#include "device/engine/BackupFlags.h"
#include "platform/UserInterface.h"

#include <wx/intl.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr auto kRefresh = std::chrono::milliseconds(100);

// A copy of a secret for the worker, wiped when it goes.
class SecretCopy {
public:
    explicit SecretCopy(const char* text) : m_set(text != nullptr), m_text(text ? text : "") {}
    ~SecretCopy() { explicit_bzero(m_text.data(), m_text.size()); }
    const char* Get() const { return m_set ? m_text.c_str() : nullptr; }

private:
    bool m_set;
    std::string m_text;
};

}  // namespace

int ChangeBackupEncryption(const char* udid, bool switchOn, const char* password, const char* newPassword,
                           wxWindow* parent) {
    const std::string device = udid ? udid : "";
    const SecretCopy oldSecret(password), newSecret(newPassword);
    std::mutex lock;
    std::deque<wxString> texts;  // what the engine said, not shown yet
    std::atomic<bool> done{false};
    int result = -1;

    std::thread worker([&] {
        result = RunBackupEngineWithStatus(device.c_str(), nullptr, nullptr, nullptr, 5,
                                           switchOn ? BACKUP_FLAG_ENCRYPTION_ON : BACKUP_FLAG_ENCRYPTION_OFF,
                                           oldSecret.Get(), newSecret.Get(),
                                           [&](const wxString& text, int) {
                                               if (text.empty()) return;
                                               std::lock_guard<std::mutex> hold(lock);
                                               texts.push_back(wxString(text.wc_str()));
                                           });
        done = true;
    });
    {
        auto progress = ui::Ui().CreateProgress(switchOn ? wxGetTranslation("Enable Backup Encryption")
                                                         : wxGetTranslation("Disable Backup Encryption"),
                                                wxGetTranslation("Please wait..."), 100, parent,
                                                ui::ProgressOption::Smooth);
        // Every text is shown in turn; the last stays up while the device waits.
        while (true) {
            const bool finished = done;
            std::deque<wxString> shown;
            {
                std::lock_guard<std::mutex> hold(lock);
                shown.swap(texts);
            }
            for (const auto& text : shown)
                if (progress) progress->Pulse(text);
            if (finished) break;
            if (progress) progress->Pulse(wxString());
            std::this_thread::sleep_for(kRefresh);
        }
    }
    worker.join();
    return result;
}
