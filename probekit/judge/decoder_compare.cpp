// Decoder output comparison: the expected JSON description against the one
// the decoder printed. The first difference in a fixed order is reported:
// missing members before extra ones, both before differing values, names in
// ascending byte order, depth first.

#include <cmath>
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
  return dontMatch(place, plainString(want), plainString(have));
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

bool isNumberType(std::string_view type) {
  return type == "integer" || type == "float";
}

// The value of an integer or float text; false when it is not one.
bool readNumber(std::string_view type, std::string_view text, double& out) {
  if (type == "float") return readFloat(lower(text), out);
  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  return readFloat(text, out);
}

// A float that no integer stands for: a NaN, an infinity, or a zero whose
// sign would be lost.
bool onlyAFloat(double f) {
  return std::isnan(f) || std::isinf(f) || (f == 0 && std::signbit(f));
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

    const std::string& type = wantType.get_ref<const std::string&>();
    const std::string& haveTypeName = haveType.get_ref<const std::string&>();
    // With IntAsFloat the program cannot tell an integer from a float.
    const bool oneNumberType = intAsFloat_ && isNumberType(type) && isNumberType(haveTypeName);
    if (type != haveTypeName && !oneNumberType)
      return valMismatchReport(place, type, haveTypeName, want, have);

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
    if (oneNumberType && (type == "integer" || haveTypeName == "integer"))
      return numbers(place, type, w, haveTypeName, h, want, have);
    if (type == "float") return floats(place, w, h);
    if (type == "datetime" || type == "datetime-local" || type == "date-local" ||
        type == "time-local")
      return datetimes(place, type, w, h);
    if (type == "bool") return asStrings(place, lower(w), lower(h));
    return asStrings(place, w, h);
  }

  // An integer and a number of either type, with IntAsFloat: equal when
  // they have the same value as 64-bit floats, which is all such a program
  // holds. A float that no integer can stand for (a NaN, an infinity, -0)
  // is of another type.
  static Outcome numbers(const KeyPath& place, std::string_view wantType, std::string_view w,
                         std::string_view haveType, std::string_view h, const json& want,
                         const json& have) {
    if (wantType == haveType && w == h) return {};
    double wv = 0, hv = 0;
    if (!readNumber(wantType, w, wv)) {
      if (wantType == "float") return floats(place, w, h);  // the expected text is faulty
      return dontMatch(place, w, h);
    }
    if (!readNumber(haveType, h, hv)) {
      if (haveType == "float") return floats(place, w, h);  // the answer is no float
      return dontMatch(place, w, h);
    }
    if (wantType != haveType && onlyAFloat(wantType == "float" ? wv : hv))
      return valMismatchReport(place, wantType, haveType, want, have);
    if (wv == hv) return {};
    return dontMatch(place, wantType == "float" ? formatFloat(wv) : std::string(w),
                     haveType == "float" ? formatFloat(hv) : std::string(h));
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
      kind = type.get_ref<const std::string&>();
    return mismatchReport(place, kind, want, have);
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
  alignShared(JSONComparison(intAsFloat), want, have, 0);
}

}  // namespace probekit
