/*
 * Tests that read JSON reports back. A report written by formatJSON is parsed and compared field
 * by field. Malformed documents are checked for the start of their first error message, and file
 * errors are checked to name the file. The round trip runs once without an encoder and once with
 * one, since the encoder member is null in one case and a command line in the other.
 */
#include "cmd/specprobe/reports/read_json_report.h"

#include <gtest/gtest.h>

#include "cmd/specprobe/build_info.h"
#include "cmd/specprobe/reports/records_for_tests.h"
#include "cmd/specprobe/reports/reports.h"

namespace specprobe {
namespace {

using testing_records::record;

// What the test command writes, read back: what a result is survives, the
// corpus's own texts (input, expected answer) do not come along.
TEST(ReadJSONReport, WhatTheReportWrote) {
  probekit::Tests tests;
  probekit::Test failed = record("invalid/a", "Expected an error");
  failed.Input = "a = 1\n";
  failed.Output = "{\"a\": \xff}\n";  // not UTF-8: written as U+FFFD
  failed.Stderr = "warning\n";
  probekit::Test rejected = record("valid/b", "line 1: bad");
  rejected.Output = "line 1: bad";
  rejected.OutputFromStderr = true;
  // Want and Input are given values here so that the test can show they do not come back.
  rejected.Want = "{}";
  tests.List = {record("valid/pass"), rejected, record("valid/skip", "", true), failed};
  // Skipped is 4 while only one record is skipped, because the tallies are read as written and not
  // counted from the list.
  tests.PassedValid = 1, tests.FailedValid = 1, tests.FailedInvalid = 1, tests.Skipped = 4;

  for (bool encoder : {false, true}) {
    probekit::Runner r = testing_records::namedRunner(
        {"dec", "-x"}, encoder ? std::vector<std::string>{"enc"} : std::vector<std::string>{},
        "1.1.0");
    // An empty TestCases gives the runner files, so the writer records a corpus identity; without
    // it the corpus would be an empty string.
    r.Files = probekit::TestCases();
    JSONReport rep;
    // At verbosity 1 every record is written, not only failures, so all four come back.
    probekit::Error err = parseJSONReport(formatJSON(r, tests, 1, {"specprobe", "test"}), rep);
    ASSERT_FALSE(err) << err.text();
    EXPECT_EQ(rep.version, std::string("specprobe ") + versionString());
    EXPECT_EQ(rep.toml, "1.1.0");
    EXPECT_TRUE(rep.corpus.starts_with("sha256:")) << rep.corpus;
    EXPECT_EQ(rep.decoder, (std::vector<std::string>{"dec", "-x"}));
    EXPECT_EQ(rep.encoder.has_value(), encoder);
    const probekit::Tests& t = rep.tests;
    EXPECT_EQ(t.PassedValid, 1);
    EXPECT_EQ(t.FailedValid, 1);
    EXPECT_EQ(t.FailedInvalid, 1);
    EXPECT_EQ(t.Skipped, 4);
    ASSERT_EQ(t.List.size(), 4u);
    EXPECT_EQ(t.List[1].Path, "valid/b");
    EXPECT_EQ(t.List[1].Failure, "line 1: bad");
    EXPECT_TRUE(t.List[1].OutputFromStderr);
    EXPECT_EQ(t.List[1].Want, "");
    EXPECT_TRUE(t.List[2].Skipped);
    // The 0xff byte comes back as U+FFFD, whose UTF-8 bytes are EF BF BD.
    EXPECT_EQ(t.List[3].Output, "{\"a\": \xef\xbf\xbd}\n");
    EXPECT_EQ(t.List[3].Stderr, "warning\n");
    EXPECT_EQ(t.List[3].Input, "");
  }
}

TEST(ReadJSONReport, NotAReport) {
  // head holds every member before "tests" with valid values, so each case below differs only in
  // what follows it.
  const std::string head =
      R"({"version": "specprobe v2.1.0", "toml": "1.0.0", "corpus": "sha256:00", "decoder": ["d"], )"
      R"("encoder": null, "passed_valid": 0, "passed_encoder": 0, "passed_invalid": 0, )"
      R"("failed_valid": 0, "failed_encoder": 0, "failed_invalid": 0, "skipped": 0, )";
  struct Case {
    std::string text;
    std::string message;
  };
  // Each message is compared as a prefix, because the JSON error for the empty text goes on with
  // the parser's own details.
  const Case cases[] = {
      {"", "not JSON: "},
      {"[1, 2]", "not a JSON report of specprobe test: not a JSON object"},
      {R"({"version": "other v1"})",
       "not a JSON report of specprobe test: no \"version\" of specprobe"},
      {R"({"version": "specprobe v2.0.0", "toml": "1.0.0", "tests": []})",
       "not a JSON report of specprobe test: it names no \"corpus\"; reports of specprobe v2.0.0 "
       "cannot be told apart by the tests they ran: write it again with this version"},
      {head + R"("tests": {}})",
       "not a JSON report of specprobe test: \"tests\" is missing or not a list"},
      {head + R"("tests": [{"path": "valid/a", "skipped": 1}]})",
       "not a JSON report of specprobe test: \"tests\"[0].\"skipped\" is missing or not true or "
       "false"},
      {head + R"("tests": [7]})",
       "not a JSON report of specprobe test: \"tests\"[0] is not an object"},
  };
  for (const Case& c : cases) {
    JSONReport rep;
    probekit::Error err = parseJSONReport(c.text, rep);
    EXPECT_TRUE(err.text().starts_with(c.message)) << err.text();
  }
  std::string negative = head + R"("tests": []})";
  // This replaces the 12 characters of "skipped": 0 with "skipped": -1, because a negative number
  // is not a count.
  negative.replace(negative.find("\"skipped\": 0"), 12, "\"skipped\": -1");
  JSONReport rep;
  EXPECT_EQ(parseJSONReport(negative, rep).text(),
            "not a JSON report of specprobe test: \"skipped\" is missing or not a count");
  // The unchanged head with an empty list is a valid report.
  EXPECT_FALSE(parseJSONReport(head + R"("tests": []})", rep));
}

TEST(ReadJSONReport, FileErrorsNameTheFile) {
  JSONReport rep;
  // The open error comes from reading the file and already names it, so it gets no path prefix.
  EXPECT_EQ(readJSONReport("/nonexistent/r.json", SIZE_MAX, rep).text(),
            "open /nonexistent/r.json: No such file or directory");
  // /dev/null opens but is empty, so the JSON error gets the path as a prefix; only the first 21
  // characters are compared.
  EXPECT_EQ(readJSONReport("/dev/null", SIZE_MAX, rep).text().substr(0, 21),
            "/dev/null: not JSON: ");
}

}  // namespace
}  // namespace specprobe
