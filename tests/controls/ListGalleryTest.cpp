// Every list kind on one window, filled with fixture rows, for a look at the icons and headers:
//   xshot -w 6 -o /tmp/lists.png -- env MORVATH_GALLERY_SECONDS=10 build/test_controls
//         --gtest_also_run_disabled_tests --gtest_filter='*Gallery*'
#include "controls/CheckListCtrl.h"
#include "controls/FileListCtrl.h"
#include "controls/SortListCtrl.h"
#include "controls/SysLogListCtrl.h"
#include "backup/TextHelpers.h"
#include "tests/controls/ListFixtures.h"

#include <wx/stattext.h>
#include <wx/timer.h>

#include <cstdlib>

using namespace list_fixtures;

namespace {

// Fills one window with eight captioned lists, sends header clicks to some of them, and keeps the
// window open for a set time; nothing is asserted, the result is judged by eye. AddList puts a
// caption above a new list and lets the list stretch to fill its grid cell. Most lists store in
// each row's item data an index into the records behind them, so a row still finds its record
// after sorting has moved it. Those records must be in place before the click that sorts. Records
// that a list reaches by pointer are static, so they outlive the window.
template <typename List>
List* AddList(wxWindow* parent, wxSizer* grid, const wxString& caption,
              long style = wxLC_REPORT) {
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(new wxStaticText(parent, wxID_ANY, caption), 0, wxBOTTOM, 2);
    auto* list = new List(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style);
    box->Add(list, 1, wxEXPAND);
    grid->Add(box, 1, wxEXPAND | wxALL, 4);
    return list;
}

}  // namespace

// The DISABLED_ prefix keeps this out of ordinary runs, where it would only hold up the other
// tests.
TEST(ListGallery, DISABLED_Gallery) {
    // Comes before the first click, so that sorting done by earlier tests in the same process does
    // not affect the order shown here.
    sort_toggle_for_tests::Reset();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Lists", wxPoint(0, 0), wxSize(1270, 1000));
    // Four rows of two give eight cells, one for each list below; a ninth list needs a larger
    // grid.
    auto* grid = new wxGridSizer(4, 2, 0, 0);
    frame->SetSizer(grid);

    auto* view = AddList<CCommonSortListCtrl>(frame, grid, "CCommonSortListCtrl (messages view)");
    view->InsertColumn(0, "Chat", wxLIST_FORMAT_LEFT, 200);
    view->InsertColumn(1, "Messages", wxLIST_FORMAT_RIGHT, 90);
    view->InsertColumn(2, "Size", wxLIST_FORMAT_RIGHT, 90);
    // Column kinds are set before the click that sorts. As text the counts would run 12, 120, 2,
    // 38, 4; by value they run 2, 4, 12, 38, 120.
    view->AddNumericColumn(1);
    view->AddSizeColumn(2);
    const struct { const char* chat; int messages; uint64_t size; int image; } chats[] = {
        {"+1 555 0100", 120, 52000, 6}, {"Anna", 4, 900, 7}, {"Photos with Ben", 38, 3500000, 3},
        {"Voice notes", 12, 800000, 5}, {"Video call", 2, 25000000, 4}};
    for (long i = 0; i < 5; ++i) {
        view->InsertItem(i, chats[i].chat, chats[i].image);
        view->SetItem(i, 1, wxString::Format("%d", chats[i].messages));
        view->SetItem(i, 2, FormatSize(chats[i].size));
        // Keeps the index the row was inserted with, whatever position sorting gives it later.
        view->SetItemData(i, i);
    }
    ClickColumn(*view, 1);

    auto* common = AddList<CCommonCheckSortListCtrl>(frame, grid,
                                                     "CCommonCheckSortListCtrl (message selection)");
    common->InsertColumn(0, "Chat", wxLIST_FORMAT_LEFT, 220);
    common->InsertColumn(1, "Service", wxLIST_FORMAT_LEFT, 100);
    const char* names[] = {"Anna", "Ben", "Carla", "Dev team", "Mum"};
    for (uint32_t i = 0; i < 5; ++i) {
        // Passes true for rows 0, 2 and 4, so the picture has both box states.
        common->InsertCheckItem(i, i, i % 2 == 0, names[i]);
        // Rows 0 and 3 get "SMS", the others "iMessage".
        common->SetItem(i, 1, i % 3 ? "iMessage" : "SMS");
    }
    // Two clicks on one header, so the list is seen after a repeated sort and not just a first
    // one.
    ClickColumn(*common, 0);
    ClickColumn(*common, 0);

    static CBackupDeviceInfo backup;
    // The object is static, so a repeated run in the same process would otherwise add five more
    // entries to the old ones.
    backup.m_files.clear();
    backup.m_files.push_back(Entry("HomeDomain", "Library", kFolder, 48000000));
    backup.m_files.push_back(Entry("HomeDomain", "Documents", kFolder, 1200000));
    backup.m_files.push_back(Entry("HomeDomain", "Library/Preferences/com.apple.springboard.plist",
                                   kFile, 5400, 1600000000));
    backup.m_files.push_back(Entry("HomeDomain", "Library/SMS/sms.db", kFile, 8400000, 1700000000));
    backup.m_files.push_back(Entry("HomeDomain", "Library/AddressBook/AddressBook.sqlitedb", kFile,
                                   950000, 1650000000));
    auto* files = AddList<CFileListCtrl>(frame, grid, "CFileListCtrl (backup file browser)");
    // Set before rows and clicks, because the item data below are indexes into this backup's
    // m_files. The cleaning list further down shares the same backup, so reordering m_files would
    // mislead both lists.
    files->m_backup = &backup;
    files->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, 300);
    files->InsertColumn(1, "Size", wxLIST_FORMAT_RIGHT, 90);
    for (long i = 0; i < 5; ++i) {
        const auto& entry = *backup.m_files[i];
        files->InsertItem(i, entry.RelativePath(), entry.IsFolder() ? FileImageFolder : FileImageDocument);
        files->SetItem(i, 1, FormatSize(entry.Size()));
        files->SetItemData(i, i);
    }
    ClickColumn(*files, 0);

    auto* cleaning = AddList<CCheckSortListCtrl>(frame, grid, "CCheckSortListCtrl (cleaning)");
    cleaning->m_backup = &backup;
    cleaning->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, 320);
    cleaning->InsertColumn(1, "Size", wxLIST_FORMAT_RIGHT, 90);
    for (uint32_t i = 0; i < 5; ++i) {
        // Only row 1, "Documents", gets false. No text is passed here, so the name is set in the
        // next step.
        cleaning->InsertCheckItem(i, i, i != 1);
        cleaning->SetItemText(i, backup.m_files[i]->RelativePath());
        cleaning->SetItem(i, 1, FormatSize(backup.m_files[i]->Size()));
    }

    static CDevFileNode root("", "/");
    // The tree is filled once and kept; adding the children again on a repeated run would show
    // each of them twice.
    if (root.m_children.empty()) {
        root.AddChild("DCIM")->SetStat(Status(true, 0, 1700000000));
        root.AddChild("Downloads")->SetStat(Status(true, 0, 1690000000));
        root.AddChild("IMG_0001.JPG")->SetStat(Status(false, 2400000, 1710000000));
        root.AddChild("notes.txt")->SetStat(Status(false, 1200, 1705000000));
        root.AddChild("clip.mov")->SetStat(Status(false, 48000000, 1702000000));
        root.AddChild("track.mp3")->SetStat(Status(false, 6100000, 1703000000));
        root.AddChild("manual.pdf")->SetStat(Status(false, 900000, 1704000000));
    }
    auto* device = AddList<CDevFileListCtrl>(frame, grid, "CDevFileListCtrl (device files)");
    device->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, 200);
    device->InsertColumn(1, "Size", wxLIST_FORMAT_RIGHT, 90);
    device->InsertColumn(2, "Type", wxLIST_FORMAT_LEFT, 90);
    for (CDevFileNode* node : root.m_children) {
        // AfterLast returns the whole string when there is no dot, so "DCIM" yields "DCIM". The
        // folder test must therefore come before any use of the extension.
        const wxString extension = node->m_name.AfterLast('.');
        const bool folder = node->IsDirectory();
        DevFileItem item{node, folder ? "" : extension.Upper() + " File"};
        // The item lives for one pass of the loop, so the list is given a clone. "track.mp3" gets
        // the type text "MP3 File".
        device->m_items.push_back(CloneDevFileItem(item));
        const int image = folder ? FileImageFolder : device->GetExtensionIconIndex(extension);
        const long row = device->InsertItem(device->GetItemCount(), node->m_name, image);
        device->SetItem(row, 1, folder ? wxString() : FormatSize(node->GetSize()));
        device->SetItem(row, 2, item.typeText);
        // The clone was pushed just before, so size minus one is its index: 0 for the first row, 6
        // for the seventh.
        device->SetItemData(row, device->m_items.size() - 1);
    }
    ClickColumn(*device, 1);

    auto* local = AddList<CLocalFileListCtrl>(frame, grid, "CLocalFileListCtrl (crash logs)");
    local->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, 240);
    local->InsertColumn(1, "Folder", wxLIST_FORMAT_LEFT, 150);
    // The first entry is a folder and the third lies inside it, so the Folder column shows two
    // different paths.
    const LocalFileItem logs[] = {{"/tmp/crash", "Retired", "", true, 0, 0},
                                  {"/tmp/crash", "SpringBoard-2024-01-02.ips", "IPS", false, 5000, 0},
                                  {"/tmp/crash/Retired", "Maps-2023-12-01.crash", "CRASH", false, 900, 0},
                                  {"/tmp/crash", "panic-full.log", "LOG", false, 300, 0}};
    for (const auto& log : logs) {
        local->m_items.push_back(CloneLocalFileItem(log));
        const int image = log.isFolder ? FileImageFolder
                                       : local->GetExtensionIconIndex(log.name.AfterLast('.'));
        const long row = local->InsertItem(local->GetItemCount(), log.name, image);
        local->SetItem(row, 1, log.folder);
        // Works like the device list: the push comes first, then the row stores the index of the
        // clone just added.
        local->SetItemData(row, local->m_items.size() - 1);
    }

    static DeviceAppList apps;
    // Emptied first so that a repeated run again has four apps, which is the number the row loop
    // below expects.
    apps.Clear();
    AppendApps(apps, {{"Maps", "9.0", 52000000, 1200000},
                      {"Podcasts", "3.8", 130000000, 48000000},
                      {"Signal", "6.51", 210000000, 900000000},
                      {"Notes", "10.0", 25000000, 3000000}});
    auto* appList = AddList<CDevAppListCtrl>(frame, grid, "CDevAppListCtrl (device apps)");
    appList->m_apps = &apps;
    appList->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, 150);
    appList->InsertColumn(1, "Version", wxLIST_FORMAT_LEFT, 70);
    appList->InsertColumn(2, "App Size", wxLIST_FORMAT_RIGHT, 90);
    appList->InsertColumn(3, "Data Size", wxLIST_FORMAT_RIGHT, 90);
    for (long i = 0; i < 4; ++i) {
        appList->InsertItem(i, apps.Get(i)->name, AppImageApp);
        appList->SetItem(i, 1, apps.Get(i)->version);
        appList->SetItem(i, 2, FormatSize(apps.Get(i)->appSize));
        appList->SetItem(i, 3, FormatSize(apps.Get(i)->dataSize));
        appList->SetItemData(i, i);
    }
    ClickColumn(*appList, 2);
    ClickColumn(*appList, 2);

    static CDeviceLogLines capture;
    // Filled once, like the device tree. With 40 lines i / 60 stays 0, so the times run from
    // 10:00:00 to 10:00:39.
    if (capture.Count() == 0)
        for (int i = 0; i < 40; ++i)
            capture.Append(wxString::Format(
                "Jan  2 10:%02d:%02d iPhone kernel[0] <Notice>: AppleBCMWLANCore: event %d", i / 60, i % 60, i));
    // A virtual list has no inserted rows: it is told a count and asks for the text of the rows it
    // draws.
    auto* sysLog = AddList<CSysLogListCtrl>(frame, grid, "CSysLogListCtrl (system log)",
                                            wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_SORT_HEADER);
    sysLog->InsertColumn(0, "System Logs", wxLIST_FORMAT_LEFT, 1200);
    // The source is set before the count, because once there are rows the list may ask for their
    // text.
    sysLog->m_device = &capture;
    sysLog->SetItemCount(capture.Count());
    // Rows count from 0, so this scrolls to row 39, the last line captured.
    sysLog->EnsureVisible(capture.Count() - 1);

    frame->Layout();
    frame->Show();
    const char* seconds = std::getenv("MORVATH_GALLERY_SECONDS");
    // Without the variable the window stays for one second. Text that is not a number gives 0, and
    // the loop then ends at once. The clock counts whole seconds, so the last one may be cut
    // short.
    const long until = wxGetLocalTime() + (seconds ? std::atol(seconds) : 1);
    while (wxGetLocalTime() < until) Settle(1);
    // Destroy only schedules the deletion of a top-level window; the Settle after it lets the
    // event loop run once more before the test returns.
    frame->Destroy();
    Settle(1);
}
