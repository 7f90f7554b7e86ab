/*
 * Checks an expected JSON description before any run, so that a fault in it is reported as a fault
 * of the file. CheckDescription first counts depth and values on the raw text against the judge's
 * limits, then parses it and walks the tree with Checker. node recurses through tables and arrays,
 * extending a KeyPath as it goes, and tagged checks each type name and value text with the judge's
 * own readers through badValue. The walk stops at the first fault and returns it together with the
 * key path where it was found.
 */
#include "probekit/judge/expected_check.h"

#include <charconv>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "probekit/judge/datetime_text.h"
#include "probekit/judge/float_text.h"
#include "probekit/judge/key_path.h"
#include "probekit/judge/value_text.h"
#include "probekit/process/memory_budget.h"
#include "probekit/text/cut_text.h"
#include "probekit/text/quote.h"

namespace probekit {

namespace {

using json = nlohmann::json;

constexpr const char* kTypes =
    "string, integer, float, bool, datetime, datetime-local, date-local, time-local";

// Lowercases ASCII letters only; every other byte is copied unchanged.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// "a number", "an array".
std::string kindOf(const json& j) {
  std::string type = fmtType(j);
  // Only "object" and "array" take "an"; every other type name takes "a".
  return (type == "object" || type == "array" ? "an " : "a ") + type;
}

bool isTagged(const json& j) {
  // Exactly two members, type and value: a table with a third key is treated as an ordinary table.
  return j.is_object() && j.size() == 2 && j.contains("type") && j.contains("value");
}

// "-", then digits without a leading zero, within 64 bits: the one form the
// judge can match, as it compares integers as texts.
bool canonicalInteger(std::string_view s) {
  // Only "-" is accepted as a sign, so "+1" fails the digit loop, as does "0x10". "-0" passes
  // because a single zero is allowed.
  std::string_view digits = s.starts_with('-') ? s.substr(1) : s;
  if (digits.empty() || (digits[0] == '0' && digits.size() > 1)) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  int64_t v = 0;
  // Range check after the digit check: "9223372036854775808" fails as out of range, while
  // "-9223372036854775808" fits.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size();
}

// Why a value text does not read as its type; empty when it does. The
// judge's own readers decide.
std::string badValue(const std::string& type, const std::string& value) {
  bool ok = true;
  if (type == "integer") {
    ok = canonicalInteger(value);
  } else if (type == "float") {
    double f = 0;
    // Lowercased so that "+NaN" matches here; readFloat itself rejects every form of nan, so this
    // is the only path on which nan passes.
    std::string v = lower(value);
    // Any signs may stand before "nan", as the judge reads it.
    const size_t start = v.find_first_not_of("+-");
    ok = (start != std::string::npos && v.substr(start) == "nan") || readFloat(v, f);
  } else if (type == "bool") {
    // Compared after lowercasing, so "TRUE" passes but "yes" does not.
    ok = lower(value) == "true" || lower(value) == "false";
  } else if (type != "string") {
    // Only the four date and time names reach this point, because tagged rejects unknown names
    // before calling badValue.
    TimePoint t;
    ok = readDatetime(type, normaliseDatetime(value), t);
  }
  if (ok) return "";
  return "the value " + quoteCut(value) + " does not read as " + type;
}

class Checker {
 public:
  Error node(const KeyPath& place, const json& j) {
    // The tagged test comes before the plain object test, so a {type, value} pair is never walked
    // as a table with those two keys.
    if (isTagged(j)) return tagged(place, j);
    if (j.is_object()) {
      for (const auto& m : j.items())
        if (Error err = node(place.member(m.key()), m.value())) return err;
      return Error();
    }
    if (j.is_array()) return elements(place, j);
    return at(place,
              "a table, an array or a tagged value {\"type\": ..., \"value\": ...} is "
              "expected, not " +
                  kindOf(j));
  }

 private:
  Error elements(const KeyPath& place, const json& array) {
    for (size_t i = 0; i < array.size(); ++i)
      if (Error err = node(place.element(i), array[i])) return err;
    return Error();
  }

  Error tagged(const KeyPath& place, const json& j) {
    const json& type = j["type"];
    const json& value = j["value"];
    if (!type.is_string()) return at(place, "\"type\" is not a string but " + kindOf(type));
    const std::string& name = type.get_ref<const std::string&>();
    // A tagged array: its value holds the descriptions of the elements.
    if (name == "array") {
      if (!value.is_array())
        return at(place, "\"value\" of type \"array\" is not an array but " + kindOf(value));
      return elements(place, value);
    }
    static const char* const known[] = {"string",   "integer",        "float",      "bool",
                                        "datetime", "datetime-local", "date-local", "time-local"};
    bool isKnown = false;
    for (const char* k : known) isKnown = isKnown || name == k;
    if (!isKnown)
      return at(place, "unknown type " + quoteCut(name) + " (the types are " + kTypes + ")");
    // Every known type other than array needs a string value, so a JSON number such as 1 fails
    // here before badValue runs.
    if (!value.is_string()) return at(place, "\"value\" is not a string but " + kindOf(value));
    std::string why = badValue(name, value.get_ref<const std::string&>());
    return why.empty() ? Error() : at(place, why);
  }

  static Error at(const KeyPath& place, const std::string& why) {
    return Error("at key " + quoteCut(place.text()) + ": " + why);
  }
};

}  // namespace

Error CheckDescription(std::string_view text) {
  // Counted before it is parsed: a tree too deep is never built.
  const TextShape shape = ShapeOf(text, /*toml=*/false);
  // Both limits are checked on the raw text before parsing, so a 200000-level nest never builds a
  // tree.
  if (shape.depth > kJudgeDepth)
    return Error("nested more than " + std::to_string(kJudgeDepth) +
                 " levels deep: answers are judged to that depth, so no decoder can pass it");
  if (shape.values > kJudgeValues)
    return Error("more than " + std::to_string(kJudgeValues) +
                 " values: answers are judged up to that many, so no decoder can pass it");
  json j;
  try {
    j = json::parse(text);
  } catch (const json::exception& e) {
    std::string msg = e.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (msg.starts_with('[') && msg.find("] ") != std::string::npos)
      msg.erase(0, msg.find("] ") + 2);
    return Error("not JSON: " + CutText(msg, 300, "... (", " more bytes)"));
  }
  // The root must be a table and may not be a tagged value, so a bare {"type", "value"} document
  // fails here.
  if (!j.is_object() || isTagged(j))
    return Error("not a description: its root must be a JSON object, the document's table");
  static const std::string kRoot;
  return Checker().node(KeyPath(kRoot), j);
}

}  // namespace probekit
