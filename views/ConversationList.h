#pragma once
// The rows of the messages view's conversation list: the list statement's rows with their
// display texts (group label, or contact name and address), filtered by the search text.

#include "views/ContactNames.h"
#include "views/SmsStatements.h"

#include <vector>

class CBackupDeviceInfo;
class DbFormatNumFunction;

struct ListedConversation {
    ConversationRow row;
    wxString display;  // column 0 of the list
    bool group = false;
};

// The translated label of a group conversation.
wxString GroupConversationLabel();

// The list the view shows for the statement's rows. In A the members of a group come as one row
// each: a group row of the same id as the group row before it is left out. With a search text a
// row stays when its display text contains it or a message of it matched.
std::vector<ListedConversation> ListConversations(const std::vector<ConversationRow>& rows, int iosVersion,
                                                  const ContactNames* contacts, const wxString& search);

// The names of the backup's address book, read from a copy of its own that is removed again; false
// (and no names) when the backup has none or it can't be read. Nothing is reported.
bool LoadBackupContactNames(CBackupDeviceInfo* backup, DbFormatNumFunction& formatNum, ContactNames* names);

// The display text of a one-person conversation: the contact's name and "[address]", or the
// address alone.
wxString ConversationDisplayText(const wxString& address, const ContactNames* contacts);
