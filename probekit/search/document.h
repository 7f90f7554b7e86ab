#pragma once
// Valid TOML documents generated from a model of TOML: trees of tables,
// arrays of tables, dotted keys, inline tables and nested arrays holding
// every scalar form, written with randomly chosen but valid syntax
// (whitespace, comments, quoting of keys, CRLF line ends, and the orders of
// definitions that TOML allows).

#include <cstddef>
#include <string>
#include <vector>

#include "probekit/search/literals.h"
#include "probekit/search/random.h"
#include "probekit/toml/value.h"

namespace probekit::search {

// Where a piece of a generated document stands, for the one-mistake
// invalidator: a byte range of the text.
struct Mark {
  enum class Kind {
    Integer,
    Float,
    Boolean,
    Datetime,
    BasicString,    // "..." or """..."""
    LiteralString,  // '...' or '''...'''
    KeyValue,       // a whole key/value line with its line end
    BareKey,
    Header,       // a whole [table] or [[array]] line with its line end
    InlineTable,  // {...}
    Array,        // [...]
    Comment,      // from '#' to the end of the line, without the line end
  };
  Kind kind;
  size_t begin = 0, end = 0;
};

struct GeneratedDocument {
  std::string text;
  // What the text reads as. An inline array of tables is an array here, an
  // array made by [[headers]] an array of tables; the JSON description of
  // both is the same. Left empty when not asked for.
  toml::Value tree;
  std::vector<Mark> marks;
  // Header lines that, added at the end, would define something a second
  // time ("[a.b]" for a table defined by a header, by dotted keys or as an
  // inline table, "[[x]]" for an array written inline).
  std::vector<std::string> redefinitions;
  std::string newline;  // "\n" or "\r\n"
};

// What to work out besides the text, which is the same either way: the
// tree is only needed to check the generator, the redefinitions only to
// make the document invalid, and each costs the search time per document.
struct GenerateOptions {
  bool tree = true;
  bool redefinitions = true;
};

GeneratedDocument GenerateDocument(Random& rng, const Syntax& syntax, GenerateOptions options = {});

}  // namespace probekit::search
