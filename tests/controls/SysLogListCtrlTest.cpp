// The system-log list reads its rows from a device's line array while a capture thread appends
// to it under the device's lock.
#include "controls/SysLogListCtrl.h"
#include "tests/controls/ListFixtures.h"

#include <atomic>
#include <thread>

using namespace list_fixtures;

namespace {

// Counts the rows the toolkit asks for.
struct CountingLog : CSysLogListCtrl {
    using CSysLogListCtrl::CSysLogListCtrl;
    wxString OnGetItemText(long row, long column) const override {
        ++asked;
        return CSysLogListCtrl::OnGetItemText(row, column);
    }
    mutable std::atomic<int> asked{0};
};

// A device whose capture thread appends numbered lines until stopped.
struct CapturingDevice : CiDeviceLog {
    void Start(int lines) {
        writer = std::thread([this, lines] {
            for (int i = 0; i < lines && !stop; ++i) {
                AppendLogLine(wxString::Format("%d: kernel[0] <Notice>: line %d", i, i));
                if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~CapturingDevice() override {
        stop = true;
        if (writer.joinable()) writer.join();
    }
    std::thread writer;
    std::atomic<bool> stop{false};
};

CountingLog* MakeLog(ListFrame& frame) {
    auto* list = frame.Add<CountingLog>(1039, wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_SORT_HEADER);
    list->InsertColumn(0, "System Logs", wxLIST_FORMAT_LEFT, 600);
    return list;
}

}  // namespace

TEST(SysLogListTest, AnEmptyListAsksForNothingAndNeedsNoDevice) {
    ListFrame frame;
    auto* list = MakeLog(frame);
    frame.Show();
    list->Refresh();
    list->Update();
    Settle();
    EXPECT_EQ(list->asked.load(), 0);
    EXPECT_EQ(list->GetName(), "listCtrl");
}

TEST(SysLogListTest, RowsFollowTheCaptureAndDrawnRowsNeverChange) {
    ListFrame frame;
    auto* list = MakeLog(frame);
    CapturingDevice device;
    list->m_device = &device;
    frame.Show();
    device.Start(3000);

    // The panel's timer, a few rounds of it: raise the row count and show the last row.
    std::vector<wxString> firstRows;
    for (int round = 0; round < 40; ++round) {
        const size_t count = device.LogLineCount();
        if (count > static_cast<size_t>(list->GetItemCount())) {
            list->SetItemCount(count);
            list->EnsureVisible(count - 1);
        }
        Settle(1);
        if (firstRows.empty() && list->GetItemCount() >= 3)
            for (long row = 0; row < 3; ++row) firstRows.push_back(list->OnGetItemText(row, 0));
    }
    device.stop = true;
    device.writer.join();
    const size_t total = device.LogLineCount();
    list->SetItemCount(total);
    list->EnsureVisible(total - 1);
    Settle();

    EXPECT_GT(list->asked.load(), 0);
    ASSERT_EQ(firstRows.size(), 3u);
    for (long row = 0; row < 3; ++row) EXPECT_EQ(list->OnGetItemText(row, 0), firstRows[row]);
    EXPECT_EQ(list->OnGetItemText(total - 1, 0),
              wxString::Format("%zu: kernel[0] <Notice>: line %zu", total - 1, total - 1));
    // A row the device does not hold (lines dropped after the count was set) is empty.
    EXPECT_EQ(list->OnGetItemText(total + 5, 0), "");
    EXPECT_EQ(list->OnGetItemText(-1, 0), "");
}
