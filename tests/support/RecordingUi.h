#pragma once
// A user interface with scripted answers: installed for its lifetime, it records every message,
// password prompt, folder choice and progress update the code under test makes.

#include "platform/ShellOpen.h"
#include "platform/UserInterface.h"

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace testing_support {

class RecordingUi : public ui::UserInterface {
public:
    struct Message {
        wxString text;
        wxString caption;
        long style;
    };
    struct Progress {
        wxString title;
        wxString message;
        int range;
        std::vector<int> values;
        std::vector<wxString> messages;  // the new texts of updates, in order
        std::vector<wxString> titles;    // titles set after it opened, in order
        std::chrono::steady_clock::time_point cancelledAt;  // when it first answered cancel
    };

    struct ConflictAnswer {
        int button;           // ui::ConflictYes, ConflictNo, ConflictOk or ConflictCancel
        bool forAll = false;  // the "for all conflicts" box
    };
    struct Conflict {
        ui::ConflictKind kind;
        wxString path;
        wxString title;
    };
    struct SaveFileDialog {
        wxString title;
        wxString defaultFolder;
        wxString defaultName;
        wxString filter;
        wxWindow* parent;
    };

    RecordingUi();
    ~RecordingUi() override;

    int MessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent) override;
    bool AskPassword(const wxString& message, const wxString& caption, wxWindow* parent,
                     wxString& password) override;
    wxString ChooseFolder(const wxString& message, const wxString& defaultPath, wxWindow* parent) override;
    std::unique_ptr<ui::ProgressReporter> CreateProgress(const wxString& title, const wxString& message,
                                                         int maximum, wxWindow* parent, ui::ProgressOption options) override;
    bool AskText(const wxString& message, const wxString& caption, wxWindow* parent, wxString& value) override;
    bool ChooseMany(const wxString& message, const wxString& caption, const wxArrayString& choices,
                    wxWindow* parent, wxArrayInt& selections) override;
    int AskConflict(ui::ConflictKind kind, const wxString& path, const wxString& title, wxWindow* parent,
                    bool& forAll) override;
    wxString ChooseSaveFile(const wxString& title, const wxString& defaultFolder, const wxString& defaultName,
                            const wxString& filter, wxWindow* parent) override;
    bool ChooseOne(const wxString& message, const wxString& caption, const wxArrayString& choices,
                   wxWindow* parent, int& selection) override;
    std::unique_ptr<ui::BusyIndicator> ShowBusy(const wxString& text) override;
    bool ChooseOpenFiles(const wxString& title, const wxString& filter, wxWindow* parent,
                         wxArrayString& paths) override;

    // Texts of the messages shown, in order.
    std::vector<wxString> Texts() const;

    std::vector<Message> messages;
    std::deque<int> answers;                        // MessageBox results; wxOK when empty
    std::deque<std::optional<wxString>> passwords;  // nullopt (or none left) cancels
    std::vector<wxString> passwordPrompts;
    std::deque<wxString> folders;                   // empty (or none left) cancels
    std::vector<wxString> folderStarts;             // the folder every folder dialog started in
    std::vector<Progress> progress;
    int cancelAfterUpdates = -1;                    // progress reports cancel after this many updates
    bool cancelOnPulse = false;                     // progress reports cancel from its first pulse on
    std::deque<std::optional<wxString>> textAnswers;  // nullopt (or none left) cancels
    std::vector<wxString> textPrompts;                // the text shown in each entry as it opened
    std::deque<std::optional<std::vector<int>>> choiceAnswers;  // nullopt (or none left) cancels
    std::vector<wxArrayString> choicesShown;
    std::deque<ConflictAnswer> conflictAnswers;     // Cancel when none left
    std::vector<Conflict> conflicts;                // every conflict prompt shown
    std::function<void()> onConflict;               // runs while a conflict prompt is up
    std::deque<wxString> saveFiles;                 // paths chosen; empty (or none left) cancels
    std::vector<SaveFileDialog> saveDialogs;        // every save dialog shown
    std::deque<std::optional<int>> oneChoiceAnswers;  // the chosen index; nullopt (or none left) cancels
    std::vector<wxArrayString> oneChoicesShown;       // the texts of every single choice shown
    std::vector<wxString> busyTexts;                  // every busy step, in order
    std::function<void(const wxString&)> onBusy;      // runs as each busy step begins
    std::deque<wxArrayString> openFiles;            // files chosen; none left cancels
    std::vector<wxString> openDialogs;              // the title of every open dialog shown

private:
    ui::UserInterface* m_previous;
};

// A shell that records the addresses and files it is asked to open, installed for its lifetime.
class RecordingOpener : public platform::ShellOpener {
public:
    RecordingOpener();
    ~RecordingOpener() override;
    bool OpenUrl(const wxString& url) override;
    bool OpenFile(const wxString& path) override;

    std::vector<wxString> urls, files;

private:
    platform::ShellOpener* m_previous;
};

}  // namespace testing_support
