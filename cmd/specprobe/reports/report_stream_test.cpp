/*
 * Tests parseReportStream on texts: which top-level members and record fields it keeps, what it
 * reads past, how it cuts long texts and refuses giant values, the record limit, per-record
 * handover, and the faults for text that is not JSON.
 */
#include "cmd/specprobe/reports/report_stream.h"

#include <gtest/gtest.h>

namespace specprobe {
namespace {

using Kind = StreamValue::Kind;

// What is kept, whatever else a report holds around it and in which order.
TEST(ReportStream, KeepsWhatReadersNeed) {
  StreamReport s;
  // "flags" holds "version" and "tests" one level down, and "want" holds a nested "path"; none of
  // them may touch the kept values. "tests" comes first to show that order does not matter.
  parseReportStream(R"({
      "tests": [
        {"path": "valid/a", "input": "x", "want": {"deep": [1, {"path": "no"}]}, "skipped": false,
         "failure": "bad", "output": "o", "output_from_stderr": true, "stderr": "e", "extra": []},
        7,
        ["path", "valid/c"],
        {"path": 1, "failure": {"nested": "no"}}
      ],
      "flags": {"version": "no", "tests": []},
      "version": "specprobe v2", "toml": "1.0.0", "decoder": ["d", "-x"], "encoder": null,
      "passed_valid": 18446744073709551615, "failed_valid": -1, "skipped": 3, "failed_encoder": 1.0
    })",
                    StreamLimits(), s);
  ASSERT_EQ(s.fault, "");
  EXPECT_TRUE(s.object);
  EXPECT_EQ(s.version.text, "specprobe v2");
  EXPECT_EQ(s.toml.text, "1.0.0");
  EXPECT_TRUE(s.decoder.is(Kind::Words));
  EXPECT_EQ(s.decoder.words, (std::vector<std::string>{"d", "-x"}));
  EXPECT_TRUE(s.encoder.is(Kind::Null));
  EXPECT_TRUE(s.corpus.is(Kind::Missing));
  EXPECT_TRUE(s.passedValid.is(Kind::Other));  // beyond 64 bits signed
  EXPECT_TRUE(s.failedValid.is(Kind::Other));
  EXPECT_TRUE(s.failedEncoder.is(Kind::Other));
  EXPECT_TRUE(s.skipped.is(Kind::Count));
  EXPECT_EQ(s.skipped.count, 3);
  ASSERT_TRUE(s.tests.is(Kind::List));
  // Four records: an object, the scalar 7, an array and an object.
  ASSERT_EQ(s.records.size(), 4u);
  const StreamRecord& a = s.records[0];
  EXPECT_TRUE(a.object);
  EXPECT_EQ(a.path.text, "valid/a");
  EXPECT_TRUE(a.skipped.is(Kind::Bool));
  EXPECT_EQ(a.failure.text, "bad");
  EXPECT_EQ(a.output.text, "o");
  EXPECT_TRUE(a.outputFromStderr.boolean);
  EXPECT_EQ(a.stderrText.text, "e");
  EXPECT_FALSE(s.records[1].object);
  EXPECT_FALSE(s.records[2].object);
  // The strings of an array record are not read as its fields.
  EXPECT_TRUE(s.records[2].path.is(Kind::Missing));
  EXPECT_TRUE(s.records[3].path.is(Kind::Count));
  EXPECT_TRUE(s.records[3].failure.is(Kind::Other));

  // s is reused; parse resets it, and a number among the decoder words spoils it to Other.
  parseReportStream(R"({"decoder": ["d", 1], "encoder": "e"})", StreamLimits(), s);
  EXPECT_TRUE(s.decoder.is(Kind::Other));
  EXPECT_TRUE(s.encoder.is(Kind::String));
}

TEST(ReportStream, LongTextsAreCutAndGiantOnesRefused) {
  StreamReport s;
  const std::string big(kKeptReportText + 100, 'x');
  // The output exceeds the kept length by 100 bytes, so it is cut with a note.
  parseReportStream(R"({"tests": [{"output": ")" + big + R"("}]})", StreamLimits(), s);
  ASSERT_EQ(s.fault, "");
  EXPECT_EQ(s.records[0].output.text,
            std::string(kKeptReportText, 'x') + "\n... (100 more bytes not kept)\n");

  StreamLimits small;
  small.value = 1 << 20;
  // A 3 MiB value against a 1 MiB limit ends the reading; "toml", read before it, is kept.
  const std::string giant = R"({"toml": "1.0.0", "input": ")" + std::string(3 << 20, 'x') + "\"}";
  parseReportStream(giant, small, s);
  EXPECT_EQ(s.fault, "a single value is longer than 1 MiB");
  EXPECT_FALSE(s.faultOfJSON);
  EXPECT_EQ(s.toml.text, "1.0.0");
}

TEST(ReportStream, RecordsBeyondTheLimitStopTheReading) {
  StreamLimits limits;
  limits.records = 2;
  StreamReport s;
  // The third record passes the limit of 2; "toml", read before it, stays kept.
  parseReportStream(R"({"toml": "1.1.0", "tests": [{}, {}, {}, {}]})", limits, s);
  EXPECT_EQ(s.fault, "it holds more than 2 tests");
  EXPECT_TRUE(s.tooManyRecords);
  EXPECT_EQ(s.toml.text, "1.1.0");

  std::vector<std::string> seen;
  limits = StreamLimits();
  limits.each = [&](StreamRecord& r) { seen.push_back(r.object ? r.path.text : "-"); };
  // Scalar and array records are handed over with object false, shown as "-".
  parseReportStream(R"({"tests": [{"path": "a"}, 1, {"path": "b"}, []]})", limits, s);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "-", "b", "-"}));
  EXPECT_TRUE(s.records.empty());
}

TEST(ReportStream, NotJSON) {
  StreamReport s;
  // An empty text, an unclosed object, trailing bytes and an invalid UTF-8 byte each end in the
  // JSON reader's parse error.
  for (const char* text : {"", "{", "{\"a\": 1} x", "{\"a\": \"\xff\"}"}) {
    parseReportStream(text, StreamLimits(), s);
    EXPECT_TRUE(s.faultOfJSON) << text;
    EXPECT_TRUE(s.fault.starts_with("not JSON: [json.exception.parse_error.")) << s.fault;
  }
}

}  // namespace
}  // namespace specprobe
