#pragma once
// Simpler forms of the literals of a document and of the values of a tree,
// for the reduction: a finding that stays when a date becomes 2000-01-01, a
// string one letter, a number 1 and a quoted key a bare one shows what does
// not matter, and findings of one cause come out alike.

#include <string>
#include <string_view>
#include <vector>

#include "probekit/toml/reader.h"
#include "probekit/toml/value.h"

namespace probekit::search {

// A literal of a document: a string, a quoted key, or a bare word in a
// value's place (a number, a boolean, a date-time, or a word that is none
// of them); offsets of its first byte and past its last.
struct LiteralSpan {
  size_t begin = 0, end = 0;
  bool key = false;  // a quoted key
};
std::vector<LiteralSpan> LiteralSpans(std::string_view doc);

// Simpler texts for a literal, the simplest first: the number 1 for any
// value; then one part simpler at a time (a date's year 2000, month and
// day 01, a time's fields 00, no fraction of a second, Z for an offset, "T"
// for the separator; no underscores, no plus sign, a decimal integer for
// one in another base; a string's text empty or one letter, in double
// quotes on one line; a quoted key bare).
std::vector<std::string> SimplerLiterals(std::string_view literal, bool key, toml::Version version);

// Simpler values for a value of a tree, the simplest first: the integer 1,
// then a simpler value of the same type (1.0, an empty or one-letter
// string, a date-time with one field simpler).
std::vector<toml::Value> SimplerValues(const toml::Value& v);

}  // namespace probekit::search
