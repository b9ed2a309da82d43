/*
 * Opens the two kinds of password-protected backup and gives out the keys for their files. For a
 * keybag, ParseKeybag splits the bytes into tagged entries and groups them into classes; the
 * password is then stretched into m_key, which unwraps one key per password-wrapped class, and
 * UnwrapFileKey uses those class keys. For the older format, UnlockOldBackup leaves a master key
 * in m_key, and DecryptOldBlob uses it on each blob. A keybag must be parsed and unlocked before
 * file keys are asked for. Buffers that held secrets are overwritten before they are released.
 */
#include "backup/BackupDecrypter.h"

#include "backup/AesHelpers.h"
#include "backup/Digest.h"
#include "platform/UserInterface.h"

#include <wx/intl.h>

#include <nettle/sha2.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Has no return value: callers show the reason here and then return false themselves.
void Report(const wxString& text) {
    ui::Ui().MessageBox(text, "Message", wxOK | wxICON_INFORMATION | wxCENTRE, nullptr);
}

// Reports why a key did not unwrap; true when it did.
bool UnwrapSucceeded(aes::UnwrapResult result) {
    // A setup failure means the cipher could not be prepared; the later case covers a wrapped
    // value that failed its integrity check, so the two get separate messages.
    if (result == aes::UnwrapResult::SetupFailed) {
        Report("Can't set decrypt key.");
        return false;
    }
    if (result != aes::UnwrapResult::Ok) {
        Report("Can't unwrap key.");
        return false;
    }
    return true;
}

// The bytes 00 00 00 28 give 40. Each byte is widened to uint32_t before the shift, since a byte
// of 0x80 or more shifted by 24 would overflow a signed int. The caller guarantees four readable
// bytes.
uint32_t BigEndian32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// OPENSSL_cleanse is used because a plain memset on memory about to be freed may be optimised
// away. The size is unchanged; just the contents are zeroed.
void Wipe(std::vector<unsigned char>& bytes) {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

// A class key entry added by UnwrapClassKeys: "KEY" and a zero byte.
bool IsKeyEntry(const KeybagEntry& entry) { return entry.HasTag("KEY", 3); }

void DropKeyEntries(KeybagClassKey& cls) {
    // remove_if moves the kept entries over the dropped ones, and KeybagEntry's move assignment
    // wipes what it overwrites; erase then destroys the tail, whose destructor wipes the rest.
    // Pointers obtained from Find on this class are stale afterwards.
    cls.entries.erase(std::remove_if(cls.entries.begin(), cls.entries.end(), IsKeyEntry),
                      cls.entries.end());
}

// The password as UTF-8 bytes; a text that can't be converted counts as the empty password.
std::vector<char> PasswordBytes(const wxString& password) {
    // The result ends in a zero byte, so it is never empty: an empty password gives one byte.
    // Callers may pass data() as a C string or use size() - 1 as the password's length, and must
    // call WipeBytes when done.
    const wxScopedCharBuffer utf8 = password.utf8_str();
    std::vector<char> bytes;
    if (utf8.data()) bytes.assign(utf8.data(), utf8.data() + utf8.length());
    bytes.push_back('\0');
    // The converted text is a further copy of the password, so it is overwritten as well.
    if (utf8.data() && utf8.length() > 0) OPENSSL_cleanse(const_cast<char*>(utf8.data()), utf8.length());
    return bytes;
}

void WipeBytes(std::vector<char>& bytes) {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}


}  // namespace

void ReportDamagedKeybag() { Report(_("The backup's keybag is damaged.")); }

// clear() alone could leave the characters readable in memory, so they are zeroed first, over
// length() times the size of a wchar_t.
void WipeString(wxString& text) {
    if (text.empty()) return;
    // The toolkit keeps wide characters here; overwrite them where they lie.
    OPENSSL_cleanse(const_cast<wchar_t*>(text.wc_str()), text.length() * sizeof(wchar_t));
    text.clear();
}

// ---- KeybagEntry

KeybagEntry& KeybagEntry::operator=(const KeybagEntry& other) {
    // The old bytes are wiped before the vector takes new ones, because assignment may free or
    // partly reuse the old buffer. The self check is needed for the same reason: wiping first
    // would zero the very data to be copied.
    if (this != &other) {
        Wipe(data);
        std::memcpy(tag, other.tag, 4);
        length = other.length;
        number = other.number;
        data = other.data;
    }
    return *this;
}

// Moving needs the same wipe: the vector would otherwise release this entry's old buffer with its
// key still in it. The erase and sort steps on entries and classes rely on this.
KeybagEntry& KeybagEntry::operator=(KeybagEntry&& other) {
    if (this != &other) {
        Wipe(data);
        std::memcpy(tag, other.tag, 4);
        length = other.length;
        number = other.number;
        data = std::move(other.data);
    }
    return *this;
}

KeybagEntry::~KeybagEntry() { Wipe(data); }

// Compares n raw bytes; tag holds four characters with no terminator, so n must not exceed 4.
bool KeybagEntry::HasTag(const char* t, size_t n) const { return std::memcmp(tag, t, n) == 0; }

// The first entry with the tag wins, and null means there is none. The pointer goes into entries,
// so adding or removing an entry may invalidate it.
const KeybagEntry* KeybagClassKey::Find(const char* tag, size_t n) const {
    for (const auto& e : entries)
        if (e.HasTag(tag, n)) return &e;
    return nullptr;
}

// ---- CBackupDecrypter

CBackupDecrypter::~CBackupDecrypter() {
    // m_key is a plain array that nothing else would clear; the entries in the vectors wipe
    // themselves as they are destroyed.
    OPENSSL_cleanse(m_key, sizeof m_key);
    m_classKeys.clear();
    m_attributes.clear();
    m_entries.clear();
}

// A copy of an unlocked decrypter is unlocked too and holds its own class keys, so clearing one
// leaves the other's keys in place. A new member must be added here and in operator= by hand.
CBackupDecrypter::CBackupDecrypter(const CBackupDecrypter& other)
    : m_unlocked(other.m_unlocked),
      m_entries(other.m_entries),
      m_keybagType(other.m_keybagType),
      m_keybagUuid(other.m_keybagUuid),
      m_keybagUuidLength(other.m_keybagUuidLength),
      m_keybagWrap(other.m_keybagWrap),
      m_attributes(other.m_attributes),
      m_classKeys(other.m_classKeys) {
    std::memcpy(m_key, other.m_key, sizeof m_key);
}

CBackupDecrypter& CBackupDecrypter::operator=(const CBackupDecrypter& other) {
    if (this != &other) {
        m_unlocked = other.m_unlocked;
        std::memcpy(m_key, other.m_key, sizeof m_key);
        m_entries = other.m_entries;
        m_keybagType = other.m_keybagType;
        m_keybagUuid = other.m_keybagUuid;
        m_keybagUuidLength = other.m_keybagUuidLength;
        m_keybagWrap = other.m_keybagWrap;
        m_attributes = other.m_attributes;
        m_classKeys = other.m_classKeys;
    }
    return *this;
}

// Locks the decrypter again but keeps the parsed keybag: m_entries, m_attributes and the wrapped
// class keys stay, so the password can be asked for again without another parse.
void CBackupDecrypter::Clear() {
    OPENSSL_cleanse(m_key, sizeof m_key);
    for (auto& cls : m_classKeys) DropKeyEntries(cls);
    m_unlocked = false;
}

// Each record is a 4-byte tag, a big-endian 4-byte length and that many value bytes. A record with
// a 4-byte value therefore moves p on by 12. Entries are appended to m_entries, and those read
// before an error stay there.
bool CBackupDecrypter::SplitKeybagEntries(const unsigned char* data, uint64_t length) {
    // Null data is treated as an empty keybag, which splits into no entries and succeeds.
    if (!data) length = 0;
    try {
        uint64_t p = 0;
        // Inside the loop the whole 8-byte header is present, so length - p - 8 can't wrap below
        // zero. Fewer than 9 remaining bytes end the loop without an error or an entry.
        while (p + 8 < length) {
            const uint32_t valueLength = BigEndian32(data + p + 4);
            // A record may not claim bytes the data doesn't have.
            if (valueLength > length - p - 8) {
                Report(_("Invalid keybag data."));
                return false;
            }
            KeybagEntry entry;
            std::memcpy(entry.tag, data + p, 4);
            entry.length = valueLength;
            entry.data.assign(data + p + 8, data + p + 8 + valueLength);
            m_entries.push_back(std::move(entry));
            p += 8 + uint64_t(valueLength);
        }
    } catch (const std::bad_alloc&) {
        Report("Out of memory.");
        return false;
    }
    return true;
}

// The list is flat, so position gives the meaning: the first UUID names the keybag itself and each
// later one opens a class. Entries UUID, WRAP, SALT, UUID, CLAS, WRAP, WPKY thus give a keybag
// with one class, whose own WRAP is the second.
bool CBackupDecrypter::ParseKeybag(const unsigned char* data, uint64_t length) {
    if (!SplitKeybagEntries(data, length)) return false;
    try {
        bool haveUuid = false;
        bool haveClass = false;
        KeybagClassKey current;
        for (auto& entry : m_entries) {
            if (entry.length == 4) entry.number = BigEndian32(entry.data.data());
            // WRAP counts as a class entry once the keybag's own has been taken; -1 in
            // m_keybagWrap marks that it hasn't been seen yet.
            const bool classEntry = entry.HasTag("CLAS") || entry.HasTag("WPKY") ||
                                    entry.HasTag("KTYP") || entry.HasTag("PBKY") ||
                                    (entry.HasTag("WRAP") && m_keybagWrap != -1);
            if (classEntry && !haveClass) {
                Report("UUID of keybag class not set.");
                return false;
            }
            if (entry.HasTag("TYPE")) {
                // The two top bits are masked off and the rest must be 0 to 3: 0x40000001 is
                // accepted as type 1, while 4 is rejected.
                m_keybagType = entry.number & 0x3FFFFFFF;
                if (entry.number & 0x3FFFFFFC) {
                    Report("Invalid keybag type.");
                    return false;
                }
            } else if (entry.HasTag("UUID")) {
                if (!haveUuid) {
                    haveUuid = true;
                    m_keybagUuid = entry.data;
                    m_keybagUuidLength = entry.length;
                } else {
                    // The next UUID closes the class before it; current has been moved from and is
                    // replaced by a fresh one before use.
                    if (haveClass) m_classKeys.push_back(std::move(current));
                    current = KeybagClassKey();
                    haveClass = true;
                    current.entries.push_back(entry);
                }
            } else if (entry.HasTag("WRAP") && m_keybagWrap == -1) {
                if (entry.length != 4) {
                    Report("Invalid keybag wrap length.");
                    return false;
                }
                m_keybagWrap = int32_t(entry.number);
            } else if (entry.HasTag("CLAS")) {
                current.classNumber = entry.number;
                current.entries.push_back(entry);
            } else if (classEntry) {
                current.entries.push_back(entry);
            } else {
                // Whatever belongs to no class describes the keybag as a whole; UnwrapFileKey
                // looks here for VERS.
                m_attributes.push_back(entry);
            }
        }
        // No UUID follows the last class to close it, so it is stored here.
        if (haveClass) m_classKeys.push_back(std::move(current));
    } catch (const std::bad_alloc&) {
        Report("Out of memory.");
        return false;
    }
    // Stable, so classes with equal numbers keep their order in the keybag and UnwrapFileKey's
    // search finds the earlier one.
    std::stable_sort(m_classKeys.begin(), m_classKeys.end(),
                     [](const KeybagClassKey& a, const KeybagClassKey& b) {
                         return a.classNumber < b.classNumber;
                     });
    return true;
}

// PBKDF2 with HMAC-SHA1 fills m_key from the password, SALT and ITER. If a tag occurs more than
// once, the last one counts. The password ends at its first zero byte, and null is taken as the
// empty password.
bool CBackupDecrypter::DeriveKeybagKey(const char* password) {
    const KeybagEntry* salt = nullptr;
    uint32_t iterations = 0;
    for (const auto& entry : m_entries) {
        if (entry.HasTag("SALT")) {
            salt = &entry;
        } else if (entry.HasTag("ITER")) {
            // Checked before the read, since BigEndian32 takes four bytes whatever the entry
            // holds.
            if (entry.length != 4) {
                Report("Invalid ITER value.");
                return false;
            }
            iterations = BigEndian32(entry.data.data());
        }
    }
    // A missing or zero ITER ends here too, under the same message.
    if (!salt || iterations == 0) {
        Report("No SALT value found.");
        return false;
    }
    // The count comes from the backup, so a damaged value could otherwise keep the derivation
    // running for a very long time.
    if (iterations > KeybagIterationCeiling) {
        Report("Invalid ITER value.");
        return false;
    }
    if (!password) password = "";
    return PKCS5_PBKDF2_HMAC(password, int(std::strlen(password)), salt->data.data(),
                             int(salt->data.size()), int(iterations), EVP_sha1(), sizeof m_key,
                             m_key) == 1;
}

namespace {
// A class whose key the password wraps: a WPKY, and a WRAP with the bit of weight 2.
bool WrappedWithPassword(const KeybagClassKey& cls) {
    const KeybagEntry* wrap = cls.Find("WRAP");
    // A WRAP of 3 passes, as 3 & 2 is 2; a WRAP of 1 doesn't, and such a class is skipped when
    // unlocking.
    return cls.Find("WPKY") && wrap && (wrap->number & 2);
}
}  // namespace

// Applies the conditions that DeriveKeybagKey and UnwrapClassKeys would fail on whatever the
// password, but silently and without deriving anything, so the prompt can tell a damaged keybag
// from a wrong password.
bool CBackupDecrypter::KeybagCanUnlock() const {
    bool salt = false, iterations = false;
    for (const auto& entry : m_entries) {
        if (entry.HasTag("SALT")) salt = true;
        if (entry.HasTag("ITER"))
            iterations = entry.length == 4 && entry.number > 0 && entry.number <= KeybagIterationCeiling;
    }
    if (!salt || !iterations) return false;
    bool anyWrapped = false;
    for (const auto& cls : m_classKeys) {
        if (!WrappedWithPassword(cls)) continue;
        // A class key is 32 bytes wrapped into 40; any other length can't be a class key.
        if (cls.Find("WPKY")->data.size() != 40) return false;
        anyWrapped = true;
    }
    return anyWrapped;
}

bool CBackupDecrypter::UnwrapClassKeys() {
    // Unlocked only by a run that ends well; one that fails leaves no key behind.
    m_unlocked = false;
    // Keys from an earlier run go first, so a class never ends up with two KEY entries, of which
    // Find would return the older.
    for (auto& cls : m_classKeys) DropKeyEntries(cls);
    // The password is right only when every class it wraps unwraps with the integrity check, and
    // there is at least one: a keybag without such a class would open with any password.
    size_t unwrapped = 0;
    for (auto& cls : m_classKeys) {
        if (!WrappedWithPassword(cls)) continue;
        const KeybagEntry* wpky = cls.Find("WPKY");
        if (wpky->data.size() != 40) {
            for (auto& c : m_classKeys) DropKeyEntries(c);
            return false;
        }
        KeybagEntry key;
        try {
            // Copies the terminating zero as the fourth tag byte. The 32 data bytes are allocated
            // now because Unwrap writes straight into them.
            std::memcpy(key.tag, "KEY", 4);
            key.length = 32;
            key.data.assign(32, 0);
        } catch (const std::bad_alloc&) {
            Report("Out of memory.");
            return false;
        }
        const aes::UnwrapResult result =
            aes::Unwrap(m_key, sizeof m_key, wpky->data.data(), wpky->data.size(), key.data.data());
        if (result == aes::UnwrapResult::SetupFailed) {
            Report("Can't set decrypt key.");
            for (auto& c : m_classKeys) DropKeyEntries(c);
            return false;
        }
        // This is the ordinary wrong-password case: a wrong m_key fails the RFC 3394 check. It
        // stays silent because the prompt tells the user; keys already unwrapped for earlier
        // classes are dropped.
        if (result != aes::UnwrapResult::Ok) {
            for (auto& c : m_classKeys) DropKeyEntries(c);
            return false;
        }
        // May reallocate entries and leave wpky dangling, so wpky must not be used after this.
        cls.entries.push_back(std::move(key));
        ++unwrapped;
    }
    if (unwrapped == 0) return false;
    m_unlocked = true;
    return true;
}

// Derivation failing skips the unwrapping, and m_key is wiped on either outcome. From here on,
// file keys depend on the class keys alone.
bool CBackupDecrypter::UnlockKeybag(const char* password) {
    const bool ok = DeriveKeybagKey(password) && UnwrapClassKeys();
    // The password key is done with once the class keys are out.
    OPENSSL_cleanse(m_key, sizeof m_key);
    return ok;
}

// Asks until a password works or the user cancels, which returns false. The check up front matters
// because a keybag that can't open would keep this loop asking forever.
bool CBackupDecrypter::RunKeybagPasswordPrompt() {
    // No password can open a damaged keybag: say so instead of calling the right one wrong.
    if (!KeybagCanUnlock()) {
        ReportDamagedKeybag();
        return false;
    }
    for (;;) {
        wxString password;
        if (!ui::Ui().AskPassword(
                _("This backup is password protected.\nPlease enter the password to decrypt it.\n\n"
                  "NOTICE: To protect your privacy and security, \nwe recommend you DON'T enter "
                  "the password when \nusing a public computer."),
                "Enter Password", ui::MainWindow(), password)) {
            WipeString(password);
            return false;
        }
        // The text is wiped as soon as its bytes exist, and the bytes as soon as they were tried,
        // so no copy is held while the next message waits for the user.
        std::vector<char> bytes = PasswordBytes(password);
        WipeString(password);
        const bool ok = UnlockKeybag(bytes.data());
        WipeBytes(bytes);
        if (ok) return true;
        ui::Ui().MessageBox(_("Invalid password, please enter again."), "Message",
                            wxOK | wxICON_INFORMATION | wxCENTRE, nullptr);
    }
}

// Looks up the class, then takes one of two paths: an unwrap with the class key itself, or a curve
// agreement first for classes with a key pair. Either way 40 wrapped bytes become a 32-byte key,
// so fileKey must have room for 32. UnwrapClassKeys must have succeeded before, or no KEY entry is
// found.
bool CBackupDecrypter::UnwrapFileKey(uint32_t classNumber, const unsigned char* wrappedKey,
                                     uint32_t wrappedLength, unsigned char* fileKey) {
    const KeybagClassKey* cls = nullptr;
    for (const auto& c : m_classKeys)
        if (c.classNumber == classNumber) {
            cls = &c;
            break;
        }
    if (!cls) {
        Report("Key class not found.");
        return false;
    }
    const KeybagEntry* classKey = cls->Find("KEY", 3);
    if (!classKey) {
        Report("Unwrapped key not found.");
        return false;
    }
    const KeybagEntry* ktyp = cls->Find("KTYP");
    // Without a KTYP the type is 0, and without a VERS the version is 2; both lead to the direct
    // unwrap. VERS 3 with KTYP 1 takes the curve path, VERS 3 with KTYP 0 doesn't.
    const uint32_t keyType = ktyp ? ktyp->number : 0;
    uint32_t version = 2;
    for (const auto& a : m_attributes)
        if (a.HasTag("VERS")) version = a.number;

    if (version > 2 && keyType == 1) {
        // 72 is 32 bytes of public key plus 40 of wrapped key; the fixed offsets below rely on it.
        if (wrappedLength != 72) {
            Report(wxString::Format("Wrong key length:%d", int(wrappedLength)));
            return false;
        }
        if (!wrappedKey) {
            Report("Can't unwrap key.");
            return false;
        }
        const KeybagEntry* pbky = cls->Find("PBKY");
        if (!pbky) {
            Report("Public key not found.");
            return false;
        }
        if (pbky->length != 32) {
            Report(wxString::Format("Unknown PBKY length %d.", int(pbky->length)));
            return false;
        }
        // The wrapped value: the sender's ephemeral public key, then the RFC 3394 wrapped file key.
        const unsigned char* ephemeral = wrappedKey;
        unsigned char shared[32];
        // Here the class key is the private half of an X25519 pair, and combining it with the
        // ephemeral public key gives the secret the sender also had.
        if (classKey->data.size() != 32 || !aes::X25519(classKey->data.data(), ephemeral, shared)) {
            OPENSSL_cleanse(shared, sizeof shared);
            Report("Can't unwrap key.");
            return false;
        }
        // The key-encryption key is the SHA-256 of a big-endian counter of 1, the shared secret,
        // the ephemeral key and the class's public key: 4 + 32 + 32 + 32 = 100 bytes. Order and
        // counter must match the sender's, or the unwrap fails its check.
        unsigned char input[100];
        std::memcpy(input, "\x00\x00\x00\x01", 4);
        std::memcpy(input + 4, shared, 32);
        std::memcpy(input + 36, ephemeral, 32);
        std::memcpy(input + 68, pbky->data.data(), 32);
        unsigned char kek[SHA256_DIGEST_SIZE];
        sha256_ctx sha;
        sha256_init(&sha);
        sha256_update(&sha, sizeof input, input);
        sha256_digest(&sha, sizeof kek, kek);
        // The hash state and both buffers reveal the shared secret, so they go as soon as kek
        // exists.
        OPENSSL_cleanse(&sha, sizeof sha);
        OPENSSL_cleanse(shared, sizeof shared);
        OPENSSL_cleanse(input, sizeof input);
        const aes::UnwrapResult result = aes::Unwrap(kek, sizeof kek, wrappedKey + 32, 40, fileKey);
        OPENSSL_cleanse(kek, sizeof kek);
        return UnwrapSucceeded(result);
    }
    if (wrappedLength != 40) {
        Report(wxString::Format("Unknown key length %d.", int(wrappedLength)));
        return false;
    }
    if (!wrappedKey) {
        Report("Can't unwrap key.");
        return false;
    }
    // The class key serves directly as the key-encryption key.
    const aes::UnwrapResult result =
        aes::Unwrap(classKey->data.data(), classKey->data.size(), wrappedKey, 40, fileKey);
    return UnwrapSucceeded(result);
}

// Reads 68 header bytes: length (2), magic (2), initial vector (16) and encrypted key (48). The
// length field must be 0x0042, or 66, which is what the other three add up to. m_key must already
// hold the master key from UnlockOldBackup.
bool CBackupDecrypter::DecryptOldBlobKey(const unsigned char* header, unsigned char dataKey[32],
                                         unsigned char iv[16]) const {
    const int blobLength = (header[0] << 8) | header[1];
    if (header[0] != 0x00 || header[1] != 0x42) {
        Report(wxString::Format("Wrong blob length [%d].", blobLength));
        return false;
    }
    const int magic = (header[2] << 8) | header[3];
    if (header[2] != 0x01 || header[3] != 0x00) {
        Report(wxString::Format("Wrong magic [%d].", magic));
        return false;
    }
    std::memcpy(iv, header + 4, 16);
    unsigned char key[48];
    // The 48 bytes are three AES blocks, of which the first 32 bytes are the data key. The same
    // vector is handed back for the data itself.
    const bool ok = aes::CbcDecrypt(m_key, iv, header + 20, 48, key);
    if (ok) std::memcpy(dataKey, key, 32);
    OPENSSL_cleanse(key, sizeof key);
    if (!ok) Report("Can't set decrypt key.");
    return ok;
}

// Output must have room for length minus the header; any padding is left in it for the caller to
// deal with.
bool CBackupDecrypter::DecryptOldBlob(const unsigned char* blob, uint64_t length,
                                      unsigned char* output) {
    if (!blob || length < OldBlobHeaderLength) {
        Report("Invalid file header.");
        return false;
    }
    const uint64_t dataLength = length - OldBlobHeaderLength;
    if (dataLength % 16 != 0) {
        Report(_("The encrypted data is truncated or damaged."));
        return false;
    }
    unsigned char dataKey[32];
    unsigned char iv[16];
    if (!DecryptOldBlobKey(blob, dataKey, iv)) return false;
    // A blob that is just a header is valid and empty: nothing is decrypted and output isn't
    // touched.
    const bool ok = dataLength == 0 ||
                    aes::CbcDecrypt(dataKey, iv, blob + OldBlobHeaderLength, dataLength, output);
    OPENSSL_cleanse(dataKey, sizeof dataKey);
    if (!ok) Report("Can't set decrypt key.");
    return ok;
}

// On success the master key stays in decrypter.m_key, since every later blob needs it, unlike the
// keybag's password key. Returning false with errorText untouched means the user cancelled;
// otherwise errorText gives the reason.
bool UnlockOldBackup(CBackupDecrypter& decrypter, const wxString& backupText,
                     const wxMemoryBuffer& authData, wxString& errorText) {
    // Salt (8), initial vector (16), then at least the 52 bytes of key and check, block-aligned.
    const size_t total = authData.GetDataLen();
    // The 52 bytes needed round up to four blocks, 64 bytes, so the shortest accepted data is 88
    // bytes. This also keeps the reads of plain below within bounds.
    if (total < 24 + 64 || (total - 24) % 16 != 0) {
        errorText = _("The backup's password check data (AuthData) is damaged.");
        return false;
    }
    const unsigned char* auth = static_cast<const unsigned char*>(authData.GetData());
    const size_t cipherLength = total - 24;
    for (;;) {
        wxString password;
        const wxString message = wxString::Format(
            _("Below backup is password protected and from iOS 3.x:\n%s\n\nPlease enter the "
              "password to browse it.\n\n\nNOTICE: To protect your privacy and security, \nwe "
              "recommend you DON'T enter the password when using a public computer.\n"),
            backupText);
        if (!ui::Ui().AskPassword(message, "Enter Password", ui::MainWindow(), password)) {
            WipeString(password);
            return false;
        }
        std::vector<char> bytes = PasswordBytes(password);
        WipeString(password);
        unsigned char derived[32];
        // Size minus one leaves out the terminating zero, which would otherwise change the derived
        // key.
        const bool derivedOk = PKCS5_PBKDF2_HMAC(bytes.data(), int(bytes.size() - 1), auth, 8, 2000,
                                                 EVP_sha1(), sizeof derived, derived) == 1;
        WipeBytes(bytes);
        if (!derivedOk) {
            OPENSSL_cleanse(derived, sizeof derived);
            errorText = "Key calculate error.";
            return false;
        }
        std::vector<unsigned char> plain(cipherLength);
        const bool decrypted = aes::CbcDecrypt(derived, auth + 8, auth + 24, cipherLength, plain.data());
        OPENSSL_cleanse(derived, sizeof derived);
        bool match = false;
        if (decrypted) {
            unsigned char digest[20];
            // The plain text carries its own check: 32 bytes of master key, then their SHA-1. A
            // wrong password decrypts to noise whose digest doesn't match, which is how it is
            // recognised.
            Sha1Buffer(plain.data(), 32, digest);
            match = CRYPTO_memcmp(digest, plain.data() + 32, 20) == 0;
            if (match) std::memcpy(decrypter.m_key, plain.data(), 32);
        }
        Wipe(plain);
        if (match) return true;
        // A failed try leaves no usable key behind, even if m_key held one from before.
        OPENSSL_cleanse(decrypter.m_key, sizeof decrypter.m_key);
        ui::Ui().MessageBox(_("Invalid password, please enter again."), "Message",
                            wxOK | wxICON_INFORMATION | wxCENTRE, nullptr);
    }
}
