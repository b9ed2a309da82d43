/*
 * Checks typed numbers and converts dates between UTC and local text, depending on nothing but the
 * arguments and the process's time zone. Numbers are checked for form, then against the old value,
 * then for range. Dates go through std::time_t, and ParseTime fills the broken-down time for both
 * directions.
 */
#include "editors/PlistValues.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// An optional sign followed only by decimal digits.
bool DigitsOnly(const wxString& text) {
    // An empty text or a lone sign passes here, which is why CheckNumberEdit calls HasDigit first.
    size_t i = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) i = 1;
    for (; i < text.length(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

bool HasDigit(const wxString& text) {
    for (wxUniChar c : text)
        if (c >= '0' && c <= '9') return true;
    return false;
}

bool ParseTime(const wxString& text, const char* format, std::tm& tm) {
    int y, mo, d, h, mi, s;
    char tail;
    const wxScopedCharBuffer utf8 = text.utf8_str();
    // The formats end in %c to catch leftovers: exactly six conversions means nothing followed the
    // seconds, while 2024-01-02 03:04:05x gives seven and is refused.
    if (std::sscanf(utf8.data(), format, &y, &mo, &d, &h, &mi, &s, &tail) != 6) return false;
    tm = {};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h >= 0 && h <= 23 && mi >= 0 && mi <= 59 && s >= 0 && s <= 60;
}

wxString FormatTime(const std::tm& tm, const char* format) {
    char buffer[64];
    const size_t n = std::strftime(buffer, sizeof buffer, format, &tm);
    return wxString::FromUTF8(buffer, n);
}

}  // namespace

NumberCheck CheckNumberEdit(bool real, const wxString& oldText, const wxString& newText) {
    // An empty text or a sign alone would be written as a value no reader takes.
    if (!HasDigit(newText)) return real ? NumberCheck::NotANumber : NumberCheck::NotAnInteger;
    if (real) {
        const int dot = newText.Find('.');
        wxString digits = newText;
        // One dot is masked as a digit: 1.5 becomes 105 and passes, 1.2.3 becomes 102.3 and fails.
        if (dot != wxNOT_FOUND) digits[size_t(dot)] = '0';
        if (!DigitsOnly(digits) || dot == 0 || (dot != wxNOT_FOUND && size_t(dot) + 1 == newText.length()))
            return NumberCheck::NotANumber;
        double oldValue = 0, newValue = 0;
        oldText.ToCDouble(&oldValue);
        newText.ToCDouble(&newValue);
        if (oldValue == newValue) return NumberCheck::Unchanged;
        if (newValue < -3.4028234663852886e38 || newValue > 3.4028234663852886e38) return NumberCheck::OutOfRange;
        return NumberCheck::Accepted;
    }
    if (!DigitsOnly(newText)) return NumberCheck::NotAnInteger;
    // strtoll sets errno on overflow but never clears it.
    errno = 0;
    const wxScopedCharBuffer utf8 = newText.utf8_str();
    const long long newValue = std::strtoll(utf8.data(), nullptr, 10);
    if (errno == ERANGE) return NumberCheck::OutOfRange;
    long long oldValue = 0;
    oldText.ToLongLong(&oldValue);
    // Tested before the 32-bit range, so an old 5000000000 retyped as +5000000000 is Unchanged,
    // while 2147483648 typed over another value is OutOfRange.
    if (oldValue == newValue) return NumberCheck::Unchanged;
    if (newValue < -2147483648LL || newValue > 2147483647LL) return NumberCheck::OutOfRange;
    return NumberCheck::Accepted;
}

wxString NumberCheckMessage(NumberCheck check) {
    switch (check) {
        case NumberCheck::NotANumber: return "Please enter a number.";
        case NumberCheck::NotAnInteger: return "Please enter a integer.";
        case NumberCheck::OutOfRange: return "The value you entered out of range.";
        default: return wxEmptyString;
    }
}

wxString PlistDateToLocal(const wxString& utc) {
    std::tm tm;
    // sscanf still counts six when the literal Z is absent, so the ending is tested separately.
    if (!utc.EndsWith("Z") || !ParseTime(utc, "%4d-%2d-%2dT%2d:%2d:%2dZ%c", tm)) return utc;
    tm.tm_isdst = 0;
    // timegm reads the fields as UTC; in a zone two hours ahead, 23:30:00 on 2 January is shown as
    // 01:30:00 on the 3rd.
    const std::time_t when = timegm(&tm);
    std::tm local;
    if (when == std::time_t(-1) || !localtime_r(&when, &local)) return utc;
    return FormatTime(local, "%Y-%m-%d %H:%M:%S");
}

bool LocalToPlistDate(const wxString& local, wxString& utc) {
    std::tm tm;
    if (!ParseTime(local, "%4d-%2d-%2d %2d:%2d:%2d%c", tm)) return false;
    // ParseTime left tm_isdst at -1, so mktime works out whether summer time applies.
    const std::time_t when = std::mktime(&tm);
    std::tm universal;
    if (when == std::time_t(-1) || !gmtime_r(&when, &universal)) return false;
    utc = FormatTime(universal, "%Y-%m-%dT%H:%M:%SZ");
    return true;
}
