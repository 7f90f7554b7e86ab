#pragma once
// The -junit file: a run's records as JUnit XML, which CI test reporters read.

#include <functional>
#include <string>
#include <string_view>

#include "probekit/runner.h"

namespace specprobe {

// Text for XML character data (attribute false) or an attribute value in
// double quotes (attribute true). Markup characters are escaped; bytes that
// are not valid UTF-8 and characters that XML 1.0 does not allow (control
// characters other than tab, line feed and carriage return; U+FFFE, U+FFFF)
// become U+FFFD. At most max bytes of the text are used; a cut text ends with
// a note of how many bytes were left out.
std::string xmlEscape(std::string_view text, bool attribute, size_t max = std::string_view::npos);

// The document: one testsuite per kind (valid, encoder, invalid), one
// testcase per record with its failure or skip mark, the program's output
// and the time it took. It is handed to write piece by piece (a test case
// at a time).
void writeJUnit(const probekit::Tests& t, const std::function<void(std::string_view)>& write);
std::string formatJUnit(const probekit::Tests& t);

}  // namespace specprobe
