#pragma once
// Device databases count time in seconds since 2001-01-01 00:00:00 UTC; the views show that
// instant in local time with the program's DateTimeFormat.

#include <wx/datetime.h>
#include <wx/string.h>

#include <cstdint>
#include <optional>

// Seconds between 1970-01-01 and 2001-01-01.
constexpr int64_t AppleEpochOffset = 978307200;

// Unix time of a device date, summed in 64 bits: the one conversion of a stored value, which is
// outside input. None when the instant lies outside the years 1 to 9999 (UTC), which no date
// shows rightly: a damaged file's number is no date rather than a wrong one.
std::optional<int64_t> DeviceUnixTime(int64_t secondsSince2001);
// The instant of unixSeconds; invalid outside the years 1 to 9999 (a damaged file's number).
wxDateTime UnixDateTime(int64_t unixSeconds);
// The local-time text of an instant with DateTimeFormat; empty when it is invalid.
wxString FormatDateTime(const wxDateTime& instant);
// The text of a wall-clock time kept as if it were UTC (a floating time) with DateTimeFormat,
// as it stands, in no zone; empty outside the years 1 to 9999.
wxString FormatWallClock(int64_t unixSeconds);

// The instant of a device date; invalid where DeviceUnixTime gives none.
wxDateTime DeviceDateTime(int64_t secondsSince2001);
// DeviceDateTime formatted with DateTimeFormat.
wxString FormatDeviceDate(int64_t secondsSince2001);
// The same for a stored date as CellWhole reads it: invalid, or empty, for none.
wxDateTime DeviceDateTime(std::optional<int64_t> secondsSince2001);
wxString FormatDeviceDate(std::optional<int64_t> secondsSince2001);

// The longest span of time a device stores (a call's length), far beyond any real one: a longer
// or negative span is a damaged file's number.
constexpr int64_t LongestStoredDuration = int64_t(100) * 366 * 86400;
// A stored span as CellWhole reads it; none outside 0 to LongestStoredDuration.
std::optional<int64_t> StoredDuration(std::optional<int64_t> seconds);
