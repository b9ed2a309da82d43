#pragma once
// The item data of the backups tree's nodes.

#include <wx/string.h>
#include <wx/treebase.h>

#include <cstdint>

class CBackupDeviceInfo;

// Node types of the backups tree; a folder node takes the type of its group.
enum BackupNodeType : int32_t {
    BackupNode = 0,
    SystemFilesNode = 1,
    UserAppFilesNode = 2,
    InformationNode = 3,
    MultimediaNode = 4,
    AppGroupFilesNode = 5,
    AppPlaceholderFilesNode = 6,
    AppPluginFilesNode = 7,
};

class CMyBakTreeData : public wxTreeItemData {
public:
    CMyBakTreeData(int32_t nodeType, CBackupDeviceInfo* backup, const wxString& domainPath)
        : m_nodeType(nodeType), m_backup(backup), m_domainPath(domainPath) {}

    int32_t m_nodeType;
    CBackupDeviceInfo* m_backup;  // borrowed from the frame's backup list
    wxString m_domainPath;        // "" for backup and group nodes; never starts or ends with "/"
    // The node's children are made when it is first opened or searched (a backup of 300,000
    // files has tens of thousands of folders).
    bool m_childrenPending = false;
};

// The label of an app group's domain node ("AppDomain-", "AppDomainGroup-",
// "AppDomainPlaceholder-" or "AppDomainPlugin-" by groupType); appName gives an app's name by
// bundle identifier, or "" when the backup has no such app.
template <class AppName>
wxString AppDomainLabel(int32_t groupType, const wxString& domain, AppName appName);

// The label of a backup node: Display Name and last backup date.
wxString BackupNodeLabel(const CBackupDeviceInfo& backup);

template <class AppName>
wxString AppDomainLabel(int32_t groupType, const wxString& domain, AppName appName) {
    const wxString appPrefix = "AppDomain-";
    auto named = [&](const wxString& text) -> wxString {
        if (text.length() > appPrefix.length() && text.StartsWith(appPrefix))
            return appName(text.Mid(appPrefix.length()));
        return wxEmptyString;
    };
    switch (groupType) {
    case UserAppFilesNode: {
        const wxString name = domain.length() >= 11 ? named(domain) : wxString();
        return name.empty() ? domain : name;
    }
    case AppGroupFilesNode:
    case AppPlaceholderFilesNode: {
        wxString text = domain;
        text.Replace(groupType == AppGroupFilesNode ? "AppDomainGroup-group." : "AppDomainPlaceholder-",
                     appPrefix);
        const wxString name = named(text);
        if (!name.empty()) return name;
        text.Replace(appPrefix, wxEmptyString);
        return text;
    }
    case AppPluginFilesNode: {
        const int dot = domain.Find('.', true);
        wxString host = dot == wxNOT_FOUND ? wxString() : domain.Left(size_t(dot));
        const wxString suffix = dot == wxNOT_FOUND ? domain : domain.Mid(size_t(dot) + 1);
        host.Replace("AppDomainPlugin-", appPrefix);
        const wxString name = named(host);
        if (!name.empty()) return name + "." + suffix;
        host.Replace(appPrefix, wxEmptyString);
        return host + "." + suffix;
    }
    default:
        return domain;
    }
}
