#pragma once
// The apps found in .ipa files of the desktop library, read once at start-up. The backup loading
// takes the name and store data of an app from here when its manifest entry has no display name.

#include <wx/string.h>

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

class CBackupAppInfo;

class CIpaAppList {
public:
    CIpaAppList();
    ~CIpaAppList();
    CIpaAppList(const CIpaAppList&) = delete;
    CIpaAppList& operator=(const CIpaAppList&) = delete;

    // Appends a copy of app (CloneBackupAppInfo) and returns it.
    CBackupAppInfo* Append(const CBackupAppInfo& app);
    // The first app appended with exactly this bundle identifier, or null.
    const CBackupAppInfo* FindByBundleId(const wxString& bundleId) const;
    size_t Count() const { return m_apps.size(); }
    CBackupAppInfo* Get(size_t index) const { return index < m_apps.size() ? m_apps[index].get() : nullptr; }
    // Destroys every app.
    void Clear();

private:
    std::vector<std::unique_ptr<CBackupAppInfo>> m_apps;
    std::unordered_map<wxString, size_t> m_firstByBundleId;
};

// The program-wide list; empty when no .ipa file was found.
extern CIpaAppList IpaAppList;
