/*
 * Builds random TOML value trees by recursive descent from root: member picks a scalar or a
 * container by weight, and table, array and arrayOfTables call back into fill, member and scalar
 * with a growing depth. Past kMaxDepth only scalars and arrays are drawn as members, and arrays
 * take only scalars, which bounds the nesting except for the chain deepChain adds under root. No
 * table built by fill is left holding exactly the keys "type" and "value", which Describable
 * rejects.
 */
#include "probekit/search/tree.h"

namespace probekit::search {

namespace {

constexpr int kMaxDepth = 5;

class TreeGenerator {
 public:
  TreeGenerator(Random& rng, const Syntax& syntax) : rng_(rng), syntax_(syntax) {}

  toml::Value root() {
    toml::Value t = toml::Value::table();
    const size_t count = rng_.percent(3) ? 0 : 1 + rng_.below(5);
    fill(t, 0, count);
    // The chain reaches far past kMaxDepth and is added as one more member under a fresh name.
    if (rng_.percent(3)) t.members().emplace(uniqueName(t), deepChain(20 + rng_.below(40)));
    return t;
  }

 private:
  void fill(toml::Value& t, int depth, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      std::string name = uniqueName(t);
      toml::Value v = member(depth);
      t.members().emplace(std::move(name), std::move(v));
    }
    // A table holding exactly type and value would read as a tagged value; one more member makes
    // it three keys.
    if (t.members().size() == 2 && t.members().count("type") && t.members().count("value")) {
      std::string name = uniqueName(t);
      t.members().emplace(std::move(name), scalar());
    }
  }

  // Redraws until KeyName yields a name t lacks, so no member is placed under a name already
  // taken.
  std::string uniqueName(const toml::Value& t) {
    for (;;) {
      std::string name = KeyName(rng_);
      if (!t.members().count(name)) return name;
    }
  }

  toml::Value member(int depth) {
    const bool deeper = depth < kMaxDepth;
    // At kMaxDepth the table and array-of-tables weights drop to 0, leaving scalar against array
    // at 55 to 15.
    switch (rng_.weighted({55, 15, deeper ? 20u : 0u, deeper ? 10u : 0u})) {
      case 0:
        return scalar();
      case 1:
        return array(depth);
      case 2:
        return table(depth);
      default:
        return arrayOfTables(depth);
    }
  }

  toml::Value table(int depth) {
    toml::Value t = toml::Value::table();
    const size_t most = depth <= 1 ? 4 : 2;
    fill(t, depth + 1, rng_.below(most + 1));  // empty tables too
    return t;
  }

  toml::Value arrayOfTables(int depth) {
    toml::Value a = toml::Value::arrayOfTables();
    const size_t count = 1 + rng_.below(3);
    for (size_t i = 0; i < count; ++i) a.elements().push_back(table(depth + 1));
    return a;
  }

  // Arrays of any kinds mixed, arrays of tables within them among others.
  toml::Value array(int depth) {
    toml::Value a = toml::Value::array();
    const size_t count = rng_.below(5);
    const bool deeper = depth < kMaxDepth;
    for (size_t i = 0; i < count; ++i) {
      switch (rng_.weighted({65, deeper ? 12u : 0u, deeper ? 13u : 0u, deeper ? 10u : 0u})) {
        case 0:
          a.elements().push_back(scalar());
          break;
        case 1:
          a.elements().push_back(array(depth + 1));
          break;
        case 2:
          a.elements().push_back(table(depth + 1));
          break;
        default:
          a.elements().push_back(arrayOfTables(depth + 1));
          break;
      }
    }
    return a;
  }

  toml::Value scalar() {
    switch (rng_.weighted({20, 25, 5, 20, 30})) {
      case 0:
        return toml::Value::integer(IntegerValue(rng_, syntax_));
      case 1:
        return toml::Value::floating(FloatValue(rng_));
      case 2:
        return toml::Value::boolean(rng_.coin());
      case 3:
        return toml::Value::datetime(DatetimeValue(rng_));
      default:
        return toml::Value::string(StringValue(rng_));
    }
  }

  toml::Value deepChain(size_t depth) {
    const bool arrays = rng_.coin();
    toml::Value v = scalar();
    for (size_t i = 0; i < depth; ++i) {
      toml::Value outer = arrays ? toml::Value::array() : toml::Value::table();
      if (arrays) {
        outer.elements().push_back(std::move(v));
      } else {
        outer.members().emplace("a", std::move(v));
      }
      v = std::move(outer);
    }
    return v;
  }

  Random& rng_;
  // rng_ is a reference, so the Random must outlive the generator; syntax_ is held as a copy.
  Syntax syntax_;
};

}  // namespace

toml::Value GenerateTree(Random& rng, const Syntax& syntax) {
  return TreeGenerator(rng, syntax).root();
}

// Scalars are always describable; a container is describable only when each descendant is, so one
// table anywhere with exactly the keys type and value fails the whole tree.
bool Describable(const toml::Value& v) {
  if (v.isTable()) {
    if (v.members().size() == 2 && v.members().count("type") && v.members().count("value"))
      return false;
    for (const auto& [name, member] : v.members())
      if (!Describable(member)) return false;
  } else if (v.isArray() || v.isArrayOfTables()) {
    for (const toml::Value& e : v.elements())
      if (!Describable(e)) return false;
  }
  return true;
}

}  // namespace probekit::search
