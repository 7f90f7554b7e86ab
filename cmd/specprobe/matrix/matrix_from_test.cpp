#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "cmd/specprobe/matrix/matrix.h"
#include "cmd/specprobe/reports/records_for_tests.h"
#include "cmd/specprobe/reports/reports.h"
#include "probekit/corpus/version_files.h"

namespace specprobe {
namespace {

using Args = std::vector<std::string>;
using testing_records::record;

// valid/x (with its encoder twin) and the invalid tests y and z.
std::shared_ptr<probekit::FileTree> smallCorpus(const std::string& y = "a = \n") {
  auto tree = std::make_shared<probekit::FileTree>();
  for (const char* dir : {".", "valid", "invalid"})
    probekit::AddCorpusEntry(*tree, dir, {true, "", 0755, 0});
  auto file = [&](const char* path, const std::string& data) {
    probekit::AddCorpusEntry(*tree, path, {false, data, 0644, 0});
  };
  file("valid/x.toml", "a = 1\n");
  file("valid/x.json", R"({"a": {"type": "integer", "value": "1"}})");
  file("invalid/y.toml", y);
  file("invalid/z.toml", "= 1\n");
  return tree;
}

// Reports as the test command writes them, in a scratch directory, and the
// matrix's runner over the small corpus.
class FromReport : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "/specprobe-from-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    matrix_.Files = smallCorpus();
    matrix_ = probekit::NewRunner(matrix_);
    ASSERT_FALSE(probekit::CorpusIdentity(matrix_, corpus_));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  struct Written {
    probekit::Tests tests;
    int64_t verbosity = 1;
    bool encoder = true;
    std::string version = "1.0.0";
    probekit::FileTreePtr files = smallCorpus();
  };
  std::string write(const Written& w) {
    probekit::Runner r = testing_records::namedRunner(
        {"their-dec"}, w.encoder ? Args{"their-enc"} : Args{}, w.version);
    r.Files = w.files;
    std::string path = dir_ + "/report-" + std::to_string(++reports_) + ".json";
    std::ofstream(path) << formatJSON(r, w.tests, w.verbosity, {"specprobe", "test"});
    return path;
  }
  probekit::Error from(const std::string& report, ReportedResults& out,
                       MatrixImpl* impl = nullptr) {
    MatrixImpl own;
    if (impl == nullptr) impl = &own;
    impl->name = "them";
    impl->report = report;
    return resultsFromReport(matrix_, corpus_, *impl, out);
  }
  static Args verdicts(const probekit::Tests& t) {
    Args out;
    for (const probekit::Test& r : t.List)
      out.push_back(r.Path + (r.Skipped ? " skip" : r.Failed() ? " fail: " + r.Failure : " pass"));
    return out;
  }

  std::string dir_;
  probekit::Runner matrix_;
  std::string corpus_;
  int reports_ = 0;
};

// With -v every result is listed: the matrix's -run and -skip choose among
// them as among the tests of a run here, and a test the report's own -run
// left out is not run, not failed.
TEST_F(FromReport, ListedResults) {
  Written w;
  w.tests.List = {record("valid/x"), record("encoder/x", "bad"), record("invalid/y")};
  w.tests.PassedValid = 1, w.tests.FailedEncoder = 1, w.tests.PassedInvalid = 1;
  w.tests.Skipped = 1;
  const std::string report = write(w);

  matrix_.SkipTests = {"invalid/y"};
  ReportedResults out;
  MatrixImpl impl;
  ASSERT_FALSE(from(report, out, &impl));
  EXPECT_EQ(verdicts(out.tests), (Args{"valid/x pass", "encoder/x fail: bad", "invalid/y skip"}));
  EXPECT_EQ(out.leftOut, (Args{"invalid/z"}));
  EXPECT_EQ(out.tests.PassedValid, 1);
  EXPECT_EQ(out.tests.FailedEncoder, 1);
  EXPECT_EQ(out.tests.PassedInvalid, 0);
  EXPECT_EQ(out.tests.Skipped, 1);
  EXPECT_EQ(impl.decoder, (Args{"their-dec"}));
  EXPECT_EQ(impl.encoder, (Args{"their-enc"}));

  matrix_.SkipTests.clear();
  matrix_.RunTests = {"valid/*"};
  ASSERT_FALSE(from(report, out));
  EXPECT_EQ(verdicts(out.tests), (Args{"valid/x pass"}));
  EXPECT_TRUE(out.leftOut.empty());
  EXPECT_EQ(out.tests.Skipped, 3);  // dropped by -run, as in a run here
}

// Without -v a report lists its failures only; the other tests passed when
// its run skipped none. Without an encoder there are no encoder tests.
TEST_F(FromReport, PassesImplied) {
  for (bool encoder : {true, false}) {
    Written w;
    w.verbosity = 0;
    w.encoder = encoder;
    w.tests.List = {record("invalid/z", "accepted")};
    w.tests.PassedValid = 1, w.tests.PassedEncoder = encoder, w.tests.PassedInvalid = 1;
    w.tests.FailedInvalid = 1;
    ReportedResults out;
    ASSERT_FALSE(from(write(w), out));
    Args want = {"valid/x pass", "invalid/y pass", "invalid/z fail: accepted"};
    if (encoder) want.insert(want.begin() + 1, "encoder/x pass");
    EXPECT_EQ(verdicts(out.tests), want);
    EXPECT_EQ(out.leftOut, encoder ? Args{} : Args{"encoder/x"});
  }
}

TEST_F(FromReport, Refused) {
  struct Case {
    Written report;
    std::string message;  // REPORT stands for the file
  };
  Written other11;
  other11.version = "1.1.0";
  Written otherCorpus;
  otherCorpus.files = smallCorpus("b = \n");
  Written unknown;
  unknown.tests.List = {record("invalid/nope", "x")};
  Written twice;
  twice.tests.List = {record("invalid/y", "x"), record("invalid/y", "x")};
  Written skippedUnlisted;
  skippedUnlisted.verbosity = 0;
  skippedUnlisted.tests.PassedValid = 1, skippedUnlisted.tests.Skipped = 1;
  Written talliesOff;
  talliesOff.verbosity = 0;
  talliesOff.tests.PassedValid = 3;
  // Tallies that no run of these four tests can have, and that could not
  // even be added up.
  Written talliesHuge;
  talliesHuge.verbosity = 0;
  talliesHuge.tests.PassedValid = talliesHuge.tests.PassedInvalid = INT64_MAX;
  Written someListed;
  someListed.tests.List = {record("valid/x")};
  someListed.tests.PassedValid = 1, someListed.tests.PassedInvalid = 1;
  const Case cases[] = {
      {other11, "REPORT is a report of TOML 1.1.0, and this matrix is of TOML 1.0.0 (-toml)"},
      {otherCorpus, "REPORT is a report of other tests than this matrix has: its corpus is "},
      {unknown,
       "REPORT: the report holds a test that this corpus does not have for TOML 1.0.0: "
       "\"invalid/nope\""},
      {twice, "REPORT: the report holds the test \"invalid/y\" twice"},
      {skippedUnlisted,
       "REPORT: written without -v, the report lists only its failures, and as its run skipped "
       "or left out 1 tests, which tests passed cannot be told: write it with -json -v"},
      {talliesOff,
       "REPORT: the report's tallies of passed tests do not fit the tests it leaves out"},
      {someListed, "REPORT: the report lists 1 passed tests, and its tallies 2"},
      {talliesHuge,
       "REPORT: its tally \"passed_valid\" is 9223372036854775807, more than the 4 tests of TOML "
       "1.0.0 that this corpus has"},
  };
  for (const Case& c : cases) {
    const std::string report = write(c.report);
    ReportedResults out;
    std::string want = c.message;
    want.replace(want.find("REPORT"), 6, report);
    EXPECT_TRUE(from(report, out).text().starts_with(want)) << from(report, out).text();
  }
}

// Two implementations that left tests out of their reports.
void leavingOut(Matrix& m) {
  m.toml = "1.0.0";
  m.impls = {{"here", {"d"}, {"e"}}, {"there", {"d"}, {}}};
  probekit::Tests here, there;
  here.List = {record("encoder/x"), record("invalid/y"), record("invalid/z", "accepted")};
  here.PassedEncoder = 1, here.PassedInvalid = 1, here.FailedInvalid = 1;
  there.List = {record("invalid/y", "accepted")};
  there.FailedInvalid = 1;
  m.results = {here, there};
  m.leftOut = {{"valid/x"}, {"valid/x", "encoder/x", "invalid/z"}};
  buildMatrix(m, *smallCorpus());
}

// Of the tests a report leaves out, those another implementation ran show as
// not run: in the grid, in the summary and in the JSON document, never as
// failures or disagreements. A test that none ran is left out, as the
// reports' -run left it out, and the encoder tests of one without encoder as
// a run here leaves them out.
TEST(MatrixNotRun, Reports) {
  Matrix m;
  leavingOut(m);
  ASSERT_EQ(m.rows.size(), 3u);
  EXPECT_EQ(m.notRun, (std::vector<Args>{{}, {"invalid/z"}}));
  EXPECT_EQ(m.results[0].Skipped, 1);
  EXPECT_EQ(m.results[1].Skipped, 1);
  EXPECT_EQ(m.rows[0].verdict(1), Verdict::None);
  EXPECT_EQ(m.rows[2].verdict(1), Verdict::NotRun);
  EXPECT_FALSE(m.rows[2].disagree());
  const std::string text = formatMatrixText(m);
  EXPECT_NE(text.find("\nNot run by there: 1 test that its report leaves out.\n\n"
                      "Disagreements (1 of 3 tests):\n"),
            std::string::npos)
      << text;
  nlohmann::ordered_json doc = matrixJSON(m, {});
  EXPECT_FALSE(doc["implementations"][0].contains("not_run"));
  EXPECT_EQ(doc["implementations"][1]["not_run"], 1);
  EXPECT_EQ(doc["tests"][2]["results"]["there"]["verdict"], "notrun");

  // Chosen with -run, a test that none ran is not run by both.
  Matrix chosen;
  chosen.chosen = true;
  leavingOut(chosen);
  EXPECT_EQ(chosen.notRun, (std::vector<Args>{{"valid/x"}, {"valid/x", "invalid/z"}}));
  EXPECT_EQ(chosen.results[0].Skipped, 0);
  EXPECT_EQ(chosen.rows[0].verdict(0), Verdict::NotRun);
}

}  // namespace
}  // namespace specprobe
