#pragma once
// The sortable lists of files and apps: the backup file browser's entries (CFileListCtrl), a
// device's files (CDevFileListCtrl), local files (CLocalFileListCtrl) and a device's apps
// (CDevAppListCtrl). The item data of every row is the index of the record it shows, and the
// comparisons sort by the records, not by the cell texts. The two file lists give every file the
// icon of its type, looked up once per extension and cached in the list.

#include "controls/SortListCtrl.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CBackupDeviceInfo;
class CBackupFileInfo;
class CDevFileNode;
class DeviceAppList;

// Image-list indexes of the file lists' rows.
enum FileListImage { FileImageFolder = 3, FileImageDocument = 4, FileImageFirstType = 5 };
// The app list's row image.
enum AppListImage { AppImageApp = 3 };

// One row of a device file list.
struct DevFileItem {
    CDevFileNode* node = nullptr;  // not owned: the node belongs to the device file tree
    wxString typeText;             // the "Type" column
};

// One row of a local file list.
struct LocalFileItem {
    wxString folder;  // the folder holding the file (search results show it)
    wxString name;
    wxString typeText;
    bool isFolder = false;
    uint64_t size = 0;
    int64_t modificationTime = 0;  // milliseconds since 1970, as wxDateTime holds it
};

// One looked-up extension of a file list.
struct IconCacheEntry {
    int32_t imageIndex = -1;
    wxString extension;  // as the owner passed it, without the dot; compared exactly
};

// The per-extension icon cache of a file list: its records, in the order they were looked up;
// the list owns them and frees them with itself.
class ExtensionIconCache : public std::vector<IconCacheEntry*> {
public:
    // Appends a record (a copy of extension, imageIndex) and returns imageIndex unchanged.
    int32_t Add(const wxString& extension, int32_t imageIndex);
};

DevFileItem* CloneDevFileItem(const DevFileItem& item);
void DeleteDevFileItem(DevFileItem* item);
LocalFileItem* CloneLocalFileItem(const LocalFileItem& item);
void DeleteLocalFileItem(LocalFileItem* item);
IconCacheEntry* CloneIconCacheEntry(const IconCacheEntry& entry);
void DeleteIconCacheEntry(IconCacheEntry* entry);

// The icon of a file type for extension (the text after the last dot): served from cache when
// looked up before, else found through the toolkit's MIME-types manager (the generic document
// icon when it knows none, the generic program icon when the file is its own icon), added to
// images and cached. A negative index from the image list is returned and cached, and the next
// look-up of that extension tries again.
int32_t LookUpExtensionIcon(wxImageList* images, ExtensionIconCache& cache, const wxString& extension);

class CFileListCtrl : public CSortListCtrlBase {
public:
    CFileListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = wxLC_REPORT);
    ~CFileListCtrl() override;

    static int wxCALLBACK CompareItems(wxIntPtr first, wxIntPtr second, wxIntPtr list);

    // The name an entry sorts by: its relative path; a domain root its domain, or the display
    // name of the app an "AppDomain-" domain belongs to.
    static wxString DisplayName(CBackupDeviceInfo& backup, const CBackupFileInfo& entry);

    CBackupDeviceInfo* m_backup = nullptr;  // not owned

protected:
    // The entry a row's item data names, or null when the data is out of range.
    static CBackupFileInfo* EntryOf(CBackupDeviceInfo* backup, wxIntPtr data);

    // Which text the sort column's title compares (-1: none), and an entry's text for it,
    // lower-cased.
    virtual int SortTextRule() const;
    virtual wxString SortText(const CBackupFileInfo& entry, int rule);
    // What a prepared sort knows of a row: its entry, whether it is a folder, its text.
    struct SortRow {
        const CBackupFileInfo* entry = nullptr;
        bool folder = false;
        // The eight bytes of the text after the prefix every row's text shares, big-endian (zeros
        // past its end): most comparisons end there, without reaching the text.
        uint64_t head = 0;
        std::string text;  // UTF-8, which orders as the characters do
    };
    // Orders two prepared texts: 1, -1 or 0.
    int CompareSortTexts(const SortRow& a, const SortRow& b) const;
    // Orders two prepared rows folders first, then by their texts: 1, -1 or 0. The first word of
    // each (folder flag and head) sits in a small array of its own, which most comparisons read
    // alone.
    int CompareSortRows(long slotA, long slotB) const;
    size_t m_sharedPrefix = 0;
    int m_preparedRule = -1;      // the SortTextRule the rows were prepared for
    // The file list's number rules ("Size", "Permission", "Date Modified", "Date Created": 0 to
    // 3, else -1), prepared as one ordered word per row, so that a comparison reads no entry.
    int NumberRule() const;
    int m_preparedNumbers = -1;
    bool m_allEntries = false;    // every prepared row has its entry
    std::vector<uint64_t> m_sortWords;  // by slot: 0 for a folder in the top bit, head >> 1 below
    // The entry of a comparison's item data, and its prepared row when the sort compares texts
    // (else null).
    const CBackupFileInfo* SortEntry(wxIntPtr data, const SortRow** prepared) const;
    // Each row's sort text once, before the sort.
    void PrepareSortKeys() override;
    void ReleaseSortKeys() override;
    void PrepareKeys(const std::vector<wxUIntPtr>& data);

    SortSlots m_slots;
    std::vector<SortRow> m_sortRows;  // by slot
    bool m_sortPrepared = false;
};

// The backup file browser's list: virtual, so that the texts of a row are made only when it is
// painted and a folder of 10,000 files lists at once. Each row's data is the position of an entry
// of m_backup, its cell 0 the name it shows and, in search results, cell 5 its folder; the owner
// gives the other cells.
class CVirtualFileListCtrl : public CFileListCtrl {
public:
    // The text of a cell of columns 1 to 4.
    using CellText = std::function<wxString(const CBackupFileInfo& entry, int column)>;

    CVirtualFileListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                         const wxSize& size = wxDefaultSize, long style = wxLC_REPORT | wxLC_VIRTUAL);
    ~CVirtualFileListCtrl() override;

    static Row MakeRow(size_t entry, const wxString& name, const wxString& folder = wxString());
    void SetCellText(CellText text) { m_cellText = std::move(text); }
    // Replaces every row (the selection goes with the old ones).
    void SetRows(std::vector<Row> rows);
    // The entry of a row; null when there is no such row, no backup, or the entry is gone.
    CBackupFileInfo* RowEntry(long row) const;
    // The position of a row's entry, or -1.
    long RowEntryIndex(long row) const;
    size_t RowCount() const { return m_rows.size(); }
    // The name a row shows.
    const wxString& RowName(size_t row) const;

protected:
    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemImage(long item) const override;
    void SortStoredRows() override;

private:
    CellText m_cellText;
};

// The base of the two file lists: the folder and document images, and the icons of the file
// types, each looked up once and cached.
class CTypeIconListCtrl : public CSortListCtrlBase {
public:
    CTypeIconListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                      long style);
    ~CTypeIconListCtrl() override;  // frees every cache entry

    int32_t GetExtensionIconIndex(const wxString& extension);

    ExtensionIconCache m_iconCache;  // owned
};

class CDevFileListCtrl : public CTypeIconListCtrl {
public:
    CDevFileListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize, long style = wxLC_REPORT);
    ~CDevFileListCtrl() override;  // frees every item, not the nodes

    static int wxCALLBACK CompareItems(wxIntPtr first, wxIntPtr second, wxIntPtr list);

    std::vector<DevFileItem*> m_items;  // owned; a row's item data indexes it
};

class CLocalFileListCtrl : public CTypeIconListCtrl {
public:
    CLocalFileListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                       const wxSize& size = wxDefaultSize, long style = wxLC_REPORT);
    ~CLocalFileListCtrl() override;

    static int wxCALLBACK CompareItems(wxIntPtr first, wxIntPtr second, wxIntPtr list);

    std::vector<LocalFileItem*> m_items;  // owned; a row's item data indexes it
};

class CDevAppListCtrl : public CSortListCtrlBase {
public:
    CDevAppListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = wxLC_REPORT);
    ~CDevAppListCtrl() override;

    static int wxCALLBACK CompareItems(wxIntPtr first, wxIntPtr second, wxIntPtr list);

    DeviceAppList* m_apps = nullptr;  // not owned; a row's item data indexes it
};
