// The viewers the program installs for the editor dispatcher: a file no other viewer takes opens
// in the hex editor, and a backup's file edited there is written back.
#include "FileViewers.h"
#include "HexEditor/HexEditPanel.h"
#include "HexEditor/HexEditorDialog.h"
#include "backup/BackupRecords.h"
#include "editors/EditorBase.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/timer.h>

#include <functional>

using namespace testing_support;

namespace {

// Lets a load run to its end: updates answer "go on" and cancelling is never reported.
class NoProgress : public ui::ProgressReporter {
public:
    bool Update(int, const wxString&) override { return true; }
    bool Pulse(const wxString&) override { return true; }
    bool WasCancelled() const override { return false; }
    int GetRange() const override { return 100; }
};

// Runs `script` on the first hex editor that opens, then closes it as the close box does.
class HexEditorWatch {
public:
    // Must exist before the call that opens the editor, because that call blocks until the dialog
    // closes. The timer keeps firing inside the dialog's own event loop, which is how the script
    // gets to run.
    explicit HexEditorWatch(std::function<void(HexEditorDialog&, HexEditPanel&)> script)
        : m_script(std::move(script)) {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            for (wxWindow* window : wxTopLevelWindows) {
                auto* dialog = dynamic_cast<HexEditorDialog*>(window);
                // A dialog that isn't in its modal loop yet is left for a later tick, 30 ms on.
                // Once one has been handled, others are ignored.
                if (!dialog || !dialog->IsModal() || m_seen) continue;
                // Set before the script runs, so a tick that arrives while the script handles
                // events can't run it again.
                m_seen = true;
                title = dialog->GetTitle();
                auto* panel = dynamic_cast<HexEditPanel*>(dialog->FindWindow(HexEditor::ID_HEX_PANEL));
                if (panel) m_script(*dialog, *panel);
                // Ends the modal loop, so the blocked open call returns to the test. Any question
                // about unsaved changes comes up here.
                dialog->Close();
            }
        });
        m_timer.Start(30);
    }
    bool Seen() const { return m_seen; }
    // Copied while the dialog is open, since the test reads it after the dialog has closed.
    wxString title;

private:
    std::function<void(HexEditorDialog&, HexEditPanel&)> m_script;
    // Declared after the script, so it is destroyed first and can't fire into a script that is
    // gone.
    wxTimer m_timer;
    bool m_seen = false;
};

// Hands the character to the panel's child window by name, so no keyboard focus is needed. Key
// code and Unicode value are both set, whichever the handler reads.
void Type(HexEditPanel& panel, wxChar ch) {
    wxWindow* area = panel.FindWindow("ID_PANEL1");
    wxKeyEvent key(wxEVT_CHAR);
    key.m_keyCode = ch;
    key.m_uniChar = ch;
    key.SetEventObject(area);
    area->GetEventHandler()->ProcessEvent(key);
}

TEST(FileViewers, TheDispatcherOpensOtherFilesInTheHexEditor) {
    RecordingUi ui;
    TempDir dir;
    const wxString blob = dir / "blob.bin";
    ASSERT_TRUE(WriteBytes(blob, std::string("\x01\x02\x03\x04", 4)));
    // The services are shared by the whole program, so each test puts back the ones it found.
    const EditorServices saved = CurrentEditorServices();
    InstallFileViewers();
    uint64_t size = 0;
    HexEditorWatch watch([&](HexEditorDialog&, HexEditPanel& panel) {
        // Size 0 stands for an editor without content, which then fails the comparison with 4
        // below.
        size = panel.GetContent() ? panel.GetContent()->GetSize() : 0;
    });
    CEditorBase editor;
    editor.OpenFile(blob, "blob.bin", nullptr, EditorOpenBuiltIn);
    SetEditorServices(saved);
    EXPECT_TRUE(watch.Seen());
    EXPECT_EQ("blob.bin", watch.title);
    EXPECT_EQ(4u, size);
    EXPECT_TRUE(ui.messages.empty());
}

// Edits one stored file through its backup entry and compares the bytes on disk afterwards, so the
// dialog, the save question and the write-back are all covered.
TEST(FileViewers, ABackupsFileSavedInTheHexEditorIsWrittenBack) {
    RecordingUi ui;
    TempDir dir;
    BackupFixtureSpec spec = SampleSpec(BackupLayout::Mbdb);
    FixtureStoredFile file;
    file.path = "Library/Data/blob.bin";
    file.content = std::string("\x10\x20\x30\x40", 4);
    spec.files.push_back(file);
    ASSERT_TRUE(WriteBackupFixture(dir.Path(), spec));
    NoProgress progress;
    CBackupDeviceInfo backup;
    backup.m_folder = dir.Path();
    backup.m_progressDialog = &progress;
    ASSERT_TRUE(backup.LoadBackupInfo()) << backup.m_errorText;
    // The reporter is needed only for loading; the pointer is cleared so that the edit runs
    // without it.
    backup.m_progressDialog = nullptr;
    const wxString key = "HomeDomain/Library/Data/blob.bin";
    // A negative index means the key wasn't found; it has to be ruled out before the cast to
    // size_t.
    const int64_t index = backup.FindEntry(key);
    ASSERT_GE(index, 0);
    const wxString stored = backup.m_files[size_t(index)]->DataPath();

    const EditorServices saved = CurrentEditorServices();
    InstallFileViewers();
    // Queued beforehand because the question is asked while EditBackupFile is still blocking.
    ui.answers = {wxYES};  // save when closing
    HexEditorWatch watch([&](HexEditorDialog&, HexEditPanel& panel) {
        // One hex digit replaces only the high half of the first byte: 0x10 becomes 0xF0, and the
        // length stays 4.
        Type(panel, 'F');
        EXPECT_TRUE(panel.IsModified());
    });
    CEditorBase editor;
    uint64_t newSize = 0;
    // Returns only after the watch has closed the dialog, so the result and the new size already
    // reflect the save.
    const bool written = editor.EditBackupFile(stored, key, nullptr, 0, EditorOpenBuiltIn, &backup, &newSize);
    SetEditorServices(saved);
    EXPECT_TRUE(watch.Seen());
    EXPECT_EQ(key, watch.title);
    EXPECT_TRUE(written);
    EXPECT_EQ(4u, newSize);
    EXPECT_EQ(std::string("\xF0\x20\x30\x40", 4), ReadBytes(stored));
}

}  // namespace
