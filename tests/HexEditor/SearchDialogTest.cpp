// The search dialog as a user drives it: kinds, messages that keep it open, and how it ends.
#include "HexEditor/SearchDialog.h"
#include "HexEditor/core/FileContentBuffered.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowDriving.h"

#include <gtest/gtest.h>

using testing_support::Click;
using testing_support::RecordingUi;
using testing_support::RunModal;

namespace {

// The tests fill in the search dialog's controls, found by window name, and press Find inside its
// modal loop over one small file in memory. Search hands back the dialog's result and writes its
// final offset into the caller's variable, so successive calls continue from the last hit. Whether
// the dialog was still open after the presses is kept in stayedOpen, since the result alone
// doesn't tell that.
template <class T>
T* Child(wxWindow& dialog, const char* name) {
    return dynamic_cast<T*>(wxWindow::FindWindowByName(name, &dialog));
}

class SearchDialogTest : public testing::Test {
protected:
    void SetUp() override {
        const wxString path = dir / "f.bin";
        // The length is given because the text has a zero byte in it. The two-byte é is at 6, the
        // zero at 14 and the second hello at 15.
        ASSERT_TRUE(testing_support::WriteBytes(path, std::string("hello \xC3\xA9 world\0hello", 20)));
        ASSERT_TRUE(content.ReadFile(path));
    }
    // Runs a dialog from offset with the text and kind, pressing Find up to `presses` times.
    int Search(uint64_t& offset, const wxString& text, const char* kind, int presses = 1,
               int direction = 1, int start = 0) {
        SearchDialog dialog(nullptr, &content, offset);
        EXPECT_EQ("Search...", dialog.GetTitle());
        const int rc = RunModal(dialog, [&] {
            auto* field = Child<wxComboBox>(dialog, "ID_COMBOBOX1");
            ASSERT_NE(nullptr, field);
            EXPECT_EQ("", field->GetValue());
            field->SetValue(text);
            Child<wxRadioButton>(dialog, kind)->SetValue(true);
            Child<wxRadioBox>(dialog, "ID_RADIOBOX1")->SetSelection(direction);
            Child<wxRadioBox>(dialog, "ID_RADIOBOX2")->SetSelection(start);
            // Stops as soon as a press has closed the dialog, so further ones don't reach a
            // finished dialog.
            for (int i = 0; i < presses && dialog.IsModal(); ++i) Click(dialog.FindWindow(wxID_OK));
            stayedOpen = dialog.IsModal();
        });
        // Copied after a failure as well, so the tests can check that the offset hasn't moved.
        offset = dialog.m_Offset;
        return rc;
    }
    testing_support::TempDir dir;
    FileContentBuffered content;
    RecordingUi ui;
    bool stayedOpen = false;
};

TEST_F(SearchDialogTest, FindsEachKind) {
    uint64_t offset = 0;
    ASSERT_EQ(wxID_OK, Search(offset, wxString::FromUTF8("\xC3\xA9"), "ID_RADIOBUTTON1"));
    EXPECT_EQ(6u, offset);
    // The bytes of "he": searching on from 6 passes over the hello at 0 and finds the one at 15.
    ASSERT_EQ(wxID_OK, Search(offset, "68 65", "ID_RADIOBUTTON2"));
    EXPECT_EQ(15u, offset);
    ASSERT_EQ(wxID_OK, Search(offset, "byte[cur]", "ID_RADIOBUTTON3", 1, 0));
    EXPECT_EQ(14u, offset);
    // Backward from the cursor at 14 the nearest hello would be at 0; the hit at 15 shows that
    // this start setting begins at the end of the file.
    ASSERT_EQ(wxID_OK, Search(offset, "hello", "ID_RADIOBUTTON1", 1, 0, 1));
    EXPECT_EQ(15u, offset);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(SearchDialogTest, BadTextsKeepItOpen) {
    uint64_t offset = 3;
    struct {
        const char* text;
        const char* kind;
        const char* message;
        const char* caption;
    } const cases[] = {
        {"", "ID_RADIOBUTTON1", "Search string is empty", "Message"},
        {"  ", "ID_RADIOBUTTON2", "Search string is empty", "Message"},
        {"12 G", "ID_RADIOBUTTON2", "Invalid hex string, allowed characters are: hex digits and spaces",
         "Invalid hex string"},
        {"byte[", "ID_RADIOBUTTON3", "Invalid expression:\nNumber, '@', constant, memory read or '(' expected",
         "Message"},
    };
    for (const auto& c : cases) {
        ui.messages.clear();
        // The offset is passed by reference through all cases, so the check for 3 also shows that
        // no earlier case has moved it.
        Search(offset, c.text, c.kind);
        EXPECT_TRUE(stayedOpen) << c.text;
        ASSERT_EQ(1u, ui.messages.size()) << c.text;
        EXPECT_EQ(c.message, ui.messages[0].text);
        EXPECT_EQ(c.caption, ui.messages[0].caption);
        EXPECT_EQ(3u, offset);
    }
}

TEST_F(SearchDialogTest, NothingFoundEndsWithCancel) {
    // One past the start of the last hello, so only "ello" is left, and the search doesn't wrap
    // round to the one at 0.
    uint64_t offset = 16;
    EXPECT_EQ(wxID_CANCEL, Search(offset, "hello", "ID_RADIOBUTTON1"));
    EXPECT_EQ(16u, offset);
    ASSERT_EQ(1u, ui.messages.size());
    EXPECT_EQ("Couldn't find requested data", ui.messages[0].text);
    EXPECT_EQ("Search failure", ui.messages[0].caption);
    ui.messages.clear();
    // Makes the progress display report a cancel; the search then ends with the same result but
    // without the failure message.
    ui.cancelAfterUpdates = 0;
    EXPECT_EQ(wxID_CANCEL, Search(offset, "1", "ID_RADIOBUTTON3"));
    EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
