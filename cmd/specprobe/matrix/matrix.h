#pragma once
// The matrix command: several implementations run over the same tests, and
// the grid of their verdicts as a text summary, a JSON document and an HTML
// page.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "probekit/corpus/file_tree.h"
#include "probekit/error.h"
#include "probekit/runner.h"

namespace specprobe {

// One implementation: a name of the user's choice and its programs.
struct MatrixImpl {
  std::string name;
  std::vector<std::string> decoder;
  std::vector<std::string> encoder;  // empty: no encoder tests
  bool decoderWorker = false;        // -worker NAME=decoder
  bool encoderWorker = false;        // -worker NAME=encoder
  // -from NAME=REPORT: the JSON report its results come from, made by a run
  // elsewhere; its programs are the report's. Empty: it runs here.
  std::string report{};
};

// What a report gives an implementation of -from.
struct ReportedResults {
  // Its records over the tests the matrix selects, filed as a run here would
  // file them, with the tallies of such a run.
  probekit::Tests tests;
  // Tests the matrix selects that the report has no result of: its run
  // chose its tests with -run, or had no encoder. buildMatrix tells which
  // are not run.
  std::vector<std::string> leftOut;
};

struct MatrixSettings {
  std::vector<MatrixImpl> impls;  // in the order given, at least one
  // Selection, version, parallelism and time limit shared by every run;
  // already passed through NewRunner. Decoder and Encoder stay empty.
  probekit::Runner runner;
  bool json = false;
  std::optional<std::string> html;  // -html FILE
  // Per implementation; filled for those of -from, whose reports are read
  // and checked with the flags.
  std::vector<ReportedResults> reported;
  // Said on standard error before the runs: files of -corpus left out, the
  // tests the version leaves out by name.
  std::vector<std::string> notes;
};

// Reads the matrix command's arguments (after the command word). The checks
// run in a fixed order and the first problem is returned; nothing is run.
probekit::Error parseMatrixFlags(const std::vector<std::string>& args, MatrixSettings& out);

// The Runner of one implementation: the shared settings with its programs.
probekit::Runner implRunner(const MatrixSettings& s, const MatrixImpl& impl);

// The results that impl's report (impl.report) gives over the tests that r
// selects; impl takes the report's programs. corpus is the identity of r's
// corpus. A file that is no JSON report of the test command, a report of
// another TOML version or corpus, one that names a test the corpus does not
// have, and one written without -v whose passes cannot be told are errors.
probekit::Error resultsFromReport(const probekit::Runner& r, const std::string& corpus,
                                  MatrixImpl& impl, ReportedResults& out);

// How one implementation did on one test. None: it has no record of the
// test, which happens for encoder tests of an implementation without encoder.
// NotRun: the report it comes from leaves the test out.
enum class Verdict { Pass, Fail, Skip, None, NotRun };

// "pass", "fail", "skip", "none", "notrun".
const char* verdictName(Verdict v);

struct MatrixRow {
  std::string path;
  std::string input;                         // the test file sent to the program
  std::string want;                          // the expected file; empty for invalid tests
  std::vector<const probekit::Test*> cells;  // per implementation; null: none
  std::vector<bool> notRun;                  // per implementation, where cells is null

  Verdict verdict(size_t impl) const;
  // Some implementation passed and another failed.
  bool disagree() const;
};

// Rows point into results: a matrix may be moved but not copied.
struct Matrix {
  Matrix() = default;
  Matrix(const Matrix&) = delete;
  Matrix& operator=(const Matrix&) = delete;
  Matrix(Matrix&&) = default;
  Matrix& operator=(Matrix&&) = default;

  std::string toml;     // the TOML version of the runs
  bool chosen = false;  // the tests were chosen with -run
  std::vector<MatrixImpl> impls;
  std::vector<probekit::Tests> results;  // per implementation
  // Per implementation (may be shorter): the tests its report leaves out
  // (ReportedResults::leftOut), and of them, once the grid is built, those
  // that another implementation ran: shown as not run, not as failures.
  std::vector<std::vector<std::string>> leftOut;
  std::vector<std::vector<std::string>> notRun;
  std::vector<MatrixRow> rows;  // valid, encoder, then invalid tests, each by name

  size_t disagreements() const;
};

// The grid over the runs' records. Input and expected text come from files.
// Of the tests a report leaves out, those that another implementation ran
// are not run; those that none ran are too when the tests were chosen, and
// are otherwise left out as the reports' -run left them out, counted as
// skipped. Encoder tests of an implementation without encoder are left out
// as a run here leaves them out.
void buildMatrix(Matrix& m, const probekit::FileTree& files);

// The text summary: a table of the tallies per implementation, then the
// tests with disagreeing verdicts.
std::string formatMatrixText(const Matrix& m);

// The whole matrix as one JSON document; args is the program's argument
// list, argument zero first. Texts longer than maxText bytes are cut, with a
// note of how much was left out.
nlohmann::ordered_json matrixJSON(const Matrix& m, const std::vector<std::string>& args,
                                  size_t maxText = std::string_view::npos);

// The same document handed to write piece by piece (a test at a time), laid
// out with the indent (-1: compact) and followed by after. Text that is not
// valid UTF-8 is written with U+FFFD in place of each bad sequence.
void writeMatrixJSON(const Matrix& m, const std::vector<std::string>& args, size_t maxText,
                     int indent, const std::function<void(std::string_view)>& write,
                     std::string_view after = "");
std::string formatMatrixJSON(const Matrix& m, const std::vector<std::string>& args);

// A self-contained HTML page: the grid, filters and the details of a cell,
// handed to write piece by piece.
void writeMatrixHTML(const Matrix& m, const std::vector<std::string>& args,
                     const std::function<void(std::string_view)>& write);
std::string formatMatrixHTML(const Matrix& m, const std::vector<std::string>& args);

}  // namespace specprobe
