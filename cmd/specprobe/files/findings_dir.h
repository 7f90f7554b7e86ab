#pragma once
// The directory of -out: the findings of fuzz runs as tests in the corpus
// layout, which "test -corpus DIR" can run.

#include <string>
#include <vector>

#include "probekit/error.h"
#include "probekit/search/finding_files.h"

namespace specprobe {

// Checks, before a run, that dir can take the findings of a fuzz run of a
// TOML version: it is made when it is missing, it must be writable, and it
// may hold nothing but what fuzz runs of that version write there
// (valid/fuzz/ and invalid/fuzz/ with files named as findings are named,
// .gitattributes and the version mark), so that a run never mixes its files
// into a directory of other tests or of another version. Links inside dir
// are not followed.
probekit::Error checkFindingsDir(const std::string& dir, const std::string& version);

// Writes the files of the findings below dir, a finding at a time, after
// .gitattributes (the tests rest on exact bytes: no line-end conversion) and
// the version mark; written gets, for every finding, the paths written. A
// file of an earlier run with the same name is replaced; a link in the way
// is replaced, not written through. The first failure (a full disk) ends the
// writing and is returned: the files of the finding it came in are taken
// away again, since a test with half its files would fail for nothing, and
// those written before stay.
probekit::Error writeFindingFiles(
    const std::string& dir, const std::string& version,
    const std::vector<std::vector<probekit::search::FindingFile>>& findings,
    std::vector<std::vector<std::string>>& written);

}  // namespace specprobe
