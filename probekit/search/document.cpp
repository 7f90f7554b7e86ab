#include "probekit/search/document.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace probekit::search {

namespace {

using Path = std::vector<std::string>;

// The model: a tree whose tables know how they are written.
struct Node {
  enum class Kind { Scalar, Array, Table, ArrayOfTables };
  // Header: [a.b]; Implicit: no header of its own, made by the headers of
  // its sub-tables; Dotted: by dotted keys in the section of an ancestor;
  // Inline: {...}. An array of tables is either [[a.b]] (Header) or an
  // inline array of inline tables (Inline).
  enum class Style { Inline, Header, Implicit, Dotted };

  Kind kind = Kind::Table;
  Style style = Style::Inline;
  Literal literal;
  Mark::Kind markKind = Mark::Kind::Integer;
  std::vector<Node> elements;
  std::vector<std::pair<std::string, Node>> members;

  // Defined below, where Node is complete: a pair that holds a Node cannot
  // be destroyed before (clang with libstdc++ refuses it).
  Node();
  Node(const Node&);
  Node(Node&&) noexcept;
  Node& operator=(const Node&);
  Node& operator=(Node&&) noexcept;
  ~Node();
};

Node::Node() = default;
Node::Node(const Node&) = default;
Node::Node(Node&&) noexcept = default;
Node& Node::operator=(const Node&) = default;
Node& Node::operator=(Node&&) noexcept = default;
Node::~Node() = default;

// Where a table is written, which decides how its sub-tables may be.
enum class Context { Section, Dotted, Inline };

// Text with marks relative to its start.
struct Chunk {
  std::string text;
  std::vector<Mark> marks;

  void add(std::string_view s) { text += s; }
  void add(const Chunk& c) {
    for (Mark m : c.marks) {
      m.begin += text.size();
      m.end += text.size();
      marks.push_back(m);
    }
    text += c.text;
  }
  void mark(Mark::Kind kind, size_t begin) { marks.push_back({kind, begin, text.size()}); }
};

constexpr int kMaxTableDepth = 4;

class Generator {
 public:
  Generator(Random& rng, const Syntax& syntax) : rng_(rng), syntax_(syntax) {}

  GeneratedDocument run(GenerateOptions options) {
    doc_.newline = rng_.percent(20) ? "\r\n" : "\n";
    Node root;
    root.kind = Node::Kind::Table;
    if (!rng_.percent(3)) fillTable(root, 0, Context::Section, 1 + rng_.below(6));
    if (options.tree) doc_.tree = treeOf(root);
    Chunk all;
    if (rng_.percent(10)) all.add(commentLine());
    if (rng_.percent(5)) all.add(doc_.newline);
    all.add(sections(root, {}, false, true));
    // Sometimes no line end at the very end.
    if (rng_.percent(10) && all.text.size() >= doc_.newline.size() &&
        all.text.compare(all.text.size() - doc_.newline.size(), doc_.newline.size(),
                         doc_.newline) == 0) {
      all.text.resize(all.text.size() - doc_.newline.size());
      for (Mark& m : all.marks) m.end = std::min(m.end, all.text.size());
    }
    doc_.text = std::move(all.text);
    doc_.marks = std::move(all.marks);
    if (options.redefinitions) collectRedefinitions(root, {});
    return std::move(doc_);
  }

 private:
  // ---- the model ----

  void fillTable(Node& t, int depth, Context ctx, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      std::string name = uniqueName(t);
      t.members.emplace_back(std::move(name), makeMember(depth, ctx));
    }
    // A table of exactly "type" and "value" has no JSON description.
    if (t.members.size() == 2 && hasMember(t, "type") && hasMember(t, "value"))
      t.members.emplace_back(uniqueName(t), makeScalar());
  }

  static bool hasMember(const Node& t, std::string_view name) {
    return std::any_of(t.members.begin(), t.members.end(),
                       [&](const auto& m) { return m.first == name; });
  }

  std::string uniqueName(const Node& t) {
    for (;;) {
      std::string name = KeyName(rng_);
      if (!hasMember(t, name)) return name;
    }
  }

  Node makeMember(int depth, Context ctx) {
    // Now and then a deep chain, well below the nesting any reader must take.
    if (depth == 0 && rng_.percent(2)) return deepChain(10 + rng_.below(40));
    const bool deeper = depth < kMaxTableDepth;
    switch (rng_.weighted({55, 12, deeper ? 21u : 0u, deeper ? 8u : 0u})) {
      case 0:
        return makeScalar();
      case 1:
        return makeArray(depth);
      case 2:
        return makeSubTable(depth, ctx);
      default:
        return makeArrayOfTables(depth, ctx);
    }
  }

  Node makeScalar() {
    Node n;
    n.kind = Node::Kind::Scalar;
    switch (rng_.weighted({22, 22, 5, 20, 31})) {
      case 0:
        n.literal = IntegerLiteral(rng_, syntax_);
        n.markKind = Mark::Kind::Integer;
        break;
      case 1:
        n.literal = FloatLiteral(rng_);
        n.markKind = Mark::Kind::Float;
        break;
      case 2:
        n.literal = BooleanLiteral(rng_);
        n.markKind = Mark::Kind::Boolean;
        break;
      case 3:
        n.literal = DatetimeLiteral(rng_, syntax_);
        n.markKind = Mark::Kind::Datetime;
        break;
      default:
        n.literal = StringLiteral(rng_, syntax_, true);
        n.markKind =
            n.literal.text[0] == '\'' ? Mark::Kind::LiteralString : Mark::Kind::BasicString;
        break;
    }
    return n;
  }

  Node makeArray(int depth) {
    Node n;
    n.kind = Node::Kind::Array;
    const size_t count = rng_.below(5);
    for (size_t i = 0; i < count; ++i) {
      const size_t pick = rng_.weighted({70, depth < 3 ? 15u : 0u, depth < 3 ? 15u : 0u});
      if (pick == 0) {
        n.elements.push_back(makeScalar());
      } else if (pick == 1) {
        n.elements.push_back(makeArray(depth + 1));
      } else {
        n.elements.push_back(makeTable(depth + 1, Context::Inline));
      }
    }
    return n;
  }

  Node makeTable(int depth, Context ctx) {
    Node t;
    t.kind = Node::Kind::Table;
    t.style = ctx == Context::Inline   ? Node::Style::Inline
              : ctx == Context::Dotted ? Node::Style::Dotted
                                       : Node::Style::Header;
    const size_t most = depth <= 1 ? 4 : depth == 2 ? 3 : 2;
    fillTable(t, depth, ctx, rng_.below(most + 1));
    return t;
  }

  Node makeSubTable(int depth, Context ctx) {
    if (ctx == Context::Inline) return makeTable(depth + 1, Context::Inline);
    // In the section of a dotted table, a sub-table is dotted or inline, or
    // gets a [header] of its own after that section.
    const size_t style = rng_.weighted({ctx == Context::Dotted ? 20u : 45u, 30, 25});
    if (style == 2) return makeTable(depth + 1, Context::Inline);
    if (style == 1) {
      Node t = makeTable(depth + 1, Context::Dotted);
      if (t.members.empty()) t.style = Node::Style::Inline;  // dotted keys need a value
      return t;
    }
    Node t = makeTable(depth + 1, Context::Section);
    const bool onlySections =
        !t.members.empty() && std::all_of(t.members.begin(), t.members.end(), [](const auto& m) {
          const Node& v = m.second;
          return v.style != Node::Style::Inline && v.style != Node::Style::Dotted &&
                 v.kind != Node::Kind::Scalar && v.kind != Node::Kind::Array;
        });
    if (onlySections && rng_.percent(40)) t.style = Node::Style::Implicit;
    return t;
  }

  Node makeArrayOfTables(int depth, Context ctx) {
    Node n;
    n.kind = Node::Kind::ArrayOfTables;
    // Arrays of tables under a dotted table are written inline.
    const bool headers = ctx == Context::Section && rng_.percent(75);
    n.style = headers ? Node::Style::Header : Node::Style::Inline;
    const size_t count = 1 + rng_.below(3);
    for (size_t i = 0; i < count; ++i)
      n.elements.push_back(makeTable(depth + 1, headers ? Context::Section : Context::Inline));
    return n;
  }

  Node deepChain(size_t depth) {
    const bool arrays = rng_.coin();
    Node n = makeScalar();
    for (size_t i = 0; i < depth; ++i) {
      Node outer;
      outer.kind = arrays ? Node::Kind::Array : Node::Kind::Table;
      if (arrays) {
        outer.elements.push_back(std::move(n));
      } else {
        outer.members.emplace_back(rng_.coin() ? "a" : "deep", std::move(n));
      }
      n = std::move(outer);
    }
    return n;
  }

  toml::Value treeOf(const Node& n) {
    switch (n.kind) {
      case Node::Kind::Scalar:
        return n.literal.value;
      case Node::Kind::Table: {
        toml::Value v = toml::Value::table();
        for (const auto& [name, member] : n.members) v.members().emplace(name, treeOf(member));
        return v;
      }
      case Node::Kind::Array:
      case Node::Kind::ArrayOfTables: {
        const bool headers = n.kind == Node::Kind::ArrayOfTables && n.style == Node::Style::Header;
        toml::Value v = headers ? toml::Value::arrayOfTables() : toml::Value::array();
        for (const Node& e : n.elements) v.elements().push_back(treeOf(e));
        return v;
      }
    }
    return {};
  }

  // ---- the text ----

  // Blanks as TOML allows them: mostly none or one space.
  std::string space() {
    const unsigned r = static_cast<unsigned>(rng_.below(20));
    return r < 6 ? "" : r < 17 ? " " : r < 19 ? "  " : "\t";
  }

  std::string commentText() {
    static const char* const kTexts[] = {"comment",           "",       " x = 1",  "[table]",
                                         "\xC3\xA9t\xC3\xA9", "\t tab", "# again", "\"quoted\"",
                                         "\xF0\x9F\x98\x80"};
    // One draw per statement: the order of operands is not fixed in C++.
    std::string text = rng_.coin() ? "# " : "#";
    return text + rng_.pick(kTexts);
  }

  Chunk commentLine() {
    Chunk c;
    c.add(space());
    const size_t at = c.text.size();
    c.add(commentText());
    c.mark(Mark::Kind::Comment, at);
    c.add(doc_.newline);
    return c;
  }

  // A trailing comment, now and then, and the line end.
  void endLine(Chunk& c) {
    c.add(space());
    if (rng_.percent(10)) {
      c.add(" ");
      const size_t at = c.text.size();
      c.add(commentText());
      c.mark(Mark::Kind::Comment, at);
    }
    c.add(doc_.newline);
  }

  void addKey(Chunk& c, const Path& key) {
    for (size_t i = 0; i < key.size(); ++i) {
      if (i > 0) c.add(rng_.percent(5) ? " . " : ".");
      const size_t at = c.text.size();
      const std::string text = KeyText(rng_, syntax_, key[i]);
      c.add(text);
      if (text[0] != '"' && text[0] != '\'') c.mark(Mark::Kind::BareKey, at);
    }
  }

  std::string keyText(const Path& key) {
    Chunk c;
    addKey(c, key);
    return c.text;
  }

  // The sections of table t and of the tables below it, in an order that
  // TOML allows. aot says that t is an element of an array of tables.
  Chunk sections(const Node& t, const Path& path, bool aot, bool root = false) {
    Chunk own;
    if (!root && (aot || t.style == Node::Style::Header)) {
      own.add(space());
      own.add(aot ? "[[" : "[");
      own.add(space());
      addKey(own, path);
      own.add(space());
      own.add(aot ? "]]" : "]");
      endLine(own);
      own.mark(Mark::Kind::Header, 0);
    }
    std::vector<Chunk> lines, before, after;
    // A table may be defined after its sub-tables ([x.y] before [x]), but
    // not an element of an array of tables, whose sub-tables follow it.
    const bool mayPrecede = !root && !aot && t.style == Node::Style::Header;
    body(t, path, {}, lines, before, after, mayPrecede);
    rng_.shuffle(lines);
    for (const Chunk& line : lines) {
      if (rng_.percent(5)) own.add(rng_.coin() ? Chunk{doc_.newline, {}} : commentLine());
      own.add(line);
    }
    rng_.shuffle(before);
    rng_.shuffle(after);
    Chunk out;
    for (const Chunk& c : before) out.add(c);
    out.add(own);
    for (const Chunk& c : after) {
      if (!out.text.empty() && rng_.percent(60)) out.add(doc_.newline);
      out.add(c);
    }
    return out;
  }

  // The key/value lines of table t, written in its section with prefix as
  // the dotted path from that section's table; the sections of its
  // sub-tables go to before (allowed to precede) or after.
  void body(const Node& t, const Path& path, const Path& prefix, std::vector<Chunk>& lines,
            std::vector<Chunk>& before, std::vector<Chunk>& after, bool mayPrecede) {
    for (const auto& [name, v] : t.members) {
      Path full = path, key = prefix;
      full.push_back(name);
      key.push_back(name);
      if (v.kind == Node::Kind::Table && v.style == Node::Style::Dotted) {
        // The sub-tables of a dotted table get their headers after this section.
        body(v, full, key, lines, after, after, false);
      } else if (v.kind == Node::Kind::Table &&
                 (v.style == Node::Style::Header || v.style == Node::Style::Implicit)) {
        Chunk group = sections(v, full, false);
        (mayPrecede && v.style == Node::Style::Header && rng_.percent(25) ? before : after)
            .push_back(std::move(group));
      } else if (v.kind == Node::Kind::ArrayOfTables && v.style == Node::Style::Header) {
        Chunk group;
        for (const Node& element : v.elements) group.add(sections(element, full, true));
        after.push_back(std::move(group));
      } else {
        lines.push_back(keyValueLine(key, v));
      }
    }
  }

  Chunk keyValueLine(const Path& key, const Node& v) {
    Chunk c;
    if (rng_.percent(10)) c.add(rng_.coin() ? "  " : "\t");
    addKey(c, key);
    c.add(space());
    c.add("=");
    c.add(space());
    writeValue(v, c);
    endLine(c);
    c.mark(Mark::Kind::KeyValue, 0);
    return c;
  }

  void writeValue(const Node& v, Chunk& c) {
    switch (v.kind) {
      case Node::Kind::Scalar: {
        const size_t at = c.text.size();
        c.add(v.literal.text);
        c.mark(v.markKind, at);
        return;
      }
      case Node::Kind::Array:
      case Node::Kind::ArrayOfTables:
        writeArray(v, c);
        return;
      case Node::Kind::Table:
        writeInlineTable(v, c);
        return;
    }
  }

  // Arrays may span lines and hold comments in both versions, also inside
  // an inline table.
  void writeArray(const Node& v, Chunk& c) {
    const size_t at = c.text.size();
    const bool lines = rng_.percent(25);
    c.add("[");
    for (size_t i = 0; i < v.elements.size(); ++i) {
      if (lines) {
        if (rng_.percent(10)) c.add(" " + commentText());
        c.add(doc_.newline);
        c.add(rng_.coin() ? "  " : "\t");
      } else {
        c.add(space());
      }
      writeValue(v.elements[i], c);
      c.add(space());
      if (i + 1 < v.elements.size() || rng_.percent(20)) c.add(",");
    }
    if (lines) c.add(doc_.newline);
    c.add(space());
    c.add("]");
    c.mark(Mark::Kind::Array, at);
  }

  // The entries of an inline table; a sub-table may be given by dotted keys.
  void inlineEntries(const Node& t, const Path& prefix, std::vector<Chunk>& entries) {
    for (const auto& [name, v] : t.members) {
      Path key = prefix;
      key.push_back(name);
      if (v.kind == Node::Kind::Table && !v.members.empty() && rng_.percent(30)) {
        inlineEntries(v, key, entries);
        continue;
      }
      Chunk e;
      addKey(e, key);
      e.add(space());
      e.add("=");
      e.add(space());
      writeValue(v, e);
      entries.push_back(std::move(e));
    }
  }

  void writeInlineTable(const Node& t, Chunk& c) {
    const size_t at = c.text.size();
    std::vector<Chunk> entries;
    inlineEntries(t, {}, entries);
    rng_.shuffle(entries);
    // TOML 1.1.0 lets an inline table span lines, with comments and a
    // trailing comma.
    const bool v11 = syntax_.version == toml::Version::V1_1_0;
    const bool lines = v11 && rng_.percent(30);
    c.add("{");
    for (size_t i = 0; i < entries.size(); ++i) {
      if (lines) {
        if (rng_.percent(15)) c.add(" " + commentText());
        c.add(doc_.newline);
        c.add("  ");
      } else {
        c.add(space());
      }
      c.add(entries[i]);
      c.add(space());
      if (i + 1 < entries.size() || (v11 && rng_.percent(20))) c.add(",");
    }
    if (lines) c.add(doc_.newline);
    c.add(space());
    c.add("}");
    c.mark(Mark::Kind::InlineTable, at);
  }

  // ---- what may not be defined again ----

  void collectRedefinitions(const Node& t, const Path& path) {
    for (const auto& [name, v] : t.members) {
      Path full = path;
      full.push_back(name);
      const std::string table = "[" + keyText(full) + "]";
      if (v.kind == Node::Kind::Table) {
        if (v.style != Node::Style::Implicit) doc_.redefinitions.push_back(table);
        if (v.style != Node::Style::Inline) collectRedefinitions(v, full);
      } else if (v.kind == Node::Kind::ArrayOfTables && v.style == Node::Style::Header) {
        // Below it, a header means its last element: not followed here.
        doc_.redefinitions.push_back(table);
      } else if (v.kind == Node::Kind::Scalar) {
        doc_.redefinitions.push_back(table);
      } else {
        // An array written inline cannot be extended by [[headers]].
        doc_.redefinitions.push_back("[[" + keyText(full) + "]]");
      }
    }
  }

  Random& rng_;
  Syntax syntax_;
  GeneratedDocument doc_;
};

}  // namespace

GeneratedDocument GenerateDocument(Random& rng, const Syntax& syntax, GenerateOptions options) {
  return Generator(rng, syntax).run(options);
}

}  // namespace probekit::search
