/*
 * Renders JSON and TOML values as text for failure messages, in two forms: the literal dump and
 * the plain rendering. Each public function starts a recursive writer at depth 0 that appends to
 * one string and uses list for containers. Any container met at depth kMaxNesting is written as
 * "...", so 20000 nested arrays stop at 1000 levels. Plain JSON hands numbers, booleans and null
 * to the dump; TOML date-times go through rfc3339 in the dump and formatTimePoint in the plain
 * form.
 */
#include "probekit/judge/value_text.h"

#include <cstdio>
#include <cstdlib>

#include "probekit/judge/datetime_text.h"
#include "probekit/text/quote.h"

namespace probekit {

std::string plainString(std::string_view s) {
  // A text holds controls when it has a newline or tab, or when escapeControls would change it.
  const bool controls = s.find_first_of("\n\t") != std::string_view::npos || escapeControls(s) != s;
  const bool blankEnds = !s.empty() && (s.front() == ' ' || s.back() == ' ');
  // For "a b" no condition holds and the text is returned as itself; "" and " x" are quoted.
  return s.empty() || controls || blankEnds ? quote(s) : std::string(s);
}

namespace {

double number(const nlohmann::json& v) {
  // get<double> converts integers as well, so 18446744073709551615 renders as
  // 1.8446744073709552e+19.
  return v.get<double>();
}

// Writes a container's items between open and close, separated by ", ".
template <typename Range, typename Item>
void list(std::string& out, char open, char close, const Range& range, Item item) {
  out += open;
  // first keeps the separator off the front: one item gives "[x]", none gives "[]".
  bool first = true;
  for (const auto& x : range) {
    if (!first) out += ", ";
    first = false;
    item(x);
  }
  out += close;
}

void hashJSON(std::string& out, const nlohmann::json& v, int depth) {
  // Scalars are still written at the bound; only a container at depth kMaxNesting becomes "...".
  if ((v.is_object() || v.is_array()) && depth >= kMaxNesting) {
    out += "...";
    return;
  }
  switch (v.type()) {
    case nlohmann::json::value_t::object:
      // items() follows the object's key order, which is ascending for nlohmann::json's default
      // map.
      list(out, '{', '}', v.items(), [&](const auto& m) {
        out += quote(m.key()) + ": ";
        hashJSON(out, m.value(), depth + 1);
      });
      break;
    case nlohmann::json::value_t::array:
      list(out, '[', ']', v, [&](const nlohmann::json& e) { hashJSON(out, e, depth + 1); });
      break;
    case nlohmann::json::value_t::string:
      out += quote(v.get_ref<const std::string&>());
      break;
    case nlohmann::json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      break;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      out += formatFloat(number(v));
      break;
    default:
      out += "null";
  }
}

void plainJSON(std::string& out, const nlohmann::json& v, int depth) {
  if ((v.is_object() || v.is_array()) && depth >= kMaxNesting) {
    out += "...";
    return;
  }
  switch (v.type()) {
    case nlohmann::json::value_t::object:
      list(out, '{', '}', v.items(), [&](const auto& m) {
        // Keys are written bare, without quotes: {type: integer}.
        out += m.key() + ": ";
        plainJSON(out, m.value(), depth + 1);
      });
      break;
    case nlohmann::json::value_t::array:
      list(out, '[', ']', v, [&](const nlohmann::json& e) { plainJSON(out, e, depth + 1); });
      break;
    case nlohmann::json::value_t::string:
      out += plainString(v.get_ref<const std::string&>());
      break;
    default:
      // The default branch covers only scalars, so restarting at depth 0 in fmtHashV has no effect
      // on the bound.
      out += fmtHashV(v);  // numbers, booleans and null read the same in both
  }
}

std::string pad(int n, int width) {
  char buf[16];
  // "%0*d" pads with zeros to width: pad(5, 2) gives "05", and pad(1979, 4) stays "1979".
  std::snprintf(buf, sizeof buf, "%0*d", width, n);
  return buf;
}

// RFC 3339 as the value was written, fraction without trailing zeros.
std::string rfc3339(const toml::Datetime& d) {
  std::string date = pad(d.year, 4) + "-" + pad(d.month, 2) + "-" + pad(d.day, 2);
  std::string time = pad(d.hour, 2) + ":" + pad(d.minute, 2) + ":" + pad(d.second, 2);
  if (d.nanosecond != 0) {
    // The fraction is padded to 9 digits and its trailing zeros are dropped: 500000000 gives ".5",
    // 999 gives ".000000999". Since nanosecond is nonzero, at least one digit remains.
    std::string frac = pad(d.nanosecond, 9);
    while (frac.back() == '0') frac.pop_back();
    time += "." + frac;
  }
  switch (d.kind) {
    case toml::DatetimeKind::LocalDate:
      return date;
    case toml::DatetimeKind::LocalTime:
      return time;
    case toml::DatetimeKind::LocalDatetime:
      return date + "T" + time;
    case toml::DatetimeKind::Offset:
      break;
  }
  // Only Offset reaches this point, and Z takes precedence over offsetMinutes.
  if (d.offsetZ) return date + "T" + time + "Z";
  // For -420, abs is 420, so the suffix is "-07:00".
  const int abs = std::abs(d.offsetMinutes);
  return date + "T" + time + (d.offsetMinutes < 0 ? "-" : "+") + pad(abs / 60, 2) + ":" +
         pad(abs % 60, 2);
}

std::string pointInTime(const toml::Datetime& d) {
  TimePoint t;
  t.year = d.year;
  t.month = d.month;
  t.day = d.day;
  t.hour = d.hour;
  t.minute = d.minute;
  t.second = d.second;
  t.nanosecond = d.nanosecond;
  // Local values are shown as written, without the offset they are compared at.
  const bool offset = d.kind == toml::DatetimeKind::Offset;
  // Local kinds get offset 0 with utc set and hasOffset clear, so no zone is shown.
  t.offsetMinutes = offset ? d.offsetMinutes : 0;
  t.utc = !offset || d.offsetZ;
  t.hasOffset = offset;
  t.hasDate = d.kind != toml::DatetimeKind::LocalTime;
  t.hasTime = d.kind != toml::DatetimeKind::LocalDate;
  return formatTimePoint(t);
}

std::string floatLiteral(double f) {
  std::string s = formatFloat(f);
  // If formatFloat leaves only a sign and digits, ".0" is added: 1 becomes "1.0" and -0.0 becomes
  // "-0.0"; "1e+06", "0.5" and "-Inf" stay as they are.
  if (s.find_first_not_of("-0123456789") == std::string::npos) s += ".0";
  return s;
}

void hashTOML(std::string& out, const toml::Value& v, int depth) {
  if (!v.isScalar() && depth >= kMaxNesting) {
    out += "...";
    return;
  }
  switch (v.kind()) {
    case toml::Kind::Table:
      list(out, '{', '}', v.members(), [&](const auto& m) {
        out += quote(m.first) + ": ";
        hashTOML(out, m.second, depth + 1);
      });
      break;
    case toml::Kind::ArrayOfTables:
    // An array of tables is written the same way as an array.
    case toml::Kind::Array:
      list(out, '[', ']', v.elements(), [&](const toml::Value& e) { hashTOML(out, e, depth + 1); });
      break;
    case toml::Kind::String:
      out += quote(v.asString());
      break;
    case toml::Kind::Integer:
      // Integers use integerText, not a double as JSON numbers do, so -9223372036854775808 prints
      // in full.
      out += v.integerText();
      break;
    case toml::Kind::Float:
      out += floatLiteral(v.asFloat());
      break;
    case toml::Kind::Boolean:
      out += v.asBoolean() ? "true" : "false";
      break;
    case toml::Kind::Datetime:
      out += rfc3339(v.asDatetime());
      break;
  }
}

void plainTOML(std::string& out, const toml::Value& v, int depth) {
  if (!v.isScalar() && depth >= kMaxNesting) {
    out += "...";
    return;
  }
  switch (v.kind()) {
    case toml::Kind::Table:
      list(out, '{', '}', v.members(), [&](const auto& m) {
        out += m.first + ": ";
        plainTOML(out, m.second, depth + 1);
      });
      break;
    case toml::Kind::ArrayOfTables:
    case toml::Kind::Array:
      list(out, '[', ']', v.elements(),
           [&](const toml::Value& e) { plainTOML(out, e, depth + 1); });
      break;
    case toml::Kind::String:
      out += plainString(v.asString());
      break;
    case toml::Kind::Integer:
      out += v.integerText();
      break;
    case toml::Kind::Float:
      // The plain form skips floatLiteral, so 1.0 shows as "1".
      out += formatFloat(v.asFloat());
      break;
    case toml::Kind::Boolean:
      out += v.asBoolean() ? "true" : "false";
      break;
    case toml::Kind::Datetime:
      out += pointInTime(v.asDatetime());
      break;
  }
}

}  // namespace

// Every JSON number type maps to "number"; null and any other type map to "null".
std::string fmtType(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::object:
      return "object";
    case nlohmann::json::value_t::array:
      return "array";
    case nlohmann::json::value_t::string:
      return "string";
    case nlohmann::json::value_t::boolean:
      return "boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return "number";
    default:
      return "null";
  }
}

std::string fmtType(const toml::Value& v) {
  return toml::kindName(v.kind());
}

std::string fmtHashV(const nlohmann::json& v) {
  std::string out;
  hashJSON(out, v, 0);
  return out;
}

std::string fmtHashV(const toml::Value& v) {
  std::string out;
  hashTOML(out, v, 0);
  return out;
}

std::string fmtPlain(const nlohmann::json& v) {
  std::string out;
  plainJSON(out, v, 0);
  return out;
}

std::string fmtVal(const toml::Value& v) {
  std::string out;
  plainTOML(out, v, 0);
  return out;
}

}  // namespace probekit
