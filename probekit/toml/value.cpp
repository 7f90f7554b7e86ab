/*
 * Builds Value nodes through one factory per kind, names kinds for messages, and maps a Datetime
 * to nanoseconds since the epoch so that date-times can be compared as points in time.
 */
#include "probekit/toml/value.h"

#include <utility>

namespace probekit::toml {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (any year from 0 on).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March so the leap day falls last. For 1970-01-01, y becomes 1969, era
  // 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 gives 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

__int128 Datetime::unixNanos() const {
  const int64_t days = daysFromCivil(year, month, day);
  // A leap second (:60) simply counts as the first second of the next minute.
  int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
  // An offset east of UTC is subtracted. For 00:32-07:00, offsetMinutes is -420, which adds 25200
  // seconds and lands at 07:32Z.
  if (kind == DatetimeKind::Offset) seconds -= int64_t{offsetMinutes} * 60;
  // Year 9999 is about 2.5e11 seconds; times 1e9 that is beyond the int64 range, hence the 128-bit
  // product.
  return static_cast<__int128>(seconds) * 1000000000 + nanosecond;
}

Value Value::string(std::string s) {
  Value v(Kind::String);
  v.str_ = std::move(s);
  return v;
}

Value Value::integer(int64_t i) {
  Value v(Kind::Integer);
  v.int_ = i;
  return v;
}

// int_ stays 0; a non-empty str_ is what isWideInteger tests for.
Value Value::wideInteger(std::string decimal) {
  Value v(Kind::Integer);
  v.str_ = std::move(decimal);
  return v;
}

Value Value::floating(double f) {
  Value v(Kind::Float);
  v.float_ = f;
  return v;
}

Value Value::boolean(bool b) {
  Value v(Kind::Boolean);
  v.bool_ = b;
  return v;
}

Value Value::datetime(const Datetime& d) {
  Value v(Kind::Datetime);
  v.dt_ = d;
  return v;
}

const char* kindName(Kind k) {
  switch (k) {
    case Kind::Table:
      return "table";
    case Kind::ArrayOfTables:
      return "array of tables";
    case Kind::Array:
      return "array";
    case Kind::String:
      return "string";
    case Kind::Integer:
      return "integer";
    case Kind::Float:
      return "float";
    case Kind::Boolean:
      return "bool";
    case Kind::Datetime:
      return "datetime";
  }
  return "unknown";
}

}  // namespace probekit::toml
