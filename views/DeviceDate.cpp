#include "views/DeviceDate.h"

#include "backup/CompactText.h"

#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/AppServices.h"

namespace {
// 0001-01-01 and 9999-12-31 23:59:59 UTC in Unix seconds.
constexpr int64_t kFirstSecond = -62135596800;
constexpr int64_t kLastSecond = 253402300799;
}  // namespace

std::optional<int64_t> DeviceUnixTime(int64_t secondsSince2001) {
    if (secondsSince2001 < kFirstSecond - AppleEpochOffset || secondsSince2001 > kLastSecond - AppleEpochOffset)
        return std::nullopt;
    return secondsSince2001 + AppleEpochOffset;
}

wxDateTime UnixDateTime(int64_t unixSeconds) {
    if (unixSeconds < kFirstSecond || unixSeconds > kLastSecond) return wxInvalidDateTime;
    return wxDateTime(wxLongLong(unixSeconds) * 1000);
}

namespace {

// A date-time format cut where its fields change from the date's to the time of day's: what
// strftime writes for one piece depends on the day alone or on the time of day alone, so it is
// worked out once per day or per second of the day. Lists write tens of thousands of dates, most
// of them on days and at times that others share, and strftime reads the locale's formats anew
// for every field.
class DateTimePieces {
public:
    // Cuts format; false when a field depends on anything else (the zone, a locale's era or
    // digits, an instant's seconds) or the format can't be read, and strftime then takes it whole.
    bool Cut(const std::string& format) {
        m_pieces.clear();
        Kind kind = Kind::Constant;
        std::string piece;
        for (size_t i = 0; i < format.size();) {
            if (format[i] != '%') {
                piece += format[i++];
                continue;
            }
            size_t end = i + 1;
            while (end < format.size() && std::strchr("_-0^#", format[end])) ++end;
            while (end < format.size() && format[end] >= '0' && format[end] <= '9') ++end;
            if (end >= format.size()) return false;
            const Kind field = KindOf(format[end]);
            if (field == Kind::Other) return false;
            if (field != Kind::Constant && kind != Kind::Constant && field != kind) {
                m_pieces.push_back({kind, piece, {}});
                piece.clear();
            }
            if (field != Kind::Constant) kind = field;
            piece.append(format, i, end + 1 - i);
            i = end + 1;
        }
        m_pieces.push_back({kind, piece, {}});
        return true;
    }

    // The text strftime would write for local, with the pieces known so far; its length, or 0
    // where strftime would write none (nothing, or more than text holds).
    size_t Format(const struct tm& local, char (&text)[256]) {
        size_t length = 0;
        for (Piece& piece : m_pieces) {
            const uint32_t key = piece.kind == Kind::Date
                                     ? uint32_t(local.tm_year + 20000) * 400u + uint32_t(local.tm_yday)
                                     : uint32_t(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
            auto known = piece.texts.find(key);
            if (known == piece.texts.end()) {
                if (piece.texts.size() >= 100000) piece.texts.clear();  // a bound, for lists of any span
                char written[256];
                const size_t n = strftime(written, sizeof written, piece.format.c_str(), &local);
                known = piece.texts.emplace(key, std::string(written, n)).first;
            }
            if (length + known->second.size() >= sizeof text) return 0;
            std::memcpy(text + length, known->second.data(), known->second.size());
            length += known->second.size();
        }
        return length;
    }

private:
    enum class Kind { Constant, Date, Time, Other };
    static Kind KindOf(char field) {
        if (std::strchr("aAbBhCdDeFgGjmuUVwWyYx", field)) return Kind::Date;
        if (std::strchr("HIkMpPrRSTX", field)) return Kind::Time;
        if (std::strchr("nt%", field)) return Kind::Constant;
        return Kind::Other;
    }
    struct Piece {
        Kind kind;
        std::string format;
        std::unordered_map<uint32_t, std::string> texts;
    };
    std::vector<Piece> m_pieces;
};

// Whether the locale's own date and time formats, which %x, %X and %r stand for, hold fields of
// the date alone and of the time alone.
bool LocaleFormatsKeepApart() {
    const auto only = [](const char* format, const char* fields) {
        for (const char* f = format; *f; ++f) {
            if (*f != '%') continue;
            ++f;
            while (*f && std::strchr("_-0^#", *f)) ++f;
            while (*f >= '0' && *f <= '9') ++f;
            if (!*f || !std::strchr(fields, *f)) return false;
        }
        return true;
    };
    return only(nl_langinfo(D_FMT), "aAbBhCdDeFgGjmuUVwWyYnt%") && only(nl_langinfo(T_FMT), "HIkMpPRSTnt%") &&
           only(nl_langinfo(T_FMT_AMPM), "HIkMpPRSTnt%");
}

}  // namespace

namespace {

// The text of an instant from 1970 on with DateTimeFormat, its fields taken from the broken-down
// time breakDown gives (local time, or the wall clock in UTC): the toolkit's own route for such an
// instant, the C library's strftime, without converting the format anew for every date (lists
// format tens of thousands). Other instants and formats, and a time breakDown can't give, take
// the toolkit's formatter in zone.
wxString FormatFields(const wxDateTime& instant, bool (*breakDown)(time_t, struct tm*), const wxDateTime::TimeZone& zone) {
    if (!instant.IsValid()) return wxString();
    const wxLongLong millis = instant.GetValue();
    thread_local wxString formatOf;
    thread_local std::string narrow, localeOf;
    thread_local bool usable = false, cut = false;
    thread_local DateTimePieces pieces;
    const char* const locale = setlocale(LC_TIME, nullptr);
    if (formatOf != DateTimeFormat || !locale || localeOf != locale) {
        formatOf = DateTimeFormat;
        localeOf = locale ? locale : "";
        const wxScopedCharBuffer converted = formatOf.mb_str(wxConvLibc);
        // Fields strftime writes otherwise than the toolkit stay the toolkit's.
        usable = converted.data() && converted.length() > 0 && !formatOf.Contains(wxS("%l")) &&
                 !formatOf.Contains(wxS("%z"));
        narrow = usable ? std::string(converted.data(), converted.length()) : std::string();
        cut = usable && locale && LocaleFormatsKeepApart() && pieces.Cut(narrow);
    }
    if (millis < 0 || !usable) return instant.Format(DateTimeFormat, zone);
    const time_t ticks = time_t((millis / 1000).GetValue());
    struct tm fields;
    char text[256];
    size_t length = 0;
    if (breakDown(ticks, &fields)) length = cut ? pieces.Format(fields, text) : strftime(text, sizeof text, narrow.c_str(), &fields);
    if (length == 0) return instant.Format(DateTimeFormat, zone);
    if (std::all_of(text, text + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return compact::AsciiText(text, length);
    const wxString result(text, wxConvLibc, length);
    return result.empty() ? instant.Format(DateTimeFormat, zone) : result;
}

bool LocalFields(time_t ticks, struct tm* fields) { return localtime_r(&ticks, fields) != nullptr; }
bool UtcFields(time_t ticks, struct tm* fields) { return gmtime_r(&ticks, fields) != nullptr; }

}  // namespace

wxString FormatDateTime(const wxDateTime& instant) {
    return FormatFields(instant, LocalFields, wxDateTime::TimeZone(wxDateTime::Local));
}

wxString FormatWallClock(int64_t unixSeconds) {
    return FormatFields(UnixDateTime(unixSeconds), UtcFields, wxDateTime::TimeZone(wxDateTime::UTC));
}

wxDateTime DeviceDateTime(int64_t secondsSince2001) {
    const std::optional<int64_t> unixTime = DeviceUnixTime(secondsSince2001);
    return unixTime ? UnixDateTime(*unixTime) : wxInvalidDateTime;
}

wxString FormatDeviceDate(int64_t secondsSince2001) {
    return FormatDateTime(DeviceDateTime(secondsSince2001));
}

wxDateTime DeviceDateTime(std::optional<int64_t> secondsSince2001) {
    return secondsSince2001 ? DeviceDateTime(*secondsSince2001) : wxInvalidDateTime;
}

wxString FormatDeviceDate(std::optional<int64_t> secondsSince2001) {
    return FormatDateTime(DeviceDateTime(secondsSince2001));
}

std::optional<int64_t> StoredDuration(std::optional<int64_t> seconds) {
    if (!seconds || *seconds < 0 || *seconds > LongestStoredDuration) return std::nullopt;
    return seconds;
}
