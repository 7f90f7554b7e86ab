// What the fuzz command makes of any document it reduces: the constructs it
// uses, its literals and their simpler forms, its shape, and the reason our
// reader gives for refusing it. Nothing may crash; a literal lies within
// the document and never simplifies to itself; a reason never says where
// in the document the mistake is.

#include <string>

#include "fuzz/fuzz_check.h"
#include "probekit/search/constructs.h"
#include "probekit/search/reason.h"
#include "probekit/search/shape.h"
#include "probekit/search/simplify.h"
#include "probekit/toml/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace probekit::search;
  const std::string_view doc = fuzz::asText(data, size);
  for (const probekit::toml::Version version :
       {probekit::toml::Version::V1_0_0, probekit::toml::Version::V1_1_0}) {
    (void)DocumentConstructs(doc, version);
    (void)DocumentShape(doc, version);
    size_t last = 0;
    for (const LiteralSpan& span : LiteralSpans(doc)) {
      fuzz::check(span.begin >= last && span.begin < span.end && span.end <= doc.size(),
                  "a literal outside the document or out of order");
      last = span.end;
      const std::string_view literal = doc.substr(span.begin, span.end - span.begin);
      for (const std::string& simpler : SimplerLiterals(literal, span.key, version))
        fuzz::check(simpler != literal, "a literal simplifies to itself");
    }
    probekit::toml::Value ignored;
    if (probekit::Error err = probekit::toml::read(doc, version, ignored)) {
      const std::string reason = InvalidReason(err.text());
      fuzz::check(reason.rfind("line ", 0) != 0, "a reason that says where it is: " + reason);
    }
  }
  return 0;
}
