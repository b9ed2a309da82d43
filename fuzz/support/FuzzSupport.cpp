/*
 * Gives the fuzz targets a program environment without a screen: dialogs are answered by a silent
 * user interface that counts messages, and files go into one temporary folder per process.
 * Initialize() comes first, since it installs that interface, and AnswerPasswords() uses it
 * without a null test. The folder is made on first use by whichever function needs a path, and
 * removed at normal exit. CheckFolderListings() stands apart from this and compares a backup's
 * folder totals and listings with its entries.
 */
#include "fuzz/support/FuzzSupport.h"

#include "backup/BackupRecords.h"
#include "platform/AppServices.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"

#include <wx/file.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fuzzing {
namespace {
class SilentProgress : public ui::ProgressReporter {
public:
    explicit SilentProgress(int range) : m_range(range) {}
    bool Update(int, const wxString&) override { return true; }
    bool Pulse(const wxString&) override { return true; }
    bool WasCancelled() const override { return false; }
    int GetRange() const override { return m_range; }

private:
    int m_range;
};

class SilentUi : public ui::UserInterface {
public:
    // Cancel wins over No, and No over OK: a box with wxYES_NO and wxCANCEL is answered wxCANCEL,
    // so a question is never answered with consent.
    int MessageBox(const wxString&, const wxString&, long style, wxWindow*) override {
        ++messages;
        if (style & wxCANCEL) return wxCANCEL;
        return (style & wxYES_NO) ? wxNO : wxOK;
    }
    // Each prompt uses up one queued password; an empty queue counts as a cancelled prompt, which
    // ends a loop that asks again.
    bool AskPassword(const wxString&, const wxString&, wxWindow*, wxString& password) override {
        if (passwords.empty()) return false;
        password = wxString::FromUTF8(passwords.front());
        passwords.pop_front();
        return true;
    }
    wxString ChooseFolder(const wxString&, const wxString&, wxWindow*) override { return wxString(); }
    bool AskText(const wxString&, const wxString&, wxWindow*, wxString&) override { return false; }
    bool ChooseMany(const wxString&, const wxString&, const wxArrayString&, wxWindow*, wxArrayInt&) override {
        return false;
    }
    std::unique_ptr<ui::ProgressReporter> CreateProgress(const wxString&, const wxString&, int maximum,
                                                         wxWindow*, ui::ProgressOption) override {
        return std::make_unique<SilentProgress>(maximum);
    }
    int messages = 0;
    // Only the pointers are kept, so the strings must outlive their use, as literals do.
    std::deque<const char*> passwords;
};

SilentUi* g_ui = nullptr;
// Allocated and never deleted, so the path still exists when the exit handler reads it.
wxString* g_folder = nullptr;

void RemoveFolder() {
    if (g_folder) platform::RemoveTree(*g_folder);
}

}  // namespace

void Initialize() {
    if (g_ui) return;
    // Constructed before the work folder registers its exit handler below, so at exit the folder
    // is removed while the toolkit is still initialised.
    static wxInitializer initializer;
    g_ui = new SilentUi;
    ui::SetUserInterface(g_ui);
    wxGetApp().m_tempFolder = EmptyFolder("temp");
}

void AnswerPasswords(std::initializer_list<const char*> passwords) {
    g_ui->passwords.assign(passwords.begin(), passwords.end());
}

wxString EmptyFolder(const wxString& name) {
    const wxString path = WorkFolder() + "/" + name;
    if (wxDirExists(path)) platform::RemoveTree(path);
    if (!wxFileName::Mkdir(path, 0700, wxPATH_MKDIR_FULL)) std::abort();
    return path;
}

int TakeMessageCount() {
    // Reading also resets the count, so a target that calls this after each input sees that
    // input's messages alone.
    const int n = g_ui ? g_ui->messages : 0;
    if (g_ui) g_ui->messages = 0;
    return n;
}

const wxString& WorkFolder() {
    if (!g_folder) {
        // In memory where there is such a folder: the file targets write one file per input.
        std::string pattern = wxDirExists("/dev/shm") ? "/dev/shm/morvath-fuzz-XXXXXX" : "/tmp/morvath-fuzz-XXXXXX";
        // mkdtemp fills in the X's inside pattern and returns a pointer into it, so the name is
        // copied before pattern goes out of scope.
        const char* made = mkdtemp(pattern.data());
        if (!made) std::abort();
        g_folder = new wxString(made);
        std::atexit(RemoveFolder);
    }
    return *g_folder;
}

wxString WriteInput(const wxString& name, const uint8_t* data, size_t size) {
    const wxString path = WorkFolder() + "/" + name;
    wxFile file;
    // Creating with overwrite truncates the file, so a shorter input keeps no tail of a longer
    // one. The parent folder must already exist; empty input leaves an empty file.
    if (!file.Create(path, true, wxS_IRUSR | wxS_IWUSR) || (size && file.Write(data, size) != size))
        std::abort();
    return path;
}

void CheckFolderListings(CBackupDeviceInfo& backup) {
    backup.ComputeAllFolderStats();
    std::vector<std::pair<uint64_t, uint32_t>> totals;
    // Keeps the totals of the single pass over all folders, to compare with those computed folder
    // by folder below.
    for (const auto& entry : backup.m_files) totals.emplace_back(entry->Size(), entry->FilesBelow());
    size_t checked = 0;
    // Only folders count towards the 256, which bounds the work on a large backup.
    for (size_t i = 0; i < backup.m_files.size() && checked < 256; ++i) {
        if (!backup.m_files[i]->IsFolder()) continue;
        ++checked;
        const uint64_t size = backup.ComputeFolderStats(i);
        if (size != totals[i].first || backup.m_files[i]->FilesBelow() != totals[i].second) std::abort();
    }
    size_t listed = 0;
    for (const auto& domain : backup.Domains()) {
        if (++listed > 64) break;
        for (size_t position : backup.EntriesIn(domain.domain, wxString()))
            if (position >= backup.m_files.size() || backup.m_files[position]->Domain() != domain.domain) std::abort();
        // One level of subfolders is listed just to run the code; the results aren't checked.
        for (const auto& name : backup.SubfolderNames(domain.domain, wxString()))
            backup.EntriesIn(domain.domain, name.name);
    }
}

}  // namespace fuzzing
