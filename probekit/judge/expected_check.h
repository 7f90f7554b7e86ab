#pragma once
// An expected JSON description from outside (a test directory) checked
// before the run: a fault of the file must be said as one, not become a
// failure blamed on the decoder.

#include <string_view>

#include "probekit/error.h"

namespace probekit {

// Why text cannot be the expected description of a valid test: it is not
// JSON; its root is not a table; it is nested deeper than kJudgeDepth or
// holds more than kJudgeValues values, as an answer is counted (no answer
// like it would be judged); a node is neither a table, an array nor a tagged
// value; a tagged value has an unknown type, or a value that does not read
// as its type the way the judge reads it. The error names the place:
// at key "a.b[0]": unknown type "date" (...).
Error CheckDescription(std::string_view text);

}  // namespace probekit
