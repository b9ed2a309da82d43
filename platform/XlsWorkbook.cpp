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
void PutChars(std::string& out, const char16_t* chars, size_t count) {
    for (size_t i = 0; i < count; ++i) Put16(out, chars[i]);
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
void SharedStrings(std::string& out, const std::deque<std::u16string>& strings, uint32_t total) {
    const uint32_t unique = uint32_t(strings.size());
    const uint32_t perBucket = std::max<uint32_t>(8, unique / 128 + 1);
    std::string extsst;
    Put16(extsst, perBucket);

    std::string data;
    Put32(data, total);
    Put32(data, unique);
    bool first = true;
    auto flush = [&]() {
        Record(out, first ? kSst : kContinue, data);
        first = false;
        data.clear();
    };
    for (uint32_t i = 0; i < unique; ++i) {
        const std::u16string& s = strings[i];
        // A string's header (count and flags) and its first character share one record.
        const size_t firstChar = s.empty() ? 0 : (IsHighSurrogate(s[0]) && s.size() > 1 ? 4 : 2);
        if (data.size() + 3 + firstChar > kMaxRecordData) flush();
        if (i % perBucket == 0) {
            Put32(extsst, uint32_t(out.size() + 4 + data.size()));  // stream position
            Put16(extsst, uint32_t(4 + data.size()));                // offset in its record
            Put16(extsst, 0);
        }
        Put16(data, uint32_t(s.size()));
        Put8(data, 1);  // UTF-16, no rich text, no phonetic block
        size_t done = 0;
        while (done < s.size()) {
            size_t n = std::min((kMaxRecordData - data.size()) / 2, s.size() - done);
            // Readers decode each record's part of a string on its own: a record that ended
            // between the two halves of a surrogate pair would make the whole file unreadable.
            if (n > 0 && done + n < s.size() && IsHighSurrogate(s[done + n - 1])) --n;
            if (n == 0) {
                flush();
                Put8(data, 1);  // a continued string restates its flags (always UTF-16 here)
                continue;
            }
            PutChars(data, s.data() + done, n);
            done += n;
        }
    }
    flush();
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

std::string CompoundFile(std::string stream) {
    if (stream.size() < kMiniCutoff) stream.resize(kMiniCutoff, '\0');
    const uint32_t streamSize = uint32_t(stream.size());
    const uint32_t streamSectors = (streamSize + kSector - 1) / kSector;
    stream.resize(size_t(streamSectors) * kSector, '\0');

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

    std::vector<uint32_t> fat(size_t(fatSectors) * kEntriesPerSector, kFreeSect);
    for (uint32_t i = 0; i < streamSectors; ++i) fat[i] = i + 1 < streamSectors ? i + 1 : kEndOfChain;
    fat[dirSector] = kEndOfChain;
    for (uint32_t i = 0; i < fatSectors; ++i) fat[firstFat + i] = kFatSect;
    for (uint32_t i = 0; i < difatSectors; ++i) fat[firstDifat + i] = kDifSect;

    std::string file;
    file.reserve(kSector + stream.size() + size_t(1 + fatSectors + difatSectors) * kSector);
    file.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    file.append(16, '\0');  // class id
    Put16(file, 0x003E);    // minor version
    Put16(file, 0x0003);    // major version 3
    Put16(file, 0xFFFE);    // little-endian
    Put16(file, 9);         // 512-byte sectors
    Put16(file, 6);         // 64-byte mini sectors
    file.append(6, '\0');
    Put32(file, 0);         // directory sectors (always 0 in version 3)
    Put32(file, fatSectors);
    Put32(file, dirSector);
    Put32(file, 0);         // transactions
    Put32(file, kMiniCutoff);
    Put32(file, kEndOfChain);  // no mini FAT
    Put32(file, 0);
    Put32(file, difatSectors ? firstDifat : kEndOfChain);
    Put32(file, difatSectors);
    for (uint32_t i = 0; i < kHeaderDifat; ++i) Put32(file, i < fatSectors ? firstFat + i : kFreeSect);

    file += stream;

    std::string dir;
    DirectoryEntry(dir, u"Root Entry", 5, 1, kEndOfChain, 0);
    DirectoryEntry(dir, u"Workbook", 2, kNoStream, 0, streamSize);
    DirectoryEntry(dir, u"", 0, kNoStream, 0, 0);
    DirectoryEntry(dir, u"", 0, kNoStream, 0, 0);
    file += dir;

    for (uint32_t v : fat) Put32(file, v);

    for (uint32_t d = 0; d < difatSectors; ++d) {
        for (uint32_t i = 0; i < 127; ++i) {
            const uint32_t fatIndex = kHeaderDifat + d * 127 + i;
            Put32(file, fatIndex < fatSectors ? firstFat + fatIndex : kFreeSect);
        }
        Put32(file, d + 1 < difatSectors ? firstDifat + d + 1 : kEndOfChain);
    }
    return file;
}

}  // namespace

std::u16string Utf8ToUtf16(const std::string& utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if (c >= 0xC2 && c <= 0xF4) {
            const size_t need = c < 0xE0 ? 2 : (c < 0xF0 ? 3 : 4);
            uint32_t v = c & (need == 2 ? 0x1F : (need == 3 ? 0x0F : 0x07));
            size_t k = 1;
            for (; k < need && i + k < n && (s[i + k] & 0xC0) == 0x80; ++k) v = (v << 6) | (s[i + k] & 0x3F);
            if (k == need) {
                const uint32_t minimum = need == 2 ? 0x80 : (need == 3 ? 0x800 : 0x10000);
                if (v >= minimum && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) cp = v;
                len = need;
            } else {
                len = k;  // a truncated sequence is one replacement character
            }
        }
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

int Worksheet::label(uint32_t row, uint32_t col, const std::string& utf8) {
    int result = Ok;
    std::u16string text;
    if (row >= MaxRows) {
        result = RowLimit;
    } else if (col >= MaxColumns) {
        result = ColumnLimit;
    } else {
        text = Utf8ToUtf16(utf8);
        if (text.size() > MaxCellChars) result = CellTooLong;
    }
    if (result != Ok) {
        m_book.m_rejected = true;
        return result;
    }
    m_cells.push_back({row, col, m_book.Intern(std::move(text)), m_book.m_labels++});
    return Ok;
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

uint32_t Workbook::Intern(std::u16string text) {
    auto found = m_stringIndex.find(text);
    if (found != m_stringIndex.end()) return found->second;
    const uint32_t index = uint32_t(m_strings.size());
    m_strings.push_back(std::move(text));
    m_stringIndex.emplace(m_strings.back(), index);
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
    std::string out;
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
    SharedStrings(out, m_strings, m_labels);
    Record(out, kEof, std::string());

    for (size_t index = 0; index < m_sheets.size(); ++index) {
        Set32(out, positionFields[index], uint32_t(out.size()));
        std::vector<Worksheet::Cell> cells = m_sheets[index]->m_cells;
        std::sort(cells.begin(), cells.end(), [](const Worksheet::Cell& a, const Worksheet::Cell& b) {
            if (a.row != b.row) return a.row < b.row;
            if (a.col != b.col) return a.col < b.col;
            return a.order < b.order;
        });
        // Of several labels of one cell, the last one stays.
        std::vector<Worksheet::Cell> kept;
        kept.reserve(cells.size());
        for (const Worksheet::Cell& c : cells) {
            if (!kept.empty() && kept.back().row == c.row && kept.back().col == c.col)
                kept.back() = c;
            else
                kept.push_back(c);
        }
        uint32_t lastRow = 0, firstCol = 0, lastCol = 0;
        if (!kept.empty()) {
            firstCol = MaxColumns;
            for (const Worksheet::Cell& c : kept) {
                firstCol = std::min(firstCol, c.col);
                lastCol = std::max(lastCol, c.col + 1);
            }
            lastRow = kept.back().row + 1;
        }

        Bof(out, 0x0010);
        {
            std::string d;
            Put32(d, kept.empty() ? 0 : kept.front().row);
            Put32(d, lastRow);
            Put16(d, firstCol);
            Put16(d, lastCol);
            Put16(d, 0);
            Record(out, kDimensions, d);
        }
        for (const Worksheet::Cell& c : kept) {
            std::string d;
            Put16(d, c.row);
            Put16(d, c.col);
            Put16(d, 15);
            Put32(d, c.sst);
            Record(out, kLabelSst, d);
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
    return CompoundFile(std::move(out));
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
