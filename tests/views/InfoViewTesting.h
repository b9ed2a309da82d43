#pragma once
// What the tests of the contacts, call, recent e-mail and Safari pages share: a frame holding the view, a
// backup of one iOS version with the view's files, commands and searches sent as the toolkit
// sends them, and the stored file read back by Python's sqlite3 or plistlib.

#include "backup/BackupRecords.h"
#include "tests/backup/StoreEdits.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/DeviceDatabaseFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"
#include "views/PanelBase.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/srchctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace info_view_testing {

using namespace testing_support;

template <class View>
class ViewTest : public testing::Test {
protected:
    explicit ViewTest(const wxSize& size = wxSize(900, 600)) {
        m_frame = new wxFrame(nullptr, wxID_ANY, "view", wxDefaultPosition, size);
        m_view = new View(m_frame);
        m_frame->Show();
    }
    ~ViewTest() override {
        m_view->PanelBase::Close();
        m_frame->Destroy();
        wxTheApp->ProcessIdle();
    }

    // Writes a backup of that version with what addFiles puts in (its stored files an hour old,
    // so that a write-back is seen) and opens the view on key, as the notebook does.
    void OpenBackup(const std::string& version, const wxString& key,
                    const std::function<void(BackupFixtureSpec&, int major)>& addFiles) {
        m_view->PanelBase::Close();
        BackupFixtureSpec spec;
        spec.productVersion = version;
        addFiles(spec, std::stoi(version));
        std::string reason;
        const wxString folder = m_dir / ("backup-" + version);
        ASSERT_TRUE(WriteBackupFixture(folder, spec, &reason)) << reason;
        m_backup = store_edits::Load(folder);
        AgeStoredFiles(*m_backup);
        m_key = key;
        ASSERT_TRUE(m_view->Open(m_backup.get(), "", m_key));
    }
    wxString Stored(const wxString& key = wxEmptyString) {
        const CBackupFileInfo* entry = store_edits::Find(*m_backup, key.empty() ? m_key : key);
        return entry ? entry->DataPath() : wxString();
    }
    // The answer of a query on the stored file, read by Python's sqlite3 (values joined by ":",
    // rows by " ").
    std::string StoredSql(const std::string& sql) {
        std::string out;
        EXPECT_EQ(RunPython("import sqlite3,sys\n"
                            "c=sqlite3.connect('file:'+sys.argv[1]+'?mode=ro', uri=True)\n"
                            "print(' '.join(':'.join(str(v) for v in r) for r in c.execute(sys.argv[2])))",
                            {Stored().utf8_string(), sql}, &out),
                  0);
        return out.substr(0, out.find_last_not_of('\n') + 1);
    }
    void Command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_view);
        m_view->GetEventHandler()->ProcessEvent(event);
    }
    void Search(const wxString& text) {
        wxSearchCtrl* field = SearchField(m_view);
        ASSERT_TRUE(field);
        field->ChangeValue(text);
        wxCommandEvent event(text.empty() ? wxEVT_SEARCH_CANCEL : wxEVT_SEARCH, field->GetId());
        event.SetEventObject(field);
        field->GetEventHandler()->ProcessEvent(event);
    }
    static wxSearchCtrl* SearchField(wxWindow* w) {
        if (auto* s = dynamic_cast<wxSearchCtrl*>(w)) return s;
        for (wxWindow* c : w->GetChildren())
            if (wxSearchCtrl* s = SearchField(c)) return s;
        return nullptr;
    }
    // What the update-UI pass says of id, as the toolkit asks for a tool or menu entry.
    bool Enabled(int id) {
        wxUpdateUIEvent event(id);
        event.SetEventObject(m_view);
        m_view->GetEventHandler()->ProcessEvent(event);
        return !event.GetSetEnabled() || event.GetEnabled();
    }

    RecordingUi m_ui;
    TempDir m_dir;
    wxFrame* m_frame;
    View* m_view;
    std::unique_ptr<CBackupDeviceInfo> m_backup;
    wxString m_key;
};

}  // namespace info_view_testing
