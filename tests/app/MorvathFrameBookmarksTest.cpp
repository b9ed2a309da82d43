// Bookmarks of the main window: add, delete, the keys they are kept in, the menu and tools
// built from them, and going back to a bookmarked position.
#include "Bookmarks.h"
#include "tests/app/FrameFixture.h"
#include "tests/support/RecordingUi.h"
#include "views/InfoBrowser.h"

#include <wx/aui/auibar.h>
#include <wx/menu.h>

using frame_testing::FrameTest;
using testing_support::RecordingUi;

namespace {
// Shared ground for the tests that need a window. A bookmark can be seen in four places, the
// frame's list, the settings keys, the menu and the toolbar, and the helpers read or fill them.
// Its text has five fields separated by tabs: name, kind, folder or device, group, and path or
// page.
class Bookmarks : public FrameTest {
protected:
    // A frame showing one loaded Manifest.mbdb sample backup, its node selected.
    void BuildWithBackup() {
        m_folder = WriteBackup(testing_support::SampleSpec(testing_support::BackupLayout::Mbdb), "anna");
        Build();
        // This recorder lives only until the function returns, so messages from loading don't end
        // up in the one a test makes for itself.
        RecordingUi quiet;
        m_frame->InitAfterShow();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE(m_frame->m_currentBackup, nullptr);
        // Bookmarks hold the folder as the frame spells it, so the tests must build their texts
        // from that spelling and not from the path returned by WriteBackup.
        m_folder = m_frame->m_currentBackup->m_folder;
    }
    ProgramSettings& Config() { return *wxGetApp().m_config; }
    std::vector<wxString> MenuLabels() {
        std::vector<wxString> labels;
        // The menu may hold other commands too, so only ids from the bookmark range count; its
        // upper end is exclusive.
        for (wxMenuItem* item : m_frame->m_menuBookmarks->GetMenuItems())
            if (item->GetId() >= FirstBookmarkId && item->GetId() < FirstBookmarkId + MaxBookmarks)
                labels.push_back(item->GetItemLabelText());
        return labels;
    }
    std::vector<int> ToolIds() {
        std::vector<int> ids;
        // Every possible id is tried in turn, so the result is in ascending order wherever the
        // tools stand on the bar.
        for (int id = FirstBookmarkId; id < FirstBookmarkId + MaxBookmarks; ++id)
            if (m_frame->m_toolbarMain->FindTool(id)) ids.push_back(id);
        return ids;
    }
    // Writes all the keys, blank ones after the last text, so nothing from before remains and no
    // key is missing. The frame learns of it only through LoadBookmarks.
    void Store(const std::vector<wxString>& texts) {
        for (int i = 0; i < MaxBookmarks; ++i)
            Config().Write(wxString::Format("Bookmarks/Bookmark%d", i), size_t(i) < texts.size() ? texts[i] : wxString());
    }
    wxString m_folder;
};
}  // namespace

TEST(BookmarkText, SplitKeepsEveryEmptyField) {
    // The count is the number of tabs plus one. An empty text is therefore one empty field, and
    // the tab after f adds a seventh field that is empty.
    const struct {
        const char* text;
        int count;
    } cases[] = {{"a\tb\tc\td\te", 5}, {"a\t\t\t\t", 5}, {"", 1}, {"name", 1}, {"a\tb\tc\td\te\tf\t", 7}};
    for (const auto& c : cases) {
        wxArrayString fields;
        EXPECT_EQ(SplitBookmarkText(fields, c.text), c.count) << c.text;
        EXPECT_EQ(int(fields.size()), c.count);
    }
    // The prefix to remove depends on the group, and anything after the first slash is dropped.
    // Without an app domain the result is empty.
    EXPECT_EQ(BookmarkAppBundleId("User App Files", "AppDomain-com.example.app/Documents"), "com.example.app");
    EXPECT_EQ(BookmarkAppBundleId("App Group Files", "AppDomainGroup-group.com.example.app"), "com.example.app");
    EXPECT_EQ(BookmarkAppBundleId("App Placeholder Files", "AppDomainPlaceholder-com.x"), "com.x");
    EXPECT_EQ(BookmarkAppBundleId("User App Files", "n/a"), "");
    EXPECT_EQ(BookmarkAppBundleId("System Files", "HomeDomain"), "");
}

// The prompts are answered in advance from textAnswers, one entry for each time the dialog opens;
// std::nullopt stands for Cancel.
TEST_F(Bookmarks, AddAsksForAUniqueNameAndKeepsItInTheStore) {
    BuildWithBackup();
    RecordingUi ui;
    // First bookmark: accepted as typed.
    ui.textAnswers = {wxString("Anna")};
    Command(GUIFrame::ID_ADD_BOOKMARK);
    // Second: an empty name asks again silently, the same name is refused with the text kept,
    // a name differing in case is accepted.
    ui.textAnswers = {wxString(""), wxString("Anna"), wxString("anna")};
    Command(GUIFrame::ID_ADD_BOOKMARK);
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"The bookmark name already exists, please enter another one."});
    EXPECT_EQ(ui.textPrompts.back(), "Anna");  // the prompt returned holding the typed text
    // Third: cancelled after a refusal adds nothing.
    ui.textAnswers = {wxString("anna"), std::nullopt};
    Command(GUIFrame::ID_ADD_BOOKMARK);

    ASSERT_EQ(m_frame->m_bookmarks.size(), 2u);
    EXPECT_EQ(m_frame->m_bookmarks[0], "Anna\tBackup\t" + m_folder + "\troot\tn/a");
    EXPECT_EQ(Config().Read("Bookmarks/Bookmark1", "?"), "anna\tBackup\t" + m_folder + "\troot\tn/a");
    // The default "?" tells a missing key from an empty one: the unused key exists and holds an
    // empty text.
    EXPECT_EQ(Config().Read("Bookmarks/Bookmark2", "?"), "");
    EXPECT_EQ(MenuLabels(), (std::vector<wxString>{"Anna", "anna"}));
    EXPECT_EQ(ToolIds(), (std::vector<int>{FirstBookmarkId, FirstBookmarkId + 1}));
    EXPECT_TRUE(m_frame->m_focusSwitch);

    // A tab in the name would make a field of its own.
    ui.textAnswers = {wxString("with\ttab")};
    Command(GUIFrame::ID_ADD_BOOKMARK);
    // The tab has become a space, so the text still splits into five fields and Backup stays the
    // second.
    EXPECT_TRUE(m_frame->m_bookmarks.back().StartsWith("with tab\tBackup\t"));
}

// The limit is checked before the name is asked for, so nobody types a name that can't be kept.
TEST_F(Bookmarks, FullListAsksNothing) {
    BuildWithBackup();
    std::vector<wxString> texts;
    for (int i = 0; i < MaxBookmarks; ++i) texts.push_back(wxString::Format("B%d\tBackup\t/x\troot\tn/a", i));
    Store(texts);
    ASSERT_TRUE(m_frame->LoadBookmarks());
    RecordingUi ui;
    Command(GUIFrame::ID_ADD_BOOKMARK);
    EXPECT_EQ(ui.Texts(),
              std::vector<wxString>{"Bookmark full (max 20 bookmarks), please remove some useless bookmark first."});
    EXPECT_TRUE(ui.textPrompts.empty());
    EXPECT_TRUE(m_frame->m_focusSwitch);
}

TEST_F(Bookmarks, DeleteCompactsTheKeysAndRebuildsTheMenu) {
    BuildWithBackup();
    Store({"A\tBackup\t/a\troot\tn/a", "B\tBackup\t/b\troot\tn/a", "C\tBackup\t/c\troot\tn/a",
           "D\tBackup\t/d\troot\tn/a", "E\tBackup\t/e\troot\tn/a"});
    ASSERT_TRUE(m_frame->LoadBookmarks());
    RecordingUi ui;
    // Choices are list positions counted from 0, so 2 is C.
    ui.choiceAnswers = {std::vector<int>{2}};
    Command(GUIFrame::ID_DELETE_BOOKMARKS);
    ASSERT_EQ(ui.choicesShown.size(), 1u);
    EXPECT_EQ(ui.choicesShown[0], wxArrayString(5, std::vector<wxString>{"A", "B", "C", "D", "E"}.data()));
    // D moves from key 3 to 2 and E from 4 to 3. Key 4 is then blanked, or E would be loaded twice
    // next time.
    EXPECT_EQ(Config().Read("Bookmarks/Bookmark2", ""), "D\tBackup\t/d\troot\tn/a");
    EXPECT_EQ(Config().Read("Bookmarks/Bookmark3", ""), "E\tBackup\t/e\troot\tn/a");
    EXPECT_EQ(Config().Read("Bookmarks/Bookmark4", "?"), "");
    EXPECT_EQ(MenuLabels(), (std::vector<wxString>{"A", "B", "D", "E"}));
    // The ids start again from the first one without a gap, because a command finds its bookmark
    // by its distance from FirstBookmarkId.
    EXPECT_EQ(ToolIds(), (std::vector<int>{6019, 6020, 6021, 6022}));
    // Cancel changes nothing.
    ui.choiceAnswers = {std::nullopt};
    Command(GUIFrame::ID_DELETE_BOOKMARKS);
    EXPECT_EQ(m_frame->m_bookmarks.size(), 4u);
}

TEST_F(Bookmarks, LoadingBuildsMenuItemsOnlyForWellFormedTexts) {
    BuildWithBackup();
    // Only the number of fields decides about a menu item. The text with seven has none, while the
    // one with an unknown kind gets an item and is refused only when it is used.
    Store({"Seven\tBackup\t/a\troot\tn/a\tx\ty", "Odd\tOther\t/a\troot\tn/a", "Dev\tDevice\tUDID\troot\tn/a\tn/a"});
    ASSERT_TRUE(m_frame->LoadBookmarks());
    EXPECT_EQ(m_frame->m_bookmarks.size(), 3u);
    EXPECT_EQ(MenuLabels(), (std::vector<wxString>{"Odd", "Dev"}));
    // Menu ids follow list positions: the seven-field text keeps its index.
    EXPECT_EQ(ToolIds(), (std::vector<int>{6020, 6021}));

    // The option governs the toolbar alone; the menu keeps its items.
    Config().Write("Options/Bookmark On Toolbar", false);
    ASSERT_TRUE(m_frame->LoadBookmarks());
    EXPECT_TRUE(ToolIds().empty());
    EXPECT_EQ(MenuLabels().size(), 2u);

    // A missing key ends loading and leaves menu and tools alone.
    Config().DeleteEntry("Bookmarks/Bookmark0");
    // A missing key differs from an empty one here: it makes loading fail, while blank keys after
    // the last bookmark are normal.
    EXPECT_FALSE(m_frame->LoadBookmarks());
    EXPECT_EQ(MenuLabels().size(), 2u);
}

TEST_F(Bookmarks, GoingToABookmarkSelectsItsNodeOrSaysWhyNot) {
    BuildWithBackup();
    // One bookmark for each outcome. The command for a bookmark is FirstBookmarkId plus its
    // position here, so inserting an entry shifts the numbers used below.
    Store({"Home\tBackup\t" + m_folder + "\troot\tn/a", "Gone\tBackup\t/not/loaded\troot\tn/a",
           "Odd\tOther\t/a\troot\tn/a", "Sys\tBackup\t" + m_folder + "\tSystem Files\tn/a",
           "Lost\tBackup\t" + m_folder + "\tSystem Files\tHomeDomain/No/Such",
           "Dev\tDevice\tUDID\troot\tn/a\tn/a", "Info\tBackup\t" + m_folder + "\tUser Information Manager\tNotes"});
    ASSERT_TRUE(m_frame->LoadBookmarks());
    RecordingUi ui;
    // Loading has selected the backup already, so without this the next check would pass even if
    // the command did nothing.
    m_frame->m_backupTree->UnselectAll();
    Command(FirstBookmarkId);
    ASSERT_TRUE(m_frame->m_backupTree->GetSelection().IsOk());
    EXPECT_EQ(m_frame->m_backupTree->GetSelection(), FirstBackupNode());

    Command(FirstBookmarkId + 1);
    EXPECT_EQ(ui.messages.back().text,
              "The backup in \n/not/loaded\nnot loaded, please select File->Open in main menu to load it first.");
    Command(FirstBookmarkId + 2);
    EXPECT_EQ(ui.messages.back().text, "Invalid bookmark:\nOdd\tOther\t/a\troot\tn/a");

    Command(FirstBookmarkId + 3);
    const CMyBakTreeData* data = Data(m_frame->m_backupTree->GetSelection());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->m_nodeType, SystemFilesNode);
    // The path is gone but its group still exists, so the selection stays on the group while the
    // message names the path.
    Command(FirstBookmarkId + 4);
    EXPECT_EQ(ui.messages.back().text, "The path \nHomeDomain/No/Such\nno longer exists in the backup.");
    EXPECT_EQ(Data(m_frame->m_backupTree->GetSelection())->m_nodeType, SystemFilesNode);

    Command(FirstBookmarkId + 5);
    EXPECT_EQ(ui.messages.back().text, "No device connected.");
    Command(FirstBookmarkId + 6);
    EXPECT_EQ(Data(m_frame->m_backupTree->GetSelection())->m_nodeType, InformationNode);
    // For this group the last field names a page of the browser and not a path in the backup.
    EXPECT_EQ(m_frame->m_infoBrowser->GetPageText(size_t(m_frame->m_infoBrowser->GetSelection())), "Notes");
    // An index past the list does nothing.
    const size_t shown = ui.messages.size();
    // Position 15 is inside the id range but past the seven bookmarks, so the command arrives and
    // has to check the index itself.
    Command(FirstBookmarkId + 15);
    EXPECT_EQ(ui.messages.size(), shown);
}
