/*
 * Turns a report that parseReportStream or readReportStream has split into kinded values into a
 * JSONReport, and checks that it is a report of the test command. fromStream checks the members in
 * a fixed order and returns the first error, so the message names the earliest problem. The
 * helpers text, boolean, words and tally each check one value's kind and move or copy it out.
 * Their messages name the member and, for a record, its index in "tests".
 */
#include "cmd/specprobe/reports/read_json_report.h"

#include "cmd/specprobe/reports/report_stream.h"
#include "probekit/text/quote.h"

using probekit::Error;

namespace specprobe {

namespace {

using Kind = StreamValue::Kind;

Error notAReport(const std::string& why) {
  return Error("not a JSON report of specprobe test: " + why);
}

// Where a member is, for the messages: "tests"[3]."path".
std::string place(const std::string& member, size_t record = std::string::npos) {
  if (record == std::string::npos) return probekit::quote(member);
  return "\"tests\"[" + std::to_string(record) + "]." + probekit::quote(member);
}

Error text(StreamValue& v, const std::string& member, std::string& out,
           size_t record = std::string::npos) {
  if (!v.is(Kind::String)) return notAReport(place(member, record) + " is missing or not a string");
  // The text is moved out, so the stream value's text is no longer usable; each member is read
  // only once.
  out = std::move(v.text);
  return Error();
}

Error boolean(const StreamValue& v, const std::string& member, bool& out, size_t record) {
  if (!v.is(Kind::Bool))
    return notAReport(place(member, record) + " is missing or not true or false");
  out = v.boolean;
  return Error();
}

Error words(StreamValue& v, const std::string& member, std::vector<std::string>& out) {
  if (!v.is(Kind::Words)) return notAReport(place(member) + " is missing or not a command line");
  out = std::move(v.words);
  return Error();
}

Error tally(const StreamValue& v, const char* member, int64_t& out) {
  if (!v.is(Kind::Count)) return notAReport(place(member) + " is missing or not a count");
  out = v.count;
  return Error();
}

// Checks path, skipped, failure, output and output_from_stderr, then stderr, in that order; the
// first bad member ends the check with an error naming record i.
Error record(StreamRecord& r, size_t i, probekit::Test& t) {
  if (!r.object) return notAReport("\"tests\"[" + std::to_string(i) + "] is not an object");
  if (Error err = text(r.path, "path", t.Path, i)) return err;
  if (Error err = boolean(r.skipped, "skipped", t.Skipped, i)) return err;
  if (Error err = text(r.failure, "failure", t.Failure, i)) return err;
  if (Error err = text(r.output, "output", t.Output, i)) return err;
  if (Error err = boolean(r.outputFromStderr, "output_from_stderr", t.OutputFromStderr, i))
    return err;
  // stderr may be absent, and then t.Stderr keeps its default; if it is present, it must be a
  // string.
  if (!r.stderrText.is(Kind::Missing))
    if (Error err = text(r.stderrText, "stderr", t.Stderr, i)) return err;
  return Error();
}

// What was kept of a report, checked member by member in a fixed order.
Error fromStream(StreamReport& s, JSONReport& out) {
  // The reset clears anything from an earlier report; members filled before an error stay set.
  out = JSONReport();
  // A JSON syntax fault is passed on as is, without the not-a-report prefix.
  if (s.faultOfJSON) return Error(s.fault);
  // A report read in part (too many tests) still says what it is.
  if (!s.object) return notAReport("not a JSON object");
  // A version that is not a string and a version that does not start with "specprobe " both give
  // the same message.
  if (text(s.version, "version", out.version) || !out.version.starts_with("specprobe "))
    return notAReport("no \"version\" of specprobe");
  if (Error err = text(s.toml, "toml", out.toml)) return err;
  // tooManyTests is set before the stream's own fault is returned, so the caller keeps the
  // version, the TOML version and the flag along with the error.
  out.tooManyTests = s.tooManyRecords;
  if (!s.fault.empty()) return notAReport(s.fault);
  // A document with an implementations member is rejected on that member alone.
  if (!s.implementations.is(Kind::Missing))
    return notAReport("it is the JSON document of specprobe matrix");
  if (s.corpus.is(Kind::Missing))
    return notAReport(
        "it names no \"corpus\"; reports of " + out.version +
        " cannot be told apart by the tests they ran: write it again with this version");
  if (Error err = text(s.corpus, "corpus", out.corpus)) return err;
  if (Error err = words(s.decoder, "decoder", out.decoder)) return err;
  // A missing or null encoder leaves out.encoder empty, which means the run had no encoder.
  if (!s.encoder.is(Kind::Missing) && !s.encoder.is(Kind::Null)) {
    out.encoder.emplace();
    if (Error err = words(s.encoder, "encoder", *out.encoder)) return err;
  }
  probekit::Tests& t = out.tests;
  // Each member name is paired with its stream value and the tally it fills, so the loop checks
  // and copies all seven in the listed order.
  const std::pair<const char*, std::pair<const StreamValue*, int64_t*>> tallies[] = {
      {"passed_valid", {&s.passedValid, &t.PassedValid}},
      {"passed_encoder", {&s.passedEncoder, &t.PassedEncoder}},
      {"passed_invalid", {&s.passedInvalid, &t.PassedInvalid}},
      {"failed_valid", {&s.failedValid, &t.FailedValid}},
      {"failed_encoder", {&s.failedEncoder, &t.FailedEncoder}},
      {"failed_invalid", {&s.failedInvalid, &t.FailedInvalid}},
      {"skipped", {&s.skipped, &t.Skipped}}};
  for (const auto& [member, at] : tallies)
    if (Error err = tally(*at.first, member, *at.second)) return err;

  if (!s.tests.is(Kind::List)) return notAReport("\"tests\" is missing or not a list");
  // The list is sized up front and the records are filled in place.
  t.List.resize(s.records.size());
  for (size_t i = 0; i < s.records.size(); ++i)
    if (Error err = record(s.records[i], i, t.List[i])) return err;
  // Ran is set only after every check has passed.
  t.Ran = true;
  return Error();
}

}  // namespace

Error parseJSONReport(std::string_view in, JSONReport& out) {
  StreamReport s;
  // Default limits are used, so the text is parsed without the record cap that readJSONReport
  // applies.
  parseReportStream(in, StreamLimits(), s);
  return fromStream(s, out);
}

Error readJSONReport(const std::string& path, size_t maxTests, JSONReport& out) {
  StreamReport s;
  StreamLimits limits;
  limits.records = maxTests;
  if (Error err = readReportStream(path, limits, s)) return err;
  // Only errors about the content get the path prefix; errors from readReportStream are returned
  // as it gave them.
  if (Error err = fromStream(s, out)) return err.wrap(path + ": ");
  return Error();
}

}  // namespace specprobe
