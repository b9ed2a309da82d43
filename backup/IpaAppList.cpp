/*
 * Stores cloned app records in append order, with a map from bundle identifier to position that
 * answers lookups.
 */
#include "backup/IpaAppList.h"

#include "backup/BackupRecords.h"

CIpaAppList IpaAppList;

CIpaAppList::CIpaAppList() = default;
CIpaAppList::~CIpaAppList() = default;

CBackupAppInfo* CIpaAppList::Append(const CBackupAppInfo& app) {
    m_apps.emplace_back(CloneBackupAppInfo(app));
    m_firstByBundleId.emplace(app.m_bundleId, m_apps.size() - 1);  // keeps the first of a name
    return m_apps.back().get();
}

const CBackupAppInfo* CIpaAppList::FindByBundleId(const wxString& bundleId) const {
    const auto it = m_firstByBundleId.find(bundleId);
    return it == m_firstByBundleId.end() ? nullptr : m_apps[it->second].get();
}

void CIpaAppList::Clear() {
    m_apps.clear();
    // Must go with m_apps: an index left here would make FindByBundleId read past the emptied
    // vector.
    m_firstByBundleId.clear();
}
