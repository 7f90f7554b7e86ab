#pragma once
// A corpus read from a directory in the layout of the carried one: a copy
// made with "copy", the findings of "fuzz", a project's own tests.

#include <string>
#include <string_view>
#include <vector>

#include "probekit/corpus/file_tree.h"
#include "probekit/error.h"

namespace probekit {

// Reads the tests that dir holds for a settled version into a tree like the
// carried corpus (with the encoder mirror of valid/): the tests that its
// file list "files-toml-<version>" names when it has one, else every
// NAME.toml below valid/ and invalid/, at any depth. A valid test needs its
// NAME.json beside it. Entries whose name begins with "." are left out, and
// nothing but the tests' files is read. Symbolic links are followed; one
// that leads back into a directory above it is an error, not a loop.
//
// Every problem is an error before anything runs: dir is not a directory or
// holds neither valid/ nor invalid/, a file cannot be read or is not a
// regular file, a valid test lacks its ".json", a name that -run and the
// known-failures script could not hold (CheckTestName).
Error ReadCorpusDir(const std::string& dir, const std::string& version, FileTreePtr& out);

// Why path ("valid/x/y.toml", or a test name without ending) cannot be a
// test of a directory: it must lie below valid/ or invalid/, its parts must
// not be empty or begin with ".", and it may hold ASCII letters and digits,
// "-", "_", ".", "+" and any other UTF-8 character, but no blank, quote,
// glob character, comma or control character.
Error CheckTestName(std::string_view path);

// The test names, without ending and in the order given, that the lines of
// a file list name (its ".json" and ".toml" lines name the same test once).
// Empty lines are skipped; a line that is not a test's file is an error
// naming its line number.
Error ParseFileList(std::string_view text, std::vector<std::string>& names);

}  // namespace probekit
