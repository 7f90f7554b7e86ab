#include "probekit/search/reduce.h"

#include <algorithm>
#include <vector>

#include "probekit/search/simplify.h"
#include "probekit/search/tokens.h"
#include "probekit/toml/utf8.h"

namespace probekit::search {

namespace {

// Counts the trials and says when to give up.
class Budget {
 public:
  explicit Budget(const ReduceLimits& limits) : limits_(limits) {}

  bool spent() const { return trials_ >= limits_.maxTrials || (limits_.stop && limits_.stop()); }
  template <class Check, class Candidate>
  bool check(const Check& fn, const Candidate& candidate) {
    ++trials_;
    return fn(candidate);
  }
  size_t trials() const { return trials_; }

 private:
  const ReduceLimits& limits_;
  size_t trials_ = 0;
};

std::string join(const std::vector<std::string>& units) {
  std::string out;
  for (const std::string& u : units) out += u;
  return out;
}

// Removes runs of units, halving the run length when none can go, while the
// text of the units left still gives the finding. True when any went.
bool reduceUnits(std::vector<std::string>& units, size_t chunk,
                 const std::function<bool(const std::string&)>& check, Budget& budget) {
  bool progress = false;
  chunk = std::max<size_t>(1, std::min(chunk, units.size() / 2));
  for (;;) {
    bool removed = false;
    for (size_t i = 0; i < units.size();) {
      if (budget.spent()) return progress;
      std::vector<std::string> rest(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(i));
      rest.insert(rest.end(),
                  units.begin() + static_cast<std::ptrdiff_t>(std::min(i + chunk, units.size())),
                  units.end());
      if (budget.check(check, join(rest))) {
        units = std::move(rest);
        removed = progress = true;
      } else {
        i += chunk;
      }
    }
    if (!removed) {
      if (chunk == 1) return progress;
      chunk /= 2;
    }
  }
}

// Goes through the places of a document or tree in order, and at each tries
// the changes that candidates makes there, keeping the first that still
// gives the finding; a place that changed is looked at again. places and
// candidates are asked afresh each time, since a change moves the places.
template <class Thing, class Places, class Candidates>
bool eachPlace(Thing& thing, const std::function<bool(const Thing&)>& check, Budget& budget,
               Places places, Candidates candidates) {
  bool progress = false;
  for (size_t k = 0;;) {
    const auto all = places(thing);
    if (k >= all.size() || budget.spent()) return progress;
    bool changed = false;
    for (Thing& candidate : candidates(thing, all[k])) {
      if (budget.spent()) return progress;
      if (budget.check(check, candidate)) {
        thing = std::move(candidate);
        changed = progress = true;
        break;
      }
    }
    if (!changed) ++k;
  }
}

// Takes an element or a key/value out of a [...] or {...} with its comma,
// or puts one of its elements or values in its place: steps that keep a
// document valid where deleting pieces of it one by one would not.
bool reduceSpans(std::string& doc, const DocumentCheck& check, Budget& budget) {
  return eachPlace(
      doc, check, budget, BracketSpans, [](const std::string& d, const BracketSpan& span) {
        const std::vector<SpanItem> items = SpanItems(d, span);
        std::vector<std::string> candidates;
        for (size_t j = 0; j < items.size(); ++j) {
          const bool last = j + 1 == items.size();
          const size_t from = !last ? items[j].begin : j > 0 ? items[j - 1].end : items[j].begin;
          const size_t to = !last ? items[j + 1].begin : items[j].end;
          candidates.push_back(d.substr(0, from) + d.substr(to));
        }
        for (const SpanItem& item : items)
          candidates.push_back(d.substr(0, span.open) +
                               d.substr(item.value, item.end - item.value) +
                               d.substr(span.close + 1));
        // A value of any kind in its place, where the array or inline
        // table itself does not matter.
        candidates.push_back(d.substr(0, span.open) + "1" + d.substr(span.close + 1));
        return candidates;
      });
}

// Puts simpler literals in the place of each literal.
bool simplifyLiterals(std::string& doc, const DocumentCheck& check, Budget& budget,
                      toml::Version version) {
  return eachPlace(
      doc, check, budget, [](const std::string& d) { return LiteralSpans(d); },
      [version](const std::string& d, const LiteralSpan& span) {
        std::vector<std::string> candidates;
        for (const std::string& simpler : SimplerLiterals(
                 std::string_view(d).substr(span.begin, span.end - span.begin), span.key, version))
          candidates.push_back(d.substr(0, span.begin) + simpler + d.substr(span.end));
        return candidates;
      });
}

std::vector<std::string> codePoints(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    const int n = toml::decodeUtf8(s, i, cp);
    const size_t len = n > 0 ? static_cast<size_t>(n) : 1;
    out.push_back(s.substr(i, len));
    i += len;
  }
  return out;
}

// A place in a tree: member names and element indices from the root.
struct Step {
  bool member;
  std::string name;  // of a member
  size_t index = 0;  // of an element
};
using TreePath = std::vector<Step>;

// The node at path, or null; const or not as the tree is.
template <class Tree>
Tree* nodeAt(Tree& root, const TreePath& path) {
  Tree* v = &root;
  for (const Step& step : path) {
    if (step.member) {
      if (!v->isTable()) return nullptr;
      auto it = v->members().find(step.name);
      if (it == v->members().end()) return nullptr;
      v = &it->second;
    } else {
      if (!(v->isArray() || v->isArrayOfTables()) || step.index >= v->elements().size())
        return nullptr;
      v = &v->elements()[step.index];
    }
  }
  return v;
}

// Every member and element, parents before children.
void collect(const toml::Value& v, TreePath& path, std::vector<TreePath>& out) {
  if (v.isTable()) {
    for (const auto& [name, member] : v.members()) {
      path.push_back({true, name, 0});
      out.push_back(path);
      collect(member, path, out);
      path.pop_back();
    }
  } else if (v.isArray() || v.isArrayOfTables()) {
    for (size_t i = 0; i < v.elements().size(); ++i) {
      path.push_back({false, "", i});
      out.push_back(path);
      collect(v.elements()[i], path, out);
      path.pop_back();
    }
  }
}

std::vector<TreePath> places(const toml::Value& tree) {
  std::vector<TreePath> out;
  TreePath path;
  collect(tree, path, out);
  return out;
}

// Removes the member or element at path (which is not the root).
void removeAt(toml::Value& root, const TreePath& path) {
  toml::Value* parent = nodeAt(root, TreePath(path.begin(), path.end() - 1));
  if (path.back().member) {
    parent->members().erase(path.back().name);
  } else {
    auto& elements = parent->elements();
    elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(path.back().index));
    // An array of tables left empty is an empty array.
    if (elements.empty() && parent->isArrayOfTables()) *parent = toml::Value::array();
  }
}

bool dropNodes(toml::Value& tree, const TreeCheck& check, Budget& budget) {
  return eachPlace(tree, check, budget, places, [](const toml::Value& t, const TreePath& path) {
    std::vector<toml::Value> candidates{t};
    removeAt(candidates[0], path);
    return candidates;
  });
}

// Replaces a table or an array by one of its members or elements, which
// takes out a level of nesting that removing members cannot.
bool hoistNodes(toml::Value& tree, const TreeCheck& check, Budget& budget) {
  return eachPlace(tree, check, budget, places, [](const toml::Value& t, const TreePath& path) {
    const toml::Value* node = nodeAt(t, path);
    const toml::Value* parent = nodeAt(t, TreePath(path.begin(), path.end() - 1));
    std::vector<toml::Value> children;
    if (node->isTable()) {
      for (const auto& [name, member] : node->members()) children.push_back(member);
    } else if (node->isArray() || node->isArrayOfTables()) {
      children = node->elements();
    }
    std::vector<toml::Value> candidates;
    for (toml::Value& child : children) {
      // The elements of an array of tables stay tables.
      if (parent->isArrayOfTables() && !child.isTable()) continue;
      candidates.push_back(t);
      *nodeAt(candidates.back(), path) = std::move(child);
    }
    return candidates;
  });
}

// Puts a member of a table member in the place of that member: {a: {b: 1}}
// becomes {b: 1}, where the name b matters and a does not.
bool liftMembers(toml::Value& tree, const TreeCheck& check, Budget& budget) {
  return eachPlace(tree, check, budget, places, [](const toml::Value& t, const TreePath& path) {
    std::vector<toml::Value> candidates;
    const toml::Value* node = nodeAt(t, path);
    if (!path.back().member || !node->isTable()) return candidates;
    for (const auto& [name, member] : node->members()) {
      toml::Value candidate = t;
      toml::Value* parent = nodeAt(candidate, TreePath(path.begin(), path.end() - 1));
      parent->members().erase(path.back().name);
      if (parent->members().emplace(name, member).second)
        candidates.push_back(std::move(candidate));
    }
    return candidates;
  });
}

// Puts simpler values in the place of each value, and of each table and
// array but the elements of an array of tables, which stay tables.
bool simplifyValues(toml::Value& tree, const TreeCheck& check, Budget& budget) {
  return eachPlace(tree, check, budget, places, [](const toml::Value& t, const TreePath& path) {
    std::vector<toml::Value> candidates;
    if (nodeAt(t, TreePath(path.begin(), path.end() - 1))->isArrayOfTables()) return candidates;
    for (toml::Value& simpler : SimplerValues(*nodeAt(t, path))) {
      candidates.push_back(t);
      *nodeAt(candidates.back(), path) = std::move(simpler);
    }
    return candidates;
  });
}

// Shortens strings and member names code point by code point.
bool shortenTexts(toml::Value& tree, const TreeCheck& check, Budget& budget) {
  bool progress = false;
  for (const TreePath& path : places(tree)) {
    if (budget.spent()) break;
    toml::Value* node = nodeAt(tree, path);
    if (!node) continue;
    if (node->kind() == toml::Kind::String) {
      std::vector<std::string> units = codePoints(node->asString());
      progress |= reduceUnits(
          units, units.size() / 2,
          [&](const std::string& s) {
            toml::Value candidate = tree;
            *nodeAt(candidate, path) = toml::Value::string(s);
            return check(candidate);
          },
          budget);
      *nodeAt(tree, path) = toml::Value::string(join(units));
    }
    if (path.back().member) {
      std::vector<std::string> units = codePoints(path.back().name);
      const TreePath parentPath(path.begin(), path.end() - 1);
      const std::string old = path.back().name;
      auto rename = [&](toml::Value& root, const std::string& to) {
        toml::Value* parent = nodeAt(root, parentPath);
        if (parent->members().count(to)) return false;
        toml::Value moved = std::move(parent->members()[old]);
        parent->members().erase(old);
        parent->members().emplace(to, std::move(moved));
        return true;
      };
      const bool shorter = reduceUnits(
          units, units.size() / 2,
          [&](const std::string& to) {
            toml::Value candidate = tree;
            return rename(candidate, to) && check(candidate);
          },
          budget);
      if (shorter) {
        rename(tree, join(units));
        progress = true;
        break;  // the places below this member have moved
      }
    }
  }
  return progress;
}

}  // namespace

Reduced ReduceDocument(std::string& doc, const DocumentCheck& check, const ReduceLimits& limits) {
  Budget budget(limits);
  Reduced out;
  for (int round = 0; round < 6 && !budget.spent(); ++round) {
    bool progress = false;
    std::vector<std::string> lines = SplitLines(doc);
    progress |= reduceUnits(lines, lines.size() / 2, check, budget);
    doc = join(lines);
    progress |= reduceSpans(doc, check, budget);
    std::vector<std::string> tokens = SplitTokens(doc);
    progress |= reduceUnits(tokens, tokens.size() / 2, check, budget);
    doc = join(tokens);
    progress |= simplifyLiterals(doc, check, budget, limits.version);
    std::vector<std::string> bytes;
    for (char c : doc) bytes.emplace_back(1, c);
    progress |= reduceUnits(bytes, 2, check, budget);
    doc = join(bytes);
    if (!progress) {
      out.complete = !budget.spent();
      break;
    }
  }
  out.trials = budget.trials();
  return out;
}

Reduced ReduceTree(toml::Value& tree, const TreeCheck& check, const ReduceLimits& limits) {
  Budget budget(limits);
  Reduced out;
  for (int round = 0; round < 6 && !budget.spent(); ++round) {
    bool progress = dropNodes(tree, check, budget);
    progress |= hoistNodes(tree, check, budget);
    progress |= liftMembers(tree, check, budget);
    progress |= simplifyValues(tree, check, budget);
    progress |= shortenTexts(tree, check, budget);
    if (!progress) {
      out.complete = !budget.spent();
      break;
    }
  }
  out.trials = budget.trials();
  return out;
}

}  // namespace probekit::search
