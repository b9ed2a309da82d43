/*
 * Answers dialogs from queues that a test fills beforehand, and logs what each dialog was asked. A
 * dialog method first records its prompt, then takes the front answer off its own queue; an empty
 * queue gives a fixed reply, which is wxOK for message boxes and a cancel for the others. Progress
 * reports write back into the RecordingUi that created them. Both recorders install themselves on
 * construction and reinstate the previous object on destruction, so nested ones must end in
 * reverse order.
 */
#include "tests/support/RecordingUi.h"

#include <wx/defs.h>

namespace testing_support {

namespace {
// Keeps an index into the owner's progress list, not a pointer to the entry, because opening
// another report can reallocate that vector. The owner must outlive it.
class RecordedProgress : public ui::ProgressReporter {
public:
    RecordedProgress(RecordingUi& owner, size_t index) : m_owner(owner), m_index(index) {}
    bool Update(int value, const wxString& message) override {
        auto& p = m_owner.progress[m_index];
        p.values.push_back(value);
        if (!message.empty()) p.messages.push_back(message);
        // With cancelAfterUpdates at 2, the first two updates return true and the third stamps the
        // time and returns false. 0 cancels on the first update and a negative value turns this
        // off. Once set, m_cancelled is not cleared, so later updates return false too.
        if (m_owner.cancelAfterUpdates >= 0 && int(p.values.size()) > m_owner.cancelAfterUpdates && !m_cancelled) {
            m_cancelled = true;
            p.cancelledAt = std::chrono::steady_clock::now();
        }
        return !m_cancelled;
    }
    bool Pulse(const wxString& message) override {
        if (m_owner.cancelOnPulse) m_cancelled = true;
        // A pulse is logged as the value -1 and counts towards cancelAfterUpdates like an ordinary
        // update.
        return Update(-1, message);
    }
    bool WasCancelled() const override { return m_cancelled; }
    int GetRange() const override { return m_owner.progress[m_index].range; }
    void SetTitle(const wxString& title) override { m_owner.progress[m_index].titles.push_back(title); }

private:
    RecordingUi& m_owner;
    size_t m_index;
    bool m_cancelled = false;
};
}  // namespace

RecordingUi::RecordingUi() : m_previous(ui::SetUserInterface(this)) {}
RecordingUi::~RecordingUi() { ui::SetUserInterface(m_previous); }

int RecordingUi::MessageBox(const wxString& message, const wxString& caption, long style, wxWindow*) {
    messages.push_back({message, caption, style});
    if (answers.empty()) return wxOK;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

bool RecordingUi::AskPassword(const wxString& message, const wxString&, wxWindow*, wxString& password) {
    passwordPrompts.push_back(message);
    if (passwords.empty()) return false;
    auto next = passwords.front();
    passwords.pop_front();
    // A nullopt entry is a cancel at this point in the script, with later answers still to come.
    // password is left as it was on a cancel.
    if (!next) return false;
    password = *next;
    return true;
}

bool RecordingUi::AskText(const wxString&, const wxString&, wxWindow*, wxString& value) {
    // value comes in as the entry's initial text and goes out as the answer, so it is logged
    // before being overwritten.
    textPrompts.push_back(value);
    if (textAnswers.empty()) return false;
    auto next = textAnswers.front();
    textAnswers.pop_front();
    if (!next) return false;
    value = *next;
    return true;
}

bool RecordingUi::ChooseMany(const wxString&, const wxString&, const wxArrayString& choices, wxWindow*,
                             wxArrayInt& selections) {
    choicesShown.push_back(choices);
    if (choiceAnswers.empty()) return false;
    auto next = choiceAnswers.front();
    choiceAnswers.pop_front();
    if (!next) return false;
    // Drops any preselection the caller passed in; after a cancel that preselection is still
    // there. The scripted indices are not checked against choices.
    selections.clear();
    for (int i : *next) selections.push_back(i);
    return true;
}

wxString RecordingUi::ChooseFolder(const wxString&, const wxString& defaultPath, wxWindow*) {
    folderStarts.push_back(defaultPath);
    if (folders.empty()) return wxEmptyString;
    wxString folder = folders.front();
    folders.pop_front();
    return folder;
}

wxString RecordingUi::ChooseSaveFile(const wxString& title, const wxString& defaultFolder,
                                     const wxString& defaultName, const wxString& filter, wxWindow* parent) {
    saveDialogs.push_back({title, defaultFolder, defaultName, filter, parent});
    if (saveFiles.empty()) return wxEmptyString;
    wxString path = saveFiles.front();
    saveFiles.pop_front();
    return path;
}

bool RecordingUi::ChooseOpenFiles(const wxString& title, const wxString&, wxWindow*, wxArrayString& paths) {
    openDialogs.push_back(title);
    // An empty queue is the cancel here; a queued empty list still counts as an accepted dialog.
    if (openFiles.empty()) return false;
    paths = openFiles.front();
    openFiles.pop_front();
    return true;
}

std::unique_ptr<ui::ProgressReporter> RecordingUi::CreateProgress(const wxString& title,
                                                                  const wxString& message, int maximum,
                                                                  wxWindow*, ui::ProgressOption) {
    // The opening message goes into message, not messages, which starts empty. cancelledAt starts
    // at the clock's epoch.
    progress.push_back({title, message, maximum, {}, {}, {}, {}});
    return std::make_unique<RecordedProgress>(*this, progress.size() - 1);
}

int RecordingUi::AskConflict(ui::ConflictKind kind, const wxString& path, const wxString& title, wxWindow*,
                             bool& forAll) {
    conflicts.push_back({kind, path, title});
    // Runs before the queue is looked at, so the callback can still add the answer to this very
    // prompt.
    if (onConflict) onConflict();
    // Cleared first, so that a cancel from an empty queue does not leave the caller's old value
    // standing.
    forAll = false;
    if (conflictAnswers.empty()) return ui::ConflictCancel;
    const ConflictAnswer answer = conflictAnswers.front();
    conflictAnswers.pop_front();
    forAll = answer.forAll;
    return answer.button;
}

std::vector<wxString> RecordingUi::Texts() const {
    std::vector<wxString> texts;
    for (const auto& m : messages) texts.push_back(m.text);
    return texts;
}

bool RecordingUi::ChooseOne(const wxString&, const wxString&, const wxArrayString& choices, wxWindow*,
                            int& selection) {
    oneChoicesShown.push_back(choices);
    if (oneChoiceAnswers.empty()) return false;
    const std::optional<int> next = oneChoiceAnswers.front();
    oneChoiceAnswers.pop_front();
    if (!next) return false;
    selection = *next;
    return true;
}

std::unique_ptr<ui::BusyIndicator> RecordingUi::ShowBusy(const wxString& text) {
    busyTexts.push_back(text);
    if (onBusy) onBusy(text);
    // The plain base indicator is enough, since the recording is already done.
    return std::make_unique<ui::BusyIndicator>();
}

RecordingOpener::RecordingOpener() : m_previous(platform::SetShellOpener(this)) {}
RecordingOpener::~RecordingOpener() { platform::SetShellOpener(m_previous); }

bool RecordingOpener::OpenUrl(const wxString& url) {
    urls.push_back(url);
    return true;
}

bool RecordingOpener::OpenFile(const wxString& path) {
    files.push_back(path);
    return true;
}

}  // namespace testing_support
