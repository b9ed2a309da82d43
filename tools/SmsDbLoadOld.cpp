// Loading an sms.db of iOS 3 to 5 into the records of the newer schema: SMS and MMS
// conversations (msg_group, group_member, message, msg_pieces with their files under
// Library/SMS/Parts/) and, in iOS 5, iMessage conversations (madrid_chat, madrid_attachment).
// What the old schema lacks is made up: GUIDs, handle and chat numbers, chat identifiers, account
// texts, an attributedBody for pictures, and attachment paths in the newer folder layout.

#include "tools/SmsDb.h"

#include "backup/BackupRecords.h"
#include "backup/PlistXml.h"
#include "backup/TextHelpers.h"
#include "backup/TypedStream.h"
#include "tools/SmsDbReading.h"
#include "tools/SmsMergeIndex.h"

#include <openssl/rand.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <random>
#include <unordered_map>
#include <unordered_set>

namespace {

// OldLoad turns the older tables into the same handle, chat, message and attachment records that
// the newer reader makes. ReadOld runs it in a fixed order: handles go before chats, because chats
// and messages look up their handle numbers in the model, and the SMS tables go before the
// iMessage ones. A chat is filled with its messages, and a message with its attachments, before
// KeepChat takes the chat. The number counters, the made-up account GUID and the index of part
// files are shared through one load. The functions after it make GUIDs, type names and the
// attributedBody of a picture.
const char kReplacement[] = "\xef\xbf\xbc";  // U+FFFC, where an attachment stands in a text

// The "in (…)" lists of iMessage attachments stay well below SQLite's variable limit.
constexpr size_t kGuidsPerQuery = 500;
// Unix seconds whose milliseconds a 64-bit count holds with room to spare.
constexpr int64_t kMaxUnixSeconds = 9000000000000000LL;

// Bytes 0 to 199 and 236 to 307 of the picture's attributedBody; the guid goes between them.
const unsigned char kImageBodyHead[200] = {
    0x04, 0x0B, 0x73, 0x74, 0x72, 0x65, 0x61, 0x6D, 0x74, 0x79, 0x70, 0x65, 0x64, 0x81, 0xE8, 0x03, 0x84, 0x01, 0x40,
    0x84, 0x84, 0x84, 0x19, 0x4E, 0x53, 0x4D, 0x75, 0x74, 0x61, 0x62, 0x6C, 0x65, 0x41, 0x74, 0x74, 0x72, 0x69, 0x62,
    0x75, 0x74, 0x65, 0x64, 0x53, 0x74, 0x72, 0x69, 0x6E, 0x67, 0x00, 0x84, 0x84, 0x12, 0x4E, 0x53, 0x41, 0x74, 0x74,
    0x72, 0x69, 0x62, 0x75, 0x74, 0x65, 0x64, 0x53, 0x74, 0x72, 0x69, 0x6E, 0x67, 0x00, 0x84, 0x84, 0x08, 0x4E, 0x53,
    0x4F, 0x62, 0x6A, 0x65, 0x63, 0x74, 0x00, 0x85, 0x92, 0x84, 0x84, 0x84, 0x0F, 0x4E, 0x53, 0x4D, 0x75, 0x74, 0x61,
    0x62, 0x6C, 0x65, 0x53, 0x74, 0x72, 0x69, 0x6E, 0x67, 0x01, 0x84, 0x84, 0x08, 0x4E, 0x53, 0x53, 0x74, 0x72, 0x69,
    0x6E, 0x67, 0x01, 0x95, 0x84, 0x01, 0x2B, 0x03, 0xEF, 0xBF, 0xBC, 0x86, 0x84, 0x02, 0x69, 0x49, 0x01, 0x01, 0x92,
    0x84, 0x84, 0x84, 0x0C, 0x4E, 0x53, 0x44, 0x69, 0x63, 0x74, 0x69, 0x6F, 0x6E, 0x61, 0x72, 0x79, 0x00, 0x95, 0x84,
    0x01, 0x69, 0x02, 0x92, 0x84, 0x98, 0x98, 0x22, 0x5F, 0x5F, 0x6B, 0x49, 0x4D, 0x46, 0x69, 0x6C, 0x65, 0x54, 0x72,
    0x61, 0x6E, 0x73, 0x66, 0x65, 0x72, 0x47, 0x55, 0x49, 0x44, 0x41, 0x74, 0x74, 0x72, 0x69, 0x62, 0x75, 0x74, 0x65,
    0x4E, 0x61, 0x6D, 0x65, 0x86, 0x92, 0x84, 0x98, 0x98, 0x24};
const unsigned char kImageBodyTail[72] = {
    0x86, 0x92, 0x84, 0x98, 0x98, 0x1D, 0x5F, 0x5F, 0x6B, 0x49, 0x4D, 0x4D, 0x65, 0x73, 0x73, 0x61, 0x67, 0x65,
    0x50, 0x61, 0x72, 0x74, 0x41, 0x74, 0x74, 0x72, 0x69, 0x62, 0x75, 0x74, 0x65, 0x4E, 0x61, 0x6D, 0x65, 0x86,
    0x92, 0x84, 0x84, 0x84, 0x08, 0x4E, 0x53, 0x4E, 0x75, 0x6D, 0x62, 0x65, 0x72, 0x00, 0x84, 0x84, 0x07, 0x4E,
    0x53, 0x56, 0x61, 0x6C, 0x75, 0x65, 0x00, 0x95, 0x84, 0x01, 0x2A, 0x84, 0x9B, 0x9B, 0x00, 0x86, 0x86, 0x86};

// The length is passed along, so a zero character inside the text does not cut it short.
std::string Utf8(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

// A text shorter than the prefix simply compares unequal.
bool StartsWith(const std::string& text, const char* prefix) { return text.compare(0, strlen(prefix), prefix) == 0; }

// An e-mail address keeps no uncanonicalized form.
std::string Uncanonicalized(const std::string& address) {
    const size_t at = address.find('@');
    return at != std::string::npos && at >= 1 ? std::string() : address;
}

// Changes ASCII letters only, so the bytes of other UTF-8 characters stay intact and the locale
// plays no part.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// The strings of the first array of a participants property list; none when it is no plist.
std::vector<std::string> Participants(const std::string& blob) {
    std::vector<std::string> names;
    if (blob.empty()) return names;
    CPlistXml plist;
    const char* xml = plist.LoadFromBuffer(blob.data(), blob.size());
    if (!xml) return names;
    tinyxml2::XMLDocument document;
    if (document.Parse(xml) != tinyxml2::XML_SUCCESS) return names;
    tinyxml2::XMLElement* array = FindXmlElement(document, "array", "", 0);
    if (!array) return names;
    // GetText returns null for an empty element; that becomes an empty name, since a string must
    // not be built from a null pointer.
    for (tinyxml2::XMLElement* item = array->FirstChildElement("string"); item; item = item->NextSiblingElement("string"))
        names.push_back(DeviceTextUtf8(item->GetText() ? item->GetText() : ""));
    return names;
}

// The working state of a single load, made by ReadOld and gone when it returns. It borrows the
// loader and the model: handles are added to the model directly, while chats go through the
// loader's KeepChat. The two statements kept here are reused from group to group and from message
// to message.
struct OldLoad {
    SmsLoader& loader;
    CSMSDb& model;
    // One GUID for the whole load: the SMS chats carry it as account_id and their messages as
    // account_guid, which ties them to the same made-up account.
    std::string loadGuid = Utf8(MakeGuidString());
    // Runs on from the SMS handles to the iMessage handles, so the two services never share a
    // number.
    int64_t nextHandle = 1;
    // Chats come from msg_group and madrid_chat, whose own ROWIDs may coincide. One counter over
    // both gives each chat a number of its own.
    int64_t nextChat = 1;
    std::mt19937 random{uint32_t(std::time(nullptr))};
    // The MediaDomain Parts files by their name, the first in list order of each.
    std::unordered_map<std::string, int32_t> partFiles;
    // A separate flag, because a backup without part files leaves the map empty and would
    // otherwise be walked again for every part.
    bool partFilesIndexed = false;
    wxSQLite3Statement messages;  // prepared at their first use, run once per group or message
    wxSQLite3Statement pieces;

    explicit OldLoad(SmsLoader& l) : loader(l), model(l.model) {}

    // Joins two 32-bit draws into one 64-bit value and brings it into a range of 17 to 18 digits,
    // which fits a signed 64-bit number. The draws are held in 64 bits because a 32-bit value must
    // not be shifted by 32.
    int64_t MakeRandomChatNumber() {
        const uint64_t r1 = random();
        const uint64_t r2 = random();
        return int64_t(10000000000000000ULL + (((r1 << 32) | r2) % 989999999999999999ULL));
    }

    // FindSmsPartFile without a walk of the whole list per part.
    int32_t FindPartFile(const std::string& name) {
        // Names start with a slash, as in "/12-1.jpg". A second slash can come in with the content
        // location; the index holds only the last component of each path and could not match it,
        // so the backup's own search is used.
        if (name.find('/', 1) != std::string::npos) return model.m_pBackupInfo->FindSmsPartFile(wxString::FromUTF8(name));
        if (!partFilesIndexed) {
            partFilesIndexed = true;
            const BackupFileList& files = model.m_pBackupInfo->m_files;
            for (size_t i = 0; i < files.size(); ++i) {
                const CBackupFileInfo& entry = *files[i];
                if (entry.Domain() != wxS("MediaDomain")) continue;
                const std::string path = Utf8(entry.RelativePath());
                if (!StartsWith(path, "Library/SMS/Parts/")) continue;
                // The key keeps its leading slash: "Library/SMS/Parts/ab/01/12-1.jpg" is entered
                // as "/12-1.jpg". The path has passed the prefix test, so a slash is certain to be
                // found.
                partFiles.emplace(path.substr(path.rfind('/')), int32_t(i));
            }
        }
        const auto found = partFiles.find(name);
        return found == partFiles.end() ? -1 : found->second;
    }

    void AddHandle(const std::string& id, const std::string& country, const std::string& service, int64_t rowid) {
        SmsHandle handle;
        handle.ROWID = rowid;
        handle.id = id;
        handle.country = country;
        handle.service = service;
        handle.uncanonicalized_id = Uncanonicalized(id);
        model.m_handles.Add(handle);
    }

    // The service is part of the lookup: one address can have an SMS handle and an iMessage handle
    // with different numbers. Callers take a negative result as not found.
    int64_t HandleOf(const std::string& id, const char* service) {
        return model.FindHandle(id, service);
    }

    // Distinct applies to the pair, so an address stored under two countries comes twice and uses
    // two numbers.
    void SmsHandles() {
        wxSQLite3Statement members = loader.Prepare("select distinct address,country from group_member");
        for (wxSQLite3ResultSet rows = members.ExecuteQuery(); rows.NextRow();)
            AddHandle(SmsLoader::Text(rows, 0), SmsLoader::Text(rows, 1), "SMS", nextHandle++);
    }

    // Makes one chat for each group that has members. A single address with a type other than 1
    // becomes a direct chat named by that address, such as "SMS;-;12345". Anything else becomes a
    // group chat with a made-up room name, as no single address could name it.
    void SmsChats() {
        const std::string groupSql = "select ROWID,type from msg_group";
        const std::string memberSql = "select address from group_member where group_id=?";
        wxSQLite3Statement members = loader.Prepare(memberSql);
        wxSQLite3Statement groups = loader.Prepare(groupSql);
        for (wxSQLite3ResultSet rows = groups.ExecuteQuery(); rows.NextRow();) {
            const int64_t group = SmsLoader::Int64(rows, 0);
            const int type = rows.GetInt(1);
            SmsChat chat;
            chat.ROWID = nextChat++;
            loader.lastSql = memberSql;
            members.Reset();
            members.Bind(1, wxLongLong(group));
            std::vector<std::string> addresses;
            for (wxSQLite3ResultSet member = members.ExecuteQuery(); member.NextRow();) {
                addresses.push_back(SmsLoader::Text(member, 0));
                const int64_t handle = HandleOf(addresses.back(), "SMS");
                // A member without a handle is left out of handleIds but still counts in
                // addresses, which decide the kind of chat.
                if (handle >= 0) chat.handleIds.push_back(handle);
            }
            loader.lastSql = groupSql;
            // The chat number is already taken at this point, so a group without members leaves a
            // gap in the numbering.
            if (addresses.empty()) continue;
            if (addresses.size() == 1 && type != 1) {
                chat.style = 45;
                chat.guid = "SMS;-;" + addresses[0];
                chat.chat_identifier = addresses[0];
            } else {
                chat.style = 43;
                std::string room;
                // Draws again until the GUID is new to the model. Earlier groups are seen by this
                // test because each chat is kept before the next group is read.
                do {
                    room = "chat" + std::to_string(MakeRandomChatNumber());
                    chat.guid = "SMS;+;" + room;
                } while (model.HasChat(chat.guid));
                chat.chat_identifier = chat.room_name = room;
            }
            chat.state = 3;
            chat.account_id = loadGuid;
            chat.service_name = "SMS";
            chat.account_login = "E:";
            chat.group_id = Utf8(MakeGuidString());
            // Comes after style and service_name are set, since the messages are built from both.
            SmsMessages(chat, group);
            loader.lastSql = groupSql;
            loader.KeepChat(std::make_unique<SmsChat>(std::move(chat)));
        }
    }

    // One message per row of the group's messages. The member join repeats a message of a group
    // once per member; the repeats are the same message, kept once, with the handle of the
    // member who sent it (else of the first member).
    void SmsMessages(SmsChat& chat, int64_t group) {
        const std::string sql =
            "select message.ROWID,date,text,flags,replace,svc_center,subject,message.country,read,"
            "group_member.address,message.address from message,group_member where "
            "group_member.group_id=message.group_id and message.group_id=?";
        if (!messages.IsOk()) messages = loader.Prepare(sql);
        // Prepare sets lastSql for the first group only; for the later ones the statement exists
        // already and the text must be set here.
        loader.lastSql = sql;
        messages.Reset();
        messages.Bind(1, wxLongLong(group));
        // The fields are filled by position where a row is read, and that is why the column
        // numbers there are out of sequence. A field moved here must move there too.
        struct Row {
            int64_t rowid, date;
            std::string text, svcCenter, subject, country, member, address;
            int flags, replace;
            bool read;
        };
        std::vector<Row> rows;
        // Maps a message's ROWID to its place in rows, so a repeat finds the row kept first.
        std::unordered_map<int64_t, size_t> seen;
        for (wxSQLite3ResultSet result = messages.ExecuteQuery(); result.NextRow();) {
            Row row{SmsLoader::Int64(result, 0), SmsLoader::Int64(result, 1), SmsLoader::Text(result, 2),
                    SmsLoader::Text(result, 5),  SmsLoader::Text(result, 6),  SmsLoader::Text(result, 7),
                    SmsLoader::Text(result, 9),  SmsLoader::Text(result, 10), result.GetInt(3),
                    result.GetInt(4),            result.GetBool(8)};
            const auto known = seen.find(row.rowid);
            if (known == seen.end()) {
                seen.emplace(row.rowid, rows.size());
                rows.push_back(std::move(row));
            } else if (row.member == row.address) {
                // In a group of A and B, a message from B arrives once with member A and once with
                // member B. The first row is kept, and the second changes its member to B. If the
                // address matches no member, A stays.
                rows[known->second].member = row.member;
            }
        }
        // Messages are built only now, because any later repeat could still have changed the
        // member. Dates are multiplied by 1000: 1300000000 gives 1300000000000, and the largest
        // second count let through gives 9000000000000000000, which still fits in 64 bits.
        for (const Row& row : rows) {
            SmsMessage message;
            message.ROWID = row.rowid;
            message.guid = Utf8(MakeGuidString());
            message.text = row.text;
            message.replace = row.replace;
            message.service_center = row.svcCenter;
            message.subject = row.subject;
            message.country = row.country;
            message.handle_id = HandleOf(row.member, "SMS");
            message.version = 10;
            message.service = chat.service_name;
            message.account = "e:";
            message.account_guid = loadGuid;
            // Unix seconds here, -1 for none.
            message.date = row.date == -1 || row.date > kMaxUnixSeconds || row.date < -kMaxUnixSeconds
                               ? kInvalidSmsDate
                               : row.date * 1000;
            // The select brings no read time, so the message date serves for it.
            message.date_read = message.date;
            message.is_from_me = chat.style == 43 || row.flags == 3 || row.flags == 33 || row.flags == 129;
            message.is_read = row.read;
            // Among the flag values that mark an outgoing message, 33 is the one that gets an
            // error and is not counted as sent; 3 and 129 count as sent.
            if (message.is_from_me && row.flags == 33) {
                message.error = 22;
                message.is_sent = false;
            } else {
                message.is_sent = message.is_from_me;
            }
            SmsLoader::FollowLastDate(chat, message);
            // Can still extend the text and add attributedBody and attachments, so it runs before
            // the message joins the chat. It also moves lastSql to its own statement, which is why
            // that is set back afterwards.
            Pieces(message);
            loader.lastSql = sql;
            chat.messages.Add(message);
        }
    }

    // The parts are read in part_id order, and text and picture marks are appended as they come.
    // For a message whose own text is empty, the parts "Hi", a picture and "Bye" give "Hi",
    // U+FFFC, "Bye".
    void Pieces(SmsMessage& message) {
        const std::string sql =
            "select ROWID,data,part_id,preview_part,content_type,flags,content_id,content_loc from msg_pieces "
            "where message_id=? order by part_id";
        if (!pieces.IsOk()) pieces = loader.Prepare(sql);
        loader.lastSql = sql;
        pieces.Reset();
        pieces.Bind(1, wxLongLong(message.ROWID));
        for (wxSQLite3ResultSet rows = pieces.ExecuteQuery(); rows.NextRow();) {
            const std::string contentType = SmsLoader::Text(rows, 4);
            if (contentType == "text/plain") {
                message.text += SmsLoader::Text(rows, 1);
                continue;
            }
            // A picture's preview is a part of its own that names the part it previews; the
            // picture is the attachment, once.
            if (contentType.empty() || rows.GetInt(3, -1) != -1) continue;
            PartAttachment(message, rows.GetInt(2), contentType, SmsLoader::Text(rows, 7));
        }
    }

    // Rebuilds the file name from the message, the part and the extension of the content location:
    // message 12, part 1 and "IMG_5.jpg" give "/12-1.jpg". Without a dot the whole content
    // location is used as the extension. A part whose file is not in the backup changes nothing in
    // the message.
    void PartAttachment(SmsMessage& message, int partId, const std::string& contentType,
                        const std::string& contentLoc) {
        const size_t dot = contentLoc.rfind('.');
        const std::string name = "/" + std::to_string(message.ROWID) + "-" + std::to_string(partId) + "." +
                                 (dot == std::string::npos ? contentLoc : contentLoc.substr(dot + 1));
        const int32_t position = FindPartFile(name);
        if (position < 0) return;
        const CBackupFileInfo& entry = *model.m_pBackupInfo->m_files[size_t(position)];
        SmsAttachment attachment;
        // No ROWID of the newer attachment table exists for this record, and -1 marks that.
        attachment.ROWID = -1;
        attachment.guid = Utf8(MakeGuidString());
        const std::string path = Utf8(entry.RelativePath());
        const size_t slash = path.rfind('/');
        const std::string dir = ReplaceAllText(path.substr(0, slash), "/Parts/", "/Attachments/");
        const std::string file = path.substr(slash + 1);
        // Path and key describe the same place, once in device form and once as a backup key.
        // "Library/SMS/Parts/ab/01/12-1.jpg" goes to "Library/SMS/Attachments/ab/01/", then a
        // folder named by the new GUID, then "12-1.jpg". That folder keeps equally named parts of
        // different backups apart.
        attachment.filename = "~/" + dir + "/" + attachment.guid + "/" + file;
        attachment.backupKey = "MediaDomain/" + dir + "/" + attachment.guid + "/" + file;
        // Tested before the message is touched, so a refused part leaves neither its size nor a
        // picture mark behind.
        if (!IsAcceptableAttachmentKey(attachment.backupKey)) {
            ++model.m_refusedAttachments;
            return;
        }
        attachment.transfer_name = file;
        attachment.sourceFilePath = entry.DataPath();
        attachment.fileIndex = position;
        // Keeps the old "/Parts/" path, because the file still has to be found and extracted under
        // that key in the source.
        attachment.sourceKey = "MediaDomain/" + path;
        attachment.sourceBackup = model.m_pBackupInfo;
        attachment.sourceSize = int64_t(std::min<uint64_t>(entry.Size(), INT64_MAX));
        attachment.total_bytes = int32_t(uint32_t(entry.Size()));
        message.attachmentsSize = int64_t(std::min<uint64_t>(
            SaturatingAdd(uint64_t(message.attachmentsSize), uint64_t(attachment.sourceSize)), INT64_MAX));
        const size_t firstDot = file.find('.');
        // Lower case is needed for the lookup: "12-1.JPG" is searched as "jpg" and gives
        // "public.jpeg".
        attachment.uti = ExtensionToUti(firstDot == std::string::npos ? std::string() : Lower(file.substr(firstDot + 1)));
        attachment.mime_type = contentType;
        if (StartsWith(contentType, "image/")) {
            attachment.isImage = true;
            message.text += kReplacement;
            if (message.attributedBody.empty()) message.attributedBody = ImageAttributedBody(attachment.guid);
        }
        // Follows the message, so is_from_me has to be set before the parts are read.
        attachment.is_outgoing = message.is_from_me;
        message.attachments.Add(attachment);
    }

    // An identifier that starts with "chat" stands for a group, and its addresses come from the
    // participants list. Any other identifier is itself the address of the one other party.
    void IMessageHandles() {
        wxSQLite3Statement chats = loader.Prepare("select distinct chat_identifier,participants from madrid_chat");
        for (wxSQLite3ResultSet rows = chats.ExecuteQuery(); rows.NextRow();) {
            const std::string identifier = SmsLoader::Text(rows, 0);
            const std::vector<std::string> candidates =
                StartsWith(identifier, "chat") ? Participants(SmsLoader::Bytes(rows, 1)) : std::vector<std::string>{identifier};
            for (const std::string& candidate : candidates) {
                // The number is drawn before the lookup, so an address that is known already
                // leaves a gap.
                const int64_t number = nextHandle++;
                if (HandleOf(candidate, "iMessage") < 0) AddHandle(candidate, std::string(), "iMessage", number);
            }
        }
    }

    void IMessageChats() {
        const std::string sql =
            "select ROWID,style,state,account_id,properties,chat_identifier,room_name,account_login,participants "
            "from madrid_chat";
        wxSQLite3Statement chats = loader.Prepare(sql);
        for (wxSQLite3ResultSet rows = chats.ExecuteQuery(); rows.NextRow();) {
            SmsChat chat;
            chat.ROWID = nextChat++;
            const std::string ident = SmsLoader::Text(rows, 5);
            const bool group = StartsWith(ident, "chat");
            chat.guid = (group ? "iMessage;+;" : "iMessage;-;") + ident;
            for (const std::string& party : group ? Participants(SmsLoader::Bytes(rows, 8)) : std::vector<std::string>{ident}) {
                const int64_t handle = HandleOf(party, "iMessage");
                if (handle >= 0) chat.handleIds.push_back(handle);
            }
            chat.style = rows.GetInt(1);
            chat.state = rows.GetInt(2);
            chat.account_id = SmsLoader::Text(rows, 3);
            chat.chat_identifier = ident;
            chat.room_name = SmsLoader::Text(rows, 6);
            chat.account_login = SmsLoader::Text(rows, 7);
            chat.service_name = "iMessage";
            chat.group_id = Utf8(MakeGuidString());
            // Passes the ROWID stored in madrid_chat and not chat.ROWID, which was numbered afresh
            // and would select another row.
            IMessages(chat, SmsLoader::Int64(rows, 0), group);
            loader.lastSql = sql;
            loader.KeepChat(std::make_unique<SmsChat>(std::move(chat)));
        }
    }

    // The messages of madrid_chat row chatRow, matched by its identifier as stored (the model's
    // text of it may hold U+FFFD where the file holds other bytes).
    void IMessages(SmsChat& chat, int64_t chatRow, bool group) {
        // SMS and iMessage rows share the message table, and is_madrid=1 picks out the latter.
        // Group messages are matched by room name, direct ones by handle.
        const std::string sql =
            std::string(
                "select ROWID,date,text,flags,replace,svc_center,subject,country,headers,recipients,read,"
                "madrid_attributedBody,madrid_handle,madrid_guid,madrid_type,madrid_roomname,madrid_account,"
                "madrid_error,madrid_date_read,madrid_date_delivered,madrid_account_guid,madrid_flags,"
                "madrid_attachmentInfo from message where is_madrid=1") +
            (group ? " and madrid_roomname=" : " and madrid_handle=") +
            "(select chat_identifier from madrid_chat where ROWID=?)";
        // Prepared anew for each chat, because the column it compares depends on whether the chat
        // is a group.
        wxSQLite3Statement statement = loader.Prepare(sql);
        statement.Bind(1, wxLongLong(chatRow));
        for (wxSQLite3ResultSet rows = statement.ExecuteQuery(); rows.NextRow();) {
            SmsMessage message;
            message.ROWID = SmsLoader::Int64(rows, 0);
            message.guid = SmsLoader::Text(rows, 13);
            message.text = SmsLoader::Text(rows, 2);
            message.replace = rows.GetInt(4);
            message.service_center = SmsLoader::Text(rows, 5);
            message.subject = SmsLoader::Text(rows, 6);
            message.country = SmsLoader::Text(rows, 7);
            const std::string handle = SmsLoader::Text(rows, 12);
            // A row without a handle gets 0 and skips the lookup.
            message.handle_id = handle.empty() ? 0 : HandleOf(handle, "iMessage");
            message.version = 10;
            message.service = "iMessage";
            message.attributedBody = SmsLoader::Bytes(rows, 11);
            message.account = SmsLoader::Text(rows, 16);
            message.account_guid = SmsLoader::Text(rows, 20);
            message.error = rows.GetInt(17);
            // Unlike the SMS dates, these go through the loader, which determines their unit and
            // counts it for SettleDateScale.
            message.date = loader.MessageDate(rows, 1);
            message.date_read = loader.MessageDate(rows, 18);
            message.date_delivered = loader.MessageDate(rows, 19);
            const int flags = rows.GetInt(21);
            // Bit 15 is the sender; bits 12 and 13 (delivered, read) are set on received rows too
            // (12289 received and read, 4097 not yet read, 36869 sent).
            message.is_from_me = (flags & 0x8000) != 0;
            // Only the exact value 4097 is unread, so a sent row with 36869 counts as read.
            message.is_read = flags != 4097;
            message.is_sent = message.is_from_me && message.error == 0;
            SmsLoader::FollowLastDate(chat, message);
            const std::string info = SmsLoader::Bytes(rows, 22);
            // Runs its own queries and leaves lastSql on them, so the text of the message query is
            // set again after it.
            IMessageAttachments(message, info);
            loader.lastSql = sql;
            chat.messages.Add(message);
        }
    }

    // Takes every string found in the typed stream as a possible attachment GUID. A string that is
    // something else matches no attachment_guid and brings no row, so the strings need no sorting
    // out beforehand.
    void IMessageAttachments(SmsMessage& message, const std::string& info) {
        wxArrayString texts;
        ParseTypedStreamStrings(reinterpret_cast<const unsigned char*>(info.data()), int32_t(info.size()), texts);
        std::vector<std::string> guids;
        // A GUID repeated within one list would do no harm, but in two batches it would bring its
        // attachment twice. The vector beside the set keeps the order of first appearance.
        std::unordered_set<std::string> distinct;
        for (const wxString& text : texts) {
            std::string guid = Utf8(text);
            if (distinct.insert(guid).second) guids.push_back(std::move(guid));
        }
        // 1200 GUIDs are queried as 500, 500 and 200. With none the loop does not run, and no
        // empty list is ever built.
        for (size_t from = 0; from < guids.size(); from += kGuidsPerQuery) {
            const size_t count = std::min(kGuidsPerQuery, guids.size() - from);
            std::string sql =
                "select attachment_guid,created_date,start_Date,filename,uti_type,mime_type,transfer_state,is_incoming "
                "from madrid_attachment where attachment_guid in (";
            for (size_t i = 0; i < count; ++i) sql += i ? ",?" : "?";
            sql += ")";
            wxSQLite3Statement statement = loader.Prepare(sql);
            // SQLite numbers its parameters from 1 and each batch has its own statement, so the
            // index restarts while the GUID is taken from the batch's offset.
            for (size_t i = 0; i < count; ++i) statement.Bind(int(i + 1), guids[from + i].c_str());
            for (wxSQLite3ResultSet rows = statement.ExecuteQuery(); rows.NextRow();) {
                SmsAttachment attachment;
                attachment.ROWID = -1;
                attachment.guid = SmsLoader::Text(rows, 0);
                attachment.created_date = loader.AttachmentDate(rows, 1);
                attachment.start_date = loader.AttachmentDate(rows, 2);
                attachment.filename = DevicePath(SmsLoader::Text(rows, 3));
                const size_t slash = attachment.filename.rfind('/');
                attachment.transfer_name =
                    slash == std::string::npos ? attachment.filename : attachment.filename.substr(slash + 1);
                attachment.uti = SmsLoader::Text(rows, 4);
                attachment.mime_type = SmsLoader::Text(rows, 5);
                attachment.isImage = StartsWith(attachment.mime_type, "image/");
                // The old column has the opposite sense: 1 means incoming, and any other value
                // gives an outgoing attachment.
                attachment.is_outgoing = rows.GetInt(7) != 1;
                attachment.transfer_state = rows.GetInt(6);
                // This also sets total_bytes from the file, as the select has no size column. An
                // attachment whose file is not in the backup is left out.
                if (loader.TieToBackupFile(attachment, message)) message.attachments.Add(attachment);
            }
        }
    }
};

}  // namespace

// Writes 16 random bytes from OpenSSL as 36 upper-case characters. Two bytes have fixed bits: 0xA7
// at index 6 becomes 0x47, and 0xFF at index 8 becomes 0xBF. If the generator fails the result is
// empty, so no GUID is ever made from unfilled bytes.
wxString MakeGuidString() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return wxString();
    bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
    bytes[8] = (bytes[8] & 0x3F) | 0x80;  // the variant of RFC 4122
    wxString text;
    for (int i = 0; i < 16; ++i) {
        // A dash before these bytes gives groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += wxString::Format("%02X", bytes[i]);
    }
    return text;
}

// The keys are lower case and matched exactly, so the caller has to lower the extension first. An
// unknown or empty extension gives "public.data". The table is built once, at the first call.
std::string ExtensionToUti(const std::string& extension) {
    static const std::unordered_map<std::string, const char*> kUtis = {
        {"jpg", "public.jpeg"},
        {"jpeg", "public.jpeg"},
        {"png", "public.png"},
        {"tif", "public.tiff"},
        {"tiff", "public.tiff"},
        {"pntg", "com.apple.macpaint-image"},
        {"caf", "com.apple.coreaudio-format"},
        {"m4p", "com.apple.protected-mpeg-4-audio"},
        {"m4b", "com.apple.protected-mpeg-4-audio"},
        {"m4a", "public.mpeg-4-audio"},
        {"mp3", "public.mpeg-4-audio"},
        {"mpg3", "public.mpeg-4-audio"},
        {"mp3!", "public.mpeg-4-audio"},
        {"3g2", "public.3gpp2"},
        {"3gp2", "public.3gpp2"},
        {"3gp", "public.3gpp"},
        {"3gpp", "public.3gpp"},
        {"mp4", "public.mpeg-4"},
        {"mpg", "public.mpeg"},
        {"mpeg", "public.mpeg"},
        {"m75", "public.mpeg"},
        {"m15", "public.mpeg"},
        {"avi", "public.avi"},
        {"vfw", "public.avi"},
        {"mov", "com.apple.quicktime-movie"},
        {"qt", "com.apple.quicktime-movie"},
        {"icns", "com.apple.icns"},
        {"qif", "com.apple.quicktime-image"},
        {"qtif", "com.apple.quicktime-image"},
        {"txt", "public.plain-text"},
    };
    const auto found = kUtis.find(extension);
    return found == kUtis.end() ? "public.data" : found->second;
}

// The result is always 200 + 36 + 72 = 308 bytes, since the fixed parts leave exactly 36 for the
// guid. A longer one is cut, a shorter one is filled up with underscores, and a space, control or
// non-ASCII byte becomes an underscore too.
std::string ImageAttributedBody(const std::string& guid) {
    std::string blob(reinterpret_cast<const char*>(kImageBodyHead), sizeof kImageBodyHead);
    for (size_t i = 0; i < 36; ++i) {
        const char c = i < guid.size() ? guid[i] : '_';
        blob += (c > 0x20 && c < 0x7F) ? c : '_';
    }
    return blob + std::string(reinterpret_cast<const char*>(kImageBodyTail), sizeof kImageBodyTail);
}

int32_t SmsLoader::ReadOld() {
    OldLoad load(*this);
    load.SmsHandles();
    load.SmsChats();
    // Asking for a table that the database lacks would throw and end the whole load, so the madrid
    // tables are read for version 5 alone.
    if (model.m_iosMajor == 5) {
        load.IMessageHandles();
        load.IMessageChats();
    }
    return 0;
}
