#pragma once
// Deleting conversations and single messages from an sms.db copy, by schema generation. Each
// call is one transaction: what it deletes, and the attachment files that the file's triggers and
// the iOS 5 attachment rows name, go together or not at all. The attachment entries are marked for
// removal in the backup only after the commit (through DbDelAttachmentFunction, registered on
// the connection); a statement that fails rolls everything back and leaves nothing marked.

#include "views/SmsStatements.h"

#include <wx/wxsqlite3.h>

#include <vector>

class DbDelAttachmentFunction;

// Deletes the conversations with their messages. Throws wxSQLite3Exception after rolling back.
void DeleteConversations(wxSQLite3Database& db, int iosVersion, const std::vector<ConversationRef>& conversations,
                         DbDelAttachmentFunction& marks);

// Deletes one message (messageId) of a conversation; true when the conversation went with it
// (a chat of iOS 6 and later left without messages). Throws wxSQLite3Exception after rolling back.
bool DeleteMessage(wxSQLite3Database& db, int iosVersion, const ConversationRef& conversation, int32_t messageId,
                   DbDelAttachmentFunction& marks);
