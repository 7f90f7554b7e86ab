#pragma once
// Date-time texts of the JSON description: the normaliser, the four layouts a
// decoder's text is read by, and how a point in time is written in messages.

#include <cstdint>
#include <string>
#include <string_view>

namespace probekit {

// A point in time as read: the wall-clock fields as written and the offset
// they were written at.
struct TimePoint {
  int year = 0, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  int nanosecond = 0;
  int offsetMinutes = 0;  // east of UTC
  bool utc = true;        // read with "Z" or without offset: zone label "UTC"
  // The parts the value was written with. A local value is placed at UTC to
  // be compared, but is shown as written: a local time without a date, a
  // local date without a time, neither with an offset.
  bool hasDate = true, hasTime = true, hasOffset = true;

  // Seconds since 1970-01-01T00:00:00Z of the instant; nanosecond is the rest.
  int64_t unixSeconds() const;
  bool sameInstant(const TimePoint& o) const {
    return unixSeconds() == o.unixSeconds() && nanosecond == o.nanosecond;
  }
};

// True when have is the fraction want (both in nanoseconds) cut, not rounded,
// to 3 or more digits: TOML asks for at least millisecond precision and for
// the digits beyond an implementation's precision to be dropped. Equal
// fractions are the cut at 9 digits.
bool truncatedFraction(int want, int have);

// Every space and "t" becomes "T", every "z" becomes "Z".
std::string normaliseDatetime(std::string_view text);

// Reads a whole normalised text by the layout of kind ("datetime",
// "datetime-local", "date-local", "time-local"). Local values are taken as
// UTC, a local time on 0000-01-01. False when the text does not match.
bool readDatetime(std::string_view kind, std::string_view text, TimePoint& out);

// "1979-05-27 07:32:00 +0000 UTC", "1979-05-27 00:32:00.5 -0700 -0700": the
// numeric offset doubles as the zone label; the machine's zone is not used.
// Local values leave out what they lack: "1979-05-27 07:32:00", "1979-05-27",
// "07:32:00.5".
std::string formatTimePoint(const TimePoint& t);

}  // namespace probekit
