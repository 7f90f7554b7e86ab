#pragma once
// The directory of -out: the findings of fuzz runs as tests in the corpus
// layout, which "test -corpus DIR" can run.

#include <string>
#include <vector>

#include "probekit/error.h"
#include "probekit/search/finding_files.h"

namespace specprobe {

// Checks, before a run, that dir can take the findings of a fuzz run: it is
// made when it is missing, it must be writable, and it may hold nothing but
// what fuzz runs write there (valid/fuzz/ and invalid/fuzz/ with files named
// as findings are named, and .gitattributes), so that a run never mixes its
// files into a directory of other tests. Links inside dir are not followed.
probekit::Error checkFindingsDir(const std::string& dir);

// Writes the files below dir, and .gitattributes at its top (the tests rest
// on exact bytes: no line-end conversion). A file of an earlier run with the
// same name is replaced; a link in the way is replaced, not written through.
probekit::Error writeFindingFiles(const std::string& dir,
                                  const std::vector<probekit::search::FindingFile>& files);

}  // namespace specprobe
