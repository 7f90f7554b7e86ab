/*
 * Sets limits on captured output, and checks an output before it is judged: first its byte count,
 * then the value count and depth that ShapeOf estimates.
 */
#include "probekit/process/memory_budget.h"

#include <algorithm>
#include <string>

#include "probekit/text/cut_text.h"

namespace probekit {

namespace {

constexpr size_t kCaptureBudget = size_t{256} << 20;
constexpr size_t kMinOutput = size_t{256} << 10;
constexpr size_t kMaxOutput = size_t{16} << 20;

}  // namespace

// Counts in one pass without allocating, and stops at the limits: the caller
// only needs to know they passed. JSON counts brackets, braces and commas
// outside strings; TOML also counts every "=" and "." and ignores quoting,
// which overestimates and never underestimates.
TextShape ShapeOf(std::string_view text, bool toml) {
  TextShape s;
  // The top value counts as 1, and each "[", "{" or "," adds one, so "[1,2]" counts 3.
  s.values = 1;
  size_t depth = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    switch (c) {
      case '"':
        // In TOML a quote never opens a string, so brackets inside quotes are counted too.
        inString = !toml;
        break;
      case '[':
      case '{':
        ++s.values;
        s.depth = std::max(s.depth, ++depth);
        break;
      case ']':
      case '}':
        // A closer with no matching opener is ignored, so depth does not wrap below zero.
        if (depth > 0) --depth;
        break;
      case ',':
        ++s.values;
        break;
      case '=':
      case '.':
        if (toml) ++s.values;
        break;
      default:
        break;
    }
    // The scan stops once either limit is passed, so the counts then show only that a limit was
    // passed.
    if (s.values > kJudgeValues || s.depth > kJudgeDepth) break;
  }
  return s;
}

void KeepStart(std::string& text) {
  if (text.size() > kKeptText)
    text = CutText(text, kKeptText, "\n... (", " more bytes not kept)\n");
}

size_t OutputLimit(int64_t parallel) {
  size_t slots = parallel > 0 ? static_cast<size_t>(parallel) : 1;
  // Half of the capture budget is shared among the slots and then clamped: one slot gives 128 MiB,
  // which is cut to 16 MiB; 1024 slots give 128 KiB, which is raised to 256 KiB.
  return std::clamp(kCaptureBudget / 2 / slots, kMinOutput, kMaxOutput);
}

Error CheckJudgeable(std::string_view output, bool toml) {
  // The byte count is checked before the scan.
  if (output.size() > kJudgeBytes) {
    return Error("output too large to judge: " + std::to_string(output.size()) + " bytes, limit " +
                 std::to_string(kJudgeBytes));
  }
  TextShape s = ShapeOf(output, toml);
  if (s.values > kJudgeValues) {
    return Error("output too large to judge: more than " + std::to_string(kJudgeValues) +
                 " values");
  }
  if (s.depth > kJudgeDepth) {
    return Error("output too deeply nested to judge: more than " + std::to_string(kJudgeDepth) +
                 " levels");
  }
  return Error();
}

}  // namespace probekit
