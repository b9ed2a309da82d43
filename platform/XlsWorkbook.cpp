// BIFF8 in an OLE2 compound file (version 3, 512-byte sectors). The record layouts follow the
// published [MS-XLS] and [MS-CFB] documents; only what a text-only workbook needs is written.

#include "platform/XlsWorkbook.h"

#include "platform/AtomicFile.h"

#include <wx/string.h>

#include <algorithm>
#include <cstring>

namespace xls {

namespace {

// ---- little-endian building blocks ----

void Put8(std::string& out, uint32_t v) { out.push_back(char(v & 0xFF)); }
void Put16(std::string& out, uint32_t v) {
    Put8(out, v);
    Put8(out, v >> 8);
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v);
    Put16(out, v >> 16);
}
void Set32(std::string& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = char((v >> (8 * i)) & 0xFF);
}
// Room for count more bytes at the end of out, to be filled in place.
char* Grow(std::string& out, size_t count) {
    const size_t at = out.size();
    out.resize(at + count);
    return &out[at];
}
void PutChars(std::string& out, const char16_t* chars, size_t count) {
    char* p = Grow(out, 2 * count);
    for (size_t i = 0; i < count; ++i) {
        p[2 * i] = char(chars[i] & 0xFF);
        p[2 * i + 1] = char(chars[i] >> 8);
    }
}

// One code point of UTF-8 at s[i]: its length in bytes, with cp U+FFFD and valid false for
// invalid or truncated bytes.
struct CodePoint {
    uint32_t cp;
    size_t length;
    bool valid;
};
CodePoint Decode(const unsigned char* s, size_t n, size_t i) {
    const unsigned char c = s[i];
    if (c < 0x80) return {c, 1, true};
    if (c < 0xC2 || c > 0xF4) return {0xFFFD, 1, false};
    const size_t need = c < 0xE0 ? 2 : (c < 0xF0 ? 3 : 4);
    uint32_t v = c & (need == 2 ? 0x1F : (need == 3 ? 0x0F : 0x07));
    size_t k = 1;
    for (; k < need && i + k < n && (s[i + k] & 0xC0) == 0x80; ++k) v = (v << 6) | (s[i + k] & 0x3F);
    if (k != need) return {0xFFFD, k, false};  // a truncated sequence is one replacement character
    const uint32_t minimum = need == 2 ? 0x80 : (need == 3 ? 0x800 : 0x10000);
    if (v >= minimum && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) return {v, need, true};
    return {0xFFFD, need, false};
}

// How many bytes from s[i] on are ASCII, eight at a time.
size_t AsciiRun(const unsigned char* s, size_t n, size_t i) {
    const size_t start = i;
    for (uint64_t word; i + 8 <= n; i += 8) {
        std::memcpy(&word, s + i, 8);
        if (word & 0x8080808080808080ull) break;
    }
    while (i < n && s[i] < 0x80) ++i;
    return i - start;
}

// Appends utf8 as UTF-16 to out; invalid or truncated sequences become U+FFFD.
void AppendUtf16(std::u16string& out, std::string_view utf8) {
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        const size_t ascii = AsciiRun(s, n, i);
        if (ascii > 0) {
            const size_t at = out.size();
            out.resize(at + ascii);
            for (size_t k = 0; k < ascii; ++k) out[at + k] = char16_t(s[i + k]);
            i += ascii;
            if (i == n) break;
        }
        const CodePoint c = Decode(s, n, i);
        i += c.length;
        if (c.cp >= 0x10000) {
            out.push_back(char16_t(0xD800 + ((c.cp - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((c.cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(c.cp));
        }
    }
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// ---- BIFF8 records ----

constexpr size_t kMaxRecordData = 8224;

enum RecordId : uint16_t {
    kEof = 0x000A,
    kDateMode = 0x0022,
    kFont = 0x0031,
    kContinue = 0x003C,
    kWindow1 = 0x003D,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kExtSst = 0x00FF,
    kDimensions = 0x0200,
    kWindow2 = 0x023E,
    kStyle = 0x0293,
    kBof = 0x0809,
};

void Record(std::string& out, uint16_t id, const std::string& data) {
    Put16(out, id);
    Put16(out, uint32_t(data.size()));
    out += data;
}

void Bof(std::string& out, uint16_t substreamType) {
    std::string d;
    Put16(d, 0x0600);  // BIFF8
    Put16(d, substreamType);
    Put16(d, 0x0DBB);  // build
    Put16(d, 0x07CC);  // year
    Put32(d, 0);       // file history
    Put32(d, 0x06);    // lowest version that can read it: BIFF8
    Record(out, kBof, d);
}

void Font(std::string& out) {
    std::string d;
    Put16(d, 200);     // 10 points, in twips
    Put16(d, 0);       // plain
    Put16(d, 0x7FFF);  // the window text colour
    Put16(d, 400);     // normal weight
    Put16(d, 0);       // no super- or subscript
    Put8(d, 0);        // not underlined
    Put8(d, 2);        // Swiss family
    Put8(d, 0);        // ANSI character set
    Put8(d, 0);
    static const char16_t kName[] = u"Arial";
    Put8(d, 5);
    Put8(d, 1);  // UTF-16
    PutChars(d, kName, 5);
    Record(out, kFont, d);
}

// A cell style record: style XFs have no parent (0xFFF) and the style flag.
void Xf(std::string& out, bool style) {
    std::string d;
    Put16(d, 0);                   // font 0
    Put16(d, 0);                   // number format "General"
    Put16(d, style ? 0xFFF5 : 0x0001);  // locked; style XF with no parent, or cell XF of style 0
    Put8(d, 0x20);                 // general alignment, bottom
    Put8(d, 0);                    // no rotation
    Put8(d, 0);                    // no indent
    Put8(d, style ? 0xF4 : 0x00);  // which attributes the XF sets apart from its style
    Put32(d, 0);                   // no borders
    Put32(d, 0);                   // no border colours, no fill
    Put16(d, 0x20C0);              // default pattern colours (64, 65)
    Record(out, kXf, d);
}

// The shared string table with its CONTINUE records, and EXTSST, the index Excel reads into it.
// Written in place at the end of out, whose workbook stream begins at base.
template <class Texts>
void SharedStrings(std::string& out, size_t base, const std::string& arena, const Texts& strings, uint32_t total) {
    const uint32_t unique = uint32_t(strings.size());
    const uint32_t perBucket = std::max<uint32_t>(8, unique / 128 + 1);
    std::string extsst;
    extsst.reserve(2 + 8 * (unique / perBucket + 1));
    Put16(extsst, perBucket);

    size_t record = out.size();
    Put16(out, kSst);
    Put16(out, 0);  // the length, set when the record is full
    const auto dataSize = [&]() { return out.size() - record - 4; };
    const auto flush = [&]() {
        const size_t size = dataSize();
        out[record + 2] = char(size & 0xFF);
        out[record + 3] = char(size >> 8);
        record = out.size();
        Put16(out, kContinue);
        Put16(out, 0);
    };
    Put32(out, total);
    Put32(out, unique);
    std::u16string s;
    for (uint32_t i = 0; i < unique; ++i) {
        const std::string_view utf8(arena.data() + strings[i].offset, strings[i].bytes);
        // A text of ASCII alone (as many units as bytes) is stored one byte a character: half
        // the file to write for the usual export. Any other text is converted to UTF-16 here.
        const bool narrow = strings[i].units == strings[i].bytes;
        const size_t count = strings[i].units, width = narrow ? 1 : 2;
        const uint32_t flags = narrow ? 0 : 1;  // UTF-16 or not; no rich text, no phonetic block
        if (!narrow) {
            s.clear();
            AppendUtf16(s, utf8);
        }
        // A string's header (count and flags) and its first character share one record.
        const size_t firstChar = count == 0 ? 0 : (narrow ? 1 : (IsHighSurrogate(s[0]) && count > 1 ? 4 : 2));
        if (dataSize() + 3 + firstChar > kMaxRecordData) flush();
        if (i % perBucket == 0) {
            Put32(extsst, uint32_t(out.size() - base));  // stream position
            Put16(extsst, uint32_t(out.size() - record));  // offset in its record
            Put16(extsst, 0);
        }
        Put16(out, uint32_t(count));
        Put8(out, flags);
        size_t done = 0;
        while (done < count) {
            size_t n = std::min((kMaxRecordData - dataSize()) / width, count - done);
            // Readers decode each record's part of a string on its own: a record that ended
            // between the two halves of a surrogate pair would make the whole file unreadable.
            if (!narrow && n > 0 && done + n < count && IsHighSurrogate(s[done + n - 1])) --n;
            if (n == 0) {
                flush();
                Put8(out, flags);  // a continued string restates its flags
                continue;
            }
            if (narrow)
                out.append(utf8.data() + done, n);
            else
                PutChars(out, s.data() + done, n);
            done += n;
        }
    }
    const size_t size = dataSize();
    out[record + 2] = char(size & 0xFF);
    out[record + 3] = char(size >> 8);
    Record(out, kExtSst, extsst);
}

bool ValidSheetName(const std::u16string& name) {
    if (name.empty() || name.size() > MaxSheetNameChars) return false;
    for (char16_t c : name)
        if (c == u':' || c == u'\\' || c == u'/' || c == u'?' || c == u'*' || c == u'[' || c == u']')
            return false;
    return true;
}

std::u16string Lower(const std::u16string& s) {
    std::u16string lower = s;
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    return lower;
}

// ---- the compound file ----

constexpr uint32_t kSector = 512;
constexpr uint32_t kFreeSect = 0xFFFFFFFFu;
constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kFatSect = 0xFFFFFFFDu;
constexpr uint32_t kDifSect = 0xFFFFFFFCu;
constexpr uint32_t kNoStream = 0xFFFFFFFFu;
constexpr uint32_t kEntriesPerSector = kSector / 4;
constexpr uint32_t kHeaderDifat = 109;
// Streams below this size would belong to the mini stream; the workbook stream is padded to it
// instead, as other writers of the format do.
constexpr uint32_t kMiniCutoff = 4096;

void DirectoryEntry(std::string& out, const std::u16string& name, uint8_t type, uint32_t child,
                    uint32_t start, uint32_t size) {
    std::string e;
    PutChars(e, name.data(), name.size());
    e.resize(64, '\0');
    Put16(e, name.empty() ? 0 : uint32_t((name.size() + 1) * 2));
    Put8(e, type);
    Put8(e, type ? 1 : 0);  // black
    Put32(e, kNoStream);    // left sibling
    Put32(e, kNoStream);    // right sibling
    Put32(e, child);
    e.resize(e.size() + 16 + 4 + 8 + 8, '\0');  // class id, state bits, creation and change times
    Put32(e, start);
    Put32(e, size);
    Put32(e, 0);  // high half of the size
    out += e;
}

// Makes file, whose first sector was left for the header and whose workbook stream follows,
// a whole compound file: the stream padded, then the directory, the FAT and the DIFAT.
void CompoundFile(std::string& file) {
    if (file.size() < kSector + kMiniCutoff) file.resize(kSector + kMiniCutoff, '\0');
    const uint32_t streamSize = uint32_t(file.size() - kSector);
    const uint32_t streamSectors = (streamSize + kSector - 1) / kSector;
    file.resize(kSector + size_t(streamSectors) * kSector, '\0');

    // FAT sectors must cover every sector, themselves and the DIFAT sectors included.
    uint32_t fatSectors = 1, difatSectors = 0;
    for (;;) {
        difatSectors = fatSectors > kHeaderDifat ? (fatSectors - kHeaderDifat + 126) / 127 : 0;
        const uint32_t total = streamSectors + 1 + fatSectors + difatSectors;
        if (uint64_t(fatSectors) * kEntriesPerSector >= total) break;
        ++fatSectors;
    }
    const uint32_t dirSector = streamSectors;
    const uint32_t firstFat = dirSector + 1;
    const uint32_t firstDifat = firstFat + fatSectors;

    std::string header;
    header.reserve(kSector);
    header.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(16, '\0');  // class id
    Put16(header, 0x003E);    // minor version
    Put16(header, 0x0003);    // major version 3
    Put16(header, 0xFFFE);    // little-endian
    Put16(header, 9);         // 512-byte sectors
    Put16(header, 6);         // 64-byte mini sectors
    header.append(6, '\0');
    Put32(header, 0);         // directory sectors (always 0 in version 3)
    Put32(header, fatSectors);
    Put32(header, dirSector);
    Put32(header, 0);         // transactions
    Put32(header, kMiniCutoff);
    Put32(header, kEndOfChain);  // no mini FAT
    Put32(header, 0);
    Put32(header, difatSectors ? firstDifat : kEndOfChain);
    Put32(header, difatSectors);
    for (uint32_t i = 0; i < kHeaderDifat; ++i) Put32(header, i < fatSectors ? firstFat + i : kFreeSect);
    std::memcpy(&file[0], header.data(), kSector);

    file.reserve(file.size() + size_t(1 + fatSectors + difatSectors) * kSector);
    DirectoryEntry(file, u"Root Entry", 5, 1, kEndOfChain, 0);
    DirectoryEntry(file, u"Workbook", 2, kNoStream, 0, streamSize);
    DirectoryEntry(file, u"", 0, kNoStream, 0, 0);
    DirectoryEntry(file, u"", 0, kNoStream, 0, 0);

    // The FAT: the stream's sectors chained one to the next, the directory, the FAT and DIFAT.
    const auto put = [](char* p, uint32_t v) {
        for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
    };
    char* fat = Grow(file, size_t(fatSectors) * kSector);
    const uint32_t entries = fatSectors * kEntriesPerSector;
    for (uint32_t i = 0; i < entries; ++i) {
        uint32_t v = kFreeSect;
        if (i < streamSectors) v = i + 1 < streamSectors ? i + 1 : kEndOfChain;
        else if (i == dirSector) v = kEndOfChain;
        else if (i >= firstFat && i < firstDifat) v = kFatSect;
        else if (i >= firstDifat && i < firstDifat + difatSectors) v = kDifSect;
        put(fat + 4 * size_t(i), v);
    }

    for (uint32_t d = 0; d < difatSectors; ++d) {
        for (uint32_t i = 0; i < 127; ++i) {
            const uint32_t fatIndex = kHeaderDifat + d * 127 + i;
            Put32(file, fatIndex < fatSectors ? firstFat + fatIndex : kFreeSect);
        }
        Put32(file, d + 1 < difatSectors ? firstDifat + d + 1 : kEndOfChain);
    }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    AppendUtf16(out, utf8);
    return out;
}

int Worksheet::label(uint32_t row, uint32_t col, std::string_view utf8) {
    int result = Ok;
    size_t units = 0;
    if (row >= MaxRows) {
        result = RowLimit;
    } else if (col >= MaxColumns) {
        result = ColumnLimit;
    } else {
        // Count the UTF-16 units; a text with broken bytes is interned with them replaced.
        const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
        const size_t n = utf8.size();
        bool broken = false;
        for (size_t i = 0; i < n;) {
            const size_t ascii = AsciiRun(s, n, i);
            units += ascii;
            i += ascii;
            if (i == n) break;
            const CodePoint c = Decode(s, n, i);
            broken = broken || !c.valid;
            units += c.cp >= 0x10000 ? 2 : 1;
            i += c.length;
        }
        if (broken) {
            m_book.m_repaired.clear();
            for (size_t i = 0; i < n;) {
                const size_t ascii = AsciiRun(s, n, i);
                m_book.m_repaired.append(utf8.data() + i, ascii);
                i += ascii;
                if (i == n) break;
                const CodePoint c = Decode(s, n, i);
                if (c.valid) m_book.m_repaired.append(utf8.data() + i, c.length);
                else m_book.m_repaired.append("\xEF\xBF\xBD", 3);
                i += c.length;
            }
            utf8 = m_book.m_repaired;
        }
        if (units > MaxCellChars) result = CellTooLong;
    }
    if (result != Ok) {
        m_book.m_rejected = true;
        return result;
    }
    m_cells.push_back({row, col, m_book.Intern(utf8, uint32_t(units)), m_book.m_labels++});
    return Ok;
}

void Worksheet::Reserve(size_t cells) {
    m_cells.reserve(m_cells.size() + cells);
    const size_t strings = m_book.m_strings.size() + cells;
    m_book.m_strings.reserve(strings);
    if (m_book.m_slots.size() < 2 * strings) {
        size_t slots = 16;
        while (slots < 2 * strings) slots *= 2;
        m_book.Rehash(slots);
    }
}

Workbook::Workbook() = default;
Workbook::~Workbook() = default;

Worksheet* Workbook::sheet(const std::string& name) {
    std::u16string wide = Utf8ToUtf16(name);
    if (!ValidSheetName(wide)) return nullptr;
    for (const auto& s : m_sheets)
        if (Lower(s->Name()) == Lower(wide)) return nullptr;
    m_sheets.push_back(std::unique_ptr<Worksheet>(new Worksheet(*this, std::move(wide))));
    return m_sheets.back().get();
}

void Workbook::Rehash(size_t slots) {
    m_slots.assign(slots, 0);
    const size_t mask = slots - 1;
    for (size_t index = 0; index < m_strings.size(); ++index) {
        size_t at = m_strings[index].hash & mask;
        while (m_slots[at] != 0) at = (at + 1) & mask;
        m_slots[at] = uint32_t(index + 1);
    }
}

uint32_t Workbook::Intern(std::string_view utf8, uint32_t units) {
    if (m_slots.size() < 2 * (m_strings.size() + 1)) Rehash(std::max<size_t>(16, 2 * m_slots.size()));
    const uint64_t hash = std::hash<std::string_view>()(utf8);
    const size_t mask = m_slots.size() - 1;
    size_t at = hash & mask;
    for (; m_slots[at] != 0; at = (at + 1) & mask) {
        const Text& t = m_strings[m_slots[at] - 1];
        if (t.hash == hash && t.bytes == utf8.size() && std::memcmp(m_text.data() + t.offset, utf8.data(), utf8.size()) == 0)
            return m_slots[at] - 1;
    }
    const uint32_t index = uint32_t(m_strings.size());
    m_strings.push_back({m_text.size(), uint32_t(utf8.size()), units, hash});
    m_text.append(utf8.data(), utf8.size());
    m_slots[at] = index + 1;
    return index;
}

std::string Workbook::Serialize(int* result) const {
    if (m_sheets.empty()) {
        *result = NoSheet;
        return std::string();
    }
    if (m_rejected) {
        *result = RejectedCells;
        return std::string();
    }

    // The globals: code page, window, fonts, the 15 style XFs and the default cell XF, the
    // Normal style, one BOUNDSHEET per sheet (positions patched below), the strings.
    // One buffer for the whole file, sized ahead: the header's sector, then the stream.
    size_t estimate = 8192 + 64 * m_sheets.size();
    for (const Text& t : m_strings) estimate += 2 * size_t(t.units) + 3;
    estimate += estimate / kMaxRecordData * 5 + m_strings.size() / 8 * 8;
    for (const auto& sheet : m_sheets) estimate += 18 * sheet->m_cells.size();
    estimate += estimate / 100 + 4 * kSector;  // directory, FAT, DIFAT
    std::string out;
    out.reserve(estimate);
    out.resize(kSector);  // the compound file's header, written last
    const size_t base = kSector;
    Bof(out, 0x0005);
    {
        std::string d;
        Put16(d, 1200);  // UTF-16
        Record(out, kCodePage, d);
    }
    {
        std::string d;
        Put16(d, 0);       // x
        Put16(d, 0);       // y
        Put16(d, 0x3A5C);  // width
        Put16(d, 0x2328);  // height
        Put16(d, 0x0038);  // horizontal and vertical scroll bars, sheet tabs
        Put16(d, 0);       // active sheet
        Put16(d, 0);       // first visible tab
        Put16(d, 1);       // selected sheets
        Put16(d, 0x0258);  // tab bar width ratio
        Record(out, kWindow1, d);
    }
    {
        std::string d;
        Put16(d, 0);  // dates count from 1900
        Record(out, kDateMode, d);
    }
    for (int i = 0; i < 4; ++i) Font(out);  // index 4 is never used, so four are enough
    for (int i = 0; i < 15; ++i) Xf(out, true);
    Xf(out, false);  // XF 15: the cells' format
    {
        std::string d;
        Put16(d, 0x8000);  // built-in style, XF 0
        Put8(d, 0);        // "Normal"
        Put8(d, 0xFF);
        Record(out, kStyle, d);
    }
    std::vector<size_t> positionFields;
    for (const auto& s : m_sheets) {
        std::string d;
        positionFields.push_back(out.size() + 4);
        Put32(d, 0);  // patched: where the sheet's BOF lies in the stream
        Put16(d, 0);  // visible worksheet
        Put8(d, uint32_t(s->Name().size()));
        Put8(d, 1);
        PutChars(d, s->Name().data(), s->Name().size());
        Record(out, kBoundSheet, d);
    }
    SharedStrings(out, base, m_text, m_strings, m_labels);
    Record(out, kEof, std::string());

    for (size_t index = 0; index < m_sheets.size(); ++index) {
        Set32(out, positionFields[index], uint32_t(out.size() - base));
        const std::vector<Worksheet::Cell>& cells = m_sheets[index]->m_cells;
        const auto before = [](const Worksheet::Cell& a, const Worksheet::Cell& b) {
            return a.row != b.row ? a.row < b.row : a.col < b.col;
        };
        // Most exports label each cell once, row by row: then the cells are written as they are.
        const bool inOrder =
            std::adjacent_find(cells.begin(), cells.end(), [&](const Worksheet::Cell& a, const Worksheet::Cell& b) {
                return !before(a, b);
            }) == cells.end();
        std::vector<Worksheet::Cell> kept;
        if (!inOrder) {
            std::vector<Worksheet::Cell> sorted = cells;
            std::sort(sorted.begin(), sorted.end(), [&](const Worksheet::Cell& a, const Worksheet::Cell& b) {
                return before(a, b) || (!before(b, a) && a.order < b.order);
            });
            // Of several labels of one cell, the last one stays.
            kept.reserve(sorted.size());
            for (const Worksheet::Cell& c : sorted) {
                if (!kept.empty() && kept.back().row == c.row && kept.back().col == c.col)
                    kept.back() = c;
                else
                    kept.push_back(c);
            }
        }
        const std::vector<Worksheet::Cell>& written = inOrder ? cells : kept;
        uint32_t lastRow = 0, firstCol = 0, lastCol = 0;
        if (!written.empty()) {
            firstCol = MaxColumns;
            for (const Worksheet::Cell& c : written) {
                firstCol = std::min(firstCol, c.col);
                lastCol = std::max(lastCol, c.col + 1);
            }
            lastRow = written.back().row + 1;
        }

        Bof(out, 0x0010);
        {
            std::string d;
            Put32(d, written.empty() ? 0 : written.front().row);
            Put32(d, lastRow);
            Put16(d, firstCol);
            Put16(d, lastCol);
            Put16(d, 0);
            Record(out, kDimensions, d);
        }
        char* p = Grow(out, 14 * written.size());
        for (const Worksheet::Cell& c : written) {
            const uint32_t fields[] = {kLabelSst, 10, c.row, c.col, 15, c.sst & 0xFFFF, c.sst >> 16};
            for (uint32_t v : fields) {
                *p++ = char(v & 0xFF);
                *p++ = char(v >> 8);
            }
        }
        {
            std::string d;
            Put16(d, index == 0 ? 0x06B6 : 0x00B6);  // grid, headers, zeros; the first sheet selected
            Put16(d, 0);     // top row
            Put16(d, 0);     // left column
            Put16(d, 0x40);  // grid line colour: automatic
            Put16(d, 0);
            Put16(d, 0);     // zoom levels: default
            Put16(d, 0);
            Put32(d, 0);
            Record(out, kWindow2, d);
        }
        Record(out, kEof, std::string());
    }
    *result = Ok;
    CompoundFile(out);
    return out;
}

int Workbook::Dump(const std::string& path) {
    int result = Ok;
    const std::string bytes = Serialize(&result);
    if (result != Ok) return result;
    if (!platform::WriteFileAtomically(wxString::FromUTF8(path.c_str()), bytes.data(), bytes.size()))
        return CantWrite;
    return Ok;
}

}  // namespace xls
