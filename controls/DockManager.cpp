/*
 * Measures and caps the docks on one side; the caller must run Update to lay out a change.
 */
#include "controls/DockManager.h"

#include <algorithm>

int CDockManager::DockSize(int side) const {
    int size = 0;
    for (size_t i = 0; i < m_docks.GetCount(); ++i)
        if (m_docks[i].dock_direction == side) size = std::max(size, m_docks[i].size);
    return size;
}

bool CDockManager::LimitDockSize(int side, int size) {
    bool changed = false;
    for (size_t i = 0; i < m_docks.GetCount(); ++i) {
        wxAuiDockInfo& dock = m_docks[i];
        // The minimum wins: for size 200 and min_size 250 the dock stops at 250.
        const int limit = std::max(size, dock.min_size);
        if (dock.dock_direction != side || dock.fixed || dock.size <= limit) continue;
        dock.size = limit;
        changed = true;
    }
    return changed;
}
