#pragma once
// The calls of call_history.db (iOS 7 and earlier, table call) and CallHistory.storedata (iOS 8
// and later, Core Data's ZCALLRECORD): reading, grouping into runs of one number on one day,
// the date, type and duration texts, the contact names from a copy of the address book, the
// deletes and the CSV and Excel files. Plain functions, no windows.

#include <wx/datetime.h>
#include <wx/string.h>
#include <wx/wxsqlite3.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

struct CallRecord {
    long id = 0;            // ROWID of call, or Z_PK of ZCALLRECORD
    wxString address;
    wxDateTime date;        // invalid when the call has none
    std::optional<int64_t> duration = 0;  // seconds; none for a length no call has
    int flags = 0;          // call: bit 0 outgoing, bit 2 regular call, bit 4 FaceTime; ZORIGINATED
    int callType = 0;       // ZCALLTYPE: 1 a regular call, else FaceTime
    bool answered = false;  // ZANSWERED
};

// Reads the calls newest first (newSchema: CallHistory.storedata), handing each to add. Throws
// wxSQLite3Exception.
void ReadCalls(wxSQLite3Database& db, bool newSchema, const std::function<void(const CallRecord&)>& add);

// The texts a call shows.
struct CallTexts {
    wxString date;      // local time in DateTimeFormat; empty without a date
    wxString type;      // "Outgoing " / "Incoming " and "Regular Call" / "FaceTime Call"
    wxString duration;  // "%H:%M:%S", "Cancelled", "Missed" or empty
    bool red = false;   // an incoming call of no length
};
CallTexts DescribeCall(const CallRecord& call, bool newSchema);

// "01:02:03"; hours are not wrapped at 24.
wxString CallDurationText(int64_t seconds);

// The number an address is looked up by: without its first three characters when it is longer
// than three and begins with "+" or "0", then without blanks, brackets and hyphens.
wxString CallLookupNumber(const wxString& address);

class DbFormatNumFunction;

// Contact names by number from an address-book connection (FormatNum registered on it), each
// number asked once per reading. A book that can't be read gives no names from then on.
class CallerNames {
public:
    explicit CallerNames(wxSQLite3Database* book) : m_book(book) {}
    // The name of the first person whose number ends in the address's look-up number; nothing
    // when none has it (a person whose name fields are all empty has the empty name).
    std::optional<wxString> Find(const wxString& address);

private:
    wxSQLite3Database* m_book;
    std::map<wxString, std::optional<wxString>> m_known;
};

// One call as the tree shows it.
struct CallLine {
    long id = 0;
    CallTexts texts;
};
// A run of calls of one number on one local calendar day, newest first; name is the text the
// tree shows for it (the contact's name with the address in brackets, the address, or "N/A").
struct CallGroup {
    wxString name;
    std::vector<CallLine> calls;
};

// Groups consecutive calls (newest first) of one address on one local calendar date; a call
// without an address stands alone. Only calls whose shown text holds filter (letter case
// counts; "" every call) are kept. names may be null.
std::vector<CallGroup> GroupCalls(const std::vector<CallRecord>& calls, bool newSchema, CallerNames* names,
                                  const wxString& filter);

// Deletes every call, or those of ids, in one transaction. Throw wxSQLite3Exception after
// rolling back.
void DeleteAllCalls(wxSQLite3Database& db, bool newSchema);
void DeleteCalls(wxSQLite3Database& db, bool newSchema, const std::vector<long>& ids);

// One line per call: the group's name, then the call's date, type and duration; the header of
// titles first. *records gets the number of calls.
wxString CallHistoryCsv(const wxString titles[4], const std::vector<CallGroup>& groups, long* records);
// The same rows in a workbook with the sheet "Call History"; reports as every export does.
bool WriteCallHistoryXls(const wxString& path, const wxString titles[4], const std::vector<CallGroup>& groups);
