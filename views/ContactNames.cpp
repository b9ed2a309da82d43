// Contact names for conversation addresses.

#include "views/ContactNames.h"

#include "backup/DeviceDatabase.h"
#include "backup/SmsDbFunctions.h"

namespace {

// Load cuts its suffix keys to this length and Find cuts its look-ups the same way, so both must
// use this one value.
constexpr size_t kSuffixLength = 6;
constexpr int kPhoneProperty = 3;
constexpr int kEmailProperty = 4;

size_t DigitCount(const wxString& text) {
    size_t digits = 0;
    for (wxUniChar c : text)
        if (c >= '0' && c <= '9') ++digits;
    return digits;
}

}  // namespace

wxString ContactLookupNumber(const wxString& address) {
    wxString number = address;
    // Both cuts can apply to one address: "+490151234567" becomes "0151234567", then "1234567".
    // What is left is only a number's tail, which is why Find compares endings.
    if (number.length() > 3 && number[0] == '+') number = number.Mid(3);
    if (number.length() > 3 && number[0] == '0') number = number.Mid(3);
    return StripPhoneNumber(number);
}

wxString ContactDisplayName(const wxString& first, const wxString& middle, const wxString& last,
                            const wxString& nickname) {
    if (!nickname.empty()) return nickname;
    wxString name;
    for (const wxString* part : {&first, &middle, &last}) {
        if (part->empty()) continue;
        if (!name.empty()) name += ' ';
        name += *part;
    }
    return name;
}

void ContactNames::Load(wxSQLite3Database& addressBook, DbFormatNumFunction& formatNum) {
    // The statement below calls FormatNum, so it has to be registered first.
    RegisterSchemaFunctionOrThrow(addressBook, "FormatNum", -1, formatNum);
    wxSQLite3ResultSet rows = addressBook.ExecuteQuery(wxString::Format(
        "select ABPerson.First, ABPerson.Middle, ABPerson.Last, ABPerson.Nickname, FormatNum(ABMultiValue.value), "
        "ABMultiValue.property from ABPerson, ABMultiValue where ABMultiValue.record_id = ABPerson.ROWID "
        "and ABMultiValue.property in (%d, %d) and ABMultiValue.value is not null "
        "order by ABPerson.ROWID, ABMultiValue.UID",
        kPhoneProperty, kEmailProperty));
    while (rows.NextRow()) {
        // Each value takes its own position, so a person with three values has the name stored
        // three times.
        const size_t index = m_names.size();
        const wxString value = CellText(rows, 4);
        m_names.push_back(
            ContactDisplayName(CellText(rows, 0), CellText(rows, 1), CellText(rows, 2), CellText(rows, 3)));
        if (rows.GetInt(5, 0) == kEmailProperty) {
            // emplace keeps the first entry of a duplicate, so the person with the lowest ROWID
            // wins.
            m_byEmail.emplace(value.Lower(), index);
            // An empty placeholder keeps m_numbers in step with m_names, as both are read by the
            // same index.
            m_numbers.emplace_back();
            continue;
        }
        m_numbers.push_back(value);
        m_byNumber.emplace(value, index);
        if (value.length() >= kSuffixLength) m_bySuffix[value.Right(kSuffixLength)].push_back(index);
    }
}

bool ContactNames::Find(const wxString& address, wxString* name) const {
    if (address.Find('@') != wxNOT_FOUND) {
        const auto found = m_byEmail.find(address.Lower());
        if (found == m_byEmail.end()) return false;
        *name = m_names[found->second];
        return true;
    }
    const wxString number = ContactLookupNumber(address);
    // An address that strips to nothing must not match a stored value that is empty too.
    if (number.empty()) return false;
    // A short number would end half the address book's numbers: it must be the whole number.
    if (DigitCount(number) < kSuffixLength || number.length() < kSuffixLength) {
        const auto found = m_byNumber.find(number);
        if (found == m_byNumber.end()) return false;
        *name = m_names[found->second];
        return true;
    }
    const auto candidates = m_bySuffix.find(number.Right(kSuffixLength));
    if (candidates == m_bySuffix.end()) return false;
    // Sharing six characters is not enough: "1234567" and "9234567" lie under the same key
    // "234567", but neither ends with the other. Candidates stand in Load's order, so the lowest
    // ROWID that fits gives the name.
    for (size_t index : candidates->second) {
        if (m_numbers[index].EndsWith(number)) {
            *name = m_names[index];
            return true;
        }
    }
    return false;
}
