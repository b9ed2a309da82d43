/*
 * Supplies the row comparisons, the sort preparation and the type icons for lists of backup
 * entries, device files, local files and device apps. A row carries only an index; a comparison
 * turns it back into a record of the list passed as its third argument and picks a field by the
 * title of the sort column. For backup entries, PrepareKeys first builds one key per slot,
 * CompareItems works from those keys while they last, and ReleaseSortKeys drops them, as they
 * point into the backup. Without keys the same comparison reads the entries themselves.
 */
#include "controls/FileListCtrl.h"

#include "backup/BackupRecords.h"
#include "device/records/DeviceRecords.h"
#include "platform/Paths.h"

#include <wx/icon.h>
#include <wx/iconloc.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mimetype.h>

#include <algorithm>
#include <cwctype>
#include <memory>

namespace {

// The cast to unsigned lets one test cover both ends of the range: -1 becomes the largest index
// and gives null, as an index past the end does.
template <typename Item>
Item* ItemAt(const std::vector<Item*>& items, wxIntPtr data) {
    const auto index = static_cast<wxUIntPtr>(data);
    return index < items.size() ? items[index] : nullptr;
}

// The generic icons that stand in where the platform has no icon for a file type.
constexpr const char* kGenericDocumentIcon = "file_generic.png";
constexpr const char* kGenericProgramIcon = "file_program.png";

// A missing or unreadable file yields an image that is not IsOk, which callers test to choose a
// substitute. Other sizes are stretched to 16 by 16 without keeping their proportions.
wxImage LoadIconImage(const wxString& path) {
    wxImage image;
    if (!path.empty() && wxFileExists(path)) image.LoadFile(path, wxBITMAP_TYPE_ANY);
    if (image.IsOk() && (image.GetWidth() != 16 || image.GetHeight() != 16))
        image.Rescale(16, 16, wxIMAGE_QUALITY_HIGH);
    return image;
}

wxImage GenericIcon(const char* fileName) {
    wxImage image = LoadIconImage(platform::ImagePath(fileName));
    if (!image.IsOk()) {
        // Even without the image folder the row gets an entry of its own.
        image.Create(16, 16);
        image.InitAlpha();
        // InitAlpha makes the black square from Create opaque; clearing its 256 alpha bytes turns
        // it fully transparent.
        std::fill_n(image.GetAlpha(), 16 * 16, 0);
    }
    return image;
}

// The registry here names no icon files: the icon of a MIME type comes from the installed icon
// themes under the freedesktop names ("image/jpeg" is "image-jpeg", else "image-x-generic").
wxImage ThemeIcon(const wxString& mimeType) {
    // The type becomes part of a file path below, so one that is empty or contains ".." gets no
    // icon.
    if (mimeType.empty() || mimeType.Contains("..")) return wxImage();
    wxString name = mimeType;
    name.Replace("/", "-");
    const wxString media = mimeType.BeforeFirst('/');
    // Tried from exact to general: "image/jpeg" gives "image-jpeg", "gnome-mime-image-jpeg" and
    // "image-x-generic".
    const wxString names[] = {name, "gnome-mime-" + name, media + "-x-generic"};
    // The theme is the outer loop, so a generic icon in Tango wins over an exact one in Adwaita.
    for (const char* theme : {"Tango", "Adwaita", "hicolor"}) {
        for (const wxString& candidate : names) {
            const wxString path = wxString::Format("/usr/share/icons/%s/16x16/mimetypes/%s.png",
                                                   theme, candidate);
            wxImage image = LoadIconImage(path);
            if (image.IsOk()) return image;
        }
    }
    return wxImage();
}

// Asks the MIME manager for an icon file first, then tries the themes by MIME type, and falls back
// to a generic icon at each dead end, so the caller has an image to add for any extension.
wxImage FileTypeIcon(const wxString& extension) {
    if (extension.empty()) return GenericIcon(kGenericDocumentIcon);
    std::unique_ptr<wxFileType> type(
        wxTheMimeTypesManager ? wxTheMimeTypesManager->GetFileTypeFromExtension(extension)
                              : nullptr);
    if (!type) return GenericIcon(kGenericDocumentIcon);
    wxIconLocation location;
    // A failed call leaves the location blank, which sends the look-up down the MIME type path
    // below.
    if (!type->GetIcon(&location)) location = wxIconLocation();
    wxString mimeType;
    type->GetMimeType(&mimeType);
    type.reset();
    const wxString file = location.GetFileName();
    // "%1" is the placeholder for the file itself: such a file is its own icon, and there is no
    // separate file to load.
    if (file == "%1") return GenericIcon(kGenericProgramIcon);
    if (file.empty()) {
        // Programs get the program icon, as a file that is its own icon does.
        if (mimeType.Contains("executable")) return GenericIcon(kGenericProgramIcon);
        wxImage image = ThemeIcon(mimeType);
        return image.IsOk() ? image : GenericIcon(kGenericDocumentIcon);
    }
    wxImage image = LoadIconImage(file);
    return image.IsOk() ? image : GenericIcon(kGenericDocumentIcon);
}

// The order matters: FileListImage numbers the folder 3 and the document 4, and type icons are
// added after them.
void AddRowImages(wxImageList* images) {
    AddListImage(images, "VSFolder_open.bmp", ListImageMask::Magenta);
    AddListImage(images, "Document.bmp", ListImageMask::Magenta);
}

}  // namespace

// --- records ---

DevFileItem* CloneDevFileItem(const DevFileItem& item) { return new DevFileItem(item); }
// Frees the row's record alone; its node stays with the device file tree.
void DeleteDevFileItem(DevFileItem* item) { delete item; }
LocalFileItem* CloneLocalFileItem(const LocalFileItem& item) { return new LocalFileItem(item); }
void DeleteLocalFileItem(LocalFileItem* item) { delete item; }
IconCacheEntry* CloneIconCacheEntry(const IconCacheEntry& entry) { return new IconCacheEntry(entry); }
void DeleteIconCacheEntry(IconCacheEntry* entry) { delete entry; }

// Does not look for an existing record of the extension. The vector holds plain pointers, so the
// list that owns the cache has to delete each entry.
int32_t ExtensionIconCache::Add(const wxString& extension, int32_t imageIndex) {
    auto* entry = new IconCacheEntry;
    entry->extension = extension;
    entry->imageIndex = imageIndex;
    push_back(entry);
    return imageIndex;
}

// Scans the records in order and passes over those with a negative index. If "abc" first got -1
// and a second look-up got 7, the cache holds two records for it, and the third look-up skips the
// first and returns 7.
int32_t LookUpExtensionIcon(wxImageList* images, ExtensionIconCache& cache, const wxString& extension) {
    wxLogNull quiet;  // a file type without an icon is no error worth showing
    for (const IconCacheEntry* entry : cache)
        if (entry->extension == extension && entry->imageIndex >= 0) return entry->imageIndex;
    const int32_t index = images->Add(wxBitmap(FileTypeIcon(extension)));
    return cache.Add(extension, index);
}

// --- CFileListCtrl ---

CFileListCtrl::CFileListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size, long style)
    : CSortListCtrlBase(parent, id, pos, size, style) {
    AddRowImages(m_images);
    // The comparison is static, so whoever calls it through this pointer must pass the list as the
    // third argument.
    m_compareFunc = &CFileListCtrl::CompareItems;
}

CFileListCtrl::~CFileListCtrl() = default;

// The pointer is borrowed from the backup's own file table and must not be deleted or kept longer
// than the entry lives there.
CBackupFileInfo* CFileListCtrl::EntryOf(CBackupDeviceInfo* backup, wxIntPtr data) {
    if (!backup) return nullptr;
    const auto index = static_cast<wxUIntPtr>(data);
    return index < backup->m_files.size() ? backup->m_files[index].get() : nullptr;
}

wxString CFileListCtrl::DisplayName(CBackupDeviceInfo& backup, const CBackupFileInfo& entry) {
    if (!entry.RelativePath().empty()) return entry.RelativePath();
    const wxString prefix = wxGetTranslation("AppDomain-");
    // The prefix is ten characters long, so "AppDomain-com.example.notes" is looked up as
    // "com.example.notes". A domain that is nothing but the prefix has no identifier to look up
    // and is shown as it stands.
    if (entry.Domain().Left(10) == prefix && entry.Domain().length() > 10) {
        // The app the domain belongs to, as the backup's manifest lists it.
        const auto app = backup.m_appsByBundleId.find(entry.Domain().Mid(10));
        if (app != backup.m_appsByBundleId.end() && app->second) return app->second->m_displayName;
    }
    return entry.Domain();
}

// The column title is compared in its translated form. The result selects the text in SortText and
// is kept in m_preparedRule, so 0 must go on meaning the name in all three places.
int CFileListCtrl::SortTextRule() const {
    if (m_sortColumnTitle == wxGetTranslation("Name")) return 0;
    if (m_sortColumnTitle == wxGetTranslation("Folder")) return 1;
    return -1;
}

// Lower-casing here, once per row, spares the comparisons from folding case. Rule 1 puts the
// domain before the path, so entries group by domain first.
wxString CFileListCtrl::SortText(const CBackupFileInfo& entry, int rule) {
    if (rule == 0) return m_backup ? DisplayName(*m_backup, entry).Lower() : wxString();
    return (entry.Domain() + "/" + entry.RelativePath()).Lower();
}

// The position in titles is the rule number, and the switch in PrepareKeys relies on this order.
int CFileListCtrl::NumberRule() const {
    static const char* const titles[] = {"Size", "Permission", "Date Modified", "Date Created"};
    for (size_t i = 0; i < WXSIZEOF(titles); ++i)
        if (m_sortColumnTitle == wxGetTranslation(titles[i])) return int(i);
    return -1;
}

// Builds the keys for the current sort column in one of two forms: a single word per slot for
// number columns, or a SortRow with text plus a word for text columns. A column of neither kind
// stays unprepared, and CompareItems then reads the entries.
void CFileListCtrl::PrepareKeys(const std::vector<wxUIntPtr>& data) {
    // Dropping the old keys first means that the early returns below leave m_sortPrepared false
    // instead of keys for another column.
    ReleaseSortKeys();
    if (!m_backup) return;
    const int rule = SortTextRule();
    if (rule < 0) {
        // A number of each entry, ordered as an unsigned word (signed times with the sign flipped).
        const int numbers = NumberRule();
        if (numbers < 0) return;
        const std::vector<size_t> slots = m_slots.Build(data);
        m_sortWords.assign(m_slots.Count(), 0);
        m_allEntries = true;
        for (size_t i = 0; i < data.size(); ++i) {
            const CBackupFileInfo* entry = EntryOf(m_backup, wxIntPtr(data[i]));
            if (!entry) {
                // The word of a missing entry stays 0 and would pass for a real value, so the flag
                // makes CompareItems leave the words alone for the whole sort.
                m_allEntries = false;
                continue;
            }
            // Flipping the top bit puts negative values below positive ones in an unsigned
            // comparison: -1 becomes 0x7FFFFFFFFFFFFFFF, 0 becomes 0x8000000000000000 and 1
            // becomes 0x8000000000000001.
            const uint64_t sign = uint64_t(1) << 63;
            uint64_t word = 0;
            switch (numbers) {
                case 0: word = entry->Size(); break;
                case 1: word = uint64_t(int64_t(entry->Mode())) ^ sign; break;
                case 2: word = uint64_t(int64_t(entry->ModifiedTime())) ^ sign; break;
                default: word = uint64_t(int64_t(entry->BirthTime())) ^ sign; break;
            }
            m_sortWords[slots[i]] = word;
        }
        // Set only after every word is filled in, since these two members are what switches
        // CompareItems to the words.
        m_preparedNumbers = numbers;
        m_sortPrepared = true;
        return;
    }
    const std::vector<size_t> slots = m_slots.Build(data);
    m_sortRows.assign(m_slots.Count(), SortRow());
    // Rows can share a slot; this marks the slots already filled, so that a text is made once for
    // each.
    std::vector<bool> made(m_slots.Count(), false);
    // A name of ASCII letters lower-cased byte by byte, as the locale lower-cases each of them
    // (where it makes one of them something else than ASCII, the text goes the long way).
    char lower[128];
    bool asciiLower[128];
    for (int c = 0; c < 128; ++c) {
        const wint_t to = towlower(wint_t(c));
        // In a Turkish locale, for example, "I" lowers to a dotless i outside ASCII; its flag is
        // then false, and any name containing "I" takes the SortText route.
        asciiLower[c] = to < 128;
        lower[c] = char(asciiLower[c] ? to : c);
    }
    const auto lowerAscii = [&](std::string_view text, std::string& out) {
        // The whole text is checked before anything is written, so a refusal leaves out untouched.
        for (const char c : text)
            if (static_cast<unsigned char>(c) >= 128 || !asciiLower[static_cast<unsigned char>(c)]) return false;
        out.resize(text.size());
        for (size_t i = 0; i < text.size(); ++i) out[i] = lower[static_cast<unsigned char>(text[i])];
        return true;
    };
    for (size_t i = 0; i < data.size(); ++i) {
        if (made[slots[i]]) continue;
        made[slots[i]] = true;
        SortRow& row = m_sortRows[slots[i]];
        row.entry = EntryOf(m_backup, wxIntPtr(data[i]));
        // A slot without an entry keeps an empty text, which also brings the shared prefix below
        // down to 0.
        if (!row.entry) continue;
        row.folder = row.entry->IsFolder();
        // A name is its path when it has one (see DisplayName).
        const std::string_view path = row.entry->RelativePathUtf8();
        // Only the name rule may use the bare path: the folder rule needs the domain in front of
        // it, and an empty path needs the name that DisplayName finds.
        if (rule == 0 && !path.empty() && lowerAscii(path, row.text)) continue;
        const wxString text = SortText(*row.entry, rule);
        const wxScopedCharBuffer utf8 = text.utf8_str();
        row.text.assign(utf8.data(), utf8.length());
    }
    // The rows of one folder share its path: their order lies in the bytes after it.
    m_sharedPrefix = m_sortRows.empty() ? 0 : m_sortRows[0].text.size();
    // The prefix can only shrink from row to row. With "dcim/100/img_1.jpg" and
    // "dcim/100/img_2.jpg" it starts at 18 bytes and ends at 13, the length of "dcim/100/img_".
    for (const SortRow& row : m_sortRows) {
        const std::string& first = m_sortRows[0].text;
        size_t same = 0;
        while (same < m_sharedPrefix && same < row.text.size() && row.text[same] == first[same]) ++same;
        m_sharedPrefix = same;
    }
    for (SortRow& row : m_sortRows) {
        // The first byte ends up highest, so comparing heads as numbers orders them as their
        // bytes. After a prefix of 13, "dcim/100/img_1.jpg" gives 0x312E6A7067000000; the zeros
        // put a shorter text before a longer one that starts the same.
        uint64_t head = 0;
        for (size_t i = 0; i < 8; ++i) {
            const size_t at = m_sharedPrefix + i;
            head = head << 8 | (at < row.text.size() ? static_cast<unsigned char>(row.text[at]) : 0u);
        }
        row.head = head;
    }
    m_sortWords.resize(m_sortRows.size());
    m_allEntries = true;
    for (size_t i = 0; i < m_sortRows.size(); ++i) {
        // The flag takes the top bit, so any folder's word is below any file's. Making room for it
        // costs the head its lowest bit: eighth bytes "b" (0x62) and "c" (0x63) both shift to
        // 0x31, and such a tie is settled by the full head in CompareSortTexts.
        m_sortWords[i] = (m_sortRows[i].folder ? 0 : uint64_t(1) << 63) | m_sortRows[i].head >> 1;
        if (!m_sortRows[i].entry) m_allEntries = false;
    }
    m_preparedRule = rule;
    m_sortPrepared = true;
}

// Takes slots, not item data; both must come from a successful Find. Different words settle the
// order by folder flag and the first 63 bits of the head, and only equal words lead on to the
// rows.
int CFileListCtrl::CompareSortRows(long slotA, long slotB) const {
    const uint64_t a = m_sortWords[size_t(slotA)], b = m_sortWords[size_t(slotB)];
    if (a != b) return a < b ? -1 : 1;
    const SortRow& rowA = m_sortRows[size_t(slotA)];
    const SortRow& rowB = m_sortRows[size_t(slotB)];
    if (rowA.folder != rowB.folder) return rowA.folder ? -1 : 1;
    return CompareSortTexts(rowA, rowB);
}

int CFileListCtrl::CompareSortTexts(const SortRow& a, const SortRow& b) const {
    // Heads may be compared only because every row skipped the same prefix. Equal heads prove
    // nothing about the bytes after them, so the full texts decide; string comparison also treats
    // bytes as unsigned, which keeps both steps in agreement.
    if (a.head != b.head) return a.head < b.head ? -1 : 1;
    return SortSign(a.text.compare(b.text), 0);
}

// A virtual list is left out here because SortStoredRows prepares and releases the keys itself.
void CFileListCtrl::PrepareSortKeys() {
    if (!IsVirtualList()) PrepareKeys(AllRowData());
}

// Safe to repeat. The rows point at entries of the backup, so they must not outlive the sort;
// shrinking also gives their memory back. m_allEntries may stay as it was, because CompareItems
// reads it only after m_sortPrepared.
void CFileListCtrl::ReleaseSortKeys() {
    m_sortPrepared = false;
    m_preparedRule = -1;
    m_preparedNumbers = -1;
    m_slots.Clear();
    m_sortRows.clear();
    m_sortRows.shrink_to_fit();
    m_sortWords.clear();
    m_sortWords.shrink_to_fit();
}

const CBackupFileInfo* CFileListCtrl::SortEntry(wxIntPtr data, const SortRow** prepared) const {
    *prepared = nullptr;
    // After a number preparation m_sortRows is empty, so the entry then comes from the backup and
    // prepared stays null.
    if (m_sortPrepared && !m_sortRows.empty()) {
        const long slot = m_slots.Find(static_cast<wxUIntPtr>(data));
        if (slot >= 0 && size_t(slot) < m_sortRows.size()) {
            *prepared = &m_sortRows[size_t(slot)];
            return (*prepared)->entry;
        }
    }
    return EntryOf(m_backup, data);
}

// Tries the prepared name order, then the prepared numbers, and otherwise compares field by field.
// Descending order negates the result, so equal rows stay equal, and in the name column folders
// move from the top to the bottom.
int wxCALLBACK CFileListCtrl::CompareItems(wxIntPtr first, wxIntPtr second, wxIntPtr list) {
    static const char* const titles[] = {"Size", "Name", "Permission", "Date Modified",
                                         "Date Created", "Folder"};
    auto* self = reinterpret_cast<CFileListCtrl*>(list);
    // Only the name rule may use this shortcut, since CompareSortRows puts folders first; the
    // "Folder" column ignores that flag and is handled in case 5.
    if (self->m_sortPrepared && self->m_preparedRule == 0 && self->m_allEntries) {
        // By name, prepared for it: the rows' first words, then their texts.
        const long slotA = self->m_slots.Find(static_cast<wxUIntPtr>(first));
        const long slotB = self->m_slots.Find(static_cast<wxUIntPtr>(second));
        if (slotA >= 0 && slotB >= 0) {
            const int result = self->CompareSortRows(slotA, slotB);
            return self->m_sortDescending ? -result : result;
        }
    }
    if (self->m_sortPrepared && self->m_preparedNumbers >= 0 && self->m_allEntries) {
        const long slotA = self->m_slots.Find(static_cast<wxUIntPtr>(first));
        const long slotB = self->m_slots.Find(static_cast<wxUIntPtr>(second));
        if (slotA >= 0 && slotB >= 0) {
            const int result = SortSign(self->m_sortWords[size_t(slotA)], self->m_sortWords[size_t(slotB)]);
            return self->m_sortDescending ? -result : result;
        }
    }
    // The case numbers below follow this function's own titles, not NumberRule: "Permission" is 2
    // here and 1 there.
    const int rule = self->TitleRule(titles, WXSIZEOF(titles));
    const SortRow* keyA = nullptr;
    const SortRow* keyB = nullptr;
    const CBackupFileInfo* a = self->SortEntry(first, &keyA);
    const CBackupFileInfo* b = self->SortEntry(second, &keyB);
    if (!a || !b) return 0;
    int result = 0;
    switch (rule) {
        case 0: result = SortSign(a->Size(), b->Size()); break;
        // Prepared and unprepared rows follow the same plan, folders first and then names.
        // m_backup can be dereferenced here, because without a backup there would be no entries
        // and the check above would have returned.
        case 1:
            if (keyA && keyB)
                result = keyA->folder != keyB->folder ? (keyA->folder ? -1 : 1) : self->CompareSortTexts(*keyA, *keyB);
            else if (a->IsFolder() != b->IsFolder())
                result = a->IsFolder() ? -1 : 1;
            else
                result = SortNoCase(DisplayName(*self->m_backup, *a),
                                    DisplayName(*self->m_backup, *b));
            break;
        case 2: result = SortSign<int>(a->Mode(), b->Mode()); break;
        // Times compared as 64-bit numbers: a 32-bit difference turns round past 2038.
        case 3: result = SortSign<int64_t>(a->ModifiedTime(), b->ModifiedTime()); break;
        case 4: result = SortSign<int64_t>(a->BirthTime(), b->BirthTime()); break;
        case 5:
            result = keyA && keyB ? self->CompareSortTexts(*keyA, *keyB)
                                    : SortNoCase(a->Domain() + "/" + a->RelativePath(),
                                                 b->Domain() + "/" + b->RelativePath());
            break;
        default: return 0;
    }
    return self->m_sortDescending ? -result : result;
}

// --- CVirtualFileListCtrl ---

CVirtualFileListCtrl::CVirtualFileListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                           const wxSize& size, long style)
    : CFileListCtrl(parent, id, pos, size, style | wxLC_VIRTUAL) {}

CVirtualFileListCtrl::~CVirtualFileListCtrl() = default;

// Cells 1 to 4 stay empty even when the folder needs cell 5, because OnGetItemText gets their text
// from m_cellText.
CSortListCtrlBase::Row CVirtualFileListCtrl::MakeRow(size_t entry, const wxString& name, const wxString& folder) {
    Row row;
    row.data = entry;
    row.cells.push_back(name);
    if (!folder.empty()) {
        row.cells.resize(6);
        row.cells[5] = folder;
    }
    return row;
}

void CVirtualFileListCtrl::SetRows(std::vector<Row> rows) {
    DeleteAllRows();
    AppendRows(std::move(rows));
}

// The row stores a position, not a pointer, so it names the right entry only while m_backup is the
// backup the rows were made for.
CBackupFileInfo* CVirtualFileListCtrl::RowEntry(long row) const {
    if (row < 0 || size_t(row) >= m_rows.size()) return nullptr;
    return EntryOf(m_backup, wxIntPtr(m_rows[size_t(row)].data));
}

long CVirtualFileListCtrl::RowEntryIndex(long row) const {
    // RowEntry has checked the range of row before m_rows is indexed here.
    return RowEntry(row) ? long(m_rows[size_t(row)].data) : -1;
}

const wxString& CVirtualFileListCtrl::RowName(size_t row) const {
    // Static because the function returns a reference, which has to stay valid after the call. A
    // reference to a real cell lasts only until the rows change.
    static const wxString none;
    return row < m_rows.size() && !m_rows[row].cells.empty() ? m_rows[row].cells[0] : none;
}

wxString CVirtualFileListCtrl::OnGetItemText(long item, long column) const {
    // Only these two columns have stored cells; the others are worked out from the entry on each
    // request and are empty until SetCellText has been called.
    if (column == 0 || column == 5) return CFileListCtrl::OnGetItemText(item, column);
    const CBackupFileInfo* entry = RowEntry(item);
    return entry && m_cellText ? m_cellText(*entry, int(column)) : wxString();
}

int CVirtualFileListCtrl::OnGetItemImage(long item) const {
    const CBackupFileInfo* entry = RowEntry(item);
    // A row whose entry cannot be found gets the document image too.
    return entry && entry->IsFolder() ? FileImageFolder : FileImageDocument;
}

// Sorts the stored rows in place, each taking its data and cells along. The sort is stable, so
// rows that compare equal, as all do under a title no rule knows, keep their present order.
void CVirtualFileListCtrl::SortStoredRows() {
    if (!m_compareFunc || !m_backup) return;
    // Each row's text made once, then compared by the installed rule.
    PrepareKeys(AllRowData());
    const wxIntPtr self = reinterpret_cast<wxIntPtr>(this);
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const Row& a, const Row& b) {
        return m_compareFunc(wxIntPtr(a.data), wxIntPtr(b.data), self) < 0;
    });
    // Must follow the sort: the keys fit only this column and this set of rows.
    ReleaseSortKeys();
}

// --- CTypeIconListCtrl ---

CTypeIconListCtrl::CTypeIconListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                     const wxSize& size, long style)
    : CSortListCtrlBase(parent, id, pos, size, style) {
    // Has to come before any extension look-up, so that type icons start at FileImageFirstType.
    AddRowImages(m_images);
}

CTypeIconListCtrl::~CTypeIconListCtrl() {
    for (IconCacheEntry* entry : m_iconCache) DeleteIconCacheEntry(entry);
}

int32_t CTypeIconListCtrl::GetExtensionIconIndex(const wxString& extension) {
    return LookUpExtensionIcon(m_images, m_iconCache, extension);
}

// --- CDevFileListCtrl ---

CDevFileListCtrl::CDevFileListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                   const wxSize& size, long style)
    : CTypeIconListCtrl(parent, id, pos, size, style) {
    m_compareFunc = &CDevFileListCtrl::CompareItems;
}

CDevFileListCtrl::~CDevFileListCtrl() {
    for (DevFileItem* item : m_items) DeleteDevFileItem(item);
}

// A folder and a file are ordered before the title is looked at, so folders lead in every column,
// and descending order puts them last. Two folders or two files are compared by the column's
// field. A row without a node compares as equal.
int wxCALLBACK CDevFileListCtrl::CompareItems(wxIntPtr first, wxIntPtr second, wxIntPtr list) {
    static const char* const titles[] = {"Size", "Name", "Date Modified", "Type", "Folder"};
    auto* self = reinterpret_cast<CDevFileListCtrl*>(list);
    const DevFileItem* a = ItemAt(self->m_items, first);
    const DevFileItem* b = ItemAt(self->m_items, second);
    if (!a || !b || !a->node || !b->node) return 0;
    int result = 0;
    const bool folderA = a->node->IsDirectory();
    const bool folderB = b->node->IsDirectory();
    if (folderA != folderB) {
        result = folderA ? -1 : 1;
    } else {
        switch (self->TitleRule(titles, WXSIZEOF(titles))) {
            case 0: result = SortSign(a->node->GetSize(), b->node->GetSize()); break;
            case 1: result = SortNoCase(a->node->m_name, b->node->m_name); break;
            case 2:
                result = SortSign(a->node->GetModifiedTime(), b->node->GetModifiedTime());
                break;
            case 3: result = SortNoCase(a->typeText, b->typeText); break;
            case 4: result = SortNoCase(a->node->m_parentPath, b->node->m_parentPath); break;
            default: return 0;
        }
    }
    return self->m_sortDescending ? -result : result;
}

// --- CLocalFileListCtrl ---

CLocalFileListCtrl::CLocalFileListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                       const wxSize& size, long style)
    : CTypeIconListCtrl(parent, id, pos, size, style) {
    m_compareFunc = &CLocalFileListCtrl::CompareItems;
}

CLocalFileListCtrl::~CLocalFileListCtrl() {
    for (LocalFileItem* item : m_items) DeleteLocalFileItem(item);
}

// Follows the same plan as the device list, but reads the fields from the item itself. Sorted by
// "Size" ascending, a folder comes before a file of 0 bytes, and two files of 10 and 20 bytes give
// -1, or 1 when descending.
int wxCALLBACK CLocalFileListCtrl::CompareItems(wxIntPtr first, wxIntPtr second, wxIntPtr list) {
    static const char* const titles[] = {"Size", "Name", "Date Modified", "Type", "Folder"};
    auto* self = reinterpret_cast<CLocalFileListCtrl*>(list);
    const LocalFileItem* a = ItemAt(self->m_items, first);
    const LocalFileItem* b = ItemAt(self->m_items, second);
    if (!a || !b) return 0;
    int result = 0;
    if (a->isFolder != b->isFolder) {
        result = a->isFolder ? -1 : 1;
    } else {
        switch (self->TitleRule(titles, WXSIZEOF(titles))) {
            case 0: result = SortSign(a->size, b->size); break;
            case 1: result = SortNoCase(a->name, b->name); break;
            case 2: result = SortSign(a->modificationTime, b->modificationTime); break;
            case 3: result = SortNoCase(a->typeText, b->typeText); break;
            case 4: result = SortNoCase(a->folder, b->folder); break;
            default: return 0;
        }
    }
    return self->m_sortDescending ? -result : result;
}

// --- CDevAppListCtrl ---

CDevAppListCtrl::CDevAppListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                 const wxSize& size, long style)
    : CSortListCtrlBase(parent, id, pos, size, style) {
    // The image's place in the list must match AppImageApp, so further images belong after it.
    AddListImage(m_images, "app_b.png", ListImageMask::Magenta);
    m_compareFunc = &CDevAppListCtrl::CompareItems;
}

CDevAppListCtrl::~CDevAppListCtrl() = default;

// Apps have no folder grouping, so the column alone decides. Until the owner sets m_apps, and for
// an index that Get answers with null, rows compare as equal.
int wxCALLBACK CDevAppListCtrl::CompareItems(wxIntPtr first, wxIntPtr second, wxIntPtr list) {
    static const char* const titles[] = {"Name", "App Size", "Data Size", "Version"};
    auto* self = reinterpret_cast<CDevAppListCtrl*>(list);
    if (!self->m_apps) return 0;
    const DeviceAppInfo* a = self->m_apps->Get(static_cast<wxUIntPtr>(first));
    const DeviceAppInfo* b = self->m_apps->Get(static_cast<wxUIntPtr>(second));
    if (!a || !b) return 0;
    int result = 0;
    switch (self->TitleRule(titles, WXSIZEOF(titles))) {
        case 0: result = SortNoCase(a->name, b->name); break;
        case 1: result = SortSign(a->appSize, b->appSize); break;
        case 2: result = SortSign(a->dataSize, b->dataSize); break;
        case 3: result = SortNoCase(a->version, b->version); break;
        default: return 0;
    }
    return self->m_sortDescending ? -result : result;
}
