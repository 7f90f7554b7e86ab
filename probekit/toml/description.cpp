/*
 * Converts between TOML values and JSON descriptions, where each scalar is an object holding
 * exactly the string members "type" and "value", and tables and arrays are plain JSON objects and
 * arrays. toDescription walks a Value recursively. fromDescription requires a top-level untagged
 * object, then convert recurses with a depth bound and turns tagged objects into scalars through
 * scalarFrom. Errors inside table members are wrapped with the member's key.
 */
#include "probekit/toml/description.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "probekit/toml/format.h"
#include "probekit/toml/scalars.h"

namespace probekit::toml {

namespace {

using nlohmann::json;

// Descriptions come from outside: their nesting is bounded like a document's.
constexpr int kMaxDepth = 1000;

json tagged(const char* type, std::string value) {
  // Built member by member: an initializer list copies every element.
  json j = json::object();
  auto& members = j.get_ref<json::object_t&>();
  members.emplace("type", type);
  members.emplace("value", std::move(value));
  return j;
}

const char* datetimeType(DatetimeKind k) {
  switch (k) {
    case DatetimeKind::Offset:
      return "datetime";
    case DatetimeKind::LocalDatetime:
      return "datetime-local";
    case DatetimeKind::LocalDate:
      return "date-local";
    case DatetimeKind::LocalTime:
      return "time-local";
  }
  // Reached only for a value outside the four enumerators; falls back to the offset type.
  return "datetime";
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

Error parseDescribedFloat(const std::string& text, double& out) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  const std::string word = lower(std::string(s));
  // Compared after lowering, so "Inf", "+infinity" and "-NaN" are all accepted; the sign applies
  // to NaN as well.
  if (word == "inf" || word == "infinity" || word == "nan") {
    const double v = word == "nan" ? std::numeric_limits<double>::quiet_NaN()
                                   : std::numeric_limits<double>::infinity();
    out = negative ? -v : v;
    return Error();
  }
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Requiring a leading digit rejects ".5" and a second sign such as "+-1", which from_chars would
  // read as -1. The end check rejects trailing text such as "1.5x".
  if (s.empty() || !(s[0] >= '0' && s[0] <= '9') || ec != std::errc() || end != s.data() + s.size())
    return Error("not a float: " + quoteBasicString(text));
  out = negative ? -v : v;
  return Error();
}

Error scalarFrom(const std::string& type, const std::string& text, Value& out) {
  if (type == "string") {
    out = Value::string(text);
  } else if (type == "integer") {
    int64_t i = 0;
    if (Error e = parseInteger(text, i)) return e;
    out = Value::integer(i);
  } else if (type == "float") {
    double f = 0;
    if (Error e = parseDescribedFloat(text, f)) return e;
    out = Value::floating(f);
  } else if (type == "bool") {
    // Any letter case is accepted, for example "TRUE".
    const std::string b = lower(text);
    if (b != "true" && b != "false") return Error("not a bool: " + quoteBasicString(text));
    out = Value::boolean(b == "true");
  } else if (type == "datetime" || type == "datetime-local" || type == "date-local" ||
             type == "time-local") {
    Datetime dt;
    // The most lenient grammar: seconds may be left out.
    if (Error e = parseDatetime(text, Version::V1_1_0, dt)) return e;
    // The kind that parseDatetime finds in the text must match the tag, so a valid datetime tagged
    // with another datetime type is refused.
    if (type != datetimeType(dt.kind))
      return Error("not a " + type + ": " + quoteBasicString(text));
    out = Value::datetime(dt);
  } else {
    return Error("unknown type " + quoteBasicString(type));
  }
  return Error();
}

bool isTagged(const json& j) {
  // Exactly two members: an object with "type", "value" and a third key is read as a table.
  return j.is_object() && j.size() == 2 && j.contains("type") && j.contains("value");
}

Error convert(const json& j, Value& out, int depth) {
  // depth is 0 for the top object and grows by one per nested object or array.
  if (depth > kMaxDepth) return Error("nested too deeply");
  if (isTagged(j)) {
    const json& type = j["type"];
    const json& value = j["value"];
    if (!type.is_string() || !value.is_string())
      return Error("\"type\" and \"value\" of a tagged value must be strings");
    return scalarFrom(type.get<std::string>(), value.get<std::string>(), out);
  }
  if (j.is_object()) {
    out = Value::table();
    for (const auto& [key, member] : j.items()) {
      Value v;
      if (Error e = convert(member, v, depth + 1))
        return e.wrap("in " + quoteBasicString(key) + ": ");
      out.members().emplace(key, std::move(v));
    }
    return Error();
  }
  if (j.is_array()) {
    // An array of tables needs at least one element and every element an untagged object. An empty
    // array, or one that mixes a table with a scalar, stays a plain array.
    bool allTables = !j.empty();
    for (const json& element : j)
      allTables = allTables && element.is_object() && !isTagged(element);
    out = allTables ? Value::arrayOfTables() : Value::array();
    for (const json& element : j) {
      out.elements().emplace_back();
      // The element is added first and then converted in place, so a failure leaves a partial
      // element at the end of out.
      if (Error e = convert(element, out.elements().back(), depth + 1)) return e;
    }
    return Error();
  }
  // Reached for bare JSON null, numbers, booleans and strings.
  return Error("expected an object, an array or a tagged value, found " + j.dump());
}

}  // namespace

json toDescription(const Value& v) {
  switch (v.kind()) {
    case Kind::Table: {
      json j = json::object();
      // The members come in key order: each goes at the end.
      auto& members = j.get_ref<json::object_t&>();
      for (const auto& [key, member] : v.members())
        members.emplace_hint(members.end(), key, toDescription(member));
      return j;
    }
    // Both kinds become plain JSON arrays; convert tells them apart again by whether every element
    // is an untagged object.
    case Kind::ArrayOfTables:
    case Kind::Array: {
      json j = json::array();
      for (const Value& element : v.elements()) j.push_back(toDescription(element));
      return j;
    }
    case Kind::String:
      return tagged("string", v.asString());
    case Kind::Integer:
      return tagged("integer", v.integerText());
    case Kind::Float:
      return tagged("float", formatFloatShortest(v.asFloat()));
    case Kind::Boolean:
      return tagged("bool", v.asBoolean() ? "true" : "false");
    case Kind::Datetime:
      return tagged(datetimeType(v.asDatetime().kind), formatDatetime(v.asDatetime()));
  }
  // Reached only for a kind outside the listed cases; gives JSON null.
  return json();
}

Error fromDescription(const json& description, Value& out) {
  // A tagged object at the top describes a scalar, not a table, so it is refused here.
  if (!description.is_object() || isTagged(description))
    return Error("a description must be a JSON object that describes a table");
  return convert(description, out, 0);
}

}  // namespace probekit::toml
