/*
 * Writes a Value tree as TOML text. Each table's scalar and inline members come first as key =
 * value lines; then each sub-table gets a [path] header and each element of an array of tables
 * gets a [[path]] header. The writer recurses with path_ holding the keys down to the current
 * table. Members follow the map's byte order, and everything below an inline value is written
 * inline.
 */
#include "probekit/toml/writer.h"

#include <vector>

#include "probekit/toml/format.h"

namespace probekit::toml {

namespace {

class Writer {
 public:
  // A root that is not a table yields an empty text; out_ is moved out, so one Writer serves one
  // call.
  std::string write(const Value& root) {
    if (root.isTable()) writeTableBody(root);
    return std::move(out_);
  }

 private:
  // Members that fit on a "key = value" line come first, then sub-tables
  // and arrays of tables under their own headers.
  void writeTableBody(const Value& table) {
    // Plain members must precede every header, because a key written after a header would belong
    // to that header's table.
    for (const auto& [key, value] : table.members()) {
      if (isSection(value)) continue;
      out_ += formatKey(key);
      out_ += " = ";
      writeInline(value);
      out_ += '\n';
    }
    for (const auto& [key, value] : table.members()) {
      if (!isSection(value)) continue;
      path_.push_back(key);
      const std::string name = formatKeyPath(path_);
      if (value.isTable()) {
        separate();
        out_ += "[" + name + "]\n";
        writeTableBody(value);
      } else {
        for (const Value& element : value.elements()) {
          separate();
          out_ += "[[" + name + "]]\n";
          writeTableBody(element);
        }
      }
      path_.pop_back();
    }
  }

  // A blank line before each header except at the very start.
  void separate() {
    if (!out_.empty()) out_ += '\n';
  }

  static bool isSection(const Value& v) {
    if (v.isTable()) return true;
    // An empty array of tables has no header to write; it becomes "[]".
    return v.isArrayOfTables() && !v.elements().empty();
  }

  void writeInline(const Value& v) {
    switch (v.kind()) {
      case Kind::Table: {
        out_ += '{';
        bool first = true;
        for (const auto& [key, member] : v.members()) {
          out_ += first ? " " : ", ";
          first = false;
          out_ += formatKey(key);
          out_ += " = ";
          writeInline(member);
        }
        // An empty table comes out as {}, others as { a = 1, b = 2 }.
        out_ += first ? "}" : " }";
        return;
      }
      // An array of tables met inline, such as an empty one, is written as an array of inline
      // tables.
      case Kind::ArrayOfTables:
      case Kind::Array: {
        out_ += '[';
        bool first = true;
        for (const Value& element : v.elements()) {
          if (!first) out_ += ", ";
          first = false;
          writeInline(element);
        }
        out_ += ']';
        return;
      }
      case Kind::String:
        out_ += quoteBasicString(v.asString());
        return;
      case Kind::Integer:
        out_ += v.integerText();
        return;
      case Kind::Float:
        out_ += formatFloatToml(v.asFloat());
        return;
      case Kind::Boolean:
        out_ += v.asBoolean() ? "true" : "false";
        return;
      case Kind::Datetime:
        out_ += formatDatetime(v.asDatetime());
        return;
    }
  }

  std::string out_;
  std::vector<std::string> path_;
};

}  // namespace

std::string write(const Value& root, Version) {
  return Writer().write(root);
}

}  // namespace probekit::toml
