// Encoder output comparison: the expected TOML document against the
// encoder's output, both read into trees. Tables are compared by members
// (missing, then extra, then values, names in byte order), arrays of tables
// count as arrays, scalars by value.

#include <cmath>
#include <cstdlib>
#include <string>

#include "probekit/judge/datetime_text.h"
#include "probekit/judge/encoder_compare.h"
#include "probekit/judge/key_path.h"
#include "probekit/judge/value_text.h"
#include "probekit/test.h"
#include "probekit/text/quote.h"

namespace probekit {

namespace {

using toml::Value;

struct Outcome {
  std::string failure;  // empty: equal
  std::string key;
};

// The failure reports. They are kept out of line so that the frames of the
// recursive steps stay small: the encoder controls how deep those go.

[[gnu::noinline]] Outcome tooDeep(const KeyPath& place) {
  std::string key = place.text();
  return {"Output for key " + quote(key) + " is nested too deeply: more than " +
              std::to_string(kMaxNesting) + " levels of tables and arrays",
          key};
}

// The two scalar reports, with both values and their type names.
[[gnu::noinline]] Outcome scalarReport(const KeyPath& place, const Value& want, const Value& have) {
  std::string key = place.text();
  const std::string values = ":\n  Expected:     " + fmtVal(want) + " (" + fmtType(want) +
                             ")\n  Your encoder: " + fmtVal(have) + " (" + fmtType(have) + ")";
  if (!have.isScalar()) return {"Type for key " + quote(key) + " differs" + values, key};
  return {"Values for key " + quote(key) + " differ" + values, key};
}

[[gnu::noinline]] Outcome notFound(const KeyPath& place, const char* where) {
  std::string key = place.text();
  return {"Could not find key " + quote(key) + " in " + where, key};
}

[[gnu::noinline]] Outcome lengthsDiffer(const KeyPath& place, const Value& want,
                                        const Value& have) {
  std::string key = place.text();
  return {"Array lengths differ for key " + quote(key) + "  Expected:     " + fmtVal(want) +
              " (len=" + std::to_string(want.elements().size()) + ")\n  Your encoder: " +
              fmtVal(have) + " (len=" + std::to_string(have.elements().size()) + ")",
          key};
}

[[gnu::noinline]] Outcome mismatchReport(const KeyPath& place, std::string_view kind,
                                         const Value& want, const Value& have) {
  std::string key = place.text();
  return {"Key " + quote(key) + " (type " + quote(kind) + "):\n  Expected:     " + fmtHashV(want) +
              "\n  Your encoder: " + fmtType(have),
          key};
}

// The recursive steps carry only the key path and IntAsFloat, so that
// descending into a large tree does not copy the record's texts at every
// node; depth bounds the recursion on the encoder's output.
class TOMLComparison {
 public:
  explicit TOMLComparison(bool intAsFloat) : intAsFloat_(intAsFloat) {}

  Outcome compare(const KeyPath& place, int depth, const Value& want, const Value& have) const {
    if (want.isScalar()) {
      if (!have.isScalar() || !deepEqual(want, have, intAsFloat_))
        return scalarReport(place, want, have);
      return {};
    }
    if (depth >= kMaxNesting) return tooDeep(place);
    if (want.isTable()) return map(place, depth, want, have);
    // An array of tables is compared as the array of its tables.
    return arrays(place, depth, want, have);
  }

  Outcome map(const KeyPath& place, int depth, const Value& want, const Value& have) const {
    if (!have.isTable()) return mismatchReport(place, "table", want, have);
    // Members are kept sorted by name in byte order.
    for (const auto& [name, _] : want.members())
      if (have.members().count(name) == 0) return notFound(place.member(name), "encoder output");
    for (const auto& [name, _] : have.members())
      if (want.members().count(name) == 0) return notFound(place.member(name), "expected output");
    for (const auto& [name, w] : want.members()) {
      Outcome o = compare(place.member(name), depth + 1, w, have.members().find(name)->second);
      if (!o.failure.empty()) return o;
    }
    return {};
  }

  // want is an array or an array of tables; so may have be.
  Outcome arrays(const KeyPath& place, int depth, const Value& want, const Value& have) const {
    if (!have.isArray() && !have.isArrayOfTables())
      return mismatchReport(place, "array", want, have);
    const Value::Array& w = want.elements();
    const Value::Array& h = have.elements();
    if (w.size() != h.size()) return lengthsDiffer(place, want, have);
    for (size_t i = 0; i < w.size(); ++i) {
      Outcome o = compare(place.element(i), depth + 1, w[i], h[i]);
      if (!o.failure.empty()) return o;
    }
    return {};
  }

 private:
  bool intAsFloat_;
};

Test apply(const Test& t, Outcome o) {
  Test r = t;
  if (!o.failure.empty()) {
    r.Failure = std::move(o.failure);
    r.Key = std::move(o.key);
  }
  return r;
}

bool isNumber(const Value& v) {
  return v.kind() == toml::Kind::Integer || v.kind() == toml::Kind::Float;
}

double numberValue(const Value& v) {
  if (v.kind() == toml::Kind::Float) return v.asFloat();
  if (v.isWideInteger()) return std::strtod(v.integerText().c_str(), nullptr);
  return static_cast<double>(v.asInteger());
}

// A float that no integer stands for: a NaN, an infinity, or a zero whose
// sign would be lost.
bool onlyAFloat(const Value& v) {
  if (v.kind() != toml::Kind::Float) return false;
  const double f = v.asFloat();
  return std::isnan(f) || std::isinf(f) || (f == 0 && std::signbit(f));
}

}  // namespace

bool deepEqual(const Value& want, const Value& have, bool intAsFloat) {
  if (want.kind() == toml::Kind::Float && have.kind() == toml::Kind::Float &&
      std::isnan(want.asFloat()) && std::isnan(have.asFloat()))
    return true;
  // A program that cannot tell an integer from a float holds both as a
  // 64-bit float.
  if (intAsFloat && isNumber(want) && isNumber(have) &&
      (want.kind() == toml::Kind::Integer || have.kind() == toml::Kind::Integer))
    return !onlyAFloat(want) && !onlyAFloat(have) && numberValue(want) == numberValue(have);
  if (want.kind() != have.kind()) return false;
  switch (want.kind()) {
    case toml::Kind::Datetime: {
      // The same second, and the fraction kept to at least milliseconds.
      const toml::Datetime& w = want.asDatetime();
      const toml::Datetime& h = have.asDatetime();
      return w.unixNanos() - w.nanosecond == h.unixNanos() - h.nanosecond &&
             truncatedFraction(w.nanosecond, h.nanosecond);
    }
    case toml::Kind::String:
      return want.asString() == have.asString();
    case toml::Kind::Integer:
      return want.asInteger() == have.asInteger() && want.integerText() == have.integerText();
    case toml::Kind::Float:
      return want.asFloat() == have.asFloat();
    case toml::Kind::Boolean:
      return want.asBoolean() == have.asBoolean();
    default:
      return false;  // not a scalar
  }
}

Error readEncoderOutput(std::string_view output, toml::Version version, Value& out) {
  toml::ReadOptions options;
  options.wideIntegers = true;
  return toml::read(output, version, out, options);
}

Test Test::CompareTOML(const Value& want, const Value& have) const {
  return apply(*this, TOMLComparison(IntAsFloat).compare(KeyPath(Key), 0, want, have));
}

Test Test::cmpTOMLMap(const Value& want, const Value& have) const {
  return apply(*this, TOMLComparison(IntAsFloat).map(KeyPath(Key), 0, want, have));
}

Test Test::cmpTOMLArrays(const Value& want, const Value& have) const {
  return apply(*this, TOMLComparison(IntAsFloat).arrays(KeyPath(Key), 0, want, have));
}

Test Test::mismatch(std::string_view kind, const Value& want, const Value& have) const {
  return apply(*this, mismatchReport(KeyPath(Key), kind, want, have));
}

namespace {

// Walks the places that want and have share.
void alignShared(const Value& want, Value& have, bool intAsFloat, int depth) {
  if (depth >= kMaxNesting) return;
  if (want.isScalar()) {
    if (have.isScalar() && deepEqual(want, have, intAsFloat)) have = want;
    return;
  }
  if (want.isTable()) {
    if (!have.isTable()) return;
    for (auto& [name, h] : have.members()) {
      auto w = want.members().find(name);
      if (w != want.members().end()) alignShared(w->second, h, intAsFloat, depth + 1);
    }
    return;
  }
  if (!have.isArray() && !have.isArrayOfTables()) return;
  for (size_t i = 0; i < want.elements().size() && i < have.elements().size(); ++i)
    alignShared(want.elements()[i], have.elements()[i], intAsFloat, depth + 1);
}

}  // namespace

void alignForDiff(const Value& want, Value& have, bool intAsFloat) {
  alignShared(want, have, intAsFloat, 0);
}

}  // namespace probekit
