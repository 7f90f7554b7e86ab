/*
 * Parses TOML text into a Value tree in a single pass. read first rejects invalid UTF-8 and skips
 * a leading byte-order mark, then reads line by line. A header moves the current table, and a
 * key/value line is parsed into a finished Value and attached below that table. Tables and arrays
 * of tables stay Nodes during the parse, because later headers and dotted keys may still extend
 * them, and each Node's Origin records which extensions remain allowed. Only after the whole
 * document succeeds is the Node tree turned into a Value. Failures go through the Scanner's fail
 * methods, which return false, and read returns the Scanner's error.
 */
#include "probekit/toml/reader.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "probekit/toml/format.h"
#include "probekit/toml/scalars.h"
#include "probekit/toml/scanner.h"
#include "probekit/toml/utf8.h"

namespace probekit::toml {

namespace {

// Deepest nesting of tables and arrays a document may have; beyond it the
// reader gives up instead of recursing without bound.
constexpr size_t kMaxDepth = 1000;

// The document as it is being built. Tables and arrays of tables can still
// grow, so they remember how they came to be; everything else (scalars,
// arrays, inline tables) is complete once read and is kept as a Value.
struct Node {
  // Table uses members, ArrayOfTables uses elements, and Fixed keeps a finished Value in fixed
  // that nothing may extend.
  enum class Type { Table, ArrayOfTables, Fixed };
  // How a table was made, which decides how it may be extended.
  enum class Origin {
    Implicit,  // as a parent in a header path: a header may still define it
    Header,    // by [header] or as an element of [[header]]
    Dotted,    // by a dotted key: only sub-tables may still be added by headers
  };

  // Origin defaults to Header. The root, tables from a [header], each element of [[header]] and
  // the working table of an inline table all get this default.
  explicit Node(Type t, Origin o = Origin::Header) : type(t), origin(o) {}

  Type type;
  Origin origin;
  std::map<std::string, std::unique_ptr<Node>> members;  // Table
  std::vector<std::unique_ptr<Node>> elements;           // ArrayOfTables
  Value fixed;                                           // Fixed
};

// Kind with its article for messages, such as "an integer" or "an inline table". integer is the
// only kind name given "an".
std::string article(const Value& v) {
  if (v.isTable()) return "an inline table";
  if (v.isArray()) return "an array";
  const std::string name = kindName(v.kind());
  return (name == "integer" ? "an " : "a ") + name;
}

// The first count parts of a key path, joined with dots and then put in double quotes: parts {a,
// b, c} with count 2 give "a.b".
std::string quotedPath(const std::vector<std::string>& parts, size_t count) {
  return quoteBasicString(
      formatKeyPath(std::vector<std::string>(parts.begin(), parts.begin() + count)));
}

// Recursively turns a finished Node tree into a Value. Fixed nodes give up their Value by move, so
// the Node tree is spent afterwards; read converts root_ only once, at the end.
Value toValue(Node& node) {
  switch (node.type) {
    case Node::Type::Table: {
      Value v = Value::table();
      for (auto& [key, child] : node.members) v.members().emplace(key, toValue(*child));
      return v;
    }
    case Node::Type::ArrayOfTables: {
      Value v = Value::arrayOfTables();
      for (auto& element : node.elements) v.elements().push_back(toValue(*element));
      return v;
    }
    case Node::Type::Fixed:
      break;
  }
  return std::move(node.fixed);
}

class Reader {
 public:
  Reader(std::string_view doc, Version version, const ReadOptions& options)
      : s_(doc, version), doc_(doc), options_(options) {}

  Error read(Value& out) {
    // The whole document is checked before parsing, and the error points at the first offending
    // byte, for example column 6 in a = '\xC0\xAF'.
    if (const size_t bad = findInvalidUtf8(doc_); bad != std::string_view::npos) {
      s_.fail(bad, "the document is not valid UTF-8");
      return s_.error();
    }
    // A UTF-8 byte-order mark may open the document; it is an encoding
    // signature, not content.
    if (doc_.substr(0, 3) == "\xEF\xBB\xBF") s_.advance(3);
    if (!parseDocument()) return s_.error();
    // out is assigned only after the whole document parsed, so a failing read leaves it as it was
    // in this code.
    out = toValue(root_);
    return Error();
  }

 private:
  bool parseDocument() {
    // table is where key/value lines go. depth is that table's distance from the root, which is
    // the part count of the latest header's key; parseKeyValue adds it to the key length when it
    // limits nesting.
    Node* table = &root_;
    size_t depth = 0;
    for (;;) {
      s_.skipWhitespace();
      if (s_.eof()) return true;
      const int c = s_.peek();
      if (c == '[') {
        if (!parseHeader(table, depth)) return false;
      } else if (c != '#' && c != '\n' && c != '\r') {
        if (!parseKeyValue(*table, depth)) return false;
      }
      if (!s_.endOfLine()) return false;
    }
  }

  // [a.b] or [[a.b]]; on success table is the table that follows it.
  bool parseHeader(Node*& table, size_t& depth) {
    // Every error about a header points at its opening bracket.
    const size_t at = s_.pos();
    s_.advance();
    // The second bracket must follow the first at once; the closing pair is checked the same way
    // with peek(1), which is why "[[a] ]" is refused.
    const bool arrayOfTables = s_.peek() == '[';
    if (arrayOfTables) s_.advance();
    s_.skipWhitespace();
    if (!s_.parseKey(key_)) return false;
    s_.skipWhitespace();
    if (s_.peek() != ']' || (arrayOfTables && s_.peek(1) != ']'))
      return s_.failHere(arrayOfTables ? "expected ']]' to close the header"
                                       : "expected ']' to close the header");
    s_.advance(arrayOfTables ? 2 : 1);
    // The part count is limited before any Node is made, so a header with 5001 parts fails without
    // building a deep chain.
    if (key_.size() > kMaxDepth) return s_.fail(at, "tables nested too deeply");
    const std::string name =
        arrayOfTables ? "[[" + formatKeyPath(key_) + "]]" : "[" + formatKeyPath(key_) + "]";

    Node* node = &root_;
    // Walks every part but the last. A missing parent is created as Implicit so a later header may
    // still define it. A parent of any origin may be entered; only the last part's origin is
    // checked. An array of tables is entered through its latest element, which always exists
    // because one is added when the array is created; this is how [[x]] followed by [x.y] reaches
    // the newest x.
    for (size_t i = 0; i + 1 < key_.size(); i++) {
      auto [it, created] = node->members.try_emplace(key_[i]);
      if (created) {
        it->second = std::make_unique<Node>(Node::Type::Table, Node::Origin::Implicit);
      }
      Node* child = it->second.get();
      if (child->type == Node::Type::ArrayOfTables) {
        child = child->elements.back().get();  // the latest element
      } else if (child->type == Node::Type::Fixed) {
        return s_.fail(at, "cannot define " + name + ": " + quotedPath(key_, i + 1) + " is " +
                               article(child->fixed) + ", which cannot be extended");
      }
      node = child;
    }

    // For a new key try_emplace leaves a null pointer, so last is meaningful only when created is
    // false, until a node is made below.
    auto [it, created] = node->members.try_emplace(key_.back());
    Node* last = it->second.get();
    if (arrayOfTables) {
      if (created) {
        it->second = std::make_unique<Node>(Node::Type::ArrayOfTables);
        last = it->second.get();
      } else if (last->type != Node::Type::ArrayOfTables) {
        const std::string what =
            last->type == Node::Type::Table ? std::string("a table") : article(last->fixed);
        return s_.fail(at, "cannot define " + name + ": " + quotedPath(key_, key_.size()) +
                               " is already " + what);
      }
      // Each [[header]] appends a fresh Header table and makes it the current table.
      last->elements.push_back(std::make_unique<Node>(Node::Type::Table));
      table = last->elements.back().get();
    } else {
      // A new table, or one that so far was only Implicit, becomes Header. A second header for the
      // same table, or a header for a table made by dotted keys, is refused.
      if (created) {
        it->second = std::make_unique<Node>(Node::Type::Table);
        last = it->second.get();
      } else if (last->type == Node::Type::ArrayOfTables) {
        return s_.fail(at, "cannot define " + name + ": it is already an array of tables");
      } else if (last->type == Node::Type::Fixed) {
        return s_.fail(at, "cannot define " + name + ": " + quotedPath(key_, key_.size()) +
                               " is already " + article(last->fixed));
      } else if (last->origin == Node::Origin::Header) {
        return s_.fail(at, "table " + name + " is defined twice");
      } else if (last->origin == Node::Origin::Dotted) {
        return s_.fail(at, "table " + name + " was already defined by dotted keys");
      }
      last->origin = Node::Origin::Header;
      table = last;
    }
    depth = key_.size();
    return true;
  }

  // key = value into a table that sits depth levels below the root.
  bool parseKeyValue(Node& table, size_t depth) {
    // Errors about assignment point at the start of the key.
    const size_t at = s_.pos();
    std::vector<std::string> key;
    if (!s_.parseKey(key)) return false;
    s_.skipWhitespace();
    if (s_.peek() != '=')
      return s_.failHere("expected '=' after the key, found " + s_.describeCharAt(s_.pos()));
    s_.advance();
    s_.skipWhitespace();
    Value value;
    // Value depth counts from the root: the table's depth plus the key's parts. A dotted key of
    // 5001 parts therefore fails on entry to parseValue.
    if (!parseValue(value, depth + key.size())) return false;
    return assign(table, key, std::move(value), at);
  }

  bool assign(Node& table, const std::vector<std::string>& key, Value value, size_t at) {
    // Walks the key's prefix from table and creates missing parts as Dotted. A prefix may pass
    // only through tables that no header defined: after [a.b] x=1 and then [a], the line b.y = 2
    // is refused because b has Header origin.
    Node* node = &table;
    for (size_t i = 0; i + 1 < key.size(); i++) {
      auto [it, created] = node->members.try_emplace(key[i]);
      if (created) it->second = std::make_unique<Node>(Node::Type::Table, Node::Origin::Dotted);
      Node* child = it->second.get();
      if (child->type == Node::Type::Fixed) {
        return s_.fail(at, "cannot set " + quotedPath(key, key.size()) + ": " +
                               quotedPath(key, i + 1) + " is " + article(child->fixed) +
                               ", which cannot be extended");
      }
      if (child->type == Node::Type::ArrayOfTables) {
        return s_.fail(at, "cannot set " + quotedPath(key, key.size()) + ": " +
                               quotedPath(key, i + 1) +
                               " is an array of tables, which dotted keys cannot extend");
      }
      if (child->origin == Node::Origin::Header) {
        return s_.fail(at, "cannot set " + quotedPath(key, key.size()) + ": table " +
                               quotedPath(key, i + 1) +
                               " was defined by a header, which dotted keys cannot extend");
      }
      // An Implicit parent marked Dotted here is later refused by a [header] as already defined by
      // dotted keys.
      child->origin = Node::Origin::Dotted;
      node = child;
    }
    auto [it, created] = node->members.try_emplace(key.back());
    // The last part must be new. Any existing member, whether table, array of tables or value,
    // makes the key a duplicate.
    if (!created) return s_.fail(at, "duplicate key " + quotedPath(key, key.size()));
    it->second = std::make_unique<Node>(Node::Type::Fixed);
    it->second->fixed = std::move(value);
    return true;
  }

  bool parseValue(Value& out, size_t depth) {
    // Each array level and each part of an inline-table key adds to depth. The check comes before
    // any recursion, so input of any depth fails at level 1001.
    if (depth > kMaxDepth) return s_.failHere("values nested too deeply");
    switch (s_.peek()) {
      case '"':
      case '\'': {
        std::string str;
        if (!s_.parseString(str)) return false;
        out = Value::string(std::move(str));
        return true;
      }
      case '[':
        return parseArray(out, depth);
      case '{':
        return parseInlineTable(out, depth);
      default:
        break;
    }
    const size_t at = s_.pos();
    // Anything other than a string, an array or an inline table is scanned as one token and
    // classified by parseScalar. Its error is re-reported at the token's start so that it carries
    // a position.
    const std::string_view token = s_.scanToken();
    if (token.empty()) return s_.failHere("expected a value, found " + s_.describeCharAt(at));
    if (Error e = parseScalar(token, s_.version(), out, options_.wideIntegers))
      return s_.fail(at, e.text());
    return true;
  }

  bool parseArray(Value& out, size_t depth) {
    const size_t at = s_.pos();
    s_.advance();  // '['
    out = Value::array();
    for (;;) {
      // Whitespace, comments and newlines are allowed between elements in both versions. A
      // trailing comma works because the loop checks for ] again at the top.
      if (!s_.skipWhitespaceCommentsNewlines()) return false;
      if (s_.peek() == ']') break;
      // Unterminated errors point at the opening bracket, not at the end of the document.
      if (s_.eof()) return s_.fail(at, "unterminated array");
      // The element is appended empty and parsed in place in the array's last slot.
      out.elements().emplace_back();
      if (!parseValue(out.elements().back(), depth + 1)) return false;
      if (!s_.skipWhitespaceCommentsNewlines()) return false;
      if (s_.peek() == ',') {
        s_.advance();
      } else if (s_.peek() != ']') {
        if (s_.eof()) return s_.fail(at, "unterminated array");
        return s_.failHere("expected ',' or ']' in an array, found " + s_.describeCharAt(s_.pos()));
      }
    }
    s_.advance();  // ']'
    return true;
  }

  // TOML 1.0.0 keeps an inline table on one line without a trailing comma;
  // TOML 1.1.0 allows newlines, comments and a trailing comma.
  bool parseInlineTable(Value& out, size_t depth) {
    const size_t at = s_.pos();
    const bool v10 = s_.version() == Version::V1_0_0;
    s_.advance();  // '{'
    // Keys collect in a local Node, so dotted keys and duplicates follow the same rules as in the
    // document body. The result is frozen into a Value, and assign then stores it as Fixed, which
    // no header or dotted key can extend.
    Node table(Node::Type::Table);
    // Set by any comma but tested only when } follows directly, which is exactly the
    // trailing-comma case.
    bool afterComma = false;
    for (;;) {
      if (!skipInsideInlineTable()) return false;
      if (s_.peek() == '}') {
        if (afterComma && v10)
          return s_.failHere("a trailing comma in an inline table needs TOML 1.1.0");
        break;
      }
      if (s_.eof()) return s_.fail(at, "unterminated inline table");
      // depth is passed unchanged, and parseKeyValue adds the key's parts, so {a={a=...}} grows by
      // one per level.
      if (!parseKeyValue(table, depth)) return false;
      if (!skipInsideInlineTable()) return false;
      if (s_.peek() == ',') {
        s_.advance();
        afterComma = true;
      } else if (s_.peek() == '}') {
        break;
      } else {
        if (s_.eof()) return s_.fail(at, "unterminated inline table");
        return s_.failHere("expected ',' or '}' in an inline table, found " +
                           s_.describeCharAt(s_.pos()));
      }
    }
    s_.advance();  // '}'
    out = toValue(table);
    return true;
  }

  bool skipInsideInlineTable() {
    // Under 1.0.0 only whitespace on the same line may separate the parts of an inline table; a
    // line break or # is refused with a note about the version.
    if (s_.version() != Version::V1_0_0) return s_.skipWhitespaceCommentsNewlines();
    s_.skipWhitespace();
    if (s_.newlineLength() || s_.peek() == '#')
      return s_.failHere("newlines and comments inside an inline table need TOML 1.1.0");
    return true;
  }

  Scanner s_;
  std::string_view doc_;
  ReadOptions options_;
  Node root_{Node::Type::Table};
  std::vector<std::string> key_;  // of the latest header
};

}  // namespace

Error read(std::string_view document, Version version, Value& out) {
  // Default options, under which integers beyond 64 bits are errors.
  return read(document, version, out, ReadOptions());
}

Error read(std::string_view document, Version version, Value& out, const ReadOptions& options) {
  // A new Reader for each call, so no state carries over between documents.
  return Reader(document, version, options).read(out);
}

}  // namespace probekit::toml
