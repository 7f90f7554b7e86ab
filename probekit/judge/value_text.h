#pragma once
// How values are written in failure messages: type names, literal dumps and
// the plain rendering (what %v writes), for JSON and TOML trees alike.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "probekit/toml/value.h"

namespace probekit {

// Comparisons do not descend deeper than this; renderings write "..." there.
constexpr int kMaxNesting = 1000;

// "object", "array", "string", "number", "boolean" or "null"; every JSON
// number counts as a 64-bit float.
std::string fmtType(const nlohmann::json& v);
// "table", "array of tables", "array", "string", "integer", "float", "bool"
// or "datetime".
std::string fmtType(const toml::Value& v);

// The literal dump: the value written out in full, members in ascending
// order, strings quoted; {"type": "integer", "value": "1"}, ["a", 1.5, null].
// TOML floats always show a fraction or exponent (1.0, 1e+06) so that they
// stand apart from integers; date-times are written in RFC 3339.
std::string fmtHashV(const nlohmann::json& v);
std::string fmtHashV(const toml::Value& v);

// The plain rendering: strings as themselves, numbers in shortest form,
// booleans, "null", [1, 2] and {a: 1, b: x}; TOML date-times as points in
// time ("1979-05-27 07:32:00 +0000 UTC", local ones as "1979-05-27 07:32:00",
// "1979-05-27" and "07:32:00").
std::string fmtPlain(const nlohmann::json& v);
std::string fmtVal(const toml::Value& v);

// A string as the plain rendering writes it: as itself, or in the quoted
// form when it is empty, begins or ends with a blank or holds a control
// character, so that a message keeps its lines and shows what the value
// holds ("a\nb", "", " x").
std::string plainString(std::string_view s);

}  // namespace probekit
