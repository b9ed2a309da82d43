#pragma once
// A shown frame to hold the lists under test, the row orders they display, and small backups
// and device records to fill them with.

#include "backup/BackupRecords.h"
#include "device/records/DeviceRecords.h"
#include "controls/SortListCtrl.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace list_fixtures {

// Lets the display catch up with what the test did.
inline void Settle(int rounds = 3) {
    for (int i = 0; i < rounds; ++i) {
        wxMilliSleep(20);
        wxYield();
    }
}

// A frame on screen; the lists the test makes are its children, laid out in a row.
struct ListFrame {
    ListFrame() {
        frame = new wxFrame(nullptr, wxID_ANY, "lists", wxPoint(20, 20), wxSize(900, 600));
        frame->SetSizer(new wxBoxSizer(wxHORIZONTAL));
    }
    ~ListFrame() { frame->Destroy(); Settle(1); }

    template <typename List>
    List* Add(wxWindowID id = wxID_ANY, long style = wxLC_REPORT) {
        auto* list = new List(frame, id, wxDefaultPosition, wxDefaultSize, style);
        frame->GetSizer()->Add(list, 1, wxEXPAND | wxALL, 4);
        return list;
    }
    void Show() {
        frame->Layout();
        frame->Show();
        frame->Raise();
        Settle();
    }
    wxFrame* frame;
};

// The item data of the rows, top to bottom.
inline std::vector<long> Order(const wxListCtrl& list) {
    std::vector<long> data;
    for (long row = 0; row < list.GetItemCount(); ++row)
        data.push_back(static_cast<long>(list.GetItemData(row)));
    return data;
}

// The texts of one column, top to bottom.
inline std::vector<wxString> Column(const wxListCtrl& list, int column = 0) {
    std::vector<wxString> texts;
    for (long row = 0; row < list.GetItemCount(); ++row) texts.push_back(list.GetItemText(row, column));
    return texts;
}

inline int HeaderImage(const wxListCtrl& list, int column) {
    wxListItem item;
    item.SetMask(wxLIST_MASK_IMAGE);
    list.GetColumn(column, item);
    return item.GetImage();
}

// A column click as the header sends it.
inline void ClickColumn(wxListCtrl& list, int column) {
    wxListEvent event(wxEVT_LIST_COL_CLICK, list.GetId());
    event.SetEventObject(&list);
    event.m_col = column;
    list.GetEventHandler()->ProcessEvent(event);
}

// One backup entry; the mode decides folder (0x41ED) or file (0x81A4).
inline std::unique_ptr<CBackupFileInfo> Entry(const wxString& domain, const wxString& path,
                                              uint16_t mode, uint64_t size = 0,
                                              uint32_t modified = 0, uint32_t born = 0) {
    auto entry = std::make_unique<CBackupFileInfo>();
    entry->SetDomain(domain);
    entry->SetRelativePath(path);
    entry->SetMode(mode);
    entry->SetSize(size);
    entry->SetModifiedTime(modified);
    entry->SetBirthTime(born);
    return entry;
}
// Appends one app per row to apps.
struct AppRow {
    const char* name;
    const char* version;
    uint64_t appSize, dataSize;
};
inline void AppendApps(DeviceAppList& apps, std::initializer_list<AppRow> rows) {
    for (const AppRow& r : rows) {
        auto app = std::make_unique<DeviceAppInfo>();
        app->name = r.name;
        app->version = r.version;
        app->appSize = r.appSize;
        app->dataSize = r.dataSize;
        apps.Append(app.release());
    }
}

constexpr uint16_t kFolder = 0x41ED;
constexpr uint16_t kFile = 0x81A4;

inline struct stat Status(bool folder, uint64_t size, int64_t modified) {
    struct stat status{};
    status.st_mode = folder ? 0x41ED : 0x81A4;
    status.st_size = static_cast<off_t>(size);
    status.st_mtime = static_cast<time_t>(modified);
    return status;
}

}  // namespace list_fixtures
