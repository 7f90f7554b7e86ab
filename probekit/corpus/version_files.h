#pragma once
// The files of a corpus that the tests of one TOML version use, and the
// identity of that set: a digest of their names and bytes.

#include <string>
#include <vector>

#include "probekit/error.h"
#include "probekit/runner.h"

namespace probekit {

// Paths relative to the corpus root, ordered by test name, a valid test's
// ".json" right before its ".toml"; the encoder mirror is left out. This is
// what "list" prints and "copy" writes. The runner must be settled
// (NewRunner).
Error ListFiles(const Runner& r, std::vector<std::string>& files);

// "sha256:" and the digest of the files of ListFiles, each as its path, a
// NUL, its length in decimal, a NUL and its bytes, in that order. Two
// corpora give the same identity exactly when they hand the version's tests
// the same files: the carried corpus, a copy of it made with "copy", and the
// same directory on another machine all agree.
Error CorpusIdentity(const Runner& r, std::string& out);

}  // namespace probekit
