// Encoder output comparison: the expected TOML document against the
// encoder's output, both read into trees. Tables are compared by members
// (missing, then extra, then values, names in byte order), arrays of tables
// count as arrays, scalars by value.

#include <cmath>
#include <string>

#include "probekit/quote.h"
#include "probekit/render.h"
#include "probekit/test.h"
#include "probekit/toml_compare.h"

namespace probekit {

namespace {

using toml::Value;

struct Outcome {
  std::string failure;  // empty: equal
  std::string key;
};

Outcome fail(const std::string& key, std::string text) {
  return {std::move(text), key};
}

// The two values with their type names, as the scalar messages show them.
std::string bothValues(const Value& want, const Value& have) {
  return ":\n  Expected:     " + fmtVal(want) + " (" + fmtType(want) +
         ")\n  Your encoder: " + fmtVal(have) + " (" + fmtType(have) + ")";
}

// The steps carry only the key path, so that descending into a large tree
// does not copy the record's texts at every node; depth bounds the recursion
// on the encoder's output.
struct TOMLComparison {
  static Outcome compare(const std::string& key, int depth, const Value& want, const Value& have) {
    if (!want.isScalar() && depth >= kMaxNesting)
      return fail(key, "Output for key " + quote(key) + " is nested too deeply: more than " +
                           std::to_string(kMaxNesting) + " levels of tables and arrays");
    if (want.isTable()) return map(key, depth, want, have);
    // An array of tables is compared as the array of its tables.
    if (want.isArrayOfTables() || want.isArray()) return arrays(key, depth, want, have);

    if (!have.isScalar())
      return fail(key, "Type for key " + quote(key) + " differs" + bothValues(want, have));
    if (!deepEqual(want, have))
      return fail(key, "Values for key " + quote(key) + " differ" + bothValues(want, have));
    return {};
  }

  static Outcome map(const std::string& key, int depth, const Value& want, const Value& have) {
    if (!have.isTable()) return mismatch(key, "table", want, have);
    // Members are kept sorted by name in byte order.
    for (const auto& [name, _] : want.members())
      if (have.members().count(name) == 0) {
        std::string path = keyPath(key, name);
        return fail(path, "Could not find key " + quote(path) + " in encoder output");
      }
    for (const auto& [name, _] : have.members())
      if (want.members().count(name) == 0) {
        std::string path = keyPath(key, name);
        return fail(path, "Could not find key " + quote(path) + " in expected output");
      }
    for (const auto& [name, w] : want.members()) {
      Outcome o = compare(keyPath(key, name), depth + 1, w, have.members().at(name));
      if (!o.failure.empty()) return o;
    }
    return {};
  }

  // want is an array or an array of tables; so may have be.
  static Outcome arrays(const std::string& key, int depth, const Value& want, const Value& have) {
    if (!have.isArray() && !have.isArrayOfTables()) return mismatch(key, "array", want, have);
    const Value::Array& w = want.elements();
    const Value::Array& h = have.elements();
    if (w.size() != h.size())
      return fail(key, "Array lengths differ for key " + quote(key) +
                           "  Expected:     " + fmtVal(want) + " (len=" + std::to_string(w.size()) +
                           ")\n  Your encoder: " + fmtVal(have) +
                           " (len=" + std::to_string(h.size()) + ")");
    for (size_t i = 0; i < w.size(); ++i) {
      Outcome o = compare(key, depth + 1, w[i], h[i]);
      if (!o.failure.empty()) return o;
    }
    return {};
  }

  static Outcome mismatch(const std::string& key, std::string_view kind, const Value& want,
                          const Value& have) {
    return fail(key, "Key " + quote(key) + " (type " + quote(kind) + "):\n  Expected:     " +
                         fmtHashV(want) + "\n  Your encoder: " + fmtType(have));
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
    case toml::Kind::Datetime:
      return want.asDatetime().unixNanos() == have.asDatetime().unixNanos();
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
  return apply(*this, TOMLComparison::compare(Key, 0, want, have));
}

Test Test::cmpTOMLMap(const Value& want, const Value& have) const {
  return apply(*this, TOMLComparison::map(Key, 0, want, have));
}

Test Test::cmpTOMLArrays(const Value& want, const Value& have) const {
  return apply(*this, TOMLComparison::arrays(Key, 0, want, have));
}

Test Test::mismatch(std::string_view kind, const Value& want, const Value& have) const {
  return apply(*this, TOMLComparison::mismatch(Key, kind, want, have));
}

}  // namespace probekit
