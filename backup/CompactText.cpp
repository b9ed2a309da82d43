#include "backup/CompactText.h"

#include "backup/Domains.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

namespace compact {

// ---- SharedText

struct SharedText::Block {
    std::atomic<uint32_t> refs;
    uint32_t length;
    char bytes[1];
};

SharedText::SharedText(std::string_view bytes) {
    if (bytes.empty()) return;
    void* memory = std::malloc(offsetof(Block, bytes) + bytes.size());
    if (!memory) throw std::bad_alloc();
    m_block = static_cast<Block*>(memory);
    new (&m_block->refs) std::atomic<uint32_t>(1);
    m_block->length = uint32_t(bytes.size());
    std::memcpy(m_block->bytes, bytes.data(), bytes.size());
}

SharedText::SharedText(const SharedText& other) noexcept : m_block(other.m_block) {
    if (m_block) m_block->refs.fetch_add(1, std::memory_order_relaxed);
}

SharedText& SharedText::operator=(const SharedText& other) noexcept {
    if (other.m_block) other.m_block->refs.fetch_add(1, std::memory_order_relaxed);
    Release();
    m_block = other.m_block;
    return *this;
}

SharedText& SharedText::operator=(SharedText&& other) noexcept {
    if (this != &other) {
        Release();
        m_block = other.m_block;
        other.m_block = nullptr;
    }
    return *this;
}

void SharedText::Release() noexcept {
    if (m_block && m_block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        m_block->refs.~atomic();
        std::free(m_block);
    }
    m_block = nullptr;
}

std::string_view SharedText::View() const {
    return m_block ? std::string_view(m_block->bytes, m_block->length) : std::string_view();
}

// ---- Domain

struct Domain::Entry {
    std::string utf8;
    wxString text;
    bool accepted = false;
    bool appDomain = false;
    uint64_t keyHashState = 0;
    // Copies count without the pool's lock; one that falls to zero is never counted up again
    // (a look-up then makes a new entry in its place).
    std::atomic<size_t> refs{0};
};

namespace {

// Every domain in use anywhere in the program, by its UTF-8 bytes, under one lock (counts
// included). A domain goes when its last user does, so that damaged indexes full of made-up
// domains leave nothing behind. Both live to the end of the program. The counts are the entries'
// own, so that copying a domain (every record of a load does) takes no lock.
std::mutex& PoolLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::unordered_map<std::string_view, Domain::Entry*>& Pool() {
    static auto* pool = new std::unordered_map<std::string_view, Domain::Entry*>;
    return *pool;
}

const wxString& EmptyText() {
    static const wxString* empty = new wxString;
    return *empty;
}

}  // namespace

Domain Domain::FromUtf8(std::string_view utf8) {
    if (utf8.empty()) return Domain();
    std::lock_guard<std::mutex> guard(PoolLock());
    auto& pool = Pool();
    auto found = pool.find(utf8);
    if (found != pool.end()) {
        size_t refs = found->second->refs.load(std::memory_order_relaxed);
        while (refs != 0 && !found->second->refs.compare_exchange_weak(refs, refs + 1, std::memory_order_relaxed)) {
        }
        if (refs != 0) return Domain(found->second);
        // Its last user is on the way to free it: it is left to that one.
        pool.erase(found);
    }
    auto* entry = new Entry;
    entry->utf8.assign(utf8.data(), utf8.size());
    entry->text = wxString::FromUTF8(entry->utf8.data(), entry->utf8.size());
    entry->accepted = IsAcceptedDomain(entry->text);
    entry->appDomain = entry->text.StartsWith(wxS("AppDomain-"));
    entry->keyHashState = KeyHash(KeyHash(KeyHashSeed, entry->utf8), "/");
    entry->refs.store(1, std::memory_order_relaxed);
    pool.emplace(std::string_view(entry->utf8), entry);
    return Domain(entry);
}

Domain::Domain(const wxString& text) {
    if (text.empty()) return;
    const std::string utf8 = Utf8Of(text);
    *this = FromUtf8(utf8);
}

Domain::Domain(const Domain& other) : m_entry(other.m_entry) {
    if (m_entry) m_entry->refs.fetch_add(1, std::memory_order_relaxed);
}

Domain& Domain::operator=(const Domain& other) {
    if (m_entry != other.m_entry) {
        Domain copy(other);
        std::swap(m_entry, copy.m_entry);
    }
    return *this;
}

Domain& Domain::operator=(Domain&& other) noexcept {
    if (this != &other) std::swap(m_entry, other.m_entry);
    return *this;
}

Domain::~Domain() {
    if (!m_entry) return;
    if (m_entry->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    std::lock_guard<std::mutex> guard(PoolLock());
    // Still the pool's, unless a look-up since put a new entry in its place.
    auto& pool = Pool();
    const auto found = pool.find(std::string_view(m_entry->utf8));
    if (found != pool.end() && found->second == m_entry) pool.erase(found);
    delete m_entry;
}

const wxString& Domain::Text() const { return m_entry ? m_entry->text : EmptyText(); }
std::string_view Domain::Utf8() const { return m_entry ? std::string_view(m_entry->utf8) : std::string_view(); }
bool Domain::Accepted() const { return m_entry ? m_entry->accepted : IsAcceptedDomain(wxString()); }
bool Domain::IsAppDomain() const { return m_entry && m_entry->appDomain; }
uint64_t Domain::KeyHashState() const { return m_entry ? m_entry->keyHashState : KeyHash(KeyHashSeed, "/"); }

// ---- IDs and texts

namespace {

int HexDigit(wxUniChar c) {
    if (c >= '0' && c <= '9') return int(c.GetValue() - '0');
    if (c >= 'a' && c <= 'f') return int(c.GetValue() - 'a' + 10);
    return -1;
}

bool ParseHex(const wxString& text, size_t from, unsigned char bytes[20]) {
    for (size_t i = 0; i < 20; ++i) {
        const int high = HexDigit(text[from + 2 * i]);
        const int low = HexDigit(text[from + 2 * i + 1]);
        if (high < 0 || low < 0) return false;
        bytes[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}

}  // namespace

IdForm ParseId(const wxString& text, unsigned char bytes[20]) {
    if (text.empty()) return IdForm::None;
    unsigned char parsed[20];
    if (text.length() == 40 && ParseHex(text, 0, parsed)) {
        std::memcpy(bytes, parsed, 20);
        return IdForm::Hex;
    }
    if (text.length() == 43 && text[2] == '/' && text[0] == text[3] && text[1] == text[4] &&
        ParseHex(text, 3, parsed)) {
        std::memcpy(bytes, parsed, 20);
        return IdForm::TwoDigitFolder;
    }
    return IdForm::Other;
}

wxString IdText(const unsigned char bytes[20], IdForm form) {
    static const char hex[] = "0123456789abcdef";
    char text[44];
    size_t at = 0;
    if (form == IdForm::TwoDigitFolder) {
        text[at++] = hex[bytes[0] >> 4];
        text[at++] = hex[bytes[0] & 0x0F];
        text[at++] = '/';
    } else if (form != IdForm::Hex) {
        return wxString();
    }
    for (size_t i = 0; i < 20; ++i) {
        text[at++] = hex[bytes[i] >> 4];
        text[at++] = hex[bytes[i] & 0x0F];
    }
    return AsciiText(text, at);
}

wxString AsciiText(const char* bytes, size_t length) {
    // Widened a piece at a time into the text itself: one allocation, of the text's size.
    wxString text;
    text.reserve(length);
    wxStringCharType piece[256];
    for (size_t at = 0; at < length;) {
        const size_t n = std::min(length - at, sizeof piece / sizeof piece[0]);
        for (size_t i = 0; i < n; ++i) piece[i] = wxStringCharType(static_cast<unsigned char>(bytes[at + i]));
        text.append(piece, n);
        at += n;
    }
    return text;
}

bool IsUtf8(std::string_view bytes) {
    size_t i = 0;
    const size_t n = bytes.size();
    // Names are ASCII as a rule: eight bytes at a time while they are.
    while (i + 8 <= n) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        if (word & 0x8080808080808080ull) break;
        i += 8;
    }
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= n) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are no UTF-8.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

wxString DecodeStored(std::string_view bytes) {
    if (bytes.empty()) return wxString();
    bool ascii = true;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return AsciiText(bytes.data(), bytes.size());
    // Checked first: the toolkit's decoder also takes overlong forms and values past U+10FFFF.
    if (IsUtf8(bytes)) return wxString::FromUTF8(bytes.data(), bytes.size());
    return wxString(bytes.data(), wxConvISO8859_1, bytes.size());
}

wxString StrictUtf8Text(const char* text) {
    return text && IsUtf8(text) ? wxString::FromUTF8(text) : wxString();
}

std::string Utf8Of(const wxString& text) {
    // Most texts are ASCII: copied without the toolkit's converter, which a row or card each feels.
    const size_t length = text.length();
    const wxStringCharType* chars = text.wx_str();
    std::string ascii(length, '\0');
    for (size_t i = 0; i < length; ++i) {
        if (uint32_t(chars[i]) >= 0x80) {
            const wxScopedCharBuffer utf8 = text.utf8_str();
            return std::string(utf8.data(), utf8.length());
        }
        ascii[i] = char(chars[i]);
    }
    return ascii;
}

}  // namespace compact
