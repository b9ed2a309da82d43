/*
 * Builds backup test data as a chain of keys: PBKDF2 turns the password into a key that wraps the
 * class keys, a class key wraps a file key, and the file key encrypts the stored contents.
 * MakeKeybag fills the fields and SerializeKeybag turns them into the bytes a reader parses, so
 * those bytes go stale until it is called again after a field changes. MakeEncryptedFile then
 * takes a file through the chain, and AddEncryptedEntry puts the result on disk and into a backup
 * record. The old format skips the keybag: each blob carries its own data key, encrypted with one
 * backup key. Keys, salts and vectors made here come from FixtureBytes, so equal inputs give equal
 * bytes.
 */
#include "tests/support/EncryptedBackup.h"

#include "backup/BackupRecords.h"
#include "backup/Domains.h"
#include "tests/support/MbdbFixture.h"

#include <openssl/evp.h>

#include <cstdio>
#include <stdexcept>

namespace testing_support {

namespace {
// The pointer is valid only while s lives and is not modified.
const unsigned char* U(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::string Sha256(const std::string& data) {
    unsigned char digest[32];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), digest, &n, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<char*>(digest), n);
}

// HMAC-SHA1 is the PRF, stretched to a 32-byte key so the result fits AES-256. SerializeKeybag,
// MakeAuthData and the ShortWrappedKey damage depend on getting the same key for the same
// password, salt and count.
std::string Pbkdf2(const std::string& password, const std::string& salt, int iterations) {
    unsigned char key[32];
    if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), U(salt), int(salt.size()), iterations,
                          EVP_sha1(), 32, key) != 1)
        throw std::runtime_error("pbkdf2");
    return std::string(reinterpret_cast<char*>(key), 32);
}

// Reads exactly 32 bytes of secret. X25519 clamps the scalar itself, so any 32 bytes serve as a
// private key, which is why FixtureBytes output can be used directly.
std::string X25519Public(const std::string& secret) {
    EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, U(secret), 32);
    unsigned char pub[32];
    size_t n = 32;
    EVP_PKEY_get_raw_public_key(key, pub, &n);
    EVP_PKEY_free(key);
    return std::string(reinterpret_cast<char*>(pub), 32);
}

// Either side gets the same 32 bytes: the ephemeral secret with the class's public key, or the
// class's secret with the ephemeral public key. WrapFileKey relies on this so that the holder of
// the class key can unwrap.
std::string X25519Shared(const std::string& secret, const std::string& peerPublic) {
    EVP_PKEY* own = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, U(secret), 32);
    EVP_PKEY* peer = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, U(peerPublic), 32);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(own, nullptr);
    unsigned char shared[32];
    size_t n = 32;
    EVP_PKEY_derive_init(ctx);
    EVP_PKEY_derive_set_peer(ctx, peer);
    EVP_PKEY_derive(ctx, shared, &n);
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(peer);
    EVP_PKEY_free(own);
    return std::string(reinterpret_cast<char*>(shared), 32);
}
}  // namespace

// Concatenates SHA-256 digests of the seed followed by a big-endian counter, then cuts to n. For n
// = 40, counters 0 and 1 give 64 bytes, of which the first 40 stay. A shorter request with the
// same seed is a prefix of a longer one, so values that must differ need different seeds.
std::string FixtureBytes(const std::string& seed, size_t n) {
    std::string out;
    for (uint32_t counter = 0; out.size() < n; ++counter) out += Sha256(seed + BigEndian32(counter));
    out.resize(n);
    return out;
}

std::string BigEndian32(uint32_t v) {
    std::string s(4, '\0');
    s[0] = char(v >> 24);
    s[1] = char(v >> 16);
    s[2] = char(v >> 8);
    s[3] = char(v);
    return s;
}

// The tag must have at least four characters, since exactly four are read. The length counts the
// value alone: a 20-byte salt gives a record of 4 + 4 + 20 = 28 bytes.
std::string KeybagRecord(const char* tag, const std::string& value) {
    return std::string(tag, 4) + BigEndian32(uint32_t(value.size())) + value;
}

// The pointer goes into classes, so adding or removing elements can invalidate it. Null when the
// number is not there.
const FixtureClass* FixtureKeybag::Class(uint32_t number) const {
    for (const auto& c : classes)
        if (c.classNumber == number) return &c;
    return nullptr;
}

std::string AesWrap(const std::string& kek, const std::string& key) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // OpenSSL refuses wrap-mode ciphers unless this flag is set before the init call.
    EVP_CIPHER_CTX_set_flags(ctx, EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    // Wrapping adds 8 bytes, so a 32-byte key becomes 40. The buffer has 8 more, which keeps the
    // address handed to the final call inside it; the resize below trims the rest.
    std::string out(key.size() + 16, '\0');
    int n = 0, m = 0;
    // With no vector given, OpenSSL uses the standard's default initial value, so the same kek and
    // key always wrap to the same bytes.
    EVP_EncryptInit_ex(ctx, EVP_aes_256_wrap(), nullptr, U(kek), nullptr);
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(&out[0]), &n, U(key), int(key.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(&out[n]), &m);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(size_t(n + m));
    return out;
}

std::string EncryptCbc(const std::string& key, const std::string& iv, const std::string& plain, bool pad) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, U(key), U(iv));
    // Has to come after the init call, which sets up the cipher. With padding on, 32 bytes of
    // plain become 48; with it off, the length stays the same and plain must be a multiple of 16.
    EVP_CIPHER_CTX_set_padding(ctx, pad ? 1 : 0);
    std::string out(plain.size() + 32, '\0');
    int n = 0, m = 0;
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(&out[0]), &n, U(plain), int(plain.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(&out[n]), &m);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(size_t(n + m));
    return out;
}

// Padding is always added: an empty file is stored as 16 bytes and a 16-byte one as 32.
std::string EncryptStoredFile(const std::string& fileKey, const std::string& plain) {
    return EncryptCbc(fileKey, std::string(16, '\0'), plain);
}

// The header records come first, then one run of records per class, each opened by its own UUID.
// UUID and WRAP occur in both parts, so only their position tells which they belong to.
void SerializeKeybag(FixtureKeybag& kb) {
    const std::string passwordKey = Pbkdf2(kb.password, kb.salt, int(kb.iterations));
    std::string bytes;
    bytes += KeybagRecord("VERS", BigEndian32(kb.version));
    bytes += KeybagRecord("TYPE", BigEndian32(1));
    bytes += KeybagRecord("UUID", FixtureBytes("keybag uuid", 16));
    bytes += KeybagRecord("HMCK", FixtureBytes("hmck", 40));
    bytes += KeybagRecord("WRAP", BigEndian32(1));
    bytes += KeybagRecord("SALT", kb.salt);
    bytes += KeybagRecord("ITER", BigEndian32(kb.iterations));
    for (const auto& c : kb.classes) {
        bytes += KeybagRecord("UUID", FixtureBytes("class uuid " + std::to_string(c.classNumber), 16));
        bytes += KeybagRecord("CLAS", BigEndian32(c.classNumber));
        bytes += KeybagRecord("WRAP", BigEndian32(c.wrap));
        bytes += KeybagRecord("KTYP", BigEndian32(c.keyType));
        // A device-only class carries a key the password can't unwrap.
        const std::string kek = (c.wrap & 2) ? passwordKey : FixtureBytes("device key", 32);
        // With a 32-byte class key this record is 48 bytes: 8 of tag and length, 40 of wrapped
        // key.
        bytes += KeybagRecord("WPKY", AesWrap(kek, c.key));
        if (!c.publicKey.empty()) bytes += KeybagRecord("PBKY", c.publicKey);
    }
    kb.bytes = bytes;
}

namespace {
// The keybag's records without those tagged tag (class sections and all).
std::string WithoutRecords(const std::string& bytes, const char* tag) {
    std::string out;
    for (size_t p = 0; p + 8 <= bytes.size();) {
        // The uint8_t casts matter where char is signed: a byte of 0x80 or more would otherwise be
        // sign-extended and spoil the length.
        const uint32_t length = (uint32_t(uint8_t(bytes[p + 4])) << 24) | (uint32_t(uint8_t(bytes[p + 5])) << 16) |
                                (uint32_t(uint8_t(bytes[p + 6])) << 8) | uint32_t(uint8_t(bytes[p + 7]));
        if (bytes.compare(p, 4, tag) != 0) out += bytes.substr(p, 8 + length);
        // Steps over tag, length and value whether or not the record was kept, so 28 bytes for a
        // 20-byte SALT. Searching for the tag text instead could match bytes inside a value.
        p += 8 + length;
    }
    return out;
}
}  // namespace

std::string DamagedKeybagBytes(const FixtureKeybag& keybag, KeybagDamage damage) {
    // A copy, so that the caller's keybag keeps its classes and bytes.
    FixtureKeybag changed = keybag;
    switch (damage) {
        case KeybagDamage::None: return keybag.bytes;
        case KeybagDamage::RecordRunsPastEnd: {
            std::string bytes = keybag.bytes;
            // Class 4 comes last in MakeKeybag and has no PBKY, so its WPKY ends the bytes. Its
            // length still says 40 while 32 bytes are left.
            bytes.resize(bytes.size() - 8);  // the last WPKY's value ends 8 bytes early
            return bytes;
        }
        case KeybagDamage::NoSalt: return WithoutRecords(keybag.bytes, "SALT");
        case KeybagDamage::NoIter: return WithoutRecords(keybag.bytes, "ITER");
        case KeybagDamage::NoPasswordClass:
            // Without bit 2, SerializeKeybag wraps each key with the device key. Rebuilding keeps
            // the WRAP records and the wrapped keys in agreement, which editing the WRAP records
            // alone would not.
            for (auto& c : changed.classes) c.wrap = 1;
            SerializeKeybag(changed);
            return changed.bytes;
        case KeybagDamage::NoWrappedKey: return WithoutRecords(keybag.bytes, "WPKY");
        case KeybagDamage::ShortWrappedKey: {
            // Class 3's WPKY (40 bytes) becomes its first 24.
            const std::string wpky = KeybagRecord("WPKY", AesWrap(Pbkdf2(keybag.password, keybag.salt,
                                                                         int(keybag.iterations)),
                                                                  keybag.Class(3)->key));
            std::string bytes = keybag.bytes;
            // Wrapping is deterministic, so the record built again here equals the one in the
            // keybag, provided bytes is up to date with the fields. The keybag must contain a
            // class 3.
            const size_t at = bytes.find(wpky);
            if (at == std::string::npos) throw std::runtime_error("no class 3 key");
            // Offset 8 skips the tag and length. The new record states its true length of 24, so
            // the 48 bytes become 32 and the records after it still parse.
            bytes.replace(at, wpky.size(), KeybagRecord("WPKY", wpky.substr(8, 24)));
            return bytes;
        }
    }
    return keybag.bytes;
}

FixtureKeybag MakeKeybag(const std::string& password, uint32_t iterations, uint32_t version) {
    FixtureKeybag kb;
    kb.password = password;
    kb.salt = FixtureBytes("salt", 20);
    kb.iterations = iterations;
    kb.version = version;
    for (uint32_t n : {1u, 2u, 3u, 4u}) {
        FixtureClass c;
        c.classNumber = n;
        c.key = FixtureBytes("class key " + std::to_string(n), 32);
        // Class 2's key is the private scalar; the public half is derived from it and is what
        // WrapFileKey encrypts to.
        if (n == 2) {
            c.keyType = 1;
            c.publicKey = X25519Public(c.key);
        }
        if (n == 4) c.wrap = 1;
        kb.classes.push_back(c);
    }
    SerializeKeybag(kb);
    return kb;
}

std::string WrapFileKey(const FixtureKeybag& kb, uint32_t classNumber, const std::string& fileKey) {
    const FixtureClass* c = kb.Class(classNumber);
    if (!c) throw std::runtime_error("no such class");
    // Below version 3 even an asymmetric class takes the symmetric path, with its key bytes used
    // directly as the AES key.
    if (c->keyType == 1 && kb.version > 2) {
        // Seeded with the file key, so different file keys get different ephemeral keys while a
        // repeated run gives the same result.
        const std::string ephemeral = FixtureBytes("ephemeral " + fileKey, 32);
        const std::string ephemeralPublic = X25519Public(ephemeral);
        const std::string shared = X25519Shared(ephemeral, c->publicKey);
        const std::string kek =
            Sha256(std::string("\x00\x00\x00\x01", 4) + shared + ephemeralPublic + c->publicKey);
        // The ephemeral public key goes in front because an unwrapper needs it to derive the same
        // kek: 32 + 40 = 72 bytes.
        return ephemeralPublic + AesWrap(kek, fileKey);
    }
    return AesWrap(c->key, fileKey);
}

// Little-endian, unlike the numbers in the keybag. Class 3 gives 03 00 00 00, so the whole key is
// 44 bytes, or 76 for the asymmetric form.
std::string RecordKey(uint32_t classNumber, const std::string& wrapped) {
    std::string prefix(4, '\0');
    prefix[0] = char(classNumber);
    prefix[1] = char(classNumber >> 8);
    prefix[2] = char(classNumber >> 16);
    prefix[3] = char(classNumber >> 24);
    return prefix + wrapped;
}

std::string MakeAuthData(const std::string& password, const std::string& backupKey, const std::string& salt) {
    const std::string iv = FixtureBytes("auth iv", 16);
    unsigned char digest[20];
    unsigned int n = 0;
    EVP_Digest(backupKey.data(), backupKey.size(), digest, &n, EVP_sha1(), nullptr);
    // The key's SHA-1 follows it inside the encrypted part, so a decrypted key can be checked
    // against it. A 32-byte key makes 52 bytes here, padded to 64; with an 8-byte salt and the
    // 16-byte vector the result is 88 bytes.
    const std::string plain = backupKey + std::string(reinterpret_cast<char*>(digest), 20);
    return salt + iv + EncryptCbc(Pbkdf2(password, salt, 2000), iv, plain);
}

std::string MakeOldBlob(const std::string& backupKey, const std::string& dataKey, const std::string& iv,
                        const std::string& plain, bool pad) {
    // Encrypted without padding, so dataKey plus the 16 filler bytes must be whole blocks: 32 + 16
    // = 48. The contents then start at offset 4 + 16 + 48 = 68, and both parts use the same iv.
    const std::string wrappedKey = EncryptCbc(backupKey, iv, dataKey + FixtureBytes("unused", 16), false);
    return std::string("\x00\x42\x01\x00", 4) + iv + wrappedKey + EncryptCbc(dataKey, iv, plain, pad);
}

EncryptedFile MakeEncryptedFile(const FixtureKeybag& keybag, const std::string& domain,
                                const std::string& relativePath, const std::string& plain,
                                uint32_t protectionClass) {
    EncryptedFile f;
    f.domain = domain;
    f.relativePath = relativePath;
    f.plain = plain;
    f.protectionClass = protectionClass;
    // The key depends on domain and path but not on the contents, so two versions of one file
    // share it. An unknown protection class makes WrapFileKey throw on the next line.
    f.fileKey = FixtureBytes("file key " + domain + "-" + relativePath, 32);
    f.recordKey = RecordKey(protectionClass, WrapFileKey(keybag, protectionClass, f.fileKey));
    f.stored = EncryptStoredFile(f.fileKey, plain);
    return f;
}

// The body goes in as it stands, so it must already be valid XML, with & and < escaped in any
// text.
std::string PlistDict(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" + body + "</dict>\n</plist>\n";
}

std::string OldMetadataPlist(const std::string& domain, const std::string& relativePath,
                             const std::string& version, const std::string& greylist) {
    // greylist is used as an element name, so "false" becomes an empty false element and the only
    // other sensible value is "true".
    return PlistDict("<key>Domain</key><string>" + domain + "</string>\n<key>Path</key><string>" +
                     relativePath + "</string>\n<key>Version</key><string>" + version +
                     "</string>\n<key>Greylist</key><" + greylist + "/>\n");
}

namespace {
std::string Base64(const std::string& bytes) {
    // Four characters for every started group of three bytes, plus one for the terminating zero
    // EVP_EncodeBlock writes. Four bytes need 8 + 1; the returned count leaves the zero out, so
    // the resize drops it.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), U(bytes), int(bytes.size()));
    out.resize(size_t(n));
    return out;
}

// Binary mode keeps encrypted bytes from being changed by newline translation. An existing file is
// replaced, and the folder must already exist.
void WriteFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("can't write " + path);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}
}  // namespace

std::string WriteOldStoredFile(const std::string& folder, const std::string& domain,
                               const std::string& relativePath, const std::string& data,
                               const std::string& backupKey) {
    const std::string id = HexFileId(domain, relativePath);
    std::string metadata = OldMetadataPlist(domain, relativePath);
    std::string stored = data;
    // An empty backup key selects the plain form, and the same flag fills IsEncrypted, so the
    // property list agrees with the blobs.
    const bool encrypted = !backupKey.empty();
    if (encrypted) {
        // Metadata and data get separate keys and vectors, each seeded with the ID, so files in
        // one backup differ from each other.
        metadata = MakeOldBlob(backupKey, FixtureBytes("metadata key " + id, 32), FixtureBytes("iv " + id, 16),
                               metadata);
        stored = MakeOldBlob(backupKey, FixtureBytes("data key " + id, 32), FixtureBytes("data iv " + id, 16), data);
    }
    WriteFile(folder + "/" + id + ".mdinfo",
              PlistDict("<key>Greylist</key><false/>\n<key>IsEncrypted</key><" + std::string(encrypted ? "true" : "false") +
                        "/>\n<key>Metadata</key><data>" + Base64(metadata) +
                        "</data>\n<key>Version</key><string>3.0</string>\n"));
    WriteFile(folder + "/" + id + ".mddata", stored);
    return id;
}

std::string WriteMdbackupFile(const std::string& folder, const std::string& domain,
                              const std::string& relativePath, const std::string& data) {
    const std::string id = HexFileId(domain, relativePath);
    // The contents sit base64-coded inside the property list itself, so there is no second data
    // file as in WriteOldStoredFile.
    WriteFile(folder + "/" + id + ".mdbackup",
              PlistDict("<key>Data</key><data>" + Base64(data) + "</data>\n<key>Domain</key><string>" + domain +
                        "</string>\n<key>Path</key><string>" + relativePath +
                        "</string>\n<key>Version</key><string>3.0</string>\n<key>Greylist</key><false/>\n"));
    return id;
}

// recordedSize goes into both the manifest record and the list entry and is not compared with
// file.plain, so a test can record a size that differs from the real one.
void AddEncryptedEntry(CBackupDeviceInfo& backup, const EncryptedFile& file, uint64_t recordedSize) {
    const wxString domain = wxString::FromUTF8(file.domain);
    const wxString path = wxString::FromUTF8(file.relativePath);
    const wxString id = BackupFileId(domain, path);
    const wxString dataPath = backup.m_folder + "/" + id;
    WriteFile(dataPath.ToStdString(wxConvFile), file.stored);

    auto record = std::make_unique<CMbdbFileInfo>();
    record->SetDomain(domain);
    // The record takes the path as the original UTF-8 bytes, while the list entry below takes the
    // converted wxString.
    record->SetRawPath(file.relativePath);
    record->SetFileId(id);
    record->SetKey(uint16_t(file.recordKey.size()), file.recordKey);
    record->m_protectionClass = uint8_t(file.protectionClass);
    record->m_mode = 0x81A4;
    record->m_size = recordedSize;
    backup.m_mbdb.m_records.push_back(std::move(record));

    auto entry = std::make_unique<CBackupFileInfo>();
    entry->SetDomain(domain);
    entry->SetRelativePath(path);
    entry->SetFileId(id);
    entry->SetDataPath(dataPath);
    entry->SetHasMdinfo(true);
    entry->SetMetadataLoaded(true);
    entry->SetMode(0x81A4);
    entry->SetSize(recordedSize);
    // Points at the record just added, so the record must be pushed before this line.
    entry->SetRecordIndex(backup.m_mbdb.m_records.size() - 1);
    backup.m_files.push_back(std::move(entry));
    // Called after the push, since it is given the entry's position in m_files.
    backup.IndexEntry(backup.m_files.size() - 1);
}

}  // namespace testing_support
