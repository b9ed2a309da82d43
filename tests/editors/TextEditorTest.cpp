/*
 * Drives the editor dialogs as a user would and checks the text, the caret, the bytes on disk and
 * the messages that result. The search tests send find dialog events to the text control; the file
 * tests write exact bytes to a temporary folder, then open, edit, save and compare. A recorder
 * collects the messages and supplies the answers, so an answer must be set before the call that
 * asks.
 */
#include "editors/TextEditorDialog.h"
#include "platform/TempFolder.h"

#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

using namespace testing_support;

namespace {

// Sends what the find dialog sends to the control.
void SendFind(wxStyledTextCtrl* editor, wxEventType type, const wxString& find, const wxString& replace,
              int flags = wxFR_DOWN) {
    wxFindDialogEvent event(type, wxID_ANY);
    event.SetFindString(find);
    event.SetReplaceString(replace);
    event.SetFlags(flags);
    editor->GetEventHandler()->ProcessEvent(event);
}

// The framework builds a new fixture for each test, while within one test the messages add up
// until cleared; the expected counts rely on that.
class TextEditorTest : public ::testing::Test {
protected:
    RecordingUi ui;
    TempDir dir;
};

struct ReplaceAllCase {
    const char* text;
    const char* find;
    const char* replace;
    int flags;
    const char* result;
    // Null means that no message at all may appear.
    const char* report;
};

TEST_F(TextEditorTest, ReplaceAllHonoursTheDialogsOptions) {
    // The first row shows that the search has to go on behind the inserted text: three letters
    // become six, whereas searching the new text again would find another "a" forever. The
    // whole-word row leaves the "cat" inside "concat" alone and so counts two, not three.
    const ReplaceAllCase cases[] = {
        {"aaa", "a", "aa", wxFR_DOWN, "aaaaaa", "3 occurrence(s) replaced."},
        {"aAa", "a", "b", wxFR_DOWN | wxFR_MATCHCASE, "bAb", "2 occurrence(s) replaced."},
        {"aAa", "a", "b", wxFR_DOWN, "bbb", "3 occurrence(s) replaced."},
        {"cat concat cat", "cat", "dog", wxFR_DOWN | wxFR_WHOLEWORD, "dog concat dog", "2 occurrence(s) replaced."},
        {"abc", "x", "y", wxFR_DOWN, "abc", "No match found for \"x\""},
        // An empty search text is refused at once (it would never end).
        {"abc", "", "y", wxFR_DOWN, "abc", nullptr},
    };
    for (const ReplaceAllCase& c : cases) {
        ui.messages.clear();
        TextEditorDialog dialog(nullptr);
        dialog.m_textEditor->SetText(c.text);
        SendFind(dialog.m_textEditor, wxEVT_FIND_REPLACE_ALL, c.find, c.replace, c.flags);
        EXPECT_EQ(c.result, dialog.m_textEditor->GetText()) << c.text << " / " << c.find;
        if (c.report) {
            ASSERT_EQ(1u, ui.messages.size()) << c.text;
            EXPECT_EQ(c.report, ui.messages[0].text);
            EXPECT_EQ("Replace", ui.messages[0].caption);
        } else {
            EXPECT_TRUE(ui.messages.empty());
        }
    }
}

TEST_F(TextEditorTest, FindWrapsAroundAndFindNextRepeatsTheSearch) {
    TextEditorDialog dialog(nullptr);
    CMyTextEditor* editor = dialog.m_textEditor;
    editor->SetText(wxString::FromUTF8("f\xC3\xBC\xC3\x9F one\nsecond f\xC3\xBC\xC3\x9F\n"));
    // Positions count bytes: the first line takes 5 + 1 + 3 + 1 = 10, so the search starts on the
    // second line and needs the wrap to reach the match above.
    editor->GotoPos(10);
    SendFind(editor, wxEVT_FIND, wxString::FromUTF8("f\xC3\xBC\xC3\x9F"), wxEmptyString);
    // The whole match is selected, though it is longer in bytes than in characters.
    EXPECT_EQ(wxString::FromUTF8("f\xC3\xBC\xC3\x9F"), editor->GetSelectedText());
    EXPECT_EQ(1, editor->GetCurrentLine());
    // Find next (F3) wraps to the first line.
    wxCommandEvent next(wxEVT_MENU, editor_ids::FindNext);
    // The command carries no search text, so it has to be remembered from the find event.
    dialog.GetEventHandler()->ProcessEvent(next);
    EXPECT_EQ(0, editor->GetCurrentLine());
    EXPECT_EQ(wxString::FromUTF8("f\xC3\xBC\xC3\x9F"), editor->GetSelectedText());
    SendFind(editor, wxEVT_FIND, "absent", wxEmptyString);
    ASSERT_EQ(1u, ui.messages.size());
    EXPECT_EQ("Not found: absent", ui.messages[0].text);
    EXPECT_EQ("Result", ui.messages[0].caption);
}

TEST_F(TextEditorTest, ReplaceReplacesTheSelectedMatchAndSelectsTheNext) {
    TextEditorDialog dialog(nullptr);
    CMyTextEditor* editor = dialog.m_textEditor;
    editor->SetText("one two one two");
    editor->SetSelection(0, 3);
    // The selection already covers a match, so it is replaced first and the search goes on from
    // there. The shorter text moves the second "one" from position 8 to 6.
    SendFind(editor, wxEVT_FIND_REPLACE, "one", "1");
    EXPECT_EQ("1 two one two", editor->GetText());
    EXPECT_EQ("one", editor->GetSelectedText());
    EXPECT_EQ(6, editor->GetSelectionStart());
}

TEST_F(TextEditorTest, EnterKeepsTheIndentationOfTheLineAbove) {
    TextEditorDialog dialog(nullptr);
    CMyTextEditor* editor = dialog.m_textEditor;
    editor->SetText("\t\tindented");
    editor->GotoPos(editor->GetLength());
    editor->NewLine();
    EXPECT_EQ(editor->GetLineIndentation(0), editor->GetLineIndentation(1));
    EXPECT_EQ(editor->GetLineIndentPosition(1), editor->GetCurrentPos());
}

TEST_F(TextEditorTest, AUtf16FileIsSavedBackInItsOwnEncoding) {
    // The length is given because a plain C string would end at the first NUL: a mark of two bytes
    // and four characters of two bytes make 10.
    const std::string original("\xFF\xFEh\0\xE9\0\r\0\n\0", 10);
    const wxString path = dir / "notes.txt";
    ASSERT_TRUE(WriteBytes(path, original));
    TextEditorDialog dialog(nullptr);
    dialog.OpenFile(path, "HomeDomain/notes.txt");
    EXPECT_EQ("HomeDomain/notes.txt", dialog.GetTitle());
    CMyTextEditor* editor = dialog.m_textEditor;
    // Filling the control from the file must not count as an edit, or closing an untouched file
    // would ask to save.
    EXPECT_FALSE(editor->IsModified());
    editor->AppendText("x");
    ASSERT_TRUE(editor->SaveFile());
    EXPECT_EQ(original + std::string("x\0", 2), ReadBytes(path));
    // Typing back to the loaded text and saving gives the same bytes again, mark and CR LF included.
    editor->DeleteRange(editor->GetLength() - 1, 1);
    ASSERT_TRUE(editor->IsModified());
    ASSERT_TRUE(editor->SaveFile());
    EXPECT_EQ(original, ReadBytes(path));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(TextEditorTest, ATextWithANulByteKeepsWhatFollowsIt) {
    const std::string original("key\0value\n", 10);
    const wxString path = dir / "odd.txt";
    ASSERT_TRUE(WriteBytes(path, original));
    TextEditorDialog dialog(nullptr);
    dialog.OpenFile(path, "odd.txt");
    dialog.m_textEditor->AppendText("more\n");
    ASSERT_TRUE(dialog.m_textEditor->SaveFile());
    EXPECT_EQ(original + "more\n", ReadBytes(path));
}

TEST_F(TextEditorTest, ALatin1TextThatCantHoldTheNewCharacterIsNotSaved) {
    const wxString path = dir / "old.txt";
    // A lone E9 at the end is not valid UTF-8, so the file is read as Latin-1, which has no euro
    // sign.
    ASSERT_TRUE(WriteBytes(path, "caf\xE9"));
    TextEditorDialog dialog(nullptr);
    dialog.OpenFile(path, "old.txt");
    dialog.m_textEditor->AppendText(wxString::FromUTF8(" \xE2\x82\xAC"));
    EXPECT_FALSE(dialog.m_textEditor->SaveFile());
    // A refused save must leave the old bytes in place, so the text has to be encoded before the
    // file is overwritten.
    EXPECT_EQ("caf\xE9", ReadBytes(path));
    EXPECT_TRUE(dialog.m_textEditor->IsModified());
    ASSERT_EQ(1u, ui.messages.size());
    EXPECT_NE(wxNOT_FOUND, ui.messages[0].text.Find("ISO-8859-1"));
}

TEST_F(TextEditorTest, ClosingAsksAndAFailedSaveKeepsTheDialogOpen) {
    const wxString folder = dir / "gone";
    ASSERT_TRUE(wxFileName::Mkdir(folder));
    const wxString path = folder + "/a.txt";
    ASSERT_TRUE(WriteBytes(path, "abc"));
    TextEditorDialog dialog(nullptr);
    dialog.OpenFile(path, "a.txt");
    dialog.Show();

    // Unchanged: closes without a question.
    dialog.Close();
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_TRUE(ui.messages.empty());

    // Close only hid the dialog, so the same object can be shown again with its text.
    dialog.Show();
    dialog.m_textEditor->AppendText("d");
    ui.answers = {wxCANCEL};
    dialog.Close();
    EXPECT_TRUE(dialog.IsShown());
    ASSERT_EQ(1u, ui.messages.size());
    EXPECT_EQ("The file has changed.\nDo you want to save the changes?", ui.messages[0].text);
    EXPECT_EQ("Text Editor", ui.messages[0].caption);

    // Yes, but the file can't be written: the error shows and the changes stay open.
    ASSERT_TRUE(platform::RemoveTree(folder));
    ui.answers = {wxYES};
    dialog.Close();
    EXPECT_TRUE(dialog.IsShown());
    EXPECT_TRUE(dialog.m_textEditor->IsModified());
    // The messages add up: 0 is the question that was cancelled, 1 the question answered with yes,
    // 2 the write error.
    ASSERT_EQ(3u, ui.messages.size());
    EXPECT_EQ("Could not write to file:\n" + path, ui.messages[2].text);

    ui.answers = {wxNO};
    dialog.Close();
    EXPECT_FALSE(dialog.IsShown());
}

}  // namespace

#include "editors/DbEditorDialog.h"
#include "editors/PlistEditorDialog.h"

#include <wx/display.h>

namespace {

// Builds the dialog twice: the first must find no saved geometry and is resized, the second must
// come up at that size. The inner scope makes sure that the first is destroyed before the second
// is constructed.
template <class Dialog>
void CheckGeometryPersists(const wxString& name) {
    {
        Dialog dialog(nullptr);
        EXPECT_EQ(name, dialog.GetName());
        // Without a saved geometry: two thirds of the display, room for long lines.
        const wxRect area = wxDisplay(0u).GetClientArea();
        EXPECT_GE(dialog.GetSize().GetWidth(), area.width * 2 / 3) << name;
        EXPECT_GE(dialog.GetSize().GetHeight(), area.height * 2 / 3) << name;
        dialog.SetSize(wxSize(700, 580));
    }
    Dialog again(nullptr);
    EXPECT_EQ(wxSize(700, 580), again.GetSize()) << name;
}

// All three get the same size, so a shared key would show: on a display 1920 wide the default is
// at least 1280, and a dialog that picked up the 700 of the one before would fail.
TEST(EditorDialogs, GeometryPersistsUnderEachDialogsName) {
    CheckGeometryPersists<TextEditorDialog>("textEditor");
    CheckGeometryPersists<plistEditorDialog>("plistEditor");
    CheckGeometryPersists<CDbEditorDlg>("dbEditor");
}

}  // namespace
