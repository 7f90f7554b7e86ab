#pragma once
// The configuration of one run, listing and the parallel run.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "probekit/corpus/file_tree.h"
#include "probekit/error.h"
#include "probekit/process/parser.h"
#include "probekit/test.h"
#include "probekit/text/duration.h"

namespace probekit {

struct Tests {
  std::vector<Test> List;  // every filed record, sorted
  int64_t Skipped = 0;
  int64_t PassedValid = 0;
  int64_t FailedValid = 0;
  int64_t PassedInvalid = 0;
  int64_t FailedInvalid = 0;
  int64_t PassedEncoder = 0;
  int64_t FailedEncoder = 0;
  // Tests that timed out and passed when run again alone (counted as passed
  // too), and those that timed out and were not run again because the
  // retries kept timing out (timeout_retry.h): they keep their first failure.
  int64_t PassedOnRetry = 0;
  int64_t NotRetried = 0;
  // The time-outs piled up, and their retries ran side by side rather than
  // one at a time (slow_start.h).
  bool RetriesSideBySide = false;
  // Failed tests whose program said it cannot represent a value of the test
  // (Test::CannotRepresent); counted among the failed ones too.
  int64_t CannotRepresent = 0;
  // The tests ran: an error that comes with the results came after the run
  // (expected errors left over, or a run that stopped), not before it.
  bool Ran = false;
  // The run stopped before every test ran (its error says why): the
  // records are those of the tests that ran.
  bool Stopped = false;
};

struct Runner {
  FileTreePtr Files;  // empty: NewRunner puts in the built-in corpus
  ParserPtr Decoder;
  ParserPtr Encoder;  // empty: no encoder tests
  std::vector<std::string> RunTests;
  std::vector<std::string> SkipTests;
  // Tests skipped like those of SkipTests, also under SkipMustError, which
  // concerns only known failures: what a setting leaves out by itself
  // (-int-as-float the test of 64-bit integers) and what -skip-always
  // leaves out. Each pattern comes with the reason that reports give.
  struct SkipAlways {
    std::string pattern;
    std::string reason;
    bool operator==(const SkipAlways&) const = default;
  };
  std::vector<SkipAlways> ImpliedSkips;
  std::string Version;
  int64_t Parallel = 0;
  Duration Timeout{0};
  bool IntAsFloat = false;
  std::optional<std::map<std::string, std::string>> Errors;
  bool SkipMustError = false;
  // Optional: told how the run goes, under the run's lock, once before the
  // first test starts and after each filed record, with the records filed so
  // far (in no order) and the number of records the run will file. Every
  // task waits while it runs, so it must be quick.
  std::function<void(const Tests& filed, size_t total)> Progress;
  // Optional: told, under the run's lock, what the user should know while
  // the run goes on (once at most: time-outs piling up, and what to do).
  std::function<void(const std::string& advice)> Notice;

  // Test names of Version: valid, then encoder, then invalid names.
  Error List(std::vector<std::string>& names) const;
  // The valid and invalid test names of Files that Version leaves out by
  // name (its exclusions): the other version's tests.
  Error Excluded(std::vector<std::string>& names) const;
  Error findTOML(const std::string& top, std::vector<std::string>& names,
                 const std::vector<std::string>& exclude) const;

  // Runs the selected tests; the results come back also with the leftover
  // expected-errors error. Expected errors that name no test of Version at
  // all are an error before any test runs.
  Error Run(Tests& out) const;
  Error findTests(int64_t& dropped);
  // The patterns of ImpliedSkips.
  std::vector<std::string> impliedSkipPatterns() const;
  // Why a program that the selected tests need cannot be started at all:
  // "cannot start the decoder \"./x\": no such file or directory". Run
  // checks it before the first test; a problem of the listing is left to Run.
  Error CheckPrograms() const;
  // How many programs may run at once for each of the Parallel slots: one,
  // or two when the selected tests need both programs and one of them is a
  // worker, which waits idle while its slot runs the other.
  int ProgramsPerSlot() const;
  bool neededPrograms(bool& decoder, bool& encoder) const;
};

// Settles Version (SettleVersion) and puts in the built-in corpus when Files
// is empty.
Runner NewRunner(Runner r);

// A version as written to its name: "", "1.0" and "latest" are "1.0.0", "1.1"
// is "1.1.0"; any other text stays as it is (List judges it).
std::string SettleVersion(std::string version);

// A new built-in corpus tree with the encoder mirror of valid/.
FileTreePtr TestCases();

}  // namespace probekit
