/*
 * Checks how a backup's keys are recovered, for both kinds of protected backup. For a keybag the
 * order is fixed: parse the records, unlock the class keys with the password, then unwrap a file's
 * key with the key of its class. Older backups skip the keybag; their password yields one backup
 * key, which then decrypts single blobs. The fixtures build matching encrypted data from known
 * keys, so results are compared byte by byte, and a RecordingUi supplies the passwords and
 * collects the messages each failure must produce.
 */
#include "backup/BackupDecrypter.h"
#include "tests/support/EncryptedBackup.h"
#include "tests/support/RecordingUi.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace testing_support;

namespace {
// The pointer is valid only as long as the string lives and stays unchanged, so pass a named
// string, not a temporary that has to outlast the call.
const unsigned char* U(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

bool Parse(CBackupDecrypter& d, const std::string& bytes) { return d.ParseKeybag(U(bytes), bytes.size()); }

// Four records that describe the keybag itself. A record is a four-letter tag, a big-endian 32-bit
// length and the value. The UUID here names the keybag; a class section starts with a further
// UUID, so tests that append CLAS directly have no open class.
std::string Header() {
    return KeybagRecord("VERS", BigEndian32(3)) + KeybagRecord("TYPE", BigEndian32(1)) +
           KeybagRecord("UUID", std::string(16, 'u')) + KeybagRecord("WRAP", BigEndian32(1));
}

// Appends by length, so zero bytes inside the data are kept and an empty string gives an empty
// buffer.
wxMemoryBuffer Buffer(const std::string& s) {
    wxMemoryBuffer b;
    b.AppendData(s.data(), s.size());
    return b;
}
}  // namespace

TEST(Keybag, ParsesHeaderAndClassesInClassOrder) {
    RecordingUi ui;
    FixtureKeybag kb = MakeKeybag("pw");
    // Put class 3 first in the data: the parsed classes come out sorted.
    std::swap(kb.classes[0], kb.classes[2]);
    // Needed after a change to the classes: the parser reads kb.bytes, which still has the old
    // order until it is rebuilt.
    SerializeKeybag(kb);
    CBackupDecrypter d;
    ASSERT_TRUE(Parse(d, kb.bytes));
    EXPECT_TRUE(ui.messages.empty());
    // TYPE, WRAP and the first UUID go into fields of their own and so are missing from the
    // attributes counted below.
    EXPECT_EQ(d.m_keybagType, 1u);
    EXPECT_EQ(d.m_keybagWrap, 1);
    EXPECT_EQ(d.m_keybagUuidLength, 16u);
    ASSERT_EQ(d.m_classKeys.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(d.m_classKeys[i].classNumber, i + 1);
    // VERS, HMCK (unknown), SALT, ITER stay as attributes.
    ASSERT_EQ(d.m_attributes.size(), 4u);
    EXPECT_TRUE(d.m_attributes[0].HasTag("VERS"));
    EXPECT_EQ(d.m_attributes[0].number, 3u);
    EXPECT_TRUE(d.m_attributes[1].HasTag("HMCK"));
    EXPECT_FALSE(d.m_unlocked);
}

// The two highest bits are flags that are dropped before the range check, and what remains must be
// 0 to 3. So 0xC0000003 is stored as 3, while 0x20000000 keeps its bit and is refused.
TEST(Keybag, TypeBits) {
    struct Case {
        uint32_t type;
        bool ok;
        uint32_t stored;
    } cases[] = {{0, true, 0}, {3, true, 3}, {0x40000001, true, 1}, {0x80000002, true, 2},
                 {0xC0000003, true, 3}, {4, false, 0}, {0x20000000, false, 0}};
    for (const auto& c : cases) {
        RecordingUi ui;
        CBackupDecrypter d;
        const bool ok = Parse(d, KeybagRecord("TYPE", BigEndian32(c.type)));
        EXPECT_EQ(ok, c.ok) << c.type;
        if (c.ok) EXPECT_EQ(d.m_keybagType, c.stored) << c.type;
        else EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Invalid keybag type."});
    }
}

TEST(Keybag, DamagedDataIsRefused) {
    // The huge length guards the bounds check against overflow: in 32 bits, 8 + 0xFFFFFFFF wraps
    // round to 7 and would look as if it fitted. The WPKY case has a 40-byte value, so the absent
    // UUID is what it fails on.
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"wrap length", KeybagRecord("WRAP", std::string(2, '\0')), "Invalid keybag wrap length."},
        {"class before uuid", Header() + KeybagRecord("CLAS", BigEndian32(1)), "UUID of keybag class not set."},
        {"wpky before uuid", KeybagRecord("WPKY", std::string(40, 'k')), "UUID of keybag class not set."},
        // A record that claims more bytes than the data holds.
        {"overlong record", Header() + std::string("SALT") + BigEndian32(1000) + "short", "Invalid keybag data."},
        {"huge length", std::string("UUID") + BigEndian32(0xFFFFFFFF) + "x", "Invalid keybag data."},
    };
    for (const auto& c : cases) {
        RecordingUi ui;
        CBackupDecrypter d;
        EXPECT_FALSE(Parse(d, c.bytes)) << c.name;
        EXPECT_EQ(ui.Texts(), std::vector<wxString>{c.message}) << c.name;
        // Stops here if nothing was recorded, because the next line reads the first message.
        ASSERT_FALSE(ui.messages.empty());
        EXPECT_EQ(ui.messages[0].caption, "Message");
    }
}

TEST(Keybag, FinalBareHeaderIsNotRead) {
    RecordingUi ui;
    CBackupDecrypter d;
    // The last record is a header of exactly 8 bytes with no value.
    ASSERT_TRUE(Parse(d, Header() + "SALT" + BigEndian32(0)));
    // Just the four records of Header() are kept; the empty SALT leaves no entry, and parsing
    // still succeeds. A record is read only while more than 8 bytes remain.
    EXPECT_EQ(d.m_entries.size(), 4u);
    // A trailing fragment shorter than a header is ignored too.
    CBackupDecrypter e;
    ASSERT_TRUE(Parse(e, Header() + "SAL"));
    EXPECT_EQ(e.m_entries.size(), 4u);
}

TEST(Keybag, RightPasswordUnwrapsPasswordClassesOnly) {
    RecordingUi ui;
    const FixtureKeybag kb = MakeKeybag("secret");
    CBackupDecrypter d;
    ASSERT_TRUE(Parse(d, kb.bytes));
    ASSERT_TRUE(d.UnlockKeybag("secret"));
    EXPECT_TRUE(d.m_unlocked);
    for (const auto& cls : d.m_classKeys) {
        // Unlocking adds the unwrapped key to its class as a further entry tagged KEY. Class 4
        // isn't wrapped with the password, so it must stay without one.
        const KeybagEntry* key = cls.Find("KEY", 3);
        if (cls.classNumber == 4) {
            EXPECT_EQ(key, nullptr);
            continue;
        }
        ASSERT_NE(key, nullptr) << cls.classNumber;
        // The three letters are stored in a four-byte tag filled up with a zero. The explicit
        // length is needed, as a string built from the literal alone would end at that zero.
        EXPECT_EQ(std::string(key->tag, 4), std::string("KEY\0", 4));
        EXPECT_EQ(std::string(key->data.begin(), key->data.end()), kb.Class(cls.classNumber)->key);
    }
    // The password key is wiped once the class keys are out.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(d.m_key), 32), std::string(32, '\0'));
    EXPECT_TRUE(ui.messages.empty());
}

// The password differs in one capital letter. UnlockKeybag itself says nothing about a wrong
// password; the message comes from RunKeybagPasswordPrompt, which would otherwise report it twice.
TEST(Keybag, WrongPasswordFailsSilentlyAndAddsNoKeys) {
    RecordingUi ui;
    const FixtureKeybag kb = MakeKeybag("secret");
    CBackupDecrypter d;
    ASSERT_TRUE(Parse(d, kb.bytes));
    EXPECT_FALSE(d.UnlockKeybag("Secret"));
    EXPECT_FALSE(d.m_unlocked);
    for (const auto& cls : d.m_classKeys) EXPECT_EQ(cls.Find("KEY", 3), nullptr);
    EXPECT_TRUE(ui.messages.empty());
}

// A keybag that holds no class the password wraps, or one whose wrapped key can't be one, must
// not unlock with the right password or any other; a whole keybag can.
TEST(Keybag, OnlyAKeybagWithWrappedClassKeysUnlocks) {
    // One recorder covers all the cases, so the check at the end means that neither parsing, nor
    // KeybagCanUnlock, nor a failed unlock shows a message.
    RecordingUi ui;
    const FixtureKeybag kb = MakeKeybag("secret");
    const struct {
        KeybagDamage damage;
        bool canUnlock;
    } cases[] = {{KeybagDamage::None, true},
                 {KeybagDamage::NoSalt, false},
                 {KeybagDamage::NoIter, false},
                 {KeybagDamage::NoPasswordClass, false},
                 {KeybagDamage::NoWrappedKey, false},
                 {KeybagDamage::ShortWrappedKey, false}};
    for (const auto& c : cases) {
        CBackupDecrypter d;
        ASSERT_TRUE(Parse(d, DamagedKeybagBytes(kb, c.damage))) << int(c.damage);
        EXPECT_EQ(d.KeybagCanUnlock(), c.canUnlock) << int(c.damage);
        // Without a salt or an iteration count, deriving the key reports "No SALT value found.",
        // which would break the check for silence at the end.
        if (c.damage == KeybagDamage::NoSalt || c.damage == KeybagDamage::NoIter) continue;
        for (const char* password : {"secret", "anything"}) {
            EXPECT_EQ(d.UnlockKeybag(password), c.canUnlock && std::strcmp(password, "secret") == 0)
                << int(c.damage) << " " << password;
            EXPECT_EQ(d.m_unlocked, c.canUnlock && std::strcmp(password, "secret") == 0) << int(c.damage);
        }
    }
    EXPECT_TRUE(ui.messages.empty());
}

// Wrapping adds 8 bytes to a 32-byte key, which gives 40. Class 2 is asymmetric and puts another
// 32 bytes in front, hence 72.
TEST(Keybag, FileKeysUnwrapForEachClassKind) {
    RecordingUi ui;
    const FixtureKeybag kb = MakeKeybag("secret");
    CBackupDecrypter d;
    ASSERT_TRUE(Parse(d, kb.bytes));
    ASSERT_TRUE(d.UnlockKeybag("secret"));
    for (uint32_t cls : {1u, 2u, 3u}) {
        const std::string fileKey = FixtureBytes("file key " + std::to_string(cls), 32);
        const std::string wrapped = WrapFileKey(kb, cls, fileKey);
        EXPECT_EQ(wrapped.size(), cls == 2 ? 72u : 40u);
        unsigned char out[32] = {};
        ASSERT_TRUE(d.UnwrapFileKey(cls, U(wrapped), uint32_t(wrapped.size()), out)) << cls;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 32), fileKey) << cls;
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST(Keybag, FileKeyFailures) {
    const FixtureKeybag kb = MakeKeybag("secret");
    CBackupDecrypter d;
    {
        // This recorder ends with its block, so that each case below starts with an empty list of
        // messages.
        RecordingUi quiet;
        ASSERT_TRUE(Parse(d, kb.bytes));
        ASSERT_TRUE(d.UnlockKeybag("secret"));
    }
    const std::string key40 = WrapFileKey(kb, 1, std::string(32, 'f'));
    const std::string key72 = WrapFileKey(kb, 2, std::string(32, 'f'));
    std::string corrupt = key40;
    // A single flipped bit has to make the unwrap fail, not deliver a wrong key.
    corrupt[10] ^= 1;
    // The cases follow the lookups in turn: a class that isn't in the keybag, class 4 which is
    // there but has no unwrapped key, lengths that don't suit the class, and damaged data. The
    // last one keeps the 32 leading bytes intact and damages the 40 behind them, so the asymmetric
    // path gets as far as its final unwrap.
    struct Case {
        uint32_t cls;
        std::string wrapped;
        const char* message;
    } cases[] = {
        {9, key40, "Key class not found."},
        {4, key40, "Unwrapped key not found."},
        {1, key40.substr(0, 32), "Unknown key length 32."},
        {2, key40, "Wrong key length:40"},
        {1, corrupt, "Can't unwrap key."},
        {2, key72.substr(0, 32) + corrupt, "Can't unwrap key."},
    };
    // The same decrypter serves all the cases, so a failed unwrap must not disturb the keys it
    // holds.
    for (const auto& c : cases) {
        RecordingUi ui;
        unsigned char out[32] = {};
        EXPECT_FALSE(d.UnwrapFileKey(c.cls, U(c.wrapped), uint32_t(c.wrapped.size()), out)) << c.message;
        EXPECT_EQ(ui.Texts(), std::vector<wxString>{c.message});
    }
}

TEST(Keybag, AsymmetricNeedsItsPublicKey) {
    FixtureKeybag kb = MakeKeybag("secret");
    // Wrapped with the intact keybag, so that the public key is the one thing wrong when the file
    // key is unwrapped below.
    const std::string wrapped = WrapFileKey(kb, 2, std::string(32, 'f'));
    for (const char* which : {"missing", "short"}) {
        FixtureKeybag changed = kb;
        changed.classes[1].publicKey = std::string(which) == "short" ? std::string(31, 'p') : std::string();
        SerializeKeybag(changed);
        RecordingUi ui;
        CBackupDecrypter d;
        ASSERT_TRUE(Parse(d, changed.bytes));
        // Unlocking still succeeds, because the public key is first needed for a file key. A
        // length of 31 is one byte short.
        ASSERT_TRUE(d.UnlockKeybag("secret"));
        unsigned char out[32];
        EXPECT_FALSE(d.UnwrapFileKey(2, U(wrapped), 72, out));
        EXPECT_EQ(ui.Texts(), std::vector<wxString>{std::string(which) == "short" ? "Unknown PBKY length 31."
                                                                                   : "Public key not found."});
    }
}

TEST(Keybag, VersionTwoTreatsKeyTypeOneAsSymmetric) {
    RecordingUi ui;
    const FixtureKeybag kb = MakeKeybag("secret", 10, 2);
    CBackupDecrypter d;
    ASSERT_TRUE(Parse(d, kb.bytes));
    ASSERT_TRUE(d.UnlockKeybag("secret"));
    const std::string wrapped = WrapFileKey(kb, 2, std::string(32, 'g'));
    // In a version 2 keybag class 2 takes the symmetric path: its wrapped key has 40 bytes, not
    // the 72 seen in the tests above.
    ASSERT_EQ(wrapped.size(), 40u);
    unsigned char out[32];
    ASSERT_TRUE(d.UnwrapFileKey(2, U(wrapped), 40, out));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 32), std::string(32, 'g'));
}

// An iteration count of 0 is treated like a missing one, whereas a value that isn't four bytes
// long or is too high is called invalid. The limit keeps a damaged count from running the
// derivation for a very long time. SALT and ITER are also found when they follow a class section.
TEST(Keybag, DerivationRules) {
    const std::string classes = KeybagRecord("UUID", "c") + KeybagRecord("CLAS", BigEndian32(1));
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;  // null: derivation succeeds
    } cases[] = {
        {"no salt", Header() + KeybagRecord("ITER", BigEndian32(5)), "No SALT value found."},
        {"no iter", Header() + KeybagRecord("SALT", "s"), "No SALT value found."},
        {"iter 0", Header() + KeybagRecord("SALT", "s") + KeybagRecord("ITER", BigEndian32(0)), "No SALT value found."},
        {"iter length", Header() + KeybagRecord("SALT", "s") + KeybagRecord("ITER", "\x01\x02"), "Invalid ITER value."},
        {"iter too high", Header() + KeybagRecord("SALT", "s") + KeybagRecord("ITER", BigEndian32(0xFFFFFFFF)),
         "Invalid ITER value."},
        {"ceiling", Header() + KeybagRecord("SALT", "s") + KeybagRecord("ITER", BigEndian32(10000001)),
         "Invalid ITER value."},
        {"in class section", Header() + classes + KeybagRecord("SALT", "s") + KeybagRecord("ITER", BigEndian32(3)),
         nullptr},
    };
    for (const auto& c : cases) {
        RecordingUi ui;
        CBackupDecrypter d;
        // Parsing accepts all of these keybags; salt and count are judged only when the key is
        // derived.
        ASSERT_TRUE(Parse(d, c.bytes)) << c.name;
        EXPECT_EQ(d.DeriveKeybagKey("pw"), c.message == nullptr) << c.name;
        if (c.message) EXPECT_EQ(ui.Texts(), std::vector<wxString>{c.message}) << c.name;
        else EXPECT_TRUE(ui.messages.empty()) << c.name;
    }
}

TEST(Keybag, LaterSaltWins) {
    RecordingUi ui;
    FixtureKeybag kb = MakeKeybag("pw");
    // An earlier SALT before the real one is passed over.
    const std::string bytes = KeybagRecord("SALT", "old salt") + kb.bytes;
    // The two salts lead to different keys, so a successful unlock shows that the later one was
    // used.
    CBackupDecrypter d;
    ASSERT_TRUE(Parse(d, bytes));
    EXPECT_TRUE(d.UnlockKeybag("pw"));
}

TEST(Keybag, PromptRetriesAndCancels) {
    const FixtureKeybag kb = MakeKeybag("right");
    {
        RecordingUi ui;
        // Answers are handed out in order, one per prompt; an empty optional stands for Cancel.
        ui.passwords = {wxString("wrong"), wxString("right")};
        CBackupDecrypter d;
        ASSERT_TRUE(Parse(d, kb.bytes));
        EXPECT_TRUE(d.RunKeybagPasswordPrompt());
        EXPECT_TRUE(d.m_unlocked);
        EXPECT_EQ(ui.passwordPrompts.size(), 2u);
        EXPECT_EQ(ui.passwordPrompts[0],
                  "This backup is password protected.\nPlease enter the password to decrypt it.\n\nNOTICE: To "
                  "protect your privacy and security, \nwe recommend you DON'T enter the password when \nusing a "
                  "public computer.");
        EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Invalid password, please enter again."});
    }
    {
        RecordingUi ui;
        ui.passwords = {wxString("wrong"), std::nullopt};
        CBackupDecrypter d;
        ASSERT_TRUE(Parse(d, kb.bytes));
        EXPECT_FALSE(d.RunKeybagPasswordPrompt());
        EXPECT_FALSE(d.m_unlocked);
        EXPECT_EQ(ui.passwordPrompts.size(), 2u);
        // The one message is for the wrong password. Cancelling adds none.
        EXPECT_EQ(ui.messages.size(), 1u);
    }
    {
        // A password outside ASCII is taken as UTF-8.
        FixtureKeybag utf = MakeKeybag("p\xc3\xa4ss");
        RecordingUi ui;
        // The password has four characters but five bytes, since the second one takes two in
        // UTF-8. The key is derived from those five bytes, so another encoding would not unlock
        // the keybag.
        ui.passwords = {wxString::FromUTF8("p\xc3\xa4ss")};
        CBackupDecrypter d;
        ASSERT_TRUE(Parse(d, utf.bytes));
        EXPECT_TRUE(d.RunKeybagPasswordPrompt());
    }
}

TEST(Keybag, CopyOwnsItsData) {
    RecordingUi ui;
    const FixtureKeybag kb = MakeKeybag("secret");
    auto d = std::make_unique<CBackupDecrypter>();
    ASSERT_TRUE(Parse(*d, kb.bytes));
    ASSERT_TRUE(d->UnlockKeybag("secret"));
    CBackupDecrypter copy(*d);
    // The original is destroyed before the copy is used; a copy that shared its key data would now
    // point to freed memory.
    d.reset();
    EXPECT_TRUE(copy.m_unlocked);
    const std::string wrapped = WrapFileKey(kb, 3, std::string(32, 'c'));
    unsigned char out[32];
    EXPECT_TRUE(copy.UnwrapFileKey(3, U(wrapped), 40, out));
}

TEST(OldBackup, PasswordCheckRetriesAndKeepsTheBackupKey) {
    const std::string backupKey = FixtureBytes("backup key", 32);
    const wxMemoryBuffer auth = Buffer(MakeAuthData("pass", backupKey));
    RecordingUi ui;
    ui.passwords = {wxString("nope"), wxString("pass")};
    CBackupDecrypter d;
    wxString error;
    ASSERT_TRUE(UnlockOldBackup(d, "iPhone (1/2/10 10:00)", auth, error));
    EXPECT_TRUE(error.empty());
    // Here m_key is the result and must survive, unlike in the keybag path, which wipes it once
    // the class keys are out.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(d.m_key), 32), backupKey);
    ASSERT_EQ(ui.passwordPrompts.size(), 2u);
    EXPECT_EQ(ui.passwordPrompts[0],
              "Below backup is password protected and from iOS 3.x:\niPhone (1/2/10 10:00)\n\nPlease enter the "
              "password to browse it.\n\n\nNOTICE: To protect your privacy and security, \nwe recommend you "
              "DON'T enter the password when using a public computer.\n");
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Invalid password, please enter again."});
    // The flag belongs to the keybag path and stays false even though the password was right.
    EXPECT_FALSE(d.m_unlocked);
}

TEST(OldBackup, CancelAndDamagedAuthData) {
    const std::string good = MakeAuthData("pass", FixtureBytes("backup key", 32));
    {
        RecordingUi ui;
        // No answer is queued, which counts as cancelling. The error text keeps its earlier value,
        // so a caller can tell a cancel from damaged data.
        CBackupDecrypter d;
        wxString error = "before";
        EXPECT_FALSE(UnlockOldBackup(d, "x", Buffer(good), error));
        EXPECT_EQ(error, "before");
        EXPECT_TRUE(ui.messages.empty());
    }
    // Cuts at 72 bytes, one byte before the end, at nothing and at 10 bytes. The right password is
    // queued each time, so the refusal can come only from the data.
    for (const std::string& bad : {good.substr(0, 24 + 48), good.substr(0, good.size() - 1), std::string(),
                                   good.substr(0, 10)}) {
        RecordingUi ui;
        ui.passwords = {wxString("pass")};
        CBackupDecrypter d;
        wxString error;
        EXPECT_FALSE(UnlockOldBackup(d, "x", Buffer(bad), error)) << bad.size();
        EXPECT_FALSE(error.empty());
        // Refused before the password is asked.
        EXPECT_TRUE(ui.passwordPrompts.empty());
    }
}

TEST(OldBackup, BlobDecryptsAndHeaderErrorsAreNamed) {
    RecordingUi ui;
    CBackupDecrypter d;
    const std::string backupKey = FixtureBytes("backup key", 32);
    // Sets the key directly, in the place where UnlockOldBackup leaves it.
    std::memcpy(d.m_key, backupKey.data(), 32);
    const std::string plain = "<?xml version=\"1.0\"?><plist><dict/></plist>";
    const std::string blob = MakeOldBlob(backupKey, FixtureBytes("data key", 32), FixtureBytes("iv", 16), plain);
    std::vector<unsigned char> out(blob.size());
    ASSERT_TRUE(d.DecryptOldBlob(U(blob), blob.size(), out.data()));
    // The first 68 bytes of a blob are its header. The text has 43 bytes and fills three 16-byte
    // blocks, so 48 bytes are decrypted and the last of them holds the padding length, 5.
    const size_t plainLength = blob.size() - 68;
    // The padding stays in the output.
    EXPECT_EQ(std::string(out.begin(), out.begin() + plain.size()), plain);
    EXPECT_EQ(out[plainLength - 1], plainLength - plain.size());
    EXPECT_TRUE(ui.messages.empty());

    // The first two header fields are big-endian 16-bit numbers, so the bytes 00 43 are reported
    // as 67 and 02 00 as 512. The third case is one byte short of a header, and the fourth leaves
    // encrypted data that isn't a whole number of blocks.
    struct Case {
        std::string blob;
        const char* message;
    } cases[] = {
        {std::string("\x00\x43", 2) + blob.substr(2), "Wrong blob length [67]."},
        {blob.substr(0, 2) + std::string("\x02\x00", 2) + blob.substr(4), "Wrong magic [512]."},
        {blob.substr(0, 67), "Invalid file header."},
        {blob.substr(0, blob.size() - 3), "The encrypted data is truncated or damaged."},
    };
    for (const auto& c : cases) {
        RecordingUi bad;
        std::vector<unsigned char> o(c.blob.size() + 16);
        EXPECT_FALSE(d.DecryptOldBlob(U(c.blob), c.blob.size(), o.data())) << c.message;
        EXPECT_EQ(bad.Texts(), std::vector<wxString>{c.message});
    }
}

TEST(Keybag, EveryTruncationIsSafe) {
    // A keybag cut anywhere parses what is whole, or is refused when a record is cut inside its
    // value; a right password unlocks it only while a class it wraps is whole, and a file key of
    // a whole class then unwraps right. Nothing reads past the data.
    const FixtureKeybag kb = MakeKeybag("secret");
    const std::string fileKey(32, 'f');
    const std::string wrapped = WrapFileKey(kb, 3, fileKey);
    std::vector<size_t> ends;  // where each record ends
    for (size_t p = 0; p + 8 <= kb.bytes.size();) {
        // Reads just the lowest byte of the big-endian length, which is enough while values stay
        // below 256 bytes. A 16-byte value gives a record of 8 + 16 = 24 bytes.
        p += 8 + uint32_t(uint8_t(kb.bytes[p + 7]));
        ends.push_back(p);
    }
    // Class 3 ends where the UUID record of class 4 starts. This relies on the fixture's text for
    // that UUID and on its class order; the next line catches a mismatch.
    const size_t class3End = kb.bytes.find(KeybagRecord("UUID", FixtureBytes("class uuid 4", 16)));
    ASSERT_NE(class3End, std::string::npos);
    for (size_t n = 0; n < kb.bytes.size(); ++n) {
        RecordingUi ui;
        const std::string cut = kb.bytes.substr(0, n);
        size_t whole = 0;  // the bytes of whole records in the cut
        for (size_t end : ends)
            if (end <= n) whole = end;
        CBackupDecrypter d;
        // For a record with a 4-byte value, cuts up to 8 bytes into it still parse, and cuts at 9
        // to 11 bytes are refused because the value has begun. A cut of 0 bytes parses as well.
        const bool parsed = d.ParseKeybag(U(cut), cut.size());
        // Up to 8 bytes after the last whole record are a header that is not read.
        EXPECT_EQ(parsed, n - whole <= 8) << n;
        if (!parsed) {
            EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Invalid keybag data."}) << n;
            continue;
        }
        // A failure here is expected while the salt, the count or the wrapped classes are still
        // cut off, and its messages aren't checked.
        if (!d.UnlockKeybag("secret")) continue;
        EXPECT_TRUE(d.m_unlocked) << n;
        unsigned char out[32];
        // The keybag may already unlock through class 1 or 2, so the key of class 3 is asked for
        // only once that class is complete.
        if (whole >= class3End) {
            ASSERT_TRUE(d.UnwrapFileKey(3, U(wrapped), 40, out)) << n;
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 32), fileKey) << n;
        }
    }
}
