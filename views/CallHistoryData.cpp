/*
 * Turns the call tables of both database schemas into groups for display and into CSV text, and
 * deletes calls. ReadCalls maps either schema onto CallRecord; GroupCalls then names, filters and
 * groups the records and has DescribeCall word each one. Grouping compares a call only with the
 * group opened last, so it relies on the date order ReadCalls asks for. The newSchema flag must
 * fit the open database in every call, since it picks the table, the columns and the meaning of
 * the type fields.
 */
#include "views/CallHistoryData.h"

#include "backup/DeviceDatabase.h"
#include "backup/SmsDbFunctions.h"
#include "backup/TextHelpers.h"
#include "views/ContactNames.h"
#include "views/DeviceDate.h"

#include <wx/intl.h>

namespace {

// The local calendar day of a call, for grouping; 0 without a date.
long DayOf(const wxDateTime& date) {
    if (!date.IsValid()) return 0;
    // Months count from 0 in Tm, so the fifth of March 2020 gives 20200205. The number serves only
    // to tell days apart, not to be shown.
    const wxDateTime::Tm tm = date.GetTm(wxDateTime::Local);
    return long(tm.year) * 10000 + long(tm.mon) * 100 + tm.mday;
}

// Makes the text match literally in a LIKE pattern: 5_0% becomes 5\_0\%. It works only with the
// escape clause that Find's statement has.
wxString LikeEscaped(const wxString& text) {
    wxString escaped;
    for (wxUniChar c : text) {
        if (c == '%' || c == '_' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

void Execute(wxSQLite3Database& db, const char* sql, const std::vector<long>& ids) {
    // The transaction's destructor rolls back unless Commit was reached, so an exception on one id
    // undoes the deletes before it.
    wxSQLite3Transaction transaction(&db);
    wxSQLite3Statement statement = db.PrepareStatement(sql);
    // No ids means a statement without a parameter, which runs once as it stands.
    if (ids.empty()) statement.ExecuteUpdate();
    for (long id : ids) {
        // SQLite refuses new bindings on a statement that has run until it is reset.
        statement.Reset();
        statement.Bind(1, wxLongLong(id));
        statement.ExecuteUpdate();
    }
    transaction.Commit();
}

}  // namespace

// Both queries put id, address, date and duration in columns 0 to 3. Column 4 is flags or
// ZORIGINATED, whose bit 0 both mean outgoing, so DescribeCall can test it alike.
void ReadCalls(wxSQLite3Database& db, bool newSchema, const std::function<void(const CallRecord&)>& add) {
    wxSQLite3ResultSet rows = db.ExecuteQuery(
        newSchema ? "select Z_PK,ZADDRESS,ZDATE,ZDURATION,ZORIGINATED,ZCALLTYPE,ZANSWERED from ZCALLRECORD "
                    "order by ZDATE desc"
                  : "select ROWID,address,date,duration,flags from call order by date desc");
    while (rows.NextRow()) {
        CallRecord call;
        call.id = long(rows.GetInt64(0).GetValue());
        call.address = CellText(rows, 1);
        // Seconds since 2001 with a fraction (the whole seconds count), or since 1970; -1 in
        // Unix time is the device's "no date".
        if (const std::optional<int64_t> stored = CellWhole(rows, 2)) {
            // A new-schema time that can't be converted also becomes -1, so it too leaves the date
            // invalid.
            const int64_t unixSeconds = newSchema ? DeviceUnixTime(*stored).value_or(-1) : *stored;
            if (unixSeconds != -1) call.date = UnixDateTime(unixSeconds);
        }
        // A NULL length keeps the record's default of 0, so the call shows as missed or cancelled
        // and not as one of unknown length.
        if (!rows.IsNull(3)) call.duration = StoredDuration(CellWhole(rows, 3));
        call.flags = rows.GetInt(4, 0);
        if (newSchema) {
            call.callType = rows.GetInt(5, 0);
            call.answered = rows.GetInt(6, 0) != 0;
        }
        add(call);
    }
}

// 3725 seconds give 1 hour, 62 % 60 = 2 minutes and 5 seconds: "01:02:05". From 100 hours on the
// text grows wider.
wxString CallDurationText(int64_t seconds) {
    return wxString::Format("%02lld:%02d:%02d", static_cast<long long>(seconds / 3600), int(seconds / 60 % 60),
                            int(seconds % 60));
}

// A length of 0 reads as missed when incoming and as cancelled when outgoing, except that an
// answered outgoing call in the new schema gets no duration text.
CallTexts DescribeCall(const CallRecord& call, bool newSchema) {
    CallTexts texts;
    const bool outgoing = (call.flags & 1) != 0;
    texts.date = FormatDateTime(call.date);
    if (call.duration) {  // a length no call has gets no text
        if (*call.duration > 0)
            texts.duration = CallDurationText(*call.duration);
        else if (!outgoing)
            texts.duration = _("Missed");
        else if (!(newSchema && call.answered))
            texts.duration = _("Cancelled");
    }
    texts.type = outgoing ? _("Outgoing ") : _("Incoming ");
    if (newSchema) {
        texts.type += call.callType == 1 ? _("Regular Call") : _("FaceTime Call");
    } else {
        // The bits are tested separately: flags 5 gives "Outgoing Regular Call", and a call with
        // neither bit shows only its direction.
        if (call.flags & 4) texts.type += _("Regular Call");
        if (call.flags & 16) texts.type += _("FaceTime Call");
    }
    // An empty duration doesn't equal 0, so a call of unknown length is not red.
    texts.red = !outgoing && call.duration == 0;
    return texts;
}

// "+49 170 123" loses "+49" and then its blanks, giving "170123". The suffix search in Find thus
// also matches a contact stored as "0170123".
wxString CallLookupNumber(const wxString& address) {
    wxString number = address;
    if (number.length() > 3 && (number[0] == '+' || number[0] == '0')) number = number.Mid(3);
    return StripPhoneNumber(number);
}

// Misses are remembered as well as names, so a number is queried once. After a database error
// m_book is null, and every later call returns at the first line.
std::optional<wxString> CallerNames::Find(const wxString& address) {
    if (!m_book) return std::nullopt;
    const wxString number = CallLookupNumber(address);
    if (number.empty()) return std::nullopt;
    auto known = m_known.find(number);
    if (known != m_known.end()) return known->second;
    std::optional<wxString> name;
    try {
        wxSQLite3Statement statement = m_book->PrepareStatement(
            "select ABPerson.First, ABPerson.Middle, ABPerson.Last, ABPerson.Nickname from ABPerson, ABMultiValue "
            "where ABMultiValue.record_id = ABPerson.ROWID and FormatNum(ABMultiValue.value) like ? escape '\\'");
        statement.Bind(1, "%" + LikeEscaped(number));
        wxSQLite3ResultSet rows = statement.ExecuteQuery();
        if (rows.NextRow())
            name = ContactDisplayName(CellText(rows, 0), CellText(rows, 1), CellText(rows, 2), CellText(rows, 3));
    } catch (const wxSQLite3Exception&) {
        // Not an address book after all: the calls go without names.
        m_book = nullptr;
        return std::nullopt;
    }
    m_known.emplace(number, name);
    return name;
}

std::vector<CallGroup> GroupCalls(const std::vector<CallRecord>& calls, bool newSchema, CallerNames* names,
                                  const wxString& filter) {
    std::vector<CallGroup> groups;
    wxString groupAddress;
    long groupDay = 0;
    for (const CallRecord& call : calls) {
        wxString text = call.address;
        if (names) {
            if (const std::optional<wxString> name = names->Find(call.address)) text = *name + "[" + call.address + "]";
        }
        // A call left out here doesn't end the open group: for A, B, A on one day with B filtered
        // out, both A calls share a group.
        if (!text.Contains(filter)) continue;
        const long day = DayOf(call.date);
        // Two empty addresses would compare equal, hence their own test. Calls without a date all
        // have day 0, so neighbours of one number still group.
        if (groups.empty() || call.address.empty() || call.address != groupAddress || day != groupDay) {
            groupAddress = call.address;
            groupDay = day;
            groups.push_back({text.empty() ? wxString("N/A") : text, {}});
        }
        groups.back().calls.push_back({call.id, DescribeCall(call, newSchema)});
    }
    return groups;
}

void DeleteAllCalls(wxSQLite3Database& db, bool newSchema) {
    Execute(db, newSchema ? "delete from ZCALLRECORD" : "delete from call", {});
}

void DeleteCalls(wxSQLite3Database& db, bool newSchema, const std::vector<long>& ids) {
    // Without this, Execute would take the empty list for a statement without a parameter.
    if (ids.empty()) return;
    Execute(db, newSchema ? "delete from ZCALLRECORD where Z_PK=?" : "delete from call where ROWID=?", ids);
}

// The group's name is repeated on each line, so a line can be read alone. The count leaves out the
// header, and records may be null.
wxString CallHistoryCsv(const wxString titles[4], const std::vector<CallGroup>& groups, long* records) {
    wxString text;
    for (int c = 0; c < 4; ++c) text += (c ? "," : "") + QuoteCsvField(titles[c]);
    text += "\n";
    long count = 0;
    for (const CallGroup& group : groups) {
        for (const CallLine& call : group.calls) {
            text += QuoteCsvField(group.name) + "," + QuoteCsvField(call.texts.date) + "," +
                    QuoteCsvField(call.texts.type) + "," + QuoteCsvField(call.texts.duration) + "\n";
            ++count;
        }
    }
    if (records) *records = count;
    return text;
}
