/*
 * Tests the matrix command: which flag lists are refused and with what message, the settings and
 * runners accepted flags yield, how result lists become rows, how rows read their texts from the
 * corpus, and the text, JSON and HTML forms of one sample matrix. sample() builds a
 * two-implementation matrix over corpus() with one disagreement, and later tests start from it,
 * some changing a record before formatting.
 */
#include "cmd/specprobe/matrix/matrix.h"
#include "cmd/specprobe/reports/records_for_tests.h"

#include <gtest/gtest.h>

#include "cmd/specprobe/build_info.h"
#include "probekit/process/worker_parser.h"

namespace specprobe {
namespace {

using Args = std::vector<std::string>;

TEST(MatrixFlags, Refused) {
  struct Case {
    Args args;
    std::string message;
  };
  // Each list is parsed alone into a fresh MatrixSettings and its error text must match exactly,
  // so rewording a message means changing its case here.
  const Case cases[] = {
      {{}, "must have at least one -impl or -from entry"},
      {{"-from=a"}, "-from \"a\": want NAME=REPORT"},
      {{"-from=a="}, "-from \"a=\": the report file name is empty"},
      {{"-impl=a=x", "-from=a=r.json"}, "-from \"a=r.json\": duplicate implementation name \"a\""},
      {{"-from=a=r.json", "-impl-encoder=a=e"},
       "-impl-encoder \"a=e\": \"a\" comes from a report (-from), which names its programs"},
      {{"-from=a=r.json", "-worker=a=decoder"},
       "-worker \"a=decoder\": \"a\" comes from a report (-from), which names its programs"},
      {{"-impl=a=x", "-from=b=/nonexistent/r.json"},
       "-from \"b\": open /nonexistent/r.json: No such file or directory"},
      {{"-impl=x", "-impl=b=y"}, "-impl \"x\": want NAME=COMMAND"},
      {{"-impl==x", "-impl=b=y"}, "-impl \"=x\": want NAME=COMMAND"},
      {{"-impl=a= \t", "-impl=b=y"}, "-impl \"a= \\t\": the command is empty"},
      {{"-impl=a=x", "-impl=a=y"}, "-impl \"a=y\": duplicate implementation name \"a\""},
      {{"-impl=a=x", "-impl=b=y", "-impl-encoder=c=z"},
       "-impl-encoder \"c=z\": no -impl named \"c\""},
      {{"-impl=a=x", "-impl=b=y", "-impl-encoder=b=z", "-impl-encoder=b=w"},
       "-impl-encoder \"b=w\": a second encoder for \"b\""},
      {{"-impl=a=x", "-impl=b=y", "-html="}, "-html needs a file name"},
      {{"-impl=a=x", "-impl=b=y", "stray"}, "no positional arguments allowed"},
      {{"-impl=a=x", "-impl=b=y", "-parallel=-1"},
       "invalid value for -parallel: -1 (must be 0 or more)"},
      {{"-impl=a=x", "-impl=b=y", "-skip=ok", "-run=[a-"},
       "invalid glob pattern \"[a-\" in -run: syntax error in pattern"},
      {{"-impl=a=x", "-impl=b=y", "-decoder=x"}, "unknown flag: \"-decoder=x\""},
      {{"-impl=a=x", "-impl=b=y", "-timeout=-500ms"},
       "invalid value for -timeout: \"-500ms\" (must be 0 or more)"},
      // Two names that differ only in bytes that are no text would become
      // one key of the JSON document and the page.
      {{"-impl=a\xff=x", "-impl=a\xfe=y"}, "-impl \"a\\xff=x\": the name is not valid UTF-8"},
      {{"-impl=a=x", "-worker=a"}, "-worker \"a\": want NAME=decoder,encoder"},
      {{"-impl=a=x", "-worker=b=decoder"}, "-worker \"b=decoder\": no -impl named \"b\""},
      {{"-impl=a=x", "-worker=a=decodr"}, "-worker \"a=decodr\": want NAME=decoder,encoder"},
      {{"-impl=a=x", "-worker=a=encoder"}, "-worker \"a=encoder\": \"a\" has no -impl-encoder"},
      // -color as "test" takes it.
      {{"-impl=a=x", "-color=Always"}, "invalid value for -color: \"Always\""},
  };
  for (const Case& c : cases) {
    MatrixSettings s;
    probekit::Error err = parseMatrixFlags(c.args, s);
    EXPECT_EQ(err.text(), c.message) << ::testing::PrintToString(c.args);
  }
}

// The decoder command is split on whitespace, so "my-decoder  --strict" becomes two words, and
// -run is split on commas with the spaces after them dropped.
TEST(MatrixFlags, Settings) {
  MatrixSettings s;
  probekit::Error err = parseMatrixFlags(
      {"-impl", "ref=my-decoder  --strict", "-impl=py=python3 d.py", "-impl-encoder=py=enc",
       "-run=valid/*, invalid/*", "-skip=x", "-int-as-float", "-toml=1.1", "-json",
       "-html=out.html", "-parallel=3", "-timeout=2s", "-worker=py=encoder", "-color=never"},
      s);
  ASSERT_FALSE(err) << err.text();
  ASSERT_EQ(s.impls.size(), 2u);
  EXPECT_EQ(s.impls[0].name, "ref");
  EXPECT_EQ(s.impls[0].decoder, (Args{"my-decoder", "--strict"}));
  EXPECT_TRUE(s.impls[0].encoder.empty());
  EXPECT_EQ(s.impls[1].name, "py");
  EXPECT_EQ(s.impls[1].decoder, (Args{"python3", "d.py"}));
  EXPECT_EQ(s.impls[1].encoder, (Args{"enc"}));
  EXPECT_EQ(s.runner.RunTests, (Args{"valid/*", "invalid/*"}));
  EXPECT_EQ(s.runner.SkipTests, (Args{"x"}));
  // With these flags, the runner's implied skip patterns come to the single pattern
  // valid/integer/long.
  EXPECT_EQ(s.runner.impliedSkipPatterns(), (Args{"valid/integer/long"}));
  // The short form -toml=1.1 is stored as "1.1.0".
  EXPECT_EQ(s.runner.Version, "1.1.0");
  EXPECT_EQ(s.runner.Parallel, 3);
  EXPECT_EQ(s.runner.Timeout, std::chrono::seconds(2));
  EXPECT_TRUE(s.runner.IntAsFloat);
  EXPECT_TRUE(s.json);
  EXPECT_EQ(s.html, "out.html");

  // -worker=py=encoder makes only py's encoder a WorkerParser; its decoder stays a plain program,
  // and ref, with no -impl-encoder, gets no encoder at all.
  probekit::Runner r = implRunner(s, s.impls[1]);
  ASSERT_TRUE(r.Decoder && r.Encoder);
  EXPECT_EQ(r.Decoder->Cmd(), (Args{"python3", "d.py"}));
  EXPECT_EQ(r.Encoder->Cmd(), (Args{"enc"}));
  EXPECT_TRUE(dynamic_cast<const probekit::WorkerParser*>(r.Encoder.get()));
  EXPECT_FALSE(dynamic_cast<const probekit::WorkerParser*>(r.Decoder.get()));
  EXPECT_FALSE(implRunner(s, s.impls[0]).Encoder);
}

using testing_records::record;

// Directories are added as entries of their own before the files in them. An encoder test's input
// is encoder/x.json and its wanted output encoder/x.toml, the reverse of the valid test.
probekit::FileTree corpus() {
  probekit::FileTree files;
  auto file = [&](std::string path, std::string data) {
    probekit::FileTree::Entry e;
    e.data = std::move(data);
    files.add(std::move(path), std::move(e));
  };
  for (const char* dir : {"valid", "encoder", "invalid"}) {
    probekit::FileTree::Entry e;
    e.dir = true;
    files.add(dir, e);
  }
  const char* json = "{\"a\": {\"type\": \"integer\", \"value\": \"1\"}}\n";
  file("valid/x.toml", "a = 1\n");
  file("valid/x.json", json);
  file("encoder/x.json", json);
  file("encoder/x.toml", "a = 1\n");
  file("invalid/y.toml", "a = \n");
  file("invalid/z.toml", "= 1\n");
  return files;
}

// Implementation a has an encoder, b has none; they disagree on valid/x only.
Matrix sample() {
  // In a, encoder/x fails and prints bytes that are not UTF-8, and valid/x passes with text on
  // stderr. In b, valid/x fails with output taken from stderr. invalid/z is skipped in both, and b
  // has no encoder tests.
  Matrix m;
  m.toml = "1.0.0";
  m.impls = {{"a", {"dec-a"}, {"enc-a"}}, {"b", {"dec-b", "-x"}, {}}};
  probekit::Tests a;
  a.List = {record("valid/x"), record("encoder/x", "bad <toml>"), record("invalid/y"),
            record("invalid/z", "", true)};
  a.PassedValid = 1, a.FailedEncoder = 1, a.PassedInvalid = 1, a.Skipped = 1;
  a.List[1].Output = "a = \"\xff\"\n";  // not UTF-8
  a.List[0].Stderr = "warning\n";       // beside a passing answer
  probekit::Tests b;
  b.List = {record("valid/x", "Values for key \"a\" don't match"), record("invalid/y"),
            record("invalid/z", "", true)};
  b.List[0].Output = "{}\n";
  b.List[0].OutputFromStderr = true;
  b.FailedValid = 1, b.PassedInvalid = 1, b.Skipped = 1;
  m.results = {a, b};
  buildMatrix(m, corpus());
  return m;
}

// Each implementation's list holds tests the other lacks and comes in its own order, so the rows
// must be their union sorted by kind (valid, encoder, invalid), then by name.
TEST(Matrix, RowsAreTheUnionInRunnerOrder) {
  Matrix m;
  m.impls = {{"a", {"a"}, {"a"}}, {"b", {"b"}, {}}};
  probekit::Tests a, b;
  a.List = {record("valid/b"), record("encoder/b"), record("invalid/a", "x")};
  b.List = {record("valid/a"), record("valid/b"), record("invalid/a")};
  m.results = {a, b};
  buildMatrix(m, probekit::FileTree());

  std::vector<std::string> paths, verdicts;
  for (const MatrixRow& row : m.rows) {
    paths.push_back(row.path);
    verdicts.push_back(std::string(verdictName(row.verdict(0))) + "/" +
                       verdictName(row.verdict(1)) + (row.disagree() ? " disagree" : ""));
  }
  EXPECT_EQ(paths, (Args{"valid/a", "valid/b", "encoder/b", "invalid/a"}));
  // A missing cell is "none" and never counts toward a disagreement; only a pass beside a fail
  // does, as on invalid/a.
  EXPECT_EQ(verdicts, (Args{"none/pass", "pass/pass", "pass/none", "fail/pass disagree"}));
  EXPECT_EQ(m.disagreements(), 1u);
}

TEST(Matrix, InputAndWantFromTheCorpus) {
  Matrix m = sample();
  ASSERT_EQ(m.rows.size(), 4u);
  EXPECT_EQ(m.rows[0].input, "a = 1\n");
  EXPECT_EQ(m.rows[0].want, "{\"a\": {\"type\": \"integer\", \"value\": \"1\"}}\n");
  EXPECT_EQ(m.rows[1].input, m.rows[0].want);  // an encoder test reads the JSON
  EXPECT_EQ(m.rows[1].want, "a = 1\n");
  EXPECT_EQ(m.rows[2].input, "a = \n");
  // An invalid test has no wanted output, so its want stays empty.
  EXPECT_EQ(m.rows[2].want, "");
  EXPECT_EQ(m.rows[3].input, "= 1\n");  // skipped everywhere, still shown
}

// The summary has one line per implementation, "no encoder" where one has none, and then only the
// disagreeing rows, with a failure shown as FAIL.
TEST(MatrixText, Summary) {
  Matrix m = sample();
  EXPECT_EQ(formatMatrixText(m), std::string("specprobe ") + versionString() +
                                     R"( matrix, TOML 1.0.0

implementation  valid               encoder             invalid             skipped
a               1 passed, 0 failed  0 passed, 1 failed  1 passed, 0 failed  1
b               0 passed, 1 failed  no encoder          1 passed, 0 failed  1

Disagreements (1 of 4 tests):

test     a     b
valid/x  pass  FAIL
)");

  // With its failure text cleared, b's record of valid/x counts as passed, so the list of
  // disagreements gives way to a single line.
  m.results[1].List[0].Failure.clear();
  std::string text = formatMatrixText(m);
  EXPECT_TRUE(text.ends_with("  1\n\nNo disagreements among 4 tests.\n")) << text;
}

TEST(MatrixJSON, Document) {
  Matrix m = sample();
  nlohmann::ordered_json doc = matrixJSON(m, {"specprobe", "matrix"});
  EXPECT_EQ(doc["version"], std::string("specprobe ") + versionString());
  EXPECT_EQ(doc["flags"], (Args{"specprobe", "matrix"}));
  EXPECT_EQ(doc["disagreements"], 1);
  // With nothing left out, b's object has no "not_run" key.
  EXPECT_EQ(doc["implementations"][1].dump(),
            R"({"name":"b","decoder":["dec-b","-x"],"encoder":null,"passed_valid":0,)"
            R"("passed_encoder":0,"passed_invalid":1,"failed_valid":1,"failed_encoder":0,)"
            R"("failed_invalid":0,"skipped":1})");
  ASSERT_EQ(doc["tests"].size(), 4u);
  EXPECT_EQ(doc["tests"][0].dump(),
            R"({"path":"valid/x","disagree":true,"input":"a = 1\n",)"
            R"("want":"{\"a\": {\"type\": \"integer\", \"value\": \"1\"}}\n","results":{)"
            R"("a":{"verdict":"pass","failure":"","output":"","output_from_stderr":false,)"
            R"("stderr":"warning\n"},)"
            R"("b":{"verdict":"fail","failure":"Values for key \"a\" don't match",)"
            R"("output":"{}\n","output_from_stderr":true}}})");
  // b has no record of encoder/x, so its cell has only the empty fields and no stderr key.
  EXPECT_EQ(doc["tests"][1]["results"]["b"].dump(),
            R"({"verdict":"none","failure":"","output":"","output_from_stderr":false})");
  EXPECT_EQ(doc["tests"][3]["results"]["a"]["verdict"], "skip");

  // Written a test at a time, the document is what it would be whole.
  std::string text = formatMatrixJSON(m, {"specprobe", "matrix"});
  // The streamed text must equal the whole document dumped with indent 4 and invalid UTF-8
  // replaced, plus a newline.
  EXPECT_EQ(text, doc.dump(4, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");

  // Bytes that are not UTF-8 become U+FFFD; the document stays readable.
  text = formatMatrixJSON(m, {});
  // The \xff byte in a's encoder output comes out as EF BF BD, the UTF-8 form of U+FFFD.
  EXPECT_NE(text.find("a = \\\"\xEF\xBF\xBD\\\"\\n"), std::string::npos);
  EXPECT_TRUE(nlohmann::json::accept(text));
}

TEST(MatrixJSON, LongTextsAreCut) {
  Matrix m = sample();
  // 10 bytes of x, the two bytes of "é" and 5 bytes of y make 17 bytes, against a limit of 11.
  m.results[0].List[1].Output = std::string(10, 'x') + "\xC3\xA9" + std::string(5, 'y');
  nlohmann::ordered_json doc = matrixJSON(m, {}, 11);
  // The cut falls inside "é" and moves before it.
  EXPECT_EQ(doc["tests"][1]["results"]["a"]["output"], "xxxxxxxxxx\n... (7 more bytes)");
  // The failure text is 10 bytes, under the limit, so it is kept whole.
  EXPECT_EQ(doc["tests"][1]["results"]["a"]["failure"], "bad <toml>");
}

// The data block must survive any text a program prints: nothing in it may
// end the script element or start a comment.
TEST(MatrixHTML, DataCannotEndTheScript) {
  Matrix m = sample();
  // Both the output and a flag carry "</script", "<!--" and "&", to check that the data and the
  // flags are escaped alike.
  m.results[1].List[0].Output = "</script><script>alert(1)</script><!-- &amp;";
  std::string page = formatMatrixHTML(m, {"specprobe", "matrix", "-html=</script>"});

  const std::string open = "<script type=\"application/json\" id=\"matrix-data\">";
  size_t start = page.find(open);
  ASSERT_NE(start, std::string::npos);
  start += open.size();
  // The data ends at the first "</script>" after the opening tag, so an escaping miss would cut
  // the JSON short and the parse below would fail.
  size_t end = page.find("</script>", start);
  ASSERT_NE(end, std::string::npos);
  std::string data = page.substr(start, end - start);
  EXPECT_EQ(data.find_first_of("<>&"), std::string::npos);
  nlohmann::json parsed = nlohmann::json::parse(data);
  EXPECT_EQ(parsed["tests"][0]["results"]["b"]["output"],
            "</script><script>alert(1)</script><!-- &amp;");
  EXPECT_EQ(parsed["flags"][2], "-html=</script>");
  // Written a test at a time, the data is the whole document.
  EXPECT_EQ(parsed,
            nlohmann::json::parse(
                matrixJSON(m, {"specprobe", "matrix", "-html=</script>"})
                    .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)));

  // Nothing is fetched: no source or link to another file.
  for (const char* outside : {" src=", " href=", "@import", "url(", "http:", "https:"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
}

}  // namespace
}  // namespace specprobe
