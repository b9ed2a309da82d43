/*
 * Reads and changes the files of a simulated device by sending one JSON command per call through
 * DeviceSimulator::Command. A query's result comes back as a base64 property list inside the JSON
 * reply; ReplyPlist turns it into a tree, and the calling function copies what it needs and frees
 * the tree. Changes only look for the success mark in the reply. A failed query looks like an
 * absent file or an empty list, so a test that must tell them apart needs another check.
 */
#include "tests/support/DeviceFiles.h"

#include "backup/Digest.h"

#include <openssl/evp.h>
#include <plist/plist.h>

#include <cstdlib>

namespace testing_support {

namespace {

// The "plist" field of a control reply, parsed; null when the command failed.
plist_t ReplyPlist(const std::string& reply) {
    // The reply is searched as text and not parsed as JSON, so the spacing in these marks must
    // match the simulator's output exactly.
    if (reply.find("\"ok\": true") == std::string::npos) return nullptr;
    const std::string marker = "\"plist\": \"";
    const size_t start = reply.find(marker);
    if (start == std::string::npos) return nullptr;
    const size_t from = start + marker.size();
    // Base64 contains no quotation mark, so the next one ends the value.
    const size_t end = reply.find('"', from);
    if (end == std::string::npos) return nullptr;
    const wxMemoryBuffer xml = Base64Decode(reply.data() + from, end - from);
    plist_t root = nullptr;
    // root stays null when the XML can't be parsed, which callers treat like a failed command.
    // Otherwise the caller owns the tree and must free it.
    plist_from_xml(static_cast<const char*>(xml.GetData()), uint32_t(xml.GetDataLen()), &root);
    return root;
}

// A null dict, a missing key and a value that isn't a string all give an empty text, so callers
// needn't check first. libplist allocates the string it hands out, so it is copied and then freed.
std::string Text(plist_t dict, const char* key) {
    plist_t node = dict ? plist_dict_get_item(dict, key) : nullptr;
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::string();
    char* value = nullptr;
    plist_get_string_val(node, &value);
    std::string text = value ? value : "";
    std::free(value);
    return text;
}

// Gives two JSON members without braces or a trailing comma; the caller supplies what surrounds
// them.
std::string Address(const std::string& udid, const std::string& root) {
    return "\"udid\": " + JsonString(udid) + ", \"root\": " + JsonString(root);
}

}  // namespace

SimulatedFile ReadSimulatedFile(DeviceSimulator& simulator, const std::string& udid, const std::string& root,
                                const std::string& path, bool withData) {
    SimulatedFile file;
    plist_t reply = ReplyPlist(simulator.Command("{\"cmd\": \"afc_read\", " + Address(udid, root) +
                                                 ", \"path\": " + JsonString(path) +
                                                 ", \"data\": " + (withData ? "true" : "false") + "}"));
    // Without a reply the default result stands: exists is false and the rest is empty or zero.
    if (!reply) return file;
    // The nodes taken from reply belong to it and are not freed one by one; the plist_free at the
    // end releases them all.
    plist_t exists = plist_dict_get_item(reply, "exists");
    uint8_t flag = 0;
    if (exists && plist_get_node_type(exists) == PLIST_BOOLEAN) plist_get_bool_val(exists, &flag);
    file.exists = flag != 0;
    file.type = Text(reply, "type");
    file.sha256 = Text(reply, "sha256");
    if (plist_t size = plist_dict_get_item(reply, "size"); size && plist_get_node_type(size) == PLIST_UINT)
        plist_get_uint_val(size, &file.size);
    if (plist_t data = plist_dict_get_item(reply, "data"); data && plist_get_node_type(data) == PLIST_DATA) {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(data, &bytes, &length);
        // The length is passed explicitly, so zero bytes inside the data are kept.
        file.data.assign(bytes ? bytes : "", size_t(length));
        std::free(bytes);
    }
    if (plist_t names = plist_dict_get_item(reply, "names"); names && plist_get_node_type(names) == PLIST_ARRAY)
        for (uint32_t i = 0; i < plist_array_get_size(names); ++i) {
            // name starts as null so that an entry that isn't a string still adds an empty name,
            // and names stays as long as the array.
            char* name = nullptr;
            plist_get_string_val(plist_array_get_item(names, i), &name);
            file.names.push_back(name ? name : "");
            std::free(name);
        }
    plist_free(reply);
    return file;
}

// entryJson goes into the command as it is, while the other arguments are quoted by JsonString.
// Plain text must therefore arrive with its own JSON quotes, and without raw line breaks, since a
// line break ends a command.
bool WriteSimulatedFile(DeviceSimulator& simulator, const std::string& udid, const std::string& root,
                        const std::string& path, const std::string& entryJson) {
    const std::string reply = simulator.Command("{\"cmd\": \"afc_write\", " + Address(udid, root) +
                                                ", \"path\": " + JsonString(path) + ", \"entry\": " + entryJson + "}");
    return reply.find("\"ok\": true") != std::string::npos;
}

// The paths keep the order of the reply; nothing is sorted here.
std::vector<std::string> ListSimulatedFiles(DeviceSimulator& simulator, const std::string& udid,
                                            const std::string& root) {
    std::vector<std::string> paths;
    plist_t reply = ReplyPlist(simulator.Command("{\"cmd\": \"afc_list\", " + Address(udid, root) + "}"));
    plist_t entries = reply ? plist_dict_get_item(reply, "entries") : nullptr;
    if (entries && plist_get_node_type(entries) == PLIST_ARRAY)
        for (uint32_t i = 0; i < plist_array_get_size(entries); ++i)
            paths.push_back(Text(plist_array_get_item(entries, i), "path"));
    if (reply) plist_free(reply);
    return paths;
}

size_t OpenSimulatedHandles(DeviceSimulator& simulator, const std::string& udid) {
    plist_t reply = ReplyPlist(simulator.Command("{\"cmd\": \"afc_handles\", \"udid\": " + JsonString(udid) + "}"));
    plist_t handles = reply ? plist_dict_get_item(reply, "handles") : nullptr;
    // Zero can also mean that the command failed, for instance for a device that isn't plugged in.
    const size_t count = handles && plist_get_node_type(handles) == PLIST_ARRAY ? plist_array_get_size(handles) : 0;
    if (reply) plist_free(reply);
    return count;
}

std::vector<BackedUpItem> SimulatedBackupContent(DeviceSimulator& simulator, const std::string& udid) {
    std::vector<BackedUpItem> items;
    plist_t reply = ReplyPlist(simulator.Command("{\"cmd\": \"backup_content\", \"udid\": " + JsonString(udid) + "}"));
    plist_t entries = reply ? plist_dict_get_item(reply, "entries") : nullptr;
    if (entries && plist_get_node_type(entries) == PLIST_ARRAY)
        for (uint32_t i = 0; i < plist_array_get_size(entries); ++i) {
            plist_t entry = plist_array_get_item(entries, i);
            // A new item for each entry, so that a size or class missing from one entry stays 0
            // instead of keeping the previous one's value.
            BackedUpItem item;
            item.domain = Text(entry, "domain");
            item.path = Text(entry, "path");
            item.type = Text(entry, "type");
            item.fileId = Text(entry, "file_id");
            item.sha256 = Text(entry, "sha256");
            item.target = Text(entry, "target");
            if (plist_t size = plist_dict_get_item(entry, "size"); size && plist_get_node_type(size) == PLIST_UINT)
                plist_get_uint_val(size, &item.size);
            if (plist_t cls = plist_dict_get_item(entry, "class"); cls && plist_get_node_type(cls) == PLIST_UINT)
                plist_get_uint_val(cls, &item.protectionClass);
            items.push_back(item);
        }
    if (reply) plist_free(reply);
    return items;
}

// Like WriteSimulatedFile it inserts entryJson unquoted, so "null" reaches the simulator as a JSON
// null and not as a text.
bool ChangeSimulatedBackupFile(DeviceSimulator& simulator, const std::string& udid, const std::string& domain,
                               const std::string& path, const std::string& entryJson) {
    const std::string reply = simulator.Command("{\"cmd\": \"backup_change\", \"udid\": " + JsonString(udid) +
                                                ", \"domain\": " + JsonString(domain) + ", \"path\": " +
                                                JsonString(path) + ", \"entry\": " + entryJson + "}");
    return reply.find("\"ok\": true") != std::string::npos;
}

// Each byte becomes two lower-case digits with its leading zero kept: 0x0A gives "0a", and the 32
// bytes of a digest give 64 characters. The case matters when the result is compared as text.
std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

}  // namespace testing_support
