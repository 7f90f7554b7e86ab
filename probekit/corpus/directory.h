#pragma once
// A corpus read from a directory in the layout of the carried one: a copy
// made with "copy", the findings of "fuzz", a project's own tests.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "probekit/corpus/file_tree.h"
#include "probekit/error.h"

namespace probekit {

struct CorpusDirOptions {
  // What list needs: the names. No test file is opened, and sizes and
  // descriptions are not checked.
  bool namesOnly = false;
};

// Files below valid/ and invalid/ that look like a test's but are not used,
// each as "DIR/invalid/a.json: an invalid test has no expected description".
using IgnoredFiles = std::vector<std::string>;

// Lists the tests that dir holds for a settled version into a tree like the
// carried corpus (with the encoder mirror of valid/): the tests that its
// file list "files-toml-<version>" names when it has one, else every
// NAME.toml below valid/ and invalid/, at any depth. A valid test needs its
// NAME.json beside it. Entries whose name begins with "." are left out.
//
// Nothing is opened before what it is has been looked at: only regular files
// are read, and only when a test needs them (the tree reads them from disk,
// FileTree::Entry::source). Symbolic links are followed where they lead
// inside dir; one that leads outside, or back to a directory above it, is an
// error.
//
// Every problem is an error before anything runs: dir is not a directory or
// holds neither valid/ nor invalid/; a test's file is missing, not a regular
// file, or (unless namesOnly) unreadable or larger than kMaxTestFile; a
// valid test lacks its ".json"; a name that -run and the known-failures
// script could not hold (CheckTestName). Errors name the file as dir + "/"
// + its path in the corpus; a problem found through the file list names the
// list and the line too. The tree's origin is dir.
Error ReadCorpusDir(const std::string& dir, const std::string& version,
                    const CorpusDirOptions& options, FileTreePtr& out, IgnoredFiles& ignored);

// Reads the description of every valid test among names (the tests of the
// run's version) and checks it as the judge will read it (CheckDescription);
// the first that fails is an error naming the file and the place in it.
Error CheckDescriptions(const FileTree& tree, const std::vector<std::string>& names);

// Why path ("valid/x/y.toml", or a test name without ending) cannot be a
// test of a directory: it must lie below valid/ or invalid/, its parts must
// not be empty or begin with ".", and it may hold ASCII letters and digits,
// "-", "_", ".", "+" and any other UTF-8 character, but no blank, quote,
// glob character, comma or control character.
Error CheckTestName(std::string_view path);

// The test names, without ending and in the order given, that the lines of
// a file list name (its ".json" and ".toml" lines name the same test once),
// and when lines is given, the number of the line that first names each.
// A leading "./" is read as the list's own directory; empty lines are
// skipped; a line that is not a test's file is an error naming its number.
Error ParseFileList(std::string_view text, std::vector<std::string>& names,
                    std::vector<size_t>* lines = nullptr);

}  // namespace probekit
