// The conversation list of the messages view.

#include "views/ConversationList.h"

#include "backup/BackupRecords.h"
#include "backup/DeviceDatabase.h"

#include <wx/intl.h>

namespace {
const wxString kAddressBookKey = wxS("HomeDomain/Library/AddressBook/AddressBook.sqlitedb");
}

wxString GroupConversationLabel() { return _("Message to Group"); }

// A known address 12345 of Ann gives "Ann[12345]"; without contacts, or for an unknown address, it
// is the address alone.
wxString ConversationDisplayText(const wxString& address, const ContactNames* contacts) {
    wxString name;
    if (contacts && contacts->Find(address, &name)) return name + wxS("[") + address + wxS("]");
    return address;
}

std::vector<ListedConversation> ListConversations(const std::vector<ConversationRow>& rows, int iosVersion,
                                                  const ContactNames* contacts, const wxString& search) {
    std::vector<ListedConversation> listed;
    const bool generationA = SmsGenerationOf(iosVersion) == SmsGeneration::A;
    bool lastWasGroup = false;
    int32_t lastGroupId = 0;
    for (const ConversationRow& row : rows) {
        ListedConversation item;
        item.row = row;
        item.group = IsGroupConversation(row, iosVersion);
        if (item.group) {
            // In generation A a group row is dropped when its id equals that of the last group row
            // kept: ids 7, 7, 8 list 7 and 8. lastWasGroup is never reset, so single conversations
            // in between don't end the comparison.
            if (generationA && lastWasGroup && row.id == lastGroupId) continue;
            lastWasGroup = true;
            lastGroupId = row.id;
            item.display = GroupConversationLabel();
        } else {
            item.display = ConversationDisplayText(row.address, contacts);
        }
        // A row stays when its display text contains the search, case-sensitively, or when
        // textMatches is already set on it.
        if (!search.empty() && !item.display.Contains(search) && !row.textMatches) continue;
        listed.push_back(item);
    }
    return listed;
}

// False leaves names empty, also when Load fails halfway, so no partial set of names is used.
bool LoadBackupContactNames(CBackupDeviceInfo* backup, DbFormatNumFunction& formatNum, ContactNames* names) {
    *names = ContactNames();
    if (!backup) return false;
    const int64_t position = backup->FindEntry(kAddressBookKey);
    if (position < 0) return false;
    // A copy of our own: the contacts view's copy may hold changes not yet written back.
    const wxString copy = ExtractBackupDatabase(backup->m_files[size_t(position)]->DataPath(), kAddressBookKey, backup);
    if (copy.empty()) return false;
    bool loaded = false;
    try {
        // Declared inside the try so that it is closed, on success or on an exception, before
        // RemoveDatabaseCopy deletes its file.
        wxSQLite3Database db;
        OpenDeviceDatabase(db, copy, WXSQLITE_OPEN_READONLY);
        names->Load(db, formatNum);
        loaded = true;
    } catch (const wxSQLite3Exception&) {
        *names = ContactNames();
    }
    RemoveDatabaseCopy(copy);
    return loaded;
}
