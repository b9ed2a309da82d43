#pragma once
// The "Temporary Files" page of the clean dialog: six groups of caches and scratch files, each
// with its total size, whose entries the dialog's OK marks for removal when checked.

#include "forms/CleanPanel2.h"

#include <array>
#include <cstdint>

class CBackupDeviceInfo;

class CPanelCleanCache : public CleanPanel2 {
public:
    CPanelCleanCache(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);
    ~CPanelCleanCache() override;

    // Sizes the groups and shows each size in its box's label; the check states stay.
    virtual void LoadCacheGroups(CBackupDeviceInfo* backup);
    // Marks every entry of the checked groups for removal.
    void MarkCheckedGroups();
    // How many files the groups hold in all (after LoadCacheGroups).
    uint32_t FileCount() const { return m_fileCount; }

    // The six boxes in their order.
    std::array<wxCheckBox*, 6> Boxes() const;

    int32_t m_iosVersion = 0;
    std::array<bool, 6> m_groups{};
    CBackupDeviceInfo* m_backup = nullptr;  // not owned

private:
    uint32_t m_fileCount = 0;
};
