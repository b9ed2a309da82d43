#include "backup/Mbdb.h"

#include <algorithm>
#include <iterator>

CMbdbProperty::~CMbdbProperty() = default;
CMbdbProperty* CMbdbProperty::Clone() const { return new CMbdbProperty(*this); }

CMbdbFileInfo::~CMbdbFileInfo() = default;
CMbdbFileInfo* CMbdbFileInfo::Clone() const { return new CMbdbFileInfo(*this); }

CMbdxFileInfo::~CMbdxFileInfo() = default;
CMbdxFileInfo* CMbdxFileInfo::Clone() const { return new CMbdxFileInfo(*this); }

CMbdx::~CMbdx() = default;

CMbdx::CMbdx(const CMbdx& other) { *this = other; }

CMbdx& CMbdx::operator=(const CMbdx& other) {
    if (this == &other) return *this;
    m_path = other.m_path;
    std::copy(std::begin(other.m_magic), std::end(other.m_magic), m_magic);
    m_version = other.m_version;
    m_count = other.m_count;
    m_entries.clear();
    m_entries.reserve(other.m_entries.size());
    for (const auto& entry : other.m_entries) m_entries.emplace_back(entry->Clone());
    m_byId.clear();
    m_byIdCount = 0;
    return *this;
}

CMbdb::~CMbdb() = default;

CMbdb::CMbdb(const CMbdb& other) { *this = other; }

CMbdb& CMbdb::operator=(const CMbdb& other) {
    if (this == &other) return *this;
    m_mbdxPath = other.m_mbdxPath;
    m_mbdbPath = other.m_mbdbPath;
    std::copy(std::begin(other.m_magic), std::end(other.m_magic), m_magic);
    m_version = other.m_version;
    m_records.clear();
    m_records.reserve(other.m_records.size());
    for (const auto& record : other.m_records) m_records.emplace_back(record->Clone());
    m_folder = other.m_folder;
    m_mbdx = other.m_mbdx;
    m_mbdxLoaded = other.m_mbdxLoaded;
    m_indexFilesRewritten = other.m_indexFilesRewritten;
    m_fromManifestDb = other.m_fromManifestDb;
    m_unknownDomainCount = other.m_unknownDomainCount;
    return *this;
}

wxString WithTrailingSeparator(const wxString& folder) {
    if (folder.EndsWith(wxS("/")) || folder.EndsWith(wxS("\\"))) return folder;
    return folder + wxS("/");
}
