#pragma once
// A main window on a private $HOME and configuration, for the tests of the backups tree and the
// backup commands.

#include "BackupTree.h"
#include "MorvathFrame.h"
#include "backup/BackupRecords.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/TestApp.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <vector>

namespace frame_testing {

class FrameTest : public testing::Test {
protected:
    FrameTest() {
        wxGetEnv("HOME", &m_previousHome);
        wxSetEnv("HOME", m_home.Path());
        testing_support::TestApp().ResetConfig();
        m_previousLog = wxLog::SetActiveTarget(new wxLogStderr);
    }
    ~FrameTest() override {
        delete m_frame;
        wxGetApp().m_frame = nullptr;
        wxSetEnv("HOME", m_previousHome);
        delete wxLog::SetActiveTarget(m_previousLog);
    }

    wxString BackupRoot() {
        const wxString root = m_home / "Apple/MobileSync/Backup";
        wxFileName::Mkdir(root, 0700, wxPATH_MKDIR_FULL);
        return root;
    }
    // Writes a backup into folder (below the backup root when relative).
    wxString WriteBackup(const testing_support::BackupFixtureSpec& spec, const wxString& folder) {
        const wxString path = folder.StartsWith("/") ? folder : BackupRoot() + "/" + folder;
        std::string reason;
        EXPECT_TRUE(testing_support::WriteBackupFixture(path, spec, &reason)) << reason;
        return path;
    }
    MorvathFrame* Build() {
        m_frame = new MorvathFrame(nullptr);
        m_frame->m_closeDelayMs = 0;
        wxGetApp().m_frame = m_frame;
        return m_frame;
    }
    wxTreeCtrl* Tree() { return m_frame->m_backupTree; }
    // The children of a backups-tree node, made first if the node hasn't been opened yet.
    std::vector<wxString> ChildLabels(wxTreeItemId parent) {
        m_frame->EnsureBackupChildren(parent);
        std::vector<wxString> labels;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = Tree()->GetFirstChild(parent, cookie); c.IsOk();
             c = Tree()->GetNextChild(parent, cookie))
            labels.push_back(Tree()->GetItemText(c));
        return labels;
    }
    // The child labelled label; a second one fails the test (a level made twice).
    wxTreeItemId Child(wxTreeItemId parent, const wxString& label) {
        if (parent.IsOk()) m_frame->EnsureBackupChildren(parent);
        wxTreeItemId found;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = Tree()->GetFirstChild(parent, cookie); c.IsOk();
             c = Tree()->GetNextChild(parent, cookie)) {
            if (Tree()->GetItemText(c) != label) continue;
            if (found.IsOk()) ADD_FAILURE() << "two children labelled " << label.utf8_string();
            else found = c;
        }
        return found;
    }
    wxTreeItemId FirstBackupNode() {
        wxTreeItemIdValue cookie;
        return Tree()->GetFirstChild(m_frame->m_backupsRoot, cookie);
    }
    CMyBakTreeData* Data(wxTreeItemId item) {
        return dynamic_cast<CMyBakTreeData*>(Tree()->GetItemData(item));
    }
    void Command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_frame);
        m_frame->GetEventHandler()->ProcessEvent(event);
    }
    bool Enabled(int id) {
        wxUpdateUIEvent event(id);
        event.SetEventObject(m_frame);
        m_frame->GetEventHandler()->ProcessEvent(event);
        return event.GetSetEnabled() && event.GetEnabled();
    }
    // Shows the frame and gives the backups tree the keyboard focus.
    bool FocusBackupTree() {
        m_frame->Show();
        m_frame->Raise();
        for (int i = 0; i < 50 && wxWindow::FindFocus() != Tree(); ++i) {
            Tree()->SetFocus();
            wxYield();
            wxMilliSleep(10);
        }
        return wxWindow::FindFocus() == Tree();
    }

    testing_support::TempDir m_home;
    wxString m_previousHome;
    wxLog* m_previousLog = nullptr;
    MorvathFrame* m_frame = nullptr;
};

}  // namespace frame_testing
