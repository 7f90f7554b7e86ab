#pragma once
// Invalid documents made from generated valid ones by one targeted mistake:
// a key defined twice, a table defined again, a value out of range, a
// malformed number, date-time or boolean, a control character, invalid
// UTF-8, a bad escape, an unclosed string, array or table, a broken key or
// key/value line, or what only TOML 1.1.0 allows in a 1.0.0 document.
//
// The mistake is aimed, not proven: whether the result is invalid is for
// our reader to say, as for every other document.

#include <string>

#include "probekit/search/document.h"
#include "probekit/search/random.h"

namespace probekit::search {

std::string Invalidate(Random& rng, const GeneratedDocument& doc, const Syntax& syntax);

}  // namespace probekit::search
