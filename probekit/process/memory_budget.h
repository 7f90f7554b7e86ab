#pragma once
// The memory budget of a run. Whatever the programs under test print, a run
// holds at most this much of it: the captures of the running programs share
// one budget (each gets less as more run at once), an answer is parsed only
// when it is small enough to judge, and a filed record keeps only the start
// of its texts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "probekit/error.h"

namespace probekit {

// Most bytes read from one output stream of one running program when
// `parallel` programs run at once; a program that prints more is stopped.
// Every capture of a run together stays within 256 MiB, and each stream may
// hold between 256 KiB and 16 MiB. Long-lived and one-shot programs alike are
// held to it.
size_t OutputLimit(int64_t parallel);

// What a filed record keeps of its texts: output, failure, input, want.
inline constexpr size_t kKeptText = size_t{16} << 10;

// Cuts text to its start when it holds more than kKeptText, with a note of
// how much was left out.
void KeepStart(std::string& text);

// The largest answer that is parsed for judging. The expected documents of
// the corpus are a few KiB with at most a few hundred values, so anything
// near these bounds is wrong anyway; parsing it could take gigabytes.
inline constexpr size_t kJudgeBytes = size_t{1} << 20;
inline constexpr size_t kJudgeValues = 100000;
inline constexpr size_t kJudgeDepth = 1000;

// An upper bound of the number of values of a text, and the deepest nesting
// of its brackets and braces, counted as CheckJudgeable counts them. The
// counting stops once either is past its limit (kJudgeValues, kJudgeDepth).
struct TextShape {
  size_t values = 0;
  size_t depth = 0;
};
TextShape ShapeOf(std::string_view text, bool toml);

// An error when an answer is too big to be parsed for judging, in bytes,
// in the number of values or in nesting ("output too large to judge: 5242880
// bytes, limit 1048576"). For JSON the values and the nesting are counted
// outside strings; for TOML every bracket, brace, comma, equals sign and dot
// counts, which overestimates but never underestimates.
Error CheckJudgeable(std::string_view output, bool toml);

}  // namespace probekit
