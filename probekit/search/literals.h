#pragma once
// Values at and near the edges of what TOML holds, and the many ways TOML
// lets each be written. Every literal comes with the value it denotes, so
// that a generated document knows what it must read as.

#include <cstdint>
#include <string>
#include <string_view>

#include "probekit/search/random.h"
#include "probekit/toml/reader.h"
#include "probekit/toml/value.h"

namespace probekit::search {

// What the generated text may use.
struct Syntax {
  toml::Version version = toml::Version::V1_0_0;
  // The library reads every number as a float: integers stay within 2^53.
  bool intAsFloat = false;
};

struct Literal {
  std::string text;
  toml::Value value;
};

// Values, drawn with a strong leaning to the edges.
int64_t IntegerValue(Random& rng, const Syntax& syntax);
double FloatValue(Random& rng);
// Text with every kind of character: ASCII, quotes and backslashes, all
// control characters, non-ASCII up to U+10FFFF, newlines.
std::string StringValue(Random& rng);
toml::Datetime DatetimeValue(Random& rng);
// A key name: short bare words, words that look like other values, names
// that need quoting (empty, spaces, dots, quotes, non-ASCII, control
// characters) and now and then a long one.
std::string KeyName(Random& rng);

// Literals of those values in a randomly chosen valid form.
Literal IntegerLiteral(Random& rng, const Syntax& syntax);
Literal FloatLiteral(Random& rng);
Literal BooleanLiteral(Random& rng);
Literal DatetimeLiteral(Random& rng, const Syntax& syntax);
// multiline allows the two multi-line forms (not inside the one-line inline
// tables of TOML 1.0.0).
Literal StringLiteral(Random& rng, const Syntax& syntax, bool multiline);

// A key as written: bare when it can be (usually), otherwise quoted.
std::string KeyText(Random& rng, const Syntax& syntax, std::string_view name);

// Whether a name can be written as a bare key.
bool IsBareKey(std::string_view name);

}  // namespace probekit::search
