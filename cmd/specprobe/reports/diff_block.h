#pragma once
// The "diff (want → output)" block that -diff adds to the detailed view of a
// failed valid or encoder test.

#include <string>

#include "probekit/test.h"
#include "probekit/toml/value.h"

namespace specprobe {

// Whether the detailed view carries the block; set by the test command
// before the run and only read afterwards. Off unless -diff is given.
bool& diffEnabled();

// The block (an empty line, the bold label, the indented diff), or nothing
// when the switch is off, the test did not fail, or there is nothing to
// compare: a valid test whose output is not JSON, an invalid test.
std::string diffBlock(const probekit::Test& t);

// The bare unified diff of what was expected against what the program
// printed, both rendered alike, values that the judging counts equal in the
// expected form; an encoder's output that does not read as TOML of the run's
// version against the expected document, both as written. Empty when the
// block does not apply.
std::string testDiff(const probekit::Test& t);

// A TOML tree with one value per line, keys in byte order:
//   a.b = 1
//   list[0].name = "x"
//   empty = {}
std::string canonicalTOML(const probekit::toml::Value& root);

}  // namespace specprobe
