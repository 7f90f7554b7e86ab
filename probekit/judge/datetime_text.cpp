// Date-time layouts: date "YYYY-MM-DD", time "H:MM:SS" or "HH:MM:SS" with an
// optional fraction ("." or "," and digits, of which nine count), offset "Z"
// or "+HH:MM" (hours up to 24 and minutes up to 60 are accepted).

#include "probekit/judge/datetime_text.h"

#include <cstdio>
#include <cstdlib>

namespace probekit {

namespace {

// Says which parts a kind's text has, in the order date, time, offset; the kind name must match
// exactly.
struct Layout {
  std::string_view kind;
  bool date, time, offset;
};

// One grammar per date-time kind of the JSON description.
constexpr Layout kLayouts[] = {
    {"datetime", true, true, true},
    {"datetime-local", true, true, false},
    {"date-local", true, false, false},
    {"time-local", false, true, false},
};

bool isLeap(int y) {
  // The Gregorian rule: 1900 is not a leap year, 2000 is.
  return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

int daysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must already lie between 1 and 12; readDate checks that before calling.
  return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, int m, int d) {
  // Counting years from March puts 29 February at the end of a year; eras are 400-year cycles of
  // 146097 days, floored for negative years. Trace for 1970-01-01: y 1969, era 4, yoe 369, doy
  // 306, doe 135080, and 4 × 146097 + 135080 − 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// A cursor over the text being read.
struct Scan {
  std::string_view s;
  size_t i = 0;

  bool done() const { return i == s.size(); }
  bool isDigit() const { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }
  bool lit(char c) {
    if (i >= s.size() || s[i] != c) return false;
    ++i;
    return true;
  }
  // Exactly n digits.
  bool fixed(int n, int& out) {
    // out is reset so that no earlier value leaks into the result; a failed read may leave i
    // part-way, and readDatetime then returns false without using it.
    out = 0;
    for (int k = 0; k < n; ++k) {
      if (!isDigit()) return false;
      out = out * 10 + (s[i++] - '0');
    }
    return true;
  }
};

bool readDate(Scan& sc, TimePoint& t) {
  // The year is exactly four digits, so only years 0000 to 9999 are read; 2023-02-29 fails the day
  // check, while 2024-02-29 passes.
  if (!sc.fixed(4, t.year) || !sc.lit('-') || !sc.fixed(2, t.month) || !sc.lit('-') ||
      !sc.fixed(2, t.day))
    return false;
  if (t.month < 1 || t.month > 12) return false;
  return t.day >= 1 && t.day <= daysIn(t.year, t.month);
}

bool readTime(Scan& sc, TimePoint& t) {
  // The hour takes one digit, or two when a second one follows.
  if (!sc.fixed(1, t.hour)) return false;
  // Both "7:32:00" and "07:32:00" therefore read as hour 7.
  if (sc.isDigit()) t.hour = t.hour * 10 + (sc.s[sc.i++] - '0');
  if (!sc.lit(':') || !sc.fixed(2, t.minute) || !sc.lit(':') || !sc.fixed(2, t.second))
    return false;
  if (t.hour > 23 || t.minute > 59 || t.second > 59) return false;
  t.nanosecond = 0;
  // A separator without a digit after it is left unread, so the whole read then fails on it.
  if (sc.i + 1 < sc.s.size() && (sc.s[sc.i] == '.' || sc.s[sc.i] == ',') && sc.s[sc.i + 1] >= '0' &&
      sc.s[sc.i + 1] <= '9') {
    ++sc.i;
    // Digits past the ninth are cut off, not rounded.
    int n = 0;
    for (; sc.isDigit(); ++sc.i, ++n)
      if (n < 9) t.nanosecond = t.nanosecond * 10 + (sc.s[sc.i] - '0');
    // Pads the value to nanoseconds: ".5" gives 500000000, and ".1234567891" keeps 123456789.
    for (; n < 9; ++n) t.nanosecond *= 10;
  }
  return true;
}

bool readOffset(Scan& sc, TimePoint& t) {
  if (sc.lit('Z')) {
    t.utc = true;
    t.offsetMinutes = 0;
    return true;
  }
  // An offset must carry a sign; "-00:00" reads as a zero offset that is not labelled UTC.
  int sign = sc.lit('+') ? 1 : sc.lit('-') ? -1 : 0;
  int hh = 0, mm = 0;
  if (sign == 0 || !sc.fixed(2, hh) || !sc.lit(':') || !sc.fixed(2, mm)) return false;
  if (hh > 24 || mm > 60) return false;
  t.utc = false;
  t.offsetMinutes = sign * (hh * 60 + mm);
  return true;
}

}  // namespace

bool truncatedFraction(int want, int have) {
  // unit runs from 1 to 1000000, cutting want at 9 down to 3 digits. Want 123456789 is matched by
  // 123456789, 123456000 or 123000000, but not by the rounded 123457000.
  for (int unit = 1; unit <= 1000000; unit *= 10) {
    if (want - want % unit == have) return true;
  }
  return false;
}

int64_t TimePoint::unixSeconds() const {
  // The offset is subtracted: 00:32 at -07:00 (offsetMinutes -420) gives the same seconds as
  // 07:32Z.
  return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second -
         int64_t{offsetMinutes} * 60;
}

std::string normaliseDatetime(std::string_view text) {
  // The whole text is rewritten, so a second space also becomes T, and the read then fails on it.
  std::string s(text);
  for (char& c : s) {
    if (c == ' ' || c == 't') c = 'T';
    if (c == 'z') c = 'Z';
  }
  return s;
}

bool readDatetime(std::string_view kind, std::string_view text, TimePoint& out) {
  const Layout* layout = nullptr;
  // An unknown kind leaves layout null and the read fails; out is written only on success.
  for (const Layout& l : kLayouts)
    if (l.kind == kind) layout = &l;
  if (layout == nullptr) return false;

  TimePoint t;  // a local time stays on 0000-01-01, UTC
  // The flags record which parts were read, so that formatTimePoint prints only those parts.
  t.hasDate = layout->date;
  t.hasTime = layout->time;
  t.hasOffset = layout->offset;
  Scan sc{text};
  if (layout->date && !readDate(sc, t)) return false;
  if (layout->date && layout->time && !sc.lit('T')) return false;
  if (layout->time && !readTime(sc, t)) return false;
  if (layout->offset && !readOffset(sc, t)) return false;
  if (!sc.done()) return false;
  out = t;
  return true;
}

std::string formatTimePoint(const TimePoint& t) {
  char buf[64];
  std::string s;
  if (t.hasDate) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
    s = buf;
  }
  if (t.hasTime) {
    std::snprintf(buf, sizeof buf, "%s%02d:%02d:%02d", s.empty() ? "" : " ", t.hour, t.minute,
                  t.second);
    s += buf;
    if (t.nanosecond != 0) {
      std::snprintf(buf, sizeof buf, ".%09d", t.nanosecond);
      std::string frac = buf;
      while (frac.back() == '0') frac.pop_back();
      s += frac;
    }
  }
  if (!t.hasOffset) return s;
  const int abs = std::abs(t.offsetMinutes);
  std::snprintf(buf, sizeof buf, "%c%02d%02d", t.offsetMinutes < 0 ? '-' : '+', abs / 60, abs % 60);
  const std::string offset = buf;
  // A zero offset read as "-00:00" prints as "+0000 +0000", while "Z" prints as "+0000 UTC".
  return s + " " + offset + " " + (t.utc ? "UTC" : offset);
}

}  // namespace probekit
