#pragma once
// Builders for encrypted backup material with a known password, made with OpenSSL the way a
// device makes it: a keybag (salt, small iteration count, wrapped class keys, one asymmetric
// class), wrapped file keys, encrypted stored files, and the iOS 3 AuthData and per-file blobs.
// Everything is deterministic so failures reproduce.

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// n bytes that depend only on seed.
std::string FixtureBytes(const std::string& seed, size_t n);

std::string BigEndian32(uint32_t value);
// One keybag record: tag, big-endian length, value.
std::string KeybagRecord(const char* tag, const std::string& value);

struct FixtureClass {
    uint32_t classNumber = 0;
    uint32_t wrap = 3;         // 2 set: wrapped with the password key
    uint32_t keyType = 0;      // 1: asymmetric (X25519)
    std::string key;           // the 32-byte class key (the private scalar of an asymmetric class)
    std::string publicKey;     // asymmetric classes: the class's public key (PBKY)
};

struct FixtureKeybag {
    std::string password;
    std::string salt;
    uint32_t iterations = 0;
    uint32_t version = 0;
    std::vector<FixtureClass> classes;
    std::string bytes;         // the keybag as Manifest.plist carries it, before base64

    const FixtureClass* Class(uint32_t number) const;
};

// A keybag of version 3 with class 1 (symmetric), class 2 (asymmetric, KTYP 1), class 3
// (symmetric) and class 4 (device key only, WRAP 1), wrapped under the password.
FixtureKeybag MakeKeybag(const std::string& password, uint32_t iterations = 10, uint32_t version = 3);

// Rebuilds keybag.bytes from its fields (after a test changed them).
void SerializeKeybag(FixtureKeybag& keybag);

// Damage that real keybags show, none of which any password can open.
enum class KeybagDamage {
    None,
    RecordRunsPastEnd,  // the last record claims more bytes than there are ("Invalid keybag data.")
    NoSalt,
    NoIter,
    NoPasswordClass,    // every class wrapped with the device key only
    NoWrappedKey,       // no class carries a WPKY
    ShortWrappedKey,    // a password class's WPKY cut to 24 bytes
};
// The keybag's bytes with that damage.
std::string DamagedKeybagBytes(const FixtureKeybag& keybag, KeybagDamage damage);

// The wrapped key of one file (40 bytes, or 72 for an asymmetric class).
std::string WrapFileKey(const FixtureKeybag& keybag, uint32_t classNumber, const std::string& fileKey);
// The encryption key of a manifest record: the class little-endian, then the wrapped key.
std::string RecordKey(uint32_t classNumber, const std::string& wrapped);

// RFC 3394 wrap and AES-256-CBC encryption (PKCS#7 padding when pad is set).
std::string AesWrap(const std::string& kek, const std::string& key);
std::string EncryptCbc(const std::string& key, const std::string& iv, const std::string& plain, bool pad = true);
// A stored file of an encrypted iOS 4 to 9 backup: zero initial vector, padded.
std::string EncryptStoredFile(const std::string& fileKey, const std::string& plain);

// iOS 3: AuthData for a password and backup key, and an old-format blob of plain data.
std::string MakeAuthData(const std::string& password, const std::string& backupKey,
                         const std::string& salt = "saltsalt");
// pad false: plain must be whole blocks and is encrypted as it stands.
std::string MakeOldBlob(const std::string& backupKey, const std::string& dataKey,
                        const std::string& iv, const std::string& plain, bool pad = true);

// One stored file of an encrypted iOS 4 to 9 backup: what its manifest record and data file hold.
struct EncryptedFile {
    std::string domain;
    std::string relativePath;
    std::string plain;
    uint32_t protectionClass = 0;
    std::string fileKey;
    std::string recordKey;   // the record's encryption key (class, then the wrapped file key)
    std::string stored;      // the stored data file
};
EncryptedFile MakeEncryptedFile(const FixtureKeybag& keybag, const std::string& domain,
                                const std::string& relativePath, const std::string& plain,
                                uint32_t protectionClass);

// A property list of XML text around a dictionary's inner text.
std::string PlistDict(const std::string& body);
// The Metadata property list of an iOS 3 stored file.
std::string OldMetadataPlist(const std::string& domain, const std::string& relativePath,
                             const std::string& version = "3.0", const std::string& greylist = "false");

// Writes the ID.mdinfo and ID.mddata of one iOS 3 stored file into folder and returns the ID.
// With a backup key the data and the metadata are old-format encrypted blobs.
std::string WriteOldStoredFile(const std::string& folder, const std::string& domain,
                               const std::string& relativePath, const std::string& data,
                               const std::string& backupKey = std::string());
// Writes ID.mdbackup (XML) of one iOS 3 stored file and returns the ID.
std::string WriteMdbackupFile(const std::string& folder, const std::string& domain,
                              const std::string& relativePath, const std::string& data);

}  // namespace testing_support

class CBackupDeviceInfo;

namespace testing_support {

// Adds one stored file of an encrypted indexed backup to an in-memory backup record: its data
// file under its ID in the backup folder, a manifest record with its key, class and recordedSize,
// and an entry in the file list and index.
void AddEncryptedEntry(CBackupDeviceInfo& backup, const EncryptedFile& file, uint64_t recordedSize);

}  // namespace testing_support
