// Decoder output comparison: the expected JSON description against the one
// the decoder printed. The first difference in a fixed order is reported:
// missing members before extra ones, both before differing values, names in
// ascending byte order, depth first.

#include <string>

#include "probekit/datetime_text.h"
#include "probekit/float_text.h"
#include "probekit/quote.h"
#include "probekit/render.h"
#include "probekit/test.h"

namespace probekit {

namespace {

using json = nlohmann::json;

// The result of one step: equal when failure is empty, otherwise the text
// and the key path where the difference was found.
struct Outcome {
  // An empty failure means the step found the two sides equal, and key is then unused.
  std::string failure;
  std::string key;
};

// A tagged value has exactly the two members "type" and "value"; any other
// object is a table.
bool isTagged(const json& obj) {
  // The size test comes first, so an object with these two members plus any third one is compared
  // as a table.
  return obj.size() == 2 && obj.contains("type") && obj.contains("value");
}

// A member of an object, or null when there is none.
const json& member(const json& obj, const char* name) {
  // A static null lets a missing member be returned by reference without allocating; it lives for
  // the whole program.
  static const json kNull;
  if (!obj.is_object()) return kNull;
  auto it = obj.find(name);
  return it == obj.end() ? kNull : *it;
}

std::string lower(std::string_view s) {
  std::string out(s);
  // Only ASCII letters change; every other byte, including those of UTF-8 sequences, passes
  // through.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  // The size test guards the subtraction, which would otherwise wrap around for a suffix longer
  // than s.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Removes every leading "-" and "+".
std::string trimSigns(const std::string& s) {
  const size_t start = s.find_first_not_of("+-");
  // A text made only of signs, or an empty one, gives an empty string; "+-nan" gives "nan".
  return start == std::string::npos ? std::string() : s.substr(start);
}

// The failure reports. They are kept out of line so that the frames of the
// recursive steps stay small: the decoder controls how deep those go.

[[gnu::noinline]] Outcome notMapOrList(const std::string& key, const json& want) {
  return {"Key " + quote(key) +
              " in expected output should be a map or a list of maps, but it's a " + fmtType(want),
          key};
}

[[gnu::noinline]] Outcome tooDeep(const std::string& key) {
  return {"Output for key " + quote(key) + " is nested too deeply: more than " +
              std::to_string(kMaxNesting) + " levels of tables and arrays",
          key};
}

[[gnu::noinline]] Outcome valueAsTable(const std::string& key) {
  return {"Key " + quote(key) + " is supposed to be a value, but the parser reports it as a table",
          key};
}

[[gnu::noinline]] Outcome tableAsValue(const std::string& key) {
  return {"Key " + quote(key) + " is supposed to be a table, but the parser reports it as a value",
          key};
}

[[gnu::noinline]] Outcome notFound(const std::string& key, const std::string& name,
                                   const char* where) {
  // The joined path becomes the record's Key, so the report points at the member itself, not at
  // its table.
  std::string path = keyPath(key, name);
  return {"Could not find key " + quote(path) + " in " + where + ".", path};
}

[[gnu::noinline]] Outcome arrayProblem(const std::string& key, const json& want, const json& have) {
  // The expected side is checked first, so a broken test case is blamed before the encoder;
  // reaching the last report means both sides are arrays of unequal length.
  if (!want.is_array())
    return {"BUG IN TEST CASE: 'value' should be a JSON array when 'type=array', but it is a " +
                fmtType(want),
            key};
  if (!have.is_array())
    return {"Malformed output from your encoder: 'value' is not a JSON array: " + fmtType(have),
            key};
  return {"Array lengths differ for key " + quote(key) + ":\n  Expected:     " +
              std::to_string(want.size()) + "\n  Your encoder: " + std::to_string(have.size()),
          key};
}

[[gnu::noinline]] Outcome dontMatch(const std::string& key, std::string_view want,
                                    std::string_view have) {
  return {"Values for key " + quote(key) + " don't match:\n  Expected:     " + std::string(want) +
              "\n  Your encoder: " + std::string(have),
          key};
}

[[gnu::noinline]] Outcome mismatchReport(const std::string& key, std::string_view kind,
                                         const json& want, const json& have) {
  return {"Key " + quote(key) + " (type " + quote(kind) + "):\n  Expected:     " + fmtHashV(want) +
              "\n  Your encoder: " + fmtType(have),
          key};
}

[[gnu::noinline]] Outcome valMismatchReport(const std::string& key, std::string_view wantType,
                                            std::string_view haveType, const json& want,
                                            const json& have) {
  return {"Key " + quote(key) + " is not " + quote(wantType) + " but " + quote(haveType) +
              ":\n  Expected:     " + fmtHashV(want) + "\n  Your encoder: " + fmtHashV(have),
          key};
}

Outcome asStrings(const std::string& key, std::string_view want, std::string_view have) {
  if (want == have) return {};
  return dontMatch(key, want, have);
}

Outcome floats(const std::string& key, std::string_view wantText, std::string_view haveText) {
  // Lowercasing first lets "NaN" and "-NAN" reach the NaN branch as "nan" and "-nan".
  std::string want = lower(wantText), have = lower(haveText);
  // Any NaN matches an expected NaN, whatever signs stand in front.
  if (endsWith(want, "nan") || endsWith(have, "nan")) {
    // With a NaN on either side only the signs are dropped: "-nan" matches "+nan", but "nan"
    // against "1.0" still reports both texts.
    want = trimSigns(want);
    have = trimSigns(have);
    if (want == have) return {};
    return dontMatch(key, want, have);
  }
  // Otherwise both texts are read to doubles and compared as numbers, so spellings that readFloat
  // turns into the same double match; the report shows formatFloat of each value, not the texts as
  // written.
  double w = 0, h = 0;
  if (!readFloat(want, w))
    return {"BUG IN TEST CASE: Could not read " + quote(want) + " as a float value for key " +
                quote(key),
            key};
  if (!readFloat(have, h))
    return {
        "Malformed output from your encoder: key " + quote(key) + " is not a float: " + quote(have),
        key};
  if (w == h) return {};
  return dontMatch(key, formatFloat(w), formatFloat(h));
}

Outcome datetimes(const std::string& key, std::string_view kind, std::string_view want,
                  std::string_view have) {
  TimePoint w, h;
  // Both sides are normalised and read by the same kind's layout; an unreadable expected text is a
  // fault of the test case, an unreadable output a fault of the encoder.
  if (!readDatetime(kind, normaliseDatetime(want), w))
    return {"BUG IN TEST CASE: Could not read " + quote(want) + " as a datetime value for key " +
                quote(key),
            key};
  if (!readDatetime(kind, normaliseDatetime(have), h))
    return {"Malformed output from your encoder: key " + quote(key) +
                " is not a datetime: " + quote(have),
            key};
  // Whole seconds are compared as instants, so 07:32:00Z matches 00:32:00-07:00. The fraction may
  // be cut: expected .123456789 matches output .123 but not .124.
  if (w.unixSeconds() == h.unixSeconds() && truncatedFraction(w.nanosecond, h.nanosecond))
    return {};
  return dontMatch(key, formatTimePoint(w), formatTimePoint(h));
}

// The recursive steps. They carry only what the comparison reads from the
// record (the key path and IntAsFloat), so that descending into a large tree
// does not copy the record's texts at every node; depth bounds the
// recursion on input the decoder controls.
class JSONComparison {
 public:
  // With intAsFloat, an expected integer must come back tagged as a float and is compared as one.
  explicit JSONComparison(bool intAsFloat) : intAsFloat_(intAsFloat) {}

  Outcome compare(const std::string& key, int depth, const json& want, const json& have) const {
    // The shape of want is checked before the depth, so a scalar where a table or array is
    // expected is reported even at the depth limit.
    if (!want.is_object() && !want.is_array()) return notMapOrList(key, want);
    if (depth >= kMaxNesting) return tooDeep(key);
    if (want.is_object()) return maps(key, depth, want, have);
    return arrays(key, depth, want, have);
  }

  Outcome maps(const std::string& key, int depth, const json& want, const json& have) const {
    // Both sides must agree on being a tagged value or a table before any member is looked at.
    if (!have.is_object()) return mismatchReport(key, "table", want, have);
    const bool wantTagged = isTagged(want), haveTagged = isTagged(have);
    if (wantTagged && !haveTagged) return valueAsTable(key);
    if (!wantTagged && haveTagged) return tableAsValue(key);
    if (wantTagged) return values(key, depth, want, have);

    // Objects keep their members sorted by name in byte order.
    for (const auto& m : want.items())
      if (!have.contains(m.key())) return notFound(key, m.key(), "parser output");
    for (const auto& m : have.items())
      if (!want.contains(m.key())) return notFound(key, m.key(), "expected output");
    for (const auto& m : want.items()) {
      // find cannot return end here, because the first loop proved that every expected name is
      // present in the output.
      Outcome o = compare(keyPath(key, m.key()), depth + 1, m.value(), *have.find(m.key()));
      if (!o.failure.empty()) return o;
    }
    return {};
  }

  Outcome arrays(const std::string& key, int depth, const json& want, const json& have) const {
    // Either side not being an array, or the lengths differing, stops the step before any element
    // is looked at.
    if (!want.is_array() || !have.is_array() || want.size() != have.size())
      return arrayProblem(key, want, have);
    for (size_t i = 0; i < want.size(); ++i) {
      // Elements share the array's key, so a difference inside an array reports the key of the
      // array rather than an index.
      Outcome o = compare(key, depth + 1, want[i], have[i]);
      if (!o.failure.empty()) return o;
    }
    return {};
  }

  Outcome values(const std::string& key, int depth, const json& want, const json& have) const {
    // Only a tagged array descends further; its type needs no copy.
    const json& wantType = member(want, "type");
    // Comparison descends only when the output's type is exactly the same JSON string "array"; any
    // other type falls through to scalarValues, which reports the mismatch.
    if (wantType.is_string() && wantType.get_ref<const std::string&>() == "array" &&
        member(have, "type") == wantType) {
      // A tagged array counts as one more level than the table holding it, so the depth is checked
      // here and raised before arrays runs.
      if (depth >= kMaxNesting) return tooDeep(key);
      return arrays(key, depth + 1, member(want, "value"), member(have, "value"));
    }
    return scalarValues(key, want, have);
  }

  [[gnu::noinline]] Outcome scalarValues(const std::string& key, const json& want,
                                         const json& have) const {
    const json& wantType = member(want, "type");
    const json& haveType = member(have, "type");
    // Checks run in a fixed order: expected type, output type, type names, expected value, output
    // value. The first one that fails is reported.
    if (!wantType.is_string())
      return {"BUG IN TEST CASE: 'type' should be a string, but it is a " + fmtType(wantType), key};
    if (!haveType.is_string())
      return {"Malformed output from your encoder: 'type' is not a string: " + fmtType(haveType),
              key};

    // Copied rather than referenced, because IntAsFloat may rewrite it.
    std::string type = wantType.get<std::string>();
    const std::string& haveTypeName = haveType.get_ref<const std::string&>();
    if (intAsFloat_ && type == "integer") type = "float";
    // With IntAsFloat, an expected integer against an output float passes here and goes on to
    // floats; against an output integer it fails as not "float".
    if (type != haveTypeName) return valMismatchReport(key, type, haveTypeName, want, have);

    const json& wantValue = member(want, "value");
    const json& haveValue = member(have, "value");
    if (!wantValue.is_string())
      return {"BUG IN TEST CASE: 'value' " + fmtPlain(wantValue) +
                  " should be a string, but it is a " + fmtType(wantValue),
              key};
    if (!haveValue.is_string())
      return {"Malformed output from your encoder: " + fmtType(haveValue) + " is not a string",
              key};

    const std::string& w = wantValue.get_ref<const std::string&>();
    const std::string& h = haveValue.get_ref<const std::string&>();
    if (type == "float") return floats(key, w, h);
    if (type == "datetime" || type == "datetime-local" || type == "date-local" ||
        type == "time-local")
      return datetimes(key, type, w, h);
    // Booleans ignore case; strings, integers and any other type are compared byte for byte, so
    // integer "1" and "01" differ.
    if (type == "bool") return asStrings(key, lower(w), lower(h));
    return asStrings(key, w, h);
  }

 private:
  bool intAsFloat_;
};

// The record unchanged when equal, otherwise with Failure and Key set.
Test apply(const Test& t, Outcome o) {
  // A copy is returned either way; when the sides are equal, any Failure and Key already in the
  // record stay as they were.
  Test r = t;
  if (!o.failure.empty()) {
    r.Failure = std::move(o.failure);
    r.Key = std::move(o.key);
  }
  return r;
}

}  // namespace

Test Test::CompareJSON(const json& want, const json& have) const {
  // Starts at depth 0 from the record's current Key, so a caller that has already set Key gets
  // paths beneath it.
  return apply(*this, JSONComparison(IntAsFloat).compare(Key, 0, want, have));
}

// Each of these helpers enters one step directly, still at depth 0 and under the record's
// IntAsFloat.
Test Test::cmpJSONMaps(const json& want, const json& have) const {
  return apply(*this, JSONComparison(IntAsFloat).maps(Key, 0, want, have));
}

Test Test::cmpJSONArrays(const json& want, const json& have) const {
  return apply(*this, JSONComparison(IntAsFloat).arrays(Key, 0, want, have));
}

Test Test::cmpJSONValues(const json& want, const json& have) const {
  return apply(*this, JSONComparison(IntAsFloat).values(Key, 0, want, have));
}

Test Test::cmpAsStrings(std::string_view want, std::string_view have) const {
  // Single-value comparisons report under the record's Key unchanged.
  return apply(*this, asStrings(Key, want, have));
}

Test Test::cmpFloats(std::string_view want, std::string_view have) const {
  return apply(*this, floats(Key, want, have));
}

Test Test::cmpAsDatetimes(std::string_view kind, std::string_view want,
                          std::string_view have) const {
  return apply(*this, datetimes(Key, kind, want, have));
}

Test Test::mismatch(std::string_view kind, const json& want, const json& have) const {
  // Always reports a type mismatch; it never finds the two sides equal.
  return apply(*this, mismatchReport(Key, kind, want, have));
}

Test Test::valMismatch(std::string_view wantType, std::string_view haveType, const json& want,
                       const json& have) const {
  return apply(*this, valMismatchReport(Key, wantType, haveType, want, have));
}

}  // namespace probekit
