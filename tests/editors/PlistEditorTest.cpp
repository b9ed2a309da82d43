/*
 * Drives the property list editor through its two notebook pages, page 0 with the XML text and
 * page 1 with the tree, and compares what ends up on disk. Each test opens a file from a temporary
 * folder and switches pages; most edit rows through a scripted prompt, then save or switch back.
 * Binary fixtures are written, and saved files parsed, by Python's plistlib, so a second
 * implementation judges the result. Prompt answers must be queued before the edit that uses them,
 * because an empty queue counts as a cancelled prompt.
 */
#include "editors/PlistEditorDialog.h"

#include "backup/Digest.h"
#include "platform/AppServices.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <cstdlib>
#include <deque>

using namespace testing_support;

namespace {

// Two corner cases sit among the ordinary values: an empty string, and a last key with no value
// after it. A refused save is checked against this text byte for byte.
const char kXmlPlist[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>Name</key>
	<string>Old Phone</string>
	<key>Count</key>
	<integer>5</integer>
	<key>Empty</key>
	<string></string>
	<key>Items</key>
	<array>
		<string>first</string>
		<true/>
	</array>
	<key>Dangling</key>
</dict>
</plist>
)";

// Items in depth-first order, by their Key text.
wxTreeItemId FindByKey(CMyTreeList& tree, const wxString& key) {
    // The first match wins. Array items have an empty key text, so tests reach them through their
    // parent rather than through this search.
    for (wxTreeItemId item = tree.GetRootItem(); item.IsOk(); item = tree.GetNext(item))
        if (tree.GetItemText(item, 0) == key) return item;
    // The invalid id lets a test assert that a key has no row.
    return wxTreeItemId();
}

class PlistEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialog = std::make_unique<plistEditorDialog>(nullptr);
        // Stands in for the modal value prompt. Returning false acts as a cancel, and the key is
        // recorded before the queue is looked at, so even an unanswered prompt leaves a trace in
        // asked.
        dialog->m_treeList->m_askValue = [this](ValueDialog kind, wxWindow*, const wxString& key, wxString& value) {
            asked.push_back(key);
            if (answers.empty()) return false;
            // The tree has to pick the prompt that fits the type of the value, so the kind is
            // checked along with handing over the answer.
            EXPECT_EQ(answers.front().first, kind);
            value = answers.front().second;
            answers.pop_front();
            return true;
        };
    }

    // One value of each type the tree treats differently. The datetime has no zone, and plistlib
    // stores such a value as UTC, which the date test builds on.
    wxString WriteBinaryPlist(const wxString& name) {
        const wxString path = dir / name;
        const std::string script = R"(
import plistlib, sys, datetime
value = {"Name": "Old Phone", "Count": 5, "Flag": True, "Blob": b"\x00\x01\x02",
         "When": datetime.datetime(2021, 7, 1, 12, 30, 0)}
with open(sys.argv[1], "wb") as f:
    plistlib.dump(value, f, fmt=plistlib.FMT_BINARY)
)";
        // An ASSERT would not compile here, since it returns without a value and this method
        // returns the path.
        EXPECT_EQ(0, RunPython(script, {std::string(path.utf8_str())}));
        return path;
    }

    // Runs a python check on the saved file; its printout.
    std::string Check(const wxString& path, const std::string& body) {
        // The body finds the file's bytes in raw and the parsed dictionary in d. Python's print
        // ends its line, so expected texts end in a newline.
        std::string out;
        EXPECT_EQ(0, RunPython("import plistlib, sys\nraw = open(sys.argv[1], 'rb').read()\n"
                               "d = plistlib.loads(raw)\n" + body,
                               {std::string(path.utf8_str())}, &out));
        return out;
    }

    // The XML fixture opened as "a.plist"; its path.
    wxString OpenXmlFixture() {
        const wxString path = dir / "a.plist";
        EXPECT_TRUE(WriteBytes(path, kXmlPlist));
        dialog->OpenFile(path, "a.plist");
        return path;
    }

    // SetSelection sends the page change events, which ChangeSelection would not, so a switch here
    // runs the same handlers as a click on the tab.
    void ShowList() { dialog->m_notebook->SetSelection(1); }
    void ShowXml() { dialog->m_notebook->SetSelection(0); }

    void Edit(const wxString& key) {
        const wxTreeItemId item = FindByKey(*dialog->m_treeList, key);
        // A failed assertion leaves this helper but not the calling test, which goes on with its
        // next line.
        ASSERT_TRUE(item.IsOk()) << key;
        // EditSelectedItem takes its row from the selection, so the row must be selected first.
        dialog->m_treeList->SelectItem(item, wxTreeItemId(), true);
        dialog->m_treeList->EditSelectedItem();
    }

    RecordingUi ui;
    TempDir dir;
    // Declared after ui and dir, so it is destroyed before the recorder and the folder it works
    // with.
    std::unique_ptr<plistEditorDialog> dialog;
    // Consumed from the front, one pair per prompt, so the order must follow the order of the
    // edits.
    std::deque<std::pair<ValueDialog, wxString>> answers;
    std::vector<wxString> asked;
};

TEST_F(PlistEditorTest, ABinaryListEditedInTheTreeIsSavedAsXmlWithTheChanges) {
    const wxString path = WriteBinaryPlist("Info.plist");
    dialog->OpenFile(path, "HomeDomain/Library/Info.plist");
    EXPECT_EQ("HomeDomain/Library/Info.plist", dialog->GetTitle());
    // The file on disk is binary, yet the text page already holds it as XML.
    EXPECT_NE(wxNOT_FOUND, dialog->m_editor->GetText().Find("<key>Name</key>"));
    ShowList();
    CMyTreeList& tree = *dialog->m_treeList;
    ASSERT_TRUE(tree.GetRootItem().IsOk());
    EXPECT_EQ("Root", tree.GetItemText(tree.GetRootItem(), 0));
    EXPECT_EQ("dict", tree.GetItemText(tree.GetRootItem(), 1));
    const wxTreeItemId blob = FindByKey(tree, "Blob");
    ASSERT_TRUE(blob.IsOk());
    EXPECT_EQ("data", tree.GetItemText(blob, 1));
    EXPECT_EQ("...", tree.GetItemText(blob, 2));

    // A string longer than the 64 characters a text entry would keep.
    const wxString longName(wxString('x', 100) + " phone");
    // The last answer is 2^31, one more than the largest signed 32-bit integer, 2147483647. It is
    // refused with a message and the row keeps its 5.
    answers = {{ValueDialog::Text, longName}, {ValueDialog::Boolean, "false"}, {ValueDialog::Text, "2147483648"}};
    Edit("Name");
    Edit("Flag");
    Edit("Count");
    ASSERT_EQ(1u, ui.messages.size());
    EXPECT_EQ("The value you entered out of range.", ui.messages[0].text);
    EXPECT_EQ("5", tree.GetItemText(FindByKey(tree, "Count"), 2));
    EXPECT_EQ(longName, tree.GetItemText(FindByKey(tree, "Name"), 2));
    EXPECT_TRUE(tree.m_modified);

    // Saved while the tree page is showing, so the edits must pass from the tree into the text and
    // the file without a page switch.
    ASSERT_TRUE(dialog->Save());
    EXPECT_FALSE(dialog->m_editor->IsModified());
    EXPECT_EQ("xml\n", Check(path, "print('xml' if raw.startswith(b'<?xml') else 'binary')"));
    // Blob and When were not edited and must survive the way from binary through the tree to XML
    // unchanged.
    EXPECT_EQ(std::string(longName.utf8_str()) + "|False|5|000102|2021-07-01 12:30:00\n",
              Check(path, "print(d['Name'], d['Flag'], d['Count'], d['Blob'].hex(), d['When'], sep='|')"));
}

TEST_F(PlistEditorTest, TheTreeShowsKeylessArrayItemsAndLeavesEmptyValuesAlone) {
    const wxString path = OpenXmlFixture();
    ShowList();
    CMyTreeList& tree = *dialog->m_treeList;
    const wxTreeItemId items = FindByKey(tree, "Items");
    ASSERT_TRUE(items.IsOk());
    // False counts direct children, not everything below them.
    EXPECT_EQ(2u, tree.GetChildrenCount(items, false));
    wxTreeItemIdValue cookie;
    const wxTreeItemId first = tree.GetFirstChild(items, cookie);
    EXPECT_EQ("", tree.GetItemText(first, 0));
    EXPECT_EQ("first", tree.GetItemText(first, 2));
    // GetNextChild continues from the cookie that GetFirstChild filled, so the two calls must stay
    // in this order.
    EXPECT_EQ("boolean", tree.GetItemText(tree.GetNextChild(items, cookie), 1));
    // A key that ends the dictionary makes no item.
    EXPECT_FALSE(FindByKey(tree, "Dangling").IsOk());
    Edit("Empty");
    // No prompt was opened at all, which is different from a prompt that was cancelled.
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(tree.m_modified);
}

TEST_F(PlistEditorTest, TheTwoPagesAreKeptInStep) {
    const wxString path = OpenXmlFixture();
    ShowList();
    answers = {{ValueDialog::Text, "New Phone"}};
    Edit("Name");
    ShowXml();
    // The tree's document comes back into the text, which now counts as changed.
    EXPECT_NE(wxNOT_FOUND, dialog->m_editor->GetText().Find("<string>New Phone</string>"));
    EXPECT_TRUE(dialog->m_editor->IsModified());
    // An edit of the text shows in the tree at the next switch.
    wxString text = dialog->m_editor->GetText();
    text.Replace("New Phone", "Third");
    dialog->m_editor->SetText(text);
    ShowList();
    EXPECT_EQ("Third", dialog->m_treeList->GetItemText(FindByKey(*dialog->m_treeList, "Name"), 2));
}

TEST_F(PlistEditorTest, BrokenXmlIsNeitherSavedNorEditedInTheTree) {
    const wxString path = OpenXmlFixture();
    ShowList();
    ASSERT_TRUE(FindByKey(*dialog->m_treeList, "Name").IsOk());
    ShowXml();
    wxString broken = dialog->m_editor->GetText();
    // The false replaces the first match alone, so a single mismatched closing tag breaks the
    // document.
    broken.Replace("</string>", "</strin>", false);
    dialog->m_editor->SetText(broken);

    EXPECT_FALSE(dialog->Save());
    EXPECT_EQ(kXmlPlist, ReadBytes(path));
    EXPECT_TRUE(dialog->m_editor->IsModified());
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ("Can't save file, invalid plist:" + path, ui.messages.back().text);

    // The tree built from the previous text is gone: nothing there can overwrite the newer text.
    {
        // Keeps the parser's error out of the log for this one switch.
        wxLogNull noLog;
        ShowList();
    }
    EXPECT_FALSE(dialog->m_treeList->GetRootItem().IsOk());
    ShowXml();
    EXPECT_EQ(broken, dialog->m_editor->GetText());

    // Closing: Yes fails to save and the dialog stays open and modified.
    dialog->Show();
    ui.answers = {wxYES};
    dialog->Close();
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_TRUE(dialog->m_editor->IsModified());
    EXPECT_EQ(kXmlPlist, ReadBytes(path));
}

TEST_F(PlistEditorTest, ADateIsShownInLocalTimeAndStoredInUtc) {
    // The value is copied at once because setenv may invalidate the pointer. Later the pointer
    // just tells whether the variable existed.
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "America/New_York", 1);
    tzset();
    const wxString path = WriteBinaryPlist("d.plist");
    dialog->OpenFile(path, "d.plist");
    ShowList();
    // New York is four hours behind UTC in July, so the stored 12:30 shows as 08:30. In December
    // it is five, so 18:05 entered below is stored as 23:05.
    EXPECT_EQ("2021-07-01 08:30:00", dialog->m_treeList->GetItemText(FindByKey(*dialog->m_treeList, "When"), 2));
    answers = {{ValueDialog::Date, "2021-12-24 18:05:00"}};
    Edit("When");
    ASSERT_TRUE(dialog->Save());
    EXPECT_EQ("2021-12-24 23:05:00\n", Check(path, "print(d['When'])"));
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // The C library rereads the zone here, so later tests in the process get the earlier one back.
    tzset();
}

TEST_F(PlistEditorTest, FindSearchesTheTreeWithAndWithoutCase) {
    const wxString path = OpenXmlFixture();
    ShowList();
    CMyTreeList& tree = *dialog->m_treeList;
    const wxTreeItemId name = FindByKey(tree, "Name");
    // An invalid start id searches from the root, and the last argument set to true ignores case.
    EXPECT_EQ(name, tree.FindItem(wxTreeItemId(), "OLD PHONE", true));
    EXPECT_FALSE(tree.FindItem(wxTreeItemId(), "OLD PHONE", false).IsOk());
    // The start item is never tested: a match only there is not found.
    EXPECT_FALSE(tree.FindItem(name, "Old Phone", false).IsOk());
    // After the last item the walk goes on from the root.
    EXPECT_EQ(name, tree.FindItem(FindByKey(tree, "Items"), "Old Phone", false));
}

TEST_F(PlistEditorTest, ADataValueComesBackFromItsNestedEditorAsBase64) {
    const wxString path = WriteBinaryPlist("n.plist");
    dialog->OpenFile(path, "n.plist");
    ShowList();
    CMyTreeList& tree = *dialog->m_treeList;
    std::vector<std::pair<wxString, wxString>> opened;
    DataValueEditor previous = SetDataValueEditor([&](const wxString& file, const wxString& name, wxWindow*) {
        opened.push_back({file, name});
        // Taken after the push, so it is true for the first call and false for the one nested
        // inside it.
        const bool outer = opened.size() == 1;
        // The length is given because the data starts with a zero byte, which would end a plain C
        // string.
        EXPECT_EQ(std::string("\x00\x01\x02", 3), ReadBytes(file));
        if (outer) {
            // A value of the same key edited inside this one gets a file of its own.
            CMyTreeList inner(dialog->m_panelList);
            CMyTreeData innerData(wxTreeItemId(), nullptr);
            innerData.m_data.AppendData("\x00\x01\x02", 3);
            // Enters this same callback a second time while the first file is still open, and both
            // edits carry the key Blob.
            inner.EditDataItem(&innerData, "Blob");
            EXPECT_EQ(std::string("\x00\x01\x02", 3), ReadBytes(file));
        }
        if (outer) WriteBytes(file, "new bytes");
        // True reports a change and makes the tree read the file back; the nested call returns
        // false and leaves its value alone.
        return outer;
    });
    Edit("Blob");
    // The editor hook is shared beyond this test, and the lambda refers to locals, so the previous
    // one goes back in.
    SetDataValueEditor(previous);
    ASSERT_EQ(2u, opened.size());
    EXPECT_EQ("Blob", opened[0].second);
    EXPECT_TRUE(opened[0].first.StartsWith(wxGetApp().m_tempFolder + "/plistdata_Blob"));
    EXPECT_NE(opened[0].first, opened[1].first);
    EXPECT_FALSE(wxFileExists(opened[0].first));
    EXPECT_TRUE(tree.m_modified);
    ASSERT_TRUE(dialog->Save());
    EXPECT_EQ("new bytes\n", Check(path, "print(d['Blob'].decode())"));
    EXPECT_NE(wxNOT_FOUND, dialog->m_editor->GetText().Find("bmV3IGJ5dGVz"));
}

}  // namespace
