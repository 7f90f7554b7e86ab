// The reader of JSON reports (matrix -from reads reports made elsewhere, as
// a stream, as -rerun does): it never crashes, and what it accepts is a
// report: counts that are not negative, records that each name a test, and
// texts no longer than the reader keeps.

#include <string>

#include "cmd/specprobe/reports/read_json_report.h"
#include "cmd/specprobe/reports/report_stream.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  specprobe::JSONReport rep;
  if (specprobe::parseJSONReport(fuzz::asText(data, size), rep)) return 0;
  const probekit::Tests& t = rep.tests;
  for (int64_t count : {t.PassedValid, t.PassedEncoder, t.PassedInvalid, t.FailedValid,
                        t.FailedEncoder, t.FailedInvalid, t.Skipped})
    fuzz::check(count >= 0, "a negative count was accepted");
  fuzz::check(rep.version.starts_with("specprobe "), "a report of another program was accepted");
  for (const probekit::Test& r : t.List) {
    fuzz::check(r.Input.empty() && r.Want.empty(), "the corpus's texts were kept");
    for (const std::string* text : {&r.Failure, &r.Output, &r.Stderr})
      fuzz::check(text->size() <= specprobe::kKeptReportText + 64, "a text was kept whole");
  }
  return 0;
}
