/*
 * Builds a Manifest.db for tests in two stages. An MBFileSpec first becomes a libplist tree in
 * NSKeyedArchiver form, which is serialized to binary or XML; the builder keeps the binary form in
 * a row next to the domain, path and flags. Nothing touches the disk until Write, which creates
 * the database and inserts the collected rows in one transaction. File names come from HexFileId,
 * shared with the mbdb fixture, unless a row brings its own.
 */
#include "tests/support/ManifestDbFixture.h"

#include "tests/support/MbdbFixture.h"

#include <sqlite3.h>
#include <wx/filename.h>

#include <plist/plist.h>

#include <cstdlib>
#include <memory>

namespace testing_support {

namespace {

// plist_free releases a node together with its children, so owning the root is enough to free a
// whole tree.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};

plist_t Uid(uint64_t index) { return plist_new_uid(index); }

// The archive tree: $null, the MBFile dictionary, its path, its further objects, the class.
plist_t BuildTree(const MBFileSpec& spec) {
    // Objects refer to each other by their index in this array, so the first places are fixed: 0
    // is $null, 1 the file, 2 its path. UIDs 1 and 2 further down rely on that order. The array
    // owns what is appended, and the file dictionary is filled in later through its pointer.
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t file = plist_new_dict();
    plist_array_append_item(objects, file);
    plist_array_append_item(objects, plist_new_string(spec.relativePath.c_str()));

    // Returns the index the node has just been given, to be used as its UID. With only a digest
    // and a key in spec, the digest gets 3, the key 4, the MBFile class 5 and the key's class 6.
    auto addObject = [&](plist_t node) {
        plist_array_append_item(objects, node);
        return uint64_t(plist_array_get_size(objects) - 1);
    };
    // An index stays empty when spec lacks the object, and the key that would refer to it is then
    // left out of the file dictionary.
    std::optional<uint64_t> digest, attributes, target, key, keyClass;
    if (spec.digest) digest = addObject(plist_new_data(spec.digest->data(), spec.digest->size()));
    if (spec.extendedAttributes)
        attributes = addObject(plist_new_data(spec.extendedAttributes->data(), spec.extendedAttributes->size()));
    if (spec.target) target = addObject(plist_new_string(spec.target->c_str()));
    if (spec.encryptionKey) {
        plist_t wrapped = plist_new_dict();
        plist_dict_set_item(wrapped, "NS.data", plist_new_data(spec.encryptionKey->data(), spec.encryptionKey->size()));
        key = addObject(wrapped);
    }
    plist_t classes = plist_new_array();
    plist_array_append_item(classes, plist_new_string("MBFile"));
    plist_array_append_item(classes, plist_new_string("NSObject"));
    plist_t description = plist_new_dict();
    plist_dict_set_item(description, "$classes", classes);
    plist_dict_set_item(description, "$classname", plist_new_string("MBFile"));
    const uint64_t classIndex = addObject(description);
    if (key) {
        plist_t dataClasses = plist_new_array();
        plist_array_append_item(dataClasses, plist_new_string("NSMutableData"));
        plist_array_append_item(dataClasses, plist_new_string("NSData"));
        plist_array_append_item(dataClasses, plist_new_string("NSObject"));
        plist_t dataDescription = plist_new_dict();
        plist_dict_set_item(dataDescription, "$classes", dataClasses);
        plist_dict_set_item(dataDescription, "$classname", plist_new_string("NSMutableData"));
        keyClass = addObject(dataDescription);
        // The key object was appended before its class had an index, so its $class is added
        // afterwards.
        plist_dict_set_item(plist_array_get_item(objects, uint32_t(*key)), "$class", Uid(*keyClass));
    }

    plist_dict_set_item(file, "$class", Uid(classIndex));
    plist_dict_set_item(file, "Birth", plist_new_uint(spec.birthTime));
    if (digest) plist_dict_set_item(file, "Digest", Uid(*digest));
    if (key) plist_dict_set_item(file, "EncryptionKey", Uid(*key));
    if (attributes) plist_dict_set_item(file, "ExtendedAttributes", Uid(*attributes));
    if (spec.flagsKey) plist_dict_set_item(file, "Flags", plist_new_uint(0));
    plist_dict_set_item(file, "GroupID", plist_new_uint(spec.groupId));
    plist_dict_set_item(file, "InodeNumber", plist_new_uint(spec.inode));
    plist_dict_set_item(file, "LastModified", plist_new_uint(spec.modifiedTime));
    plist_dict_set_item(file, "LastStatusChange", plist_new_uint(spec.statusChangeTime));
    plist_dict_set_item(file, "Mode", plist_new_uint(spec.mode));
    if (spec.protectionClass) plist_dict_set_item(file, "ProtectionClass", plist_new_uint(uint64_t(*spec.protectionClass)));
    plist_dict_set_item(file, "RelativePath", Uid(2));
    plist_dict_set_item(file, "Size", plist_new_uint(spec.size));
    if (target) plist_dict_set_item(file, "Target", Uid(*target));
    plist_dict_set_item(file, "UserID", plist_new_uint(spec.userId));

    plist_t top = plist_new_dict();
    // Reading starts here: root points at object 1, the MBFile dictionary.
    plist_dict_set_item(top, "root", Uid(1));
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "$version", plist_new_uint(100000));
    plist_dict_set_item(root, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(root, "$top", top);
    plist_dict_set_item(root, "$objects", objects);
    return root;
}

// The archive of spec written by libplist's plist_to_bin or plist_to_xml.
template <typename Write>
std::string Serialized(const MBFileSpec& spec, Write write) {
    // plist_t is a void pointer, hence unique_ptr<void>. The text or binary that write produces is
    // a separate buffer, freed by hand once it is copied.
    std::unique_ptr<void, PlistFree> root(BuildTree(spec));
    char* bytes = nullptr;
    uint32_t length = 0;
    write(root.get(), &bytes, &length);
    // If write yields nothing, bytes is still null and the result is an empty string.
    std::string out(bytes ? bytes : "", bytes ? length : 0);
    free(bytes);
    return out;
}
}  // namespace

std::string BuildMBFileArchive(const MBFileSpec& spec) {
    return Serialized(spec, [](plist_t root, char** bytes, uint32_t* length) { plist_to_bin(root, bytes, length); });
}

std::string BuildMBFileArchiveXml(const MBFileSpec& spec) {
    return Serialized(spec, [](plist_t root, char** text, uint32_t* length) { plist_to_xml(root, text, length); });
}

ManifestDbBuilder& ManifestDbBuilder::Add(const std::string& domain, const MBFileSpec& spec) {
    ManifestDbRow row;
    row.domain = domain;
    row.relativePath = spec.relativePath;
    // The top four bits of the mode give the kind of entry: 0x81A4 leaves 0x8000 and gets flags 1,
    // 0x41ED leaves 0x4000 and gets 2, and a link's 0xA000 gets 4. Other kinds count as files.
    const uint16_t kind = spec.mode & 0xF000;
    row.flags = kind == 0x4000 ? 2 : kind == 0xA000 ? 4 : 1;
    row.file = BuildMBFileArchive(spec);
    m_rows.push_back(std::move(row));
    return *this;
}

ManifestDbBuilder& ManifestDbBuilder::AddFile(const std::string& domain, const std::string& path, uint64_t size) {
    MBFileSpec spec;
    spec.relativePath = path;
    spec.size = size;
    // Filler of a SHA-1's length, not the digest of real content.
    spec.digest = std::string(20, '\x22');
    return Add(domain, spec);
}

ManifestDbBuilder& ManifestDbBuilder::AddFolder(const std::string& domain, const std::string& path) {
    MBFileSpec spec;
    spec.relativePath = path;
    // A directory with permissions 0755; Add derives the folder flag from it.
    spec.mode = 0x41ED;
    return Add(domain, spec);
}

// Stores the row unchanged, so its flags, name and archive need not agree with each other.
ManifestDbBuilder& ManifestDbBuilder::AddRow(const ManifestDbRow& row) {
    m_rows.push_back(row);
    return *this;
}

bool ManifestDbBuilder::Write(const wxString& path) const {
    // CREATE TABLE would fail on a database that already holds these tables.
    if (wxFileName::FileExists(path)) wxRemoveFile(path);
    sqlite3* db = nullptr;
    // BEGIN comes last, so the tables are already committed and the inserts share one transaction,
    // ended by COMMIT below. Once ok is false, the remaining steps are skipped except for the
    // clean-up.
    bool ok = sqlite3_open(path.utf8_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db,
                           "CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, "
                           "flags INTEGER, file BLOB);"
                           "CREATE INDEX FilesDomainIdx ON Files(domain);"
                           "CREATE INDEX FilesRelativePathIdx ON Files(relativePath);"
                           "CREATE INDEX FilesFlagsIdx ON Files(flags);"
                           "CREATE TABLE Properties (key TEXT PRIMARY KEY, value BLOB);"
                           "BEGIN",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO Files VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr) == SQLITE_OK;
    for (const auto& row : m_rows) {
        if (!ok) break;
        // A statement that has been stepped must be reset before it takes new values; on the first
        // row this changes nothing.
        sqlite3_reset(insert);
        // fileID is the primary key, so a second row with the same domain and path fails to insert
        // and Write returns false, unless one of them has a fileId of its own.
        const std::string id = row.fileId ? *row.fileId : HexFileId(row.domain, row.relativePath);
        // SQLITE_TRANSIENT makes SQLite copy the text, which matters for id: it is gone at the end
        // of this turn, while the binding remains.
        sqlite3_bind_text(insert, 1, id.data(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, row.domain.data(), int(row.domain.size()), SQLITE_TRANSIENT);
        if (row.nullPath)
            sqlite3_bind_null(insert, 3);
        else
            sqlite3_bind_text(insert, 3, row.relativePath.data(), int(row.relativePath.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 4, row.flags);
        sqlite3_bind_blob(insert, 5, row.file.data(), int(row.file.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(insert) == SQLITE_DONE;
    }
    // Must precede sqlite3_close, which refuses a connection that still has statements. A null
    // statement is accepted here.
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    // The close stands first so that it runs even when ok is false; a transaction still open is
    // then rolled back.
    return sqlite3_close(db) == SQLITE_OK && ok;
}

}  // namespace testing_support
