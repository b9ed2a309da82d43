#include "views/TimeZoneRules.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

namespace tz {

namespace {

constexpr int64_t kDay = 86400;

// Days since 1970-01-01 of a civil date (proleptic Gregorian), and back.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, int* m, int* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *d = int(doy - (153 * mp + 2) / 5 + 1);
    *m = int(mp < 10 ? mp + 3 : mp - 9);
    *y = yoe + era * 400 + (*m <= 2);
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

int WeekdayOf(int64_t days) { return int(((days % 7) + 11) % 7); }  // 1970-01-01 was a Thursday

int DaysInMonth(int64_t y, int m) { return int(DaysFromCivil(m == 12 ? y + 1 : y, m == 12 ? 1 : m + 1, 1) - DaysFromCivil(y, m, 1)); }

// The day (days since 1970) a change rule names in year y.
int64_t RuleDay(const ChangeRule& rule, int64_t y) {
    const int64_t first = DaysFromCivil(y, rule.month, 1);
    int64_t day = first + (rule.weekday - WeekdayOf(first) + 7) % 7 + int64_t(rule.week - 1) * 7;
    while (day >= first + DaysInMonth(y, rule.month)) day -= 7;
    return day;
}

// The Unix time of a change in year y; the rule's time is local time at the offset before it.
int64_t ChangeTime(const ChangeRule& rule, int64_t y, int32_t offsetBefore) {
    return RuleDay(rule, y) * kDay + rule.seconds - offsetBefore;
}

// ---- the POSIX rule ----

class Reader {
public:
    explicit Reader(const std::string& text) : m_text(text) {}
    bool AtEnd() const { return m_at >= m_text.size(); }
    char Peek() const { return AtEnd() ? '\0' : m_text[m_at]; }
    bool Take(char c) {
        if (Peek() != c) return false;
        ++m_at;
        return true;
    }
    // A zone abbreviation: three or more letters, or anything but ">" between "<" and ">".
    bool Name(std::string* name) {
        const size_t start = m_at;
        if (Take('<')) {
            while (!AtEnd() && Peek() != '>') ++m_at;
            if (!Take('>')) return false;
            *name = m_text.substr(start + 1, m_at - start - 2);
        } else {
            while (std::isalpha(static_cast<unsigned char>(Peek()))) ++m_at;
            *name = m_text.substr(start, m_at - start);
        }
        return name->size() >= 3;
    }
    // [+-]hh[:mm[:ss]] in seconds, hours up to maxHours.
    bool Duration(int64_t* seconds, int maxHours) {
        int sign = 1;
        if (Take('-')) sign = -1;
        else Take('+');
        int64_t parts[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            if (i > 0 && !Take(':')) break;
            if (!std::isdigit(static_cast<unsigned char>(Peek()))) return false;
            int64_t value = 0;
            for (int digits = 0; std::isdigit(static_cast<unsigned char>(Peek())); ++digits) {
                if (digits == 3) return false;
                value = value * 10 + (m_text[m_at++] - '0');
            }
            parts[i] = value;
        }
        if (parts[0] > maxHours || parts[1] > 59 || parts[2] > 59) return false;
        *seconds = sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
        return true;
    }
    bool Number(int* value, int low, int high) {
        if (!std::isdigit(static_cast<unsigned char>(Peek()))) return false;
        int v = 0;
        while (std::isdigit(static_cast<unsigned char>(Peek())) && v <= high) v = v * 10 + (m_text[m_at++] - '0');
        if (v < low || v > high) return false;
        *value = v;
        return true;
    }
    // Mm.w.d[/time]
    bool Change(ChangeRule* rule) {
        if (!Take('M') || !Number(&rule->month, 1, 12) || !Take('.') || !Number(&rule->week, 1, 5) || !Take('.') ||
            !Number(&rule->weekday, 0, 6))
            return false;
        rule->seconds = 2 * 3600;
        return !Take('/') || Duration(&rule->seconds, 167);
    }

private:
    const std::string& m_text;
    size_t m_at = 0;
};

std::string OffsetText(int32_t offset) {
    const char sign = offset < 0 ? '-' : '+';
    const int32_t a = offset < 0 ? -offset : offset;
    char text[16];
    if (a % 60)
        std::snprintf(text, sizeof text, "%c%02d%02d%02d", sign, a / 3600, a / 60 % 60, a % 60);
    else
        std::snprintf(text, sizeof text, "%c%02d%02d", sign, a / 3600, a / 60 % 60);
    return text;
}

const char* const kDayCodes[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// One STANDARD or DAYLIGHT part with the yearly rule of its onset; false when a change at a time
// outside its day moves it off the week the rule counts in, which a yearly rule can't say.
bool AppendPart(std::string& out, const char* kind, const std::string& name, int32_t from, int32_t to,
                const ChangeRule& rule) {
    const int64_t shift = FloorDiv(rule.seconds, kDay);
    const int64_t seconds = rule.seconds - shift * kDay;
    std::string days;
    if (shift == 0) {
        days = ";BYDAY=" + std::string(rule.week == 5 ? "-1" : std::to_string(rule.week)) + kDayCodes[rule.weekday];
    } else {
        // The day after (or before) the rule's day: the weekday moved, within the days that
        // rule's week spans moved too.
        const int64_t low = rule.week == 5 ? -7 + shift : (rule.week - 1) * 7 + 1 + shift;
        const int64_t high = low + 6;
        const int64_t shortest = rule.month == 2 ? 28 : (rule.month == 4 || rule.month == 6 || rule.month == 9 ||
                                                         rule.month == 11) ? 30 : 31;
        if (rule.week == 5 ? (high > -1 || low < -shortest) : (low < 1 || high > shortest)) return false;
        days = ";BYDAY=" + std::string(kDayCodes[((rule.weekday + shift) % 7 + 7) % 7]) + ";BYMONTHDAY=";
        for (int64_t d = low; d <= high; ++d) days += (d == low ? "" : ",") + std::to_string(d);
    }
    int64_t y = 0;
    int m = 0, d = 0;
    CivilFromDays(RuleDay(rule, 1970) + shift, &y, &m, &d);
    char start[32];
    std::snprintf(start, sizeof start, "%04d%02d%02dT%02d%02d%02d", int(y), m, d, int(seconds / 3600),
                  int(seconds / 60 % 60), int(seconds % 60));
    out += std::string("BEGIN:") + kind + "\n";
    out += "TZOFFSETFROM:" + OffsetText(from) + "\n";
    out += "TZOFFSETTO:" + OffsetText(to) + "\n";
    if (!name.empty()) out += "TZNAME:" + name + "\n";
    out += std::string("DTSTART:") + start + "\n";
    out += "RRULE:FREQ=YEARLY;BYMONTH=" + std::to_string(rule.month) + days + "\n";
    out += std::string("END:") + kind + "\n";
    return true;
}

// A zone name as the database names zones: letters, digits and "_+-" in parts apart by "/".
bool IsZoneName(const std::string& name) {
    if (name.empty() || name.size() > 64 || name.front() == '/' || name.back() == '/') return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '/') {
            if (name[i + 1] == '/') return false;
            continue;
        }
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '+' && c != '-') return false;
    }
    return true;
}

}  // namespace

bool ParsePosixRule(const std::string& text, ZoneRules& rules) {
    Reader r(text);
    ZoneRules z;
    int64_t offset = 0;
    // POSIX counts west of UTC: "EST5" is five hours behind.
    if (!r.Name(&z.standardName) || !r.Duration(&offset, 24)) return false;
    z.standardOffset = int32_t(-offset);
    if (r.AtEnd()) {
        rules = z;
        return true;
    }
    if (!r.Name(&z.daylightName)) return false;
    z.daylightOffset = z.standardOffset + 3600;
    if (r.Peek() != ',') {
        if (!r.Duration(&offset, 24)) return false;
        z.daylightOffset = int32_t(-offset);
    }
    if (!r.Take(',') || !r.Change(&z.toDaylight) || !r.Take(',') || !r.Change(&z.toStandard) || !r.AtEnd())
        return false;
    z.hasDaylight = true;
    rules = z;
    return true;
}

bool LoadZoneRules(const std::string& name, ZoneRules& rules) {
    if (!IsZoneName(name)) return false;
    // Zone files don't change while the program runs; each is read once.
    static std::mutex lock;
    static std::map<std::string, std::optional<ZoneRules>> cache;
    const std::lock_guard<std::mutex> guard(lock);
    auto found = cache.find(name);
    if (found == cache.end()) {
        std::optional<ZoneRules> loaded;
        std::ifstream file("/usr/share/zoneinfo/" + name, std::ios::binary);
        std::string bytes;
        if (file) {
            std::ostringstream content;
            content << file.rdbuf();
            bytes = content.str();
        }
        // A file of version 2 or later ends with its rule between two line feeds.
        if (bytes.size() > 5 && bytes.compare(0, 4, "TZif") == 0 && bytes[4] >= '2' && bytes.back() == '\n') {
            const size_t start = bytes.rfind('\n', bytes.size() - 2);
            ZoneRules parsed;
            if (start != std::string::npos && ParsePosixRule(bytes.substr(start + 1, bytes.size() - start - 2), parsed))
                loaded = parsed;
        }
        found = cache.emplace(name, loaded).first;
    }
    if (!found->second) return false;
    rules = *found->second;
    return true;
}

int32_t OffsetAt(const ZoneRules& rules, int64_t unixTime) {
    if (!rules.hasDaylight) return rules.standardOffset;
    int64_t y = 0;
    int m = 0, d = 0;
    CivilFromDays(FloorDiv(unixTime + rules.standardOffset, kDay), &y, &m, &d);
    // The last change at or before the time, of the changes of this year and those around it.
    int64_t latest = INT64_MIN;
    bool daylight = false;
    for (int64_t year = y - 1; year <= y + 1; ++year) {
        const int64_t on = ChangeTime(rules.toDaylight, year, rules.standardOffset);
        const int64_t off = ChangeTime(rules.toStandard, year, rules.daylightOffset);
        if (on <= unixTime && on > latest) {
            latest = on;
            daylight = true;
        }
        if (off <= unixTime && off > latest) {
            latest = off;
            daylight = false;
        }
    }
    return daylight ? rules.daylightOffset : rules.standardOffset;
}

std::string VTimezone(const std::string& name, const ZoneRules& rules) {
    std::string out = "BEGIN:VTIMEZONE\nTZID:" + name + "\n";
    if (!rules.hasDaylight) {
        out += "BEGIN:STANDARD\nTZOFFSETFROM:" + OffsetText(rules.standardOffset) +
               "\nTZOFFSETTO:" + OffsetText(rules.standardOffset) + "\n";
        if (!rules.standardName.empty()) out += "TZNAME:" + rules.standardName + "\n";
        out += "DTSTART:19700101T000000\nEND:STANDARD\n";
    } else if (!AppendPart(out, "DAYLIGHT", rules.daylightName, rules.standardOffset, rules.daylightOffset,
                           rules.toDaylight) ||
               !AppendPart(out, "STANDARD", rules.standardName, rules.daylightOffset, rules.standardOffset,
                           rules.toStandard)) {
        return std::string();
    }
    return out + "END:VTIMEZONE\n";
}

}  // namespace tz
