#include "editors/SysBrowser.h"

#include "backup/BackupRecords.h"
#include "editors/EditorBase.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

using namespace testing_support;

namespace {

class NoProgress : public ui::ProgressReporter {
public:
    bool Update(int, const wxString&) override { return true; }
    bool Pulse(const wxString&) override { return true; }
    bool WasCancelled() const override { return false; }
    int GetRange() const override { return 100; }
};

// The browser's list, which the form keeps to itself.
class BrowserProbe : public CSysBrowser {
public:
    using CSysBrowser::CSysBrowser;
    CFileListCtrl* List() const { return m_listCtrl; }
    long Row(const wxString& name) const { return m_listCtrl->FindItem(-1, name); }
    void Activate(long row) {
        wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, m_listCtrl->GetId());
        event.m_itemIndex = row;
        OnItemActivated(event);
    }
};

TEST(SysBrowser, FoldersListOneLevelAndFilesOpenWithTheirWriteBack) {
    RecordingUi ui;
    TempDir dir;
    static NoProgress progress;
    ASSERT_TRUE(WriteBackupFixture(dir.Path(), SampleSpec(BackupLayout::ManifestDb)));
    CBackupDeviceInfo backup;
    backup.m_folder = dir.Path();
    backup.m_progressDialog = &progress;
    ASSERT_TRUE(backup.LoadBackupInfo()) << backup.m_errorText;
    backup.m_progressDialog = nullptr;

    wxFrame frame(nullptr, wxID_ANY, "browser");
    BrowserProbe browser(&frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    browser.m_backup = &backup;
    std::vector<wxString> folders;
    browser.m_selectBackupNode = [&](CBackupDeviceInfo*, const wxString& path, int) { folders.push_back(path); };

    browser.ShowFolder(wxEmptyString, 1);
    ASSERT_GE(browser.Row("HomeDomain"), 0);
    browser.Activate(browser.Row("HomeDomain"));
    EXPECT_EQ(std::vector<wxString>{"HomeDomain"}, folders);

    browser.ShowFolder("HomeDomain/Library/Notes", 1);
    EXPECT_EQ("HomeDomain/Library/Notes/", browser.m_currentFolder);
    EXPECT_EQ(1, browser.List()->GetItemCount());
    const long row = browser.Row("readme.txt");
    ASSERT_EQ(0, row);
    EXPECT_EQ("-rw-r--r--", browser.List()->GetItemText(row, 2));

    // An activated file opens in its editor, and the row shows the size written back.
    EditorServices saved = CurrentEditorServices();
    EditorServices services = saved;
    std::vector<wxString> opened;
    services.textEditor = [&](wxWindow*, const wxString& path, const wxString& name) {
        opened.push_back(name);
        WriteBytes(path, std::string(2000, 'n'));
    };
    SetEditorServices(services);
    browser.Activate(row);
    SetEditorServices(saved);
    EXPECT_EQ(std::vector<wxString>{"HomeDomain/Library/Notes/readme.txt"}, opened);
    EXPECT_EQ("2.0 kB", browser.List()->GetItemText(row, 1));
    const int64_t index = backup.FindEntry("HomeDomain/Library/Notes/readme.txt");
    ASSERT_GE(index, 0);
    EXPECT_EQ(2000u, backup.m_files[size_t(index)]->Size());
    EXPECT_TRUE(ui.messages.empty());
}

TEST(SysBrowser, PermissionsReadAsTheFileSystemsDo) {
    EXPECT_EQ("drwxr-xr-x", FormatPermissions(0x41ED));
    EXPECT_EQ("lrwxrwxrwx", FormatPermissions(0xA1FF));
    // Set-user-id and set-group-id show as "s" with or without the execute bit.
    EXPECT_EQ("-rwsr-s---", FormatPermissions(0x8000 | 0x800 | 0x400 | 0x180 | 0x20));
}

}  // namespace
