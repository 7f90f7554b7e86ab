// Encoder output comparison: the expected TOML document against the
// encoder's output, both read into trees. Tables are compared by members
// (missing, then extra, then values, names in byte order), arrays of tables
// count as arrays, scalars by value.

#include <cmath>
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

// The recursive steps carry only the key path, so that descending into a
// large tree does not copy the record's texts at every node; depth bounds
// the recursion on the encoder's output.
struct TOMLComparison {
  static Outcome compare(const KeyPath& place, int depth, const Value& want, const Value& have) {
    if (want.isScalar()) {
      if (!have.isScalar() || !deepEqual(want, have)) return scalarReport(place, want, have);
      return {};
    }
    if (depth >= kMaxNesting) return tooDeep(place);
    if (want.isTable()) return map(place, depth, want, have);
    // An array of tables is compared as the array of its tables.
    return arrays(place, depth, want, have);
  }

  static Outcome map(const KeyPath& place, int depth, const Value& want, const Value& have) {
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
  static Outcome arrays(const KeyPath& place, int depth, const Value& want, const Value& have) {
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
};

Test apply(const Test& t, Outcome o) {
  Test r = t;
  if (!o.failure.empty()) {
    r.Failure = std::move(o.failure);
    r.Key = std::move(o.key);
  }
  return r;
}

bool integral(double f) {
  return std::isfinite(f) && std::trunc(f) == f;
}

// -2^63 and 2^63 are exact doubles; the int64 range is [-2^63, 2^63).
constexpr double kInt64Min = -9223372036854775808.0;
constexpr double kInt64End = 9223372036854775808.0;
constexpr double kMaxSafeInteger = 9007199254740991.0;  // 2^53 - 1

Value arrayElementsToInt(const Value& array) {
  Value out = Value::array();
  out.elements().reserve(array.elements().size());
  for (const Value& e : array.elements()) {
    if (e.kind() == toml::Kind::Float && integral(e.asFloat()) && e.asFloat() >= kInt64Min &&
        e.asFloat() < kInt64End)
      out.elements().push_back(Value::integer(static_cast<int64_t>(e.asFloat())));
    else if (e.isTable())
      out.elements().push_back(floatToInt(e));
    else
      out.elements().push_back(e);
  }
  return out;
}

}  // namespace

bool deepEqual(const Value& want, const Value& have) {
  if (want.kind() == toml::Kind::Float && have.kind() == toml::Kind::Float &&
      std::isnan(want.asFloat()) && std::isnan(have.asFloat()))
    return true;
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
      return want.asInteger() == have.asInteger();
    case toml::Kind::Float:
      return want.asFloat() == have.asFloat();
    case toml::Kind::Boolean:
      return want.asBoolean() == have.asBoolean();
    default:
      return false;  // not a scalar
  }
}

Value floatToInt(const Value& table) {
  Value out = Value::table();
  for (const auto& [name, v] : table.members()) {
    Value& slot = out.members()[name];
    switch (v.kind()) {
      case toml::Kind::Float:
        if (integral(v.asFloat()) && v.asFloat() >= kInt64Min && v.asFloat() <= kMaxSafeInteger)
          slot = Value::integer(static_cast<int64_t>(v.asFloat()));
        else
          slot = v;
        break;
      case toml::Kind::Table:
        slot = floatToInt(v);
        break;
      case toml::Kind::ArrayOfTables:
        slot = Value::arrayOfTables();
        for (const Value& t : v.elements()) slot.elements().push_back(floatToInt(t));
        break;
      case toml::Kind::Array:
        slot = arrayElementsToInt(v);
        break;
      default:
        slot = v;
    }
  }
  return out;
}

Test Test::CompareTOML(const Value& want, const Value& have) const {
  return apply(*this, TOMLComparison::compare(KeyPath(Key), 0, want, have));
}

Test Test::cmpTOMLMap(const Value& want, const Value& have) const {
  return apply(*this, TOMLComparison::map(KeyPath(Key), 0, want, have));
}

Test Test::cmpTOMLArrays(const Value& want, const Value& have) const {
  return apply(*this, TOMLComparison::arrays(KeyPath(Key), 0, want, have));
}

Test Test::mismatch(std::string_view kind, const Value& want, const Value& have) const {
  return apply(*this, mismatchReport(KeyPath(Key), kind, want, have));
}

namespace {

// Walks the places that want and have share.
void alignShared(const Value& want, Value& have, int depth) {
  if (depth >= kMaxNesting) return;
  if (want.isScalar()) {
    if (have.isScalar() && deepEqual(want, have)) have = want;
    return;
  }
  if (want.isTable()) {
    if (!have.isTable()) return;
    for (auto& [name, h] : have.members()) {
      auto w = want.members().find(name);
      if (w != want.members().end()) alignShared(w->second, h, depth + 1);
    }
    return;
  }
  if (!have.isArray() && !have.isArrayOfTables()) return;
  for (size_t i = 0; i < want.elements().size() && i < have.elements().size(); ++i)
    alignShared(want.elements()[i], have.elements()[i], depth + 1);
}

}  // namespace

void alignForDiff(Value& want, Value& have, bool intAsFloat) {
  if (intAsFloat && want.isTable()) want = floatToInt(want);
  alignShared(want, have, 0);
}

}  // namespace probekit
