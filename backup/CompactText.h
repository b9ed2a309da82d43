#pragma once
// How the records of a backup keep their texts: a backup holds hundreds of thousands of entries
// and index records, so each text is kept once, as UTF-8 or as stored bytes, and shared by the
// records that name it; a domain (a backup has a few hundred) is interned; a stored file's ID
// is its 20 bytes.

#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <string_view>

namespace compact {

// Immutable bytes shared by reference: copying one shares them.
class SharedText {
public:
    SharedText() = default;
    explicit SharedText(std::string_view bytes);
    SharedText(const SharedText& other) noexcept;
    SharedText(SharedText&& other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
    SharedText& operator=(const SharedText& other) noexcept;
    SharedText& operator=(SharedText&& other) noexcept;
    ~SharedText() { Release(); }

    std::string_view View() const;
    bool empty() const { return !m_block; }

private:
    struct Block;
    void Release() noexcept;
    Block* m_block = nullptr;
};

// One interned domain: every record of it shares one text, its UTF-8 bytes and what the store
// knows of it.
class Domain {
public:
    Domain() = default;  // the empty domain
    explicit Domain(const wxString& text);
    // Bytes that are UTF-8 (the caller has checked).
    static Domain FromUtf8(std::string_view utf8);
    Domain(const Domain& other);
    Domain(Domain&& other) noexcept : m_entry(other.m_entry) { other.m_entry = nullptr; }
    Domain& operator=(const Domain& other);
    Domain& operator=(Domain&& other) noexcept;
    ~Domain();

    const wxString& Text() const;
    std::string_view Utf8() const;
    // IsAcceptedDomain of the text, and whether it begins with "AppDomain-".
    bool Accepted() const;
    bool IsAppDomain() const;
    // FNV-1a (64 bits) of the UTF-8 bytes and "/": where the hash of an entry key "domain/path"
    // goes on from, worked out once per domain.
    uint64_t KeyHashState() const;
    bool operator==(const Domain& other) const { return m_entry == other.m_entry; }
    // Identifies the domain while a Domain of it lives.
    const void* Identity() const { return m_entry; }

    struct Entry;

private:
    explicit Domain(Entry* entry) : m_entry(entry) {}
    Entry* m_entry = nullptr;
};

// A stored file's name: none, 40 lower-case hex digits, those digits in their two-digit folder
// ("xx/" + the 40, as Manifest.db backups keep files), or any other text (kept aside).
enum class IdForm : uint8_t { None, Hex, TwoDigitFolder, Other };

// Reads text as an ID; Other (bytes untouched) when it is neither form.
IdForm ParseId(const wxString& text, unsigned char bytes[20]);
// The text of an ID of form Hex or TwoDigitFolder.
wxString IdText(const unsigned char bytes[20], IdForm form);
// Whether bytes are valid UTF-8, so that a text read from them gives them back. Strict where the
// toolkit's decoder is not: no overlong form, surrogate or value past U+10FFFF.
bool IsUtf8(std::string_view bytes);
// Text of stored bytes: UTF-8, or one character per byte when they aren't UTF-8, so that a damaged
// name still reads as something and never as an empty text.
wxString DecodeStored(std::string_view bytes);
// Text of a NUL-terminated UTF-8 text (a plist's), empty for null or for bytes that aren't strict
// UTF-8: the toolkit's decoder takes a value past U+10FFFF, a surrogate or an overlong form, and
// the text it makes can't be written as UTF-8 again.
wxString StrictUtf8Text(const char* text);
// ASCII bytes as text, widened directly (the toolkit's FromAscii takes the slow way through a
// converter, and lists and indexes make such texts by the hundred thousand).
wxString AsciiText(const char* bytes, size_t length);
// The UTF-8 bytes of a text.
std::string Utf8Of(const wxString& text);

// FNV-1a, 64 bits, over bytes from state on; KeyHashSeed is where a hash begins.
constexpr uint64_t KeyHashSeed = 0xCBF29CE484222325ull;
inline uint64_t KeyHash(uint64_t state, std::string_view bytes) {
    for (unsigned char c : bytes) state = (state ^ c) * 0x100000001B3ull;
    return state;
}

}  // namespace compact
