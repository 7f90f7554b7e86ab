// Decoder output comparison: the expected JSON description against the one
// the decoder printed. The first difference in a fixed order is reported:
// missing members before extra ones, both before differing values, names in
// ascending byte order, depth first.

#include <string>

#include "probekit/judge/decoder_compare.h"

#include "probekit/judge/datetime_text.h"
#include "probekit/judge/float_text.h"
#include "probekit/judge/key_path.h"
#include "probekit/judge/value_text.h"
#include "probekit/test.h"
#include "probekit/text/quote.h"

namespace probekit {

namespace {

using json = nlohmann::json;

// The result of one step: equal when failure is empty, otherwise the text
// and the key path where the difference was found.
struct Outcome {
  std::string failure;
  std::string key;
};

// A tagged value has exactly the two members "type" and "value"; any other
// object is a table.
bool isTagged(const json& obj) {
  return obj.size() == 2 && obj.contains("type") && obj.contains("value");
}

// A member of an object, or null when there is none.
const json& member(const json& obj, const char* name) {
  static const json kNull;
  if (!obj.is_object()) return kNull;
  auto it = obj.find(name);
  return it == obj.end() ? kNull : *it;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Removes every leading "-" and "+".
std::string trimSigns(const std::string& s) {
  const size_t start = s.find_first_not_of("+-");
  return start == std::string::npos ? std::string() : s.substr(start);
}

// Expected integers become floats, at any depth: what a run with IntAsFloat
// expects.
void integersAsFloats(json& v, int depth) {
  if (depth >= kMaxNesting) return;
  if (v.is_object()) {
    if (isTagged(v) && v["type"] == "integer") v["type"] = "float";
    for (auto& m : v.items()) integersAsFloats(m.value(), depth + 1);
  } else if (v.is_array()) {
    for (json& e : v) integersAsFloats(e, depth + 1);
  }
}

// Only decoders answer with a JSON description.
constexpr const char* kMalformed = "Malformed output from your decoder: ";
constexpr const char* kHaveLine = "\n  Your decoder: ";

// The failure reports. They are kept out of line so that the frames of the
// recursive steps stay small: the decoder controls how deep those go.

[[gnu::noinline]] Outcome notMapOrList(const KeyPath& place, const json& want) {
  std::string key = place.text();
  return {"Key " + quote(key) +
              " in expected output should be a map or a list of maps, but it's a " + fmtType(want),
          key};
}

[[gnu::noinline]] Outcome tooDeep(const KeyPath& place) {
  std::string key = place.text();
  return {"Output for key " + quote(key) + " is nested too deeply: more than " +
              std::to_string(kMaxNesting) + " levels of tables and arrays",
          key};
}

[[gnu::noinline]] Outcome valueAsTable(const KeyPath& place) {
  std::string key = place.text();
  return {"Key " + quote(key) + " is supposed to be a value, but the parser reports it as a table",
          key};
}

[[gnu::noinline]] Outcome tableAsValue(const KeyPath& place) {
  std::string key = place.text();
  return {"Key " + quote(key) + " is supposed to be a table, but the parser reports it as a value",
          key};
}

[[gnu::noinline]] Outcome notFound(const KeyPath& place, const char* where) {
  std::string key = place.text();
  return {"Could not find key " + quote(key) + " in " + where + ".", key};
}

[[gnu::noinline]] Outcome mismatchReport(const KeyPath& place, std::string_view kind,
                                         const json& want, const json& have) {
  std::string key = place.text();
  return {"Key " + quote(key) + " (type " + quote(kind) + "):\n  Expected:     " + fmtHashV(want) +
              kHaveLine + fmtType(have),
          key};
}

// want and have are not both arrays of one length.
[[gnu::noinline]] Outcome arrayProblem(const KeyPath& place, const json& want, const json& have) {
  std::string key = place.text();
  if (!want.is_array())
    return {"BUG IN TEST CASE: 'value' should be a JSON array when 'type=array', but it is a " +
                fmtType(want),
            key};
  if (!have.is_array())
    return {kMalformed + std::string("'value' is not a JSON array: ") + fmtType(have), key};
  return {"Array lengths differ for key " + quote(key) + ":\n  Expected:     " +
              std::to_string(want.size()) + kHaveLine + std::to_string(have.size()),
          key};
}

[[gnu::noinline]] Outcome dontMatch(const KeyPath& place, std::string_view want,
                                    std::string_view have) {
  std::string key = place.text();
  return {"Values for key " + quote(key) + " don't match:\n  Expected:     " + std::string(want) +
              kHaveLine + std::string(have),
          key};
}

[[gnu::noinline]] Outcome valMismatchReport(const KeyPath& place, std::string_view wantType,
                                            std::string_view haveType, const json& want,
                                            const json& have) {
  std::string key = place.text();
  return {"Key " + quote(key) + " is not " + quote(wantType) + " but " + quote(haveType) +
              ":\n  Expected:     " + fmtHashV(want) + kHaveLine + fmtHashV(have),
          key};
}

Outcome asStrings(const KeyPath& place, std::string_view want, std::string_view have) {
  if (want == have) return {};
  return dontMatch(place, want, have);
}

Outcome floats(const KeyPath& place, std::string_view wantText, std::string_view haveText) {
  std::string want = lower(wantText), have = lower(haveText);
  // Any NaN matches an expected NaN, whatever signs stand in front.
  if (endsWith(want, "nan") || endsWith(have, "nan")) {
    want = trimSigns(want);
    have = trimSigns(have);
    if (want == have) return {};
    return dontMatch(place, want, have);
  }
  double w = 0, h = 0;
  if (!readFloat(want, w)) {
    std::string key = place.text();
    return {"BUG IN TEST CASE: Could not read " + quote(want) + " as a float value for key " +
                quote(key),
            key};
  }
  if (!readFloat(have, h)) {
    std::string key = place.text();
    return {kMalformed + std::string("key ") + quote(key) + " is not a float: " + quote(have), key};
  }
  if (w == h) return {};
  return dontMatch(place, formatFloat(w), formatFloat(h));
}

Outcome datetimes(const KeyPath& place, std::string_view kind, std::string_view want,
                  std::string_view have) {
  TimePoint w, h;
  if (!readDatetime(kind, normaliseDatetime(want), w)) {
    std::string key = place.text();
    return {"BUG IN TEST CASE: Could not read " + quote(want) + " as a datetime value for key " +
                quote(key),
            key};
  }
  if (!readDatetime(kind, normaliseDatetime(have), h)) {
    std::string key = place.text();
    return {kMalformed + std::string("key ") + quote(key) + " is not a datetime: " + quote(have),
            key};
  }
  if (w.unixSeconds() == h.unixSeconds() && truncatedFraction(w.nanosecond, h.nanosecond))
    return {};
  return dontMatch(place, formatTimePoint(w), formatTimePoint(h));
}

// The recursive steps. They carry only what the comparison reads from the
// record (the key path and IntAsFloat), so that descending into a large tree
// does not copy the record's texts at every node; depth bounds the
// recursion on input the decoder controls.
class JSONComparison {
 public:
  explicit JSONComparison(bool intAsFloat) : intAsFloat_(intAsFloat) {}

  Outcome compare(const KeyPath& place, int depth, const json& want, const json& have) const {
    if (!want.is_object() && !want.is_array()) return notMapOrList(place, want);
    if (depth >= kMaxNesting) return tooDeep(place);
    if (want.is_object()) return maps(place, depth, want, have);
    return arrays(place, depth, want, have, /*tagged=*/false);
  }

  Outcome maps(const KeyPath& place, int depth, const json& want, const json& have) const {
    if (!have.is_object()) return kindMismatch(place, want, have);
    const bool wantTagged = isTagged(want), haveTagged = isTagged(have);
    if (wantTagged && !haveTagged) return valueAsTable(place);
    if (!wantTagged && haveTagged) return tableAsValue(place);
    if (wantTagged) return values(place, depth, want, have);

    // Objects keep their members sorted by name in byte order.
    for (const auto& m : want.items())
      if (!have.contains(m.key())) return notFound(place.member(m.key()), "parser output");
    for (const auto& m : have.items())
      if (!want.contains(m.key())) return notFound(place.member(m.key()), "expected output");
    for (const auto& m : want.items()) {
      Outcome o = compare(place.member(m.key()), depth + 1, m.value(), *have.find(m.key()));
      if (!o.failure.empty()) return o;
    }
    return {};
  }

  Outcome arrays(const KeyPath& place, int depth, const json& want, const json& have,
                 bool tagged) const {
    // Only a tagged array has a 'value' that can fail to be an array; in
    // place of a plain one, anything else is of another kind.
    if (!tagged && want.is_array() && !have.is_array()) return kindMismatch(place, want, have);
    if (!want.is_array() || !have.is_array() || want.size() != have.size())
      return arrayProblem(place, want, have);
    for (size_t i = 0; i < want.size(); ++i) {
      Outcome o = compare(place.element(i), depth + 1, want[i], have[i]);
      if (!o.failure.empty()) return o;
    }
    return {};
  }

  Outcome values(const KeyPath& place, int depth, const json& want, const json& have) const {
    // Only a tagged array descends further; its type needs no copy.
    const json& wantType = member(want, "type");
    if (wantType.is_string() && wantType.get_ref<const std::string&>() == "array" &&
        member(have, "type") == wantType) {
      if (depth >= kMaxNesting) return tooDeep(place);
      return arrays(place, depth + 1, member(want, "value"), member(have, "value"),
                    /*tagged=*/true);
    }
    return scalarValues(place, want, have);
  }

  [[gnu::noinline]] Outcome scalarValues(const KeyPath& place, const json& want,
                                         const json& have) const {
    const json& wantType = member(want, "type");
    const json& haveType = member(have, "type");
    if (!wantType.is_string())
      return {"BUG IN TEST CASE: 'type' should be a string, but it is a " + fmtType(wantType),
              place.text()};
    if (!haveType.is_string())
      return {kMalformed + std::string("'type' is not a string: ") + fmtType(haveType),
              place.text()};

    const std::string& type = judgedType(wantType.get_ref<const std::string&>());
    const std::string& haveTypeName = haveType.get_ref<const std::string&>();
    if (type != haveTypeName)
      return valMismatchReport(place, type, haveTypeName, judged(want), have);

    const json& wantValue = member(want, "value");
    const json& haveValue = member(have, "value");
    if (!wantValue.is_string())
      return {"BUG IN TEST CASE: 'value' " + fmtPlain(wantValue) +
                  " should be a string, but it is a " + fmtType(wantValue),
              place.text()};
    if (!haveValue.is_string())
      return {kMalformed + fmtType(haveValue) + " is not a string", place.text()};

    const std::string& w = wantValue.get_ref<const std::string&>();
    const std::string& h = haveValue.get_ref<const std::string&>();
    if (type == "float") return floats(place, w, h);
    if (type == "datetime" || type == "datetime-local" || type == "date-local" ||
        type == "time-local")
      return datetimes(place, type, w, h);
    if (type == "bool") return asStrings(place, lower(w), lower(h));
    return asStrings(place, w, h);
  }

  // The type a tagged value is expected to have in this run: with IntAsFloat
  // an integer is expected as a float.
  const std::string& judgedType(const std::string& type) const {
    static const std::string kFloat = "float";
    return intAsFloat_ && type == "integer" ? kFloat : type;
  }

  // The expected value as this run expects it, for messages.
  json judged(const json& want) const {
    json shown = want;
    if (intAsFloat_) integersAsFloats(shown, 0);
    return shown;
  }

  // Something of another kind given where want, a table, a tagged value or
  // an array, is expected: the report names the expected type.
  [[gnu::noinline]] Outcome kindMismatch(const KeyPath& place, const json& want,
                                         const json& have) const {
    const json& type = member(want, "type");
    std::string kind = "table";
    if (want.is_array())
      kind = "array";
    else if (isTagged(want) && type.is_string())
      kind = judgedType(type.get_ref<const std::string&>());
    return mismatchReport(place, kind, judged(want), have);
  }

 private:
  bool intAsFloat_;
};

// The record unchanged when equal, otherwise with Failure and Key set.
Test apply(const Test& t, Outcome o) {
  Test r = t;
  if (!o.failure.empty()) {
    r.Failure = std::move(o.failure);
    r.Key = std::move(o.key);
  }
  return r;
}

}  // namespace

Test Test::CompareJSON(const json& want, const json& have) const {
  return apply(*this, JSONComparison(IntAsFloat).compare(KeyPath(Key), 0, want, have));
}

Test Test::cmpJSONMaps(const json& want, const json& have) const {
  return apply(*this, JSONComparison(IntAsFloat).maps(KeyPath(Key), 0, want, have));
}

Test Test::cmpJSONArrays(const json& want, const json& have) const {
  return apply(*this, JSONComparison(IntAsFloat).arrays(KeyPath(Key), 0, want, have, true));
}

Test Test::cmpJSONValues(const json& want, const json& have) const {
  return apply(*this, JSONComparison(IntAsFloat).values(KeyPath(Key), 0, want, have));
}

Test Test::cmpAsStrings(std::string_view want, std::string_view have) const {
  return apply(*this, asStrings(KeyPath(Key), want, have));
}

Test Test::cmpFloats(std::string_view want, std::string_view have) const {
  return apply(*this, floats(KeyPath(Key), want, have));
}

Test Test::cmpAsDatetimes(std::string_view kind, std::string_view want,
                          std::string_view have) const {
  return apply(*this, datetimes(KeyPath(Key), kind, want, have));
}

Test Test::mismatch(std::string_view kind, const json& want, const json& have) const {
  return apply(*this, mismatchReport(KeyPath(Key), kind, want, have));
}

Test Test::valMismatch(std::string_view wantType, std::string_view haveType, const json& want,
                       const json& have) const {
  return apply(*this, valMismatchReport(KeyPath(Key), wantType, haveType, want, have));
}

namespace {

// Walks the places that want and have share.
void alignShared(const JSONComparison& judge, const json& want, json& have, int depth) {
  if (depth >= kMaxNesting) return;
  if (want.is_array() && have.is_array()) {
    for (size_t i = 0; i < want.size() && i < have.size(); ++i)
      alignShared(judge, want[i], have[i], depth + 1);
    return;
  }
  if (!want.is_object() || !have.is_object() || isTagged(want) != isTagged(have)) return;
  if (!isTagged(want)) {
    for (auto& m : have.items()) {
      auto w = want.find(m.key());
      if (w != want.end()) alignShared(judge, *w, m.value(), depth + 1);
    }
    return;
  }
  if (member(want, "type") == "array" && member(have, "type") == "array") {
    alignShared(judge, member(want, "value"), have["value"], depth + 1);
    return;
  }
  static const std::string kRoot;
  if (judge.scalarValues(KeyPath(kRoot), want, have).failure.empty()) have = want;
}

}  // namespace

void alignForDiff(json& want, json& have, bool intAsFloat) {
  if (intAsFloat) integersAsFloats(want, 0);
  // want is in its judged form now: the types compare as they stand.
  alignShared(JSONComparison(false), want, have, 0);
}

}  // namespace probekit
