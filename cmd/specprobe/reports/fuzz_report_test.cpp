/*
 * Tests the fuzz reports. It covers showDocument's escaping, the text report's finding block and
 * summary for one sample run, and the JSON fields including hex bytes. It checks that program
 * output is escaped in the text but exact in the JSON, covers the notes on what the search could
 * not do, and checks the progress line.
 */
#include "cmd/specprobe/reports/fuzz_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cmd/specprobe/reports/reports.h"
#include "probekit/search/in_process_library.h"

namespace specprobe {
namespace {

using probekit::search::Finding;
using probekit::search::FindingKind;

TEST(ShowDocument, EscapesWhatCannotBeSeen) {
  struct Case {
    std::string doc, shown;
  };
  const Case cases[] = {
      {"a = 1\nb = 2\n", "  a = 1\n  b = 2\n"},
      {"a = 1", "  a = 1\n  (no line feed at the end)\n"},
      {"a\t= \"\xC3\xA9\"\r\n", "  a<0x09>= \"\xC3\xA9\"<0x0D>\n"},
      {std::string("# \xC3\n\x7F\x00", 6),
       "  # <0xC3>\n  <0x7F><0x00>\n  (no line feed at the end)\n"},
      {"", "  (empty)\n"},
      {"\n\n", "  \n  \n"},
      // C1 and bidirectional controls in strings.
      {"s = \"\xC2\x9B\xE2\x80\xAE\"\n", "  s = \"\\u009b\\u202e\"\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(showDocument(c.doc, "  "), c.shown);
}

FuzzRun sampleRun() {
  // A finding as the search files it: the judged record of a decoder that
  // accepts a leading zero.
  probekit::search::InProcessLibrary lib([](std::string_view) {
    return probekit::search::Answer{0, R"({"a": {"type": "integer", "value": "1"}})"};
  });
  Finding f;
  f.verdict = probekit::search::JudgeDocument(lib, "a = 01\n", {});
  f.kind = f.verdict.kind;
  f.document = "a = 01\n";
  f.count = 3;
  f.first = 17;
  f.reduced = true;
  FuzzRun run;
  run.version = "1.0.0";
  run.seed = 42;
  run.decoder = {"my-decoder", "--worker"};
  run.result.documents = 1000;
  run.result.decoderDocuments = 1000;
  // 480 of 1000 valid gives 48%, and 1000 documents in 2 seconds give 500 a second, as the
  // expected summary reads.
  run.result.validDocuments = 480;
  run.result.elapsed = std::chrono::seconds(2);
  run.result.findings.push_back(f);
  return run;
}

TEST(FuzzReport, ShowsEachFindingAndTheSummary) {
  colorSettings().on = false;
  const FuzzRun run = sampleRun();
  const std::string text = formatFuzzText(run);
  // The header part starts after the version string, which the test does not fix.
  const char* const kParts[] = {
      "fuzz [my-decoder --worker] [no encoder], TOML 1.0.0\n\n",
      "FINDING 1 the decoder accepts an invalid document (3 documents, the first is number 17)\n"
      "the document:\n    a = 01\n"
      "TOML says it is not valid: line 1, column 5: invalid integer \"01\": leading zeros are not "
      "allowed\n"
      "the decoder's answer:\n    {\"a\": {\"type\": \"integer\", \"value\": \"1\"}}\n\n",
      ("fuzz: 1000 documents (1000 for the decoder, 48% of them valid), 1 finding from 3 "
       "documents, 500 documents a second, seed 42\n"),
  };
  for (const char* part : kParts) EXPECT_NE(text.find(part), std::string::npos) << part << text;
  // No -out was given, so there is no line about written files.
  EXPECT_EQ(text.find("written to"), std::string::npos);

  const nlohmann::json j = nlohmann::json::parse(formatFuzzJSON(run, {"specprobe", "fuzz"}));
  // The seed is a JSON string, a missing encoder is null, and a UTF-8 document gets no
  // document_hex.
  EXPECT_EQ(j["seed"], "42");
  EXPECT_EQ(j["documents"], 1000);
  EXPECT_EQ(j["findings"][0]["kind"], "accepts-invalid");
  EXPECT_EQ(j["findings"][0]["document"], "a = 01\n");
  EXPECT_FALSE(j["findings"][0].contains("document_hex"));
  EXPECT_EQ(j["encoder"], nullptr);
}

TEST(FuzzReport, KeepsTheExactBytesInJson) {
  FuzzRun run = sampleRun();
  run.result.findings[0].document = "a = \"\xC3\"";
  const nlohmann::json j = nlohmann::json::parse(formatFuzzJSON(run, {}));
  // The lone 0xC3 is not UTF-8, so all seven bytes come in hex: 61 20 3d 20 22 c3 22.
  EXPECT_EQ(j["findings"][0]["document_hex"], "61203d2022c322");
}

// What the program printed cannot act on the terminal; the JSON report
// keeps it exact.
TEST(FuzzReport, ProgramTextShownEscaped) {
  colorSettings().on = false;
  FuzzRun run = sampleRun();
  probekit::Test& record = run.result.findings[0].verdict.record;
  record.Output = "{\x1b]0;title\x07}";
  record.Stderr = "note\r\xE2\x80\xAE";
  const std::string text = formatFuzzText(run);
  EXPECT_EQ(text.find_first_of("\x1b\x07\r"), std::string::npos) << text;
  EXPECT_NE(text.find("    {\\x1b]0;title\\a}\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    note\\r\\u202e\n"), std::string::npos) << text;
  const nlohmann::json j = nlohmann::json::parse(formatFuzzJSON(run, {}));
  EXPECT_EQ(j["findings"][0]["output"], "{\x1b]0;title\x07}");
}

// What the search could not do or judge is said after the findings, never
// left out: why it stopped, the files of -out that were not written, the
// documents that the program cannot represent, and with -v the first ones.
TEST(FuzzReport, SaysWhatTheSearchCouldNotDo) {
  colorSettings().on = false;
  FuzzRun run = sampleRun();
  run.stopped = "cannot start the decoder \"./d\": no such file or directory";
  run.out = "out";
  // Two file lists, the second empty, so one test counts as not written.
  run.files = {{"invalid/fuzz/accepts-invalid-0123456789abcdef.toml"}, {}};
  run.outError = "write out/valid/fuzz/x.json: No space left on device";
  run.result.cannotRepresent = 12;
  // Fields in order: document number 40, not an encoder document, the document, what TOML says,
  // the program's answer.
  run.result.cannotRepresentExamples.push_back({40, false, "a = 0000-01-01\n", "{}", "year 0\n"});
  std::string text = formatFuzzText(run);
  const char* const kParts[] = {
      "fuzz: the search stopped before its end: cannot start the decoder \"./d\": no such file "
      "or directory\n",
      "fuzz: 12 documents with a value that the program cannot represent in its language (exit "
      "status 3) not counted (-v shows the first ones)\n",
      "fuzz: 1 file of 1 test written to out; 1 test not written: write "
      "out/valid/fuzz/x.json: No space left on device\n",
  };
  for (const char* part : kParts) EXPECT_NE(text.find(part), std::string::npos) << part << text;
  // Without -v only the count is reported, not the examples.
  EXPECT_EQ(text.find("CANNOT REPRESENT"), std::string::npos);

  run.verbosity = 1;
  text = formatFuzzText(run);
  EXPECT_NE(text.find("CANNOT REPRESENT 1 of 12 (document number 40)\nthe document:\n"
                      "    a = 0000-01-01\nTOML says:\n    {}\nthe decoder's answer:\n"
                      "    year 0\n"),
            std::string::npos)
      << text;
  const nlohmann::json j = nlohmann::json::parse(formatFuzzJSON(run, {}));
  EXPECT_EQ(j["stopped"], run.stopped);
  EXPECT_EQ(j["out_error"], run.outError);
  EXPECT_EQ(j["cannot_represent"], 12);
  EXPECT_EQ(j["cannot_represent_examples"][0]["number"], 40);
}

TEST(FuzzReport, Progress) {
  EXPECT_EQ(fuzzProgressText(12, 100, 1), "[12/100] 1 finding");
  EXPECT_EQ(fuzzProgressText(12, 0, 2), "[12] 2 findings");
}

}  // namespace
}  // namespace specprobe
