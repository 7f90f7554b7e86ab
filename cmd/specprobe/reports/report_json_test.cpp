/*
 * Tests of the JSON report of the test command: the exact text of a whole document, which records
 * each verbosity writes, how invalid UTF-8 is replaced, and that writing record by record gives
 * the same bytes as dumping the whole document at once. The runners come from namedRunner, so
 * their programs are never run. No runner has test files, so the corpus is always an empty string.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cmd/specprobe/build_info.h"
#include "cmd/specprobe/reports/records_for_tests.h"
#include "cmd/specprobe/reports/reports.h"

namespace specprobe {
namespace {

// The TOML version is 1.1.0 and the decoder has two words; an encoder is added only when asked
// for.
probekit::Runner jsonRunner(bool withEncoder) {
  return testing_records::namedRunner(
      {"my-decoder", "-x"},
      withEncoder ? std::vector<std::string>{"my-enc"} : std::vector<std::string>{}, "1.1.0");
}

using testing_records::record;

// The last flag holds a blank inside one string, and the flags array keeps it as one word.
const std::vector<std::string> kArgs = {"./specprobe", "test", "-json", "-decoder=my-decoder -x"};

TEST(JSONReport, WholeDocument) {
  probekit::Tests tests;
  probekit::Test failed = record("invalid/a&b", "Expected <an error>");
  failed.Input = "a = 1\n";
  failed.Output = "{}\n";
  failed.PID = 42;
  tests.List = {record("valid/pass"), failed};
  tests.PassedValid = 1;
  tests.FailedInvalid = 1;
  tests.Skipped = 2;
  tests.PassedOnRetry = 1;

  // The expected text fixes the member order, the four-space indent and the trailing newline. At
  // verbosity 0 the passing record is left out. The tallies appear as they were set, not as
  // counted from the list.
  std::string want = R"({
    "version": "specprobe )" +
                     std::string(versionString()) +
                     R"(",
    "toml": "1.1.0",
    "corpus": "",
    "flags": [
        "./specprobe",
        "test",
        "-json",
        "-decoder=my-decoder -x"
    ],
    "decoder": [
        "my-decoder",
        "-x"
    ],
    "encoder": null,
    "passed_valid": 1,
    "passed_encoder": 0,
    "passed_invalid": 0,
    "failed_valid": 0,
    "failed_encoder": 0,
    "failed_invalid": 1,
    "skipped": 2,
    "passed_on_retry": 1,
    "not_retried": 0,
    "cannot_represent": 0,
    "tests": [
        {
            "path": "invalid/a&b",
            "kind": "invalid",
            "skipped": false,
            "failure": "Expected <an error>",
            "key": "",
            "input": "a = 1\n",
            "output": "{}\n",
            "want": "",
            "output_from_stderr": false,
            "pid": 42,
            "time_ms": 0
        }
    ]
}
)";
  EXPECT_EQ(formatJSON(jsonRunner(false), tests, 0, kArgs), want);
}

TEST(JSONReport, VerbositySelectsRecords) {
  probekit::Tests tests;
  tests.List = {record("valid/pass"), record("valid/skip", "", true), record("encoder/fail", "bad"),
                record("invalid/pass")};

  struct Case {
    int64_t verbosity;
    std::vector<std::string> paths;
  };
  // At verbosity 0 only failed records are written; at 1 and above every record is written in list
  // order, skipped ones included.
  const Case cases[] = {
      {0, {"encoder/fail"}},
      {1, {"valid/pass", "valid/skip", "encoder/fail", "invalid/pass"}},
      {2, {"valid/pass", "valid/skip", "encoder/fail", "invalid/pass"}},
  };
  for (const Case& c : cases) {
    auto doc =
        nlohmann::ordered_json::parse(formatJSON(jsonRunner(true), tests, c.verbosity, kArgs));
    std::vector<std::string> paths;
    for (const auto& rec : doc["tests"]) paths.push_back(rec["path"]);
    EXPECT_EQ(paths, c.paths) << "verbosity " << c.verbosity;
    // With an encoder, its command line is an array and not null.
    EXPECT_EQ(doc["encoder"], nlohmann::ordered_json::array({"my-enc"}));
  }

  // Nothing failed: an empty list, never null.
  tests.List.erase(tests.List.begin() + 2);
  std::string out = formatJSON(jsonRunner(true), tests, 0, kArgs);
  // This finds the empty list as the document's last member, with its indent, followed by the
  // closing brace and the newline.
  EXPECT_NE(out.find("\n    \"tests\": []\n}\n"), std::string::npos) << out;
}

TEST(JSONReport, InvalidUTF8StaysValidJSON) {
  probekit::Tests tests;
  probekit::Test t = record("valid/bytes", "bad \xc3");
  // The output holds two invalid bytes, a cut-off three-byte sequence, a valid é and an escape
  // character.
  t.Output = "ok \xff\xfe then \xe2\x82 é\x1b";
  tests.List = {t};
  std::vector<std::string> args = kArgs;
  args.push_back("-run=\x80");

  std::string out = formatJSON(jsonRunner(false), tests, 0, args);
  // The strict parser accepts only valid UTF-8.
  auto doc = nlohmann::json::parse(out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << out;
  const std::string bad = "\xef\xbf\xbd";  // U+FFFD
  // Each of \xff and \xfe becomes its own U+FFFD, while the cut-off \xe2\x82 becomes a single one.
  EXPECT_EQ(doc["tests"][0]["output"], "ok " + bad + bad + " then " + bad + " é\x1b");
  EXPECT_EQ(doc["tests"][0]["failure"], "bad " + bad);
  // The flags are checked as well: the -run value added last sits at index 4.
  EXPECT_EQ(doc["flags"][4], "-run=" + bad);
  EXPECT_NE(out.find("\\u001b"), std::string::npos);
}

TEST(JSONReport, WrittenRecordByRecordAsTheWholeDocumentWouldBe) {
  // The report is never built whole; what is written must still be exactly
  // the whole document, whatever the records hold.
  probekit::Tests tests;
  probekit::Test odd = record("valid/odd", "line 1\nline \"2\"\t<&>");
  // The explicit length keeps the NUL byte, where a constructor from a C string would stop.
  odd.Output = std::string("\xff\xfe\0bytes\n\u2028", 11);
  odd.Input = "[a]\nb = 1\n";
  odd.Want = "{}";
  odd.PID = 7;
  tests.List = {record("valid/a"), odd, record("encoder/b", "", true), record("invalid/c", "no")};
  tests.FailedValid = 1;
  for (int64_t verbosity : {0, 1}) {
    for (bool encoder : {false, true}) {
      probekit::Runner r = jsonRunner(encoder);
      // The expected document is built whole, with the same members in the same order as
      // writeJSON.
      nlohmann::ordered_json whole = nlohmann::ordered_json::object();
      whole["version"] = std::string("specprobe ") + versionString();
      whole["toml"] = r.Version;
      whole["corpus"] = "";  // the runner has no corpus
      whole["flags"] = kArgs;
      whole["decoder"] = r.Decoder->Cmd();
      whole["encoder"] = encoder ? nlohmann::ordered_json(r.Encoder->Cmd()) : nullptr;
      addTallies(whole, tests);
      whole["passed_on_retry"] = 0;
      whole["not_retried"] = 0;
      whole["cannot_represent"] = 0;
      whole["tests"] = nlohmann::ordered_json::array();
      for (const probekit::Test& t : tests.List)
        if (t.Failed() || verbosity >= 1) whole["tests"].push_back(probekit::toJSON(t));
      // error_handler_t::replace puts U+FFFD in place of invalid UTF-8 instead of throwing.
      std::string want =
          whole.dump(4, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
      size_t pieces = 0;
      std::string have;
      writeJSON(r, tests, verbosity, kArgs, [&](std::string_view s) {
        have += s;
        ++pieces;
      });
      EXPECT_EQ(have, want) << "verbosity " << verbosity << ", encoder " << encoder;
      // write is called once for each record written plus once more, which shows that the records
      // go out one at a time.
      EXPECT_EQ(pieces, whole["tests"].size() + 1);
    }
  }
  // Even with no records at all, verbosity 1 gives an empty array.
  probekit::Tests none;
  EXPECT_EQ(nlohmann::json::parse(formatJSON(jsonRunner(false), none, 1, kArgs))["tests"],
            nlohmann::json::array());
}

}  // namespace
}  // namespace specprobe
