#include "views/TimeZoneRules.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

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

// One STANDARD or DAYLIGHT part with the yearly rule of its onset, from its change in year on;
// false when a change at a time outside its day moves it off the week the rule counts in, which
// a yearly rule can't say.
bool AppendPart(std::string& out, const char* kind, const std::string& name, int32_t from, int32_t to,
                const ChangeRule& rule, int64_t year) {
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
    CivilFromDays(RuleDay(rule, year) + shift, &y, &m, &d);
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

namespace {

uint32_t Be32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

int64_t Be64(const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
    return int64_t(v);
}

struct Counts {
    uint64_t isut = 0, isstd = 0, leap = 0, time = 0, type = 0, chars = 0;
};

bool ReadHeader(const unsigned char* data, size_t size, size_t at, Counts& counts) {
    if (at > size || size - at < 44 || std::memcmp(data + at, "TZif", 4) != 0) return false;
    const unsigned char* c = data + at + 20;
    counts = {Be32(c), Be32(c + 4), Be32(c + 8), Be32(c + 12), Be32(c + 16), Be32(c + 20)};
    return true;
}

// A designation kept for TZNAME: what RFC 8536 asks of them (letters, digits, "+" and "-").
std::string Designation(const unsigned char* chars, size_t count, size_t at, bool* ok) {
    const void* end = std::memchr(chars + at, 0, count - at);
    if (!end) {
        *ok = false;
        return std::string();
    }
    std::string name(reinterpret_cast<const char*>(chars + at),
                     size_t(static_cast<const unsigned char*>(end) - (chars + at)));
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-') return std::string();
    return name.size() <= 16 ? name : std::string();
}

std::string LocalText(int64_t localSeconds) {
    int64_t y = 0;
    int m = 0, d = 0;
    const int64_t days = FloorDiv(localSeconds, kDay), seconds = localSeconds - days * kDay;
    CivilFromDays(days, &y, &m, &d);
    char text[40];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", int(y), m, d, int(seconds / 3600),
                  int(seconds / 60 % 60), int(seconds % 60));
    return text;
}

// Unix times whose local time a VTIMEZONE can write (the years 1 to 9999, a day of margin).
bool Writable(int64_t unixTime) { return unixTime > -62135596800 + 2 * kDay && unixTime < 253402300799 - 2 * kDay; }

void AppendObservance(std::string& out, bool daylight, const std::string& name, int32_t from, int32_t to,
                      int64_t onset) {
    const char* kind = daylight ? "DAYLIGHT" : "STANDARD";
    out += std::string("BEGIN:") + kind + "\n";
    out += "TZOFFSETFROM:" + OffsetText(from) + "\n";
    out += "TZOFFSETTO:" + OffsetText(to) + "\n";
    if (!name.empty()) out += "TZNAME:" + name + "\n";
    out += "DTSTART:" + LocalText(onset + from) + "\n";
    out += std::string("END:") + kind + "\n";
}

// Whether the change at at (from offset before to after) is one the rule makes.
bool FollowsRule(const ZoneRules& r, int64_t at, int32_t before, int32_t after) {
    if (!r.hasDaylight) return false;
    int64_t y = 0;
    int m = 0, d = 0;
    CivilFromDays(FloorDiv(at + before, kDay), &y, &m, &d);
    for (int64_t year = y - 1; year <= y + 1; ++year) {
        if (at == ChangeTime(r.toDaylight, year, r.standardOffset) && before == r.standardOffset &&
            after == r.daylightOffset)
            return true;
        if (at == ChangeTime(r.toStandard, year, r.daylightOffset) && before == r.daylightOffset &&
            after == r.standardOffset)
            return true;
    }
    return false;
}

// The year of the rule's change that is in force at time (the last one at or before it), but
// not before start: then the first change at or after start.
int64_t OnsetYear(const ChangeRule& rule, int32_t offsetBefore, int64_t start, int64_t time) {
    int64_t y = 0;
    int m = 0, d = 0;
    CivilFromDays(FloorDiv(time, kDay), &y, &m, &d);
    int64_t year = y + 1;
    while (year > y - 2 && ChangeTime(rule, year, offsetBefore) > time) --year;
    while (ChangeTime(rule, year, offsetBefore) < start) ++year;
    return year;
}

}  // namespace

bool ParseZoneFile(std::string_view bytes, ZoneHistory& zone) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    Counts v1, c;
    if (size > MaxZoneFileBytes || !ReadHeader(data, size, 0, v1) || data[4] < '2') return false;
    // The 32-bit block comes first; the 64-bit one after it says the same for every time.
    const uint64_t skip = v1.time * 5 + v1.type * 6 + v1.chars + v1.leap * 8 + v1.isstd + v1.isut;
    if (skip > size || !ReadHeader(data, size, 44 + size_t(skip), c)) return false;
    size_t at = 44 + size_t(skip) + 44;
    if (c.time > MaxZoneTransitions || c.type == 0 || c.type > 256 || c.chars == 0 || c.chars > 1024 || c.leap != 0 ||
        (c.isstd != 0 && c.isstd != c.type) || (c.isut != 0 && c.isut != c.type))
        return false;
    const uint64_t body = c.time * 9 + c.type * 6 + c.chars + c.isstd + c.isut;
    if (body > size - at) return false;
    const unsigned char* times = data + at;
    const unsigned char* indices = times + c.time * 8;
    const unsigned char* types = indices + c.time;
    const unsigned char* chars = types + c.type * 6;
    std::vector<Transition> kinds(size_t(c.type));
    for (size_t i = 0; i < kinds.size(); ++i) {
        const unsigned char* t = types + i * 6;
        const int32_t offset = int32_t(Be32(t));
        // RFC 8536's range, and no designation outside the table.
        if (offset < -89999 || offset > 93599 || t[4] > 1 || t[5] >= c.chars) return false;
        bool ok = true;
        kinds[i] = {0, offset, t[4] == 1, Designation(chars, size_t(c.chars), t[5], &ok)};
        if (!ok) return false;
    }
    ZoneHistory read;
    read.initial = kinds[0];
    for (size_t i = 0; i < c.time; ++i) {
        const int64_t when = Be64(times + i * 8);
        if (indices[i] >= c.type || (i > 0 && when <= Be64(times + (i - 1) * 8))) return false;
        // zic marks the ends of its data with changes that change nothing: left out.
        const Transition& now = read.transitions.empty() ? read.initial : read.transitions.back();
        const Transition& kind = kinds[indices[i]];
        if (kind.offset == now.offset && kind.daylight == now.daylight && kind.name == now.name) continue;
        Transition change = kind;
        change.at = when;
        read.transitions.push_back(std::move(change));
    }
    // The footer: the rule between two line feeds, and nothing after it.
    at += size_t(body);
    if (at >= size || data[at] != '\n' || data[size - 1] != '\n' || size - at < 2) return false;
    const std::string rule(bytes.substr(at + 1, size - at - 2));
    if (rule.find('\n') != std::string::npos) return false;
    if (!rule.empty()) {
        if (!ParsePosixRule(rule, read.rules)) return false;
        read.hasRules = true;
    }
    zone = std::move(read);
    return true;
}

std::shared_ptr<const ZoneHistory> LoadZone(const std::string& name) {
    if (!IsZoneName(name)) return nullptr;
    // Zone files don't change while the program runs; each is read once and shared.
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const ZoneHistory>> cache;
    const std::lock_guard<std::mutex> guard(lock);
    auto found = cache.find(name);
    if (found == cache.end()) {
        std::shared_ptr<ZoneHistory> loaded;
        std::ifstream file("/usr/share/zoneinfo/" + name, std::ios::binary);
        std::string bytes(MaxZoneFileBytes + 1, '\0');
        if (file) {
            file.read(bytes.data(), std::streamsize(bytes.size()));
            bytes.resize(size_t(file.gcount()));
            auto parsed = std::make_shared<ZoneHistory>();
            if (ParseZoneFile(bytes, *parsed)) loaded = std::move(parsed);
        }
        found = cache.emplace(name, std::move(loaded)).first;
    }
    return found->second;
}

int32_t OffsetAt(const ZoneHistory& zone, int64_t unixTime) {
    const std::vector<Transition>& changes = zone.transitions;
    const auto after = std::upper_bound(changes.begin(), changes.end(), unixTime,
                                        [](int64_t t, const Transition& change) { return t < change.at; });
    // The rule goes on from the last change (and holds alone in a zone without changes).
    if (zone.hasRules && after == changes.end()) return OffsetAt(zone.rules, unixTime);
    if (after == changes.begin()) return zone.initial.offset;
    return (after - 1)->offset;
}

bool ParseLocalTime(const std::string& text, int64_t* seconds) {
    if (text.size() != 15 || text[8] != 'T') return false;
    const auto number = [&](size_t at, size_t width, int* value) {
        *value = 0;
        for (size_t i = at; i < at + width; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
            *value = *value * 10 + (text[i] - '0');
        }
        return true;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
    if (!number(0, 4, &y) || !number(4, 2, &mo) || !number(6, 2, &d) || !number(9, 2, &h) || !number(11, 2, &mi) ||
        !number(13, 2, &se) || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 || se > 60)
        return false;
    *seconds = DaysFromCivil(y, mo, d) * kDay + h * 3600 + mi * 60 + se;
    return true;
}

std::string VTimezone(const std::string& name, const ZoneHistory& zone, int64_t from) {
    if (!Writable(from)) return std::string();
    const std::vector<Transition>& changes = zone.transitions;
    const size_t count = changes.size();
    const bool yearly = zone.hasRules && zone.rules.hasDaylight;
    const auto before = [&](size_t i) { return OffsetAt(zone, changes[i].at - 1); };
    // The changes from first on are the rule's own: from there the yearly rules say them all.
    size_t first = count;
    if (yearly)
        while (first > 0 &&
               FollowsRule(zone.rules, changes[first - 1].at, before(first - 1), OffsetAt(zone, changes[first - 1].at)))
            --first;
    // The change in force at from (none: the zone's initial offset).
    const auto after = std::upper_bound(changes.begin(), changes.end(), from,
                                        [](int64_t t, const Transition& change) { return t < change.at; });
    const size_t current = size_t(after - changes.begin());  // changes before from, and that one's index + 1
    const int64_t dayBefore = FloorDiv(from, kDay) * kDay - kDay;

    std::string out = "BEGIN:VTIMEZONE\nTZID:" + name + "\n";
    bool any = false;
    if (current <= first || !yearly) {
        // The observance at from, starting no earlier than the day before it, then each change.
        if (current == 0) {
            const int32_t offset = count ? zone.initial.offset : OffsetAt(zone, from);
            const Transition& kind =
                count || !zone.hasRules ? zone.initial : Transition{0, offset, false, zone.rules.standardName};
            AppendObservance(out, kind.daylight, kind.name, offset, offset, dayBefore);
        }
        const size_t last = yearly ? first : count;
        for (size_t i = current == 0 ? 0 : current - 1; i < last; ++i) {
            const int64_t onset = std::max(changes[i].at, i + 1 == current ? dayBefore : INT64_MIN);
            if (!Writable(onset)) return std::string();
            AppendObservance(out, changes[i].daylight, changes[i].name, before(i), OffsetAt(zone, changes[i].at),
                             onset);
        }
        any = true;
    }
    if (yearly) {
        // From the rule's first change on, or from the one in force at from when that is later.
        const int64_t start = first < count ? changes[first].at : count ? changes[count - 1].at + 1 : INT64_MIN;
        const int64_t time = std::max(start, from);
        const ZoneRules& r = zone.rules;
        const int64_t on = OnsetYear(r.toDaylight, r.standardOffset, start, time);
        const int64_t off = OnsetYear(r.toStandard, r.daylightOffset, start, time);
        if (on < 1 || on > 9998 || off < 1 || off > 9998) return std::string();
        if (!AppendPart(out, "DAYLIGHT", r.daylightName, r.standardOffset, r.daylightOffset, r.toDaylight, on) ||
            !AppendPart(out, "STANDARD", r.standardName, r.daylightOffset, r.standardOffset, r.toStandard, off))
            return std::string();
        any = true;
    }
    return any ? out + "END:VTIMEZONE\n" : std::string();
}

}  // namespace tz
