/*
 * Lists up to n tests that were not skipped, slowest first, each with its elapsed time and escaped
 * path; nothing for n ≤ 0 or when every test was skipped. stable_sort keeps list order among equal
 * times.
 */
#include "cmd/specprobe/reports/slowest.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "probekit/text/quote.h"

namespace specprobe {

std::string formatSlowest(const probekit::Tests& t, int64_t n) {
  std::vector<const probekit::Test*> ran;
  for (const probekit::Test& test : t.List)
    if (!test.Skipped) ran.push_back(&test);
  if (n <= 0 || ran.empty()) return "";

  size_t count = std::min(ran.size(), static_cast<size_t>(n));
  std::stable_sort(ran.begin(), ran.end(), [](const probekit::Test* a, const probekit::Test* b) {
    return a->Elapsed > b->Elapsed;
  });
  std::string out = "slowest tests:\n";
  for (size_t i = 0; i < count; ++i) {
    char time[48];
    // Elapsed's count is divided by 1e9 and printed with three decimals, right-aligned in nine
    // columns.
    std::snprintf(time, sizeof time, "%9.3fs  ",
                  static_cast<double>(ran[i]->Elapsed.count()) / 1e9);
    out += time + probekit::escapeControls(ran[i]->Path) + "\n";
  }
  return out;
}

}  // namespace specprobe
