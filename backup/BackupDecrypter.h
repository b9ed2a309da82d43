#pragma once
// Keys of an encrypted backup: the parsed keybag, the password key and the unwrapped class keys
// (iOS 4 to 9), or the backup key of an iOS 3 backup. Every secret held here is wiped when it is
// dropped; nothing here logs or stores a key or a password.

#include <wx/buffer.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// One record of the keybag: a four-letter tag and its value.
struct KeybagEntry {
    char tag[4] = {0, 0, 0, 0};
    uint32_t length = 0;
    uint32_t number = 0;  // the value as a big-endian number when it is 4 bytes long
    std::vector<unsigned char> data;

    KeybagEntry() = default;
    KeybagEntry(const KeybagEntry&) = default;
    KeybagEntry& operator=(const KeybagEntry&);
    KeybagEntry(KeybagEntry&&) = default;
    KeybagEntry& operator=(KeybagEntry&&);
    ~KeybagEntry();

    // True when the tag begins with the first n letters of t.
    bool HasTag(const char* t, size_t n = 4) const;
};

// One protection class and the entries of its section.
struct KeybagClassKey {
    uint32_t classNumber = 0;
    std::vector<KeybagEntry> entries;

    // The first entry whose tag begins with the first n letters of tag, or null.
    const KeybagEntry* Find(const char* tag, size_t n = 4) const;
};

// A keybag's iteration count above this is refused: a crafted keybag must not freeze the program.
constexpr uint32_t KeybagIterationCeiling = 10000000;

// Length of an old-format (iOS 3) blob's header.
constexpr size_t OldBlobHeaderLength = 68;

class CBackupDecrypter {
public:
    CBackupDecrypter() = default;
    virtual ~CBackupDecrypter();
    CBackupDecrypter(const CBackupDecrypter& other);
    CBackupDecrypter& operator=(const CBackupDecrypter& other);

    // Fills the decrypter from the decoded BackupKeyBag.
    bool ParseKeybag(const unsigned char* data, uint64_t length);
    // The first step of ParseKeybag: every record into m_entries.
    bool SplitKeybagEntries(const unsigned char* data, uint64_t length);
    // m_key from the password (UTF-8, zero-terminated) with the keybag's SALT and ITER.
    bool DeriveKeybagKey(const char* password);
    // Adds a KEY entry to every class wrapped with the password key; sets m_unlocked.
    bool UnwrapClassKeys();
    // DeriveKeybagKey, then UnwrapClassKeys.
    bool UnlockKeybag(const char* password);
    // The 32-byte key of one file from its protection class and wrapped key.
    bool UnwrapFileKey(uint32_t classNumber, const unsigned char* wrappedKey, uint32_t wrappedLength,
                       unsigned char* fileKey);
    // Whether the parsed keybag has what an unlock needs: SALT, a usable ITER, and at least one
    // class wrapped with the password, each with a 40-byte WPKY.
    bool KeybagCanUnlock() const;
    // Asks for the password until the keybag unlocks or the user cancels; a keybag that can't
    // unlock is reported as damaged and no password is asked.
    bool RunKeybagPasswordPrompt();

    // Decrypts an old-format blob held in memory; output must hold length - 68 bytes. The block
    // padding stays in the output.
    bool DecryptOldBlob(const unsigned char* blob, uint64_t length, unsigned char* output);
    // Checks the 68-byte header of an old-format blob and decrypts its data key; iv receives the
    // header's initial vector. Shows the header messages.
    bool DecryptOldBlobKey(const unsigned char* header, unsigned char dataKey[32],
                           unsigned char iv[16]) const;

    // Wipes the key, the class keys and the lock state.
    void Clear();

    bool m_unlocked = false;
    unsigned char m_key[32] = {};
    std::vector<KeybagEntry> m_entries;
    uint32_t m_keybagType = 0;
    // Copy of the first UUID entry's bytes.
    std::vector<unsigned char> m_keybagUuid;
    uint32_t m_keybagUuidLength = 0;
    int32_t m_keybagWrap = -1;
    std::vector<KeybagEntry> m_attributes;
    std::vector<KeybagClassKey> m_classKeys;
};

// The password check of an iOS 3 backup against its AuthData; on success m_key holds the backup key.
bool UnlockOldBackup(CBackupDecrypter& decrypter, const wxString& backupText,
                     const wxMemoryBuffer& authData, wxString& errorText);

// "The backup's keybag is damaged." (caption "Message").
void ReportDamagedKeybag();

// Overwrites a string's characters in place before it is dropped.
void WipeString(wxString& text);
