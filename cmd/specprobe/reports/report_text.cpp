/*
 * Builds the text report: each test record becomes a view chosen by verbosity and -brief, and a
 * summary of the command lines and tallies follows. The views build on one another: detailed
 * starts from shortView and appends the failure and labelled streams through showStream and
 * indent, while briefView squeezes the failure into one line with failureLine. formatText gathers
 * all views and the summary into one string, and printText hands each to writeOut separately.
 * Every escape sequence passes through esc, which reads the process-wide colorSettings, so those
 * settings must be in place before any view is made.
 */
#include "cmd/specprobe/reports/report_text.h"

#include <cstdio>
#include <vector>

#include "cmd/specprobe/build_info.h"
#include "cmd/specprobe/command_line.h"
#include "cmd/specprobe/reports/diff_block.h"
#include "cmd/specprobe/reports/pretty_json.h"
#include "cmd/specprobe/reports/reports.h"
#include "cmd/specprobe/run/run_settings.h"
#include "probekit/text/cut_text.h"
#include "probekit/text/quote.h"

namespace specprobe {

namespace {

constexpr const char* kBold = "\x1b[1m";
constexpr const char* kGutter = "\x1b[38;5;244m";
constexpr const char* kReset = "\x1b[0m";
// What -brief shows of a failure's first line.
constexpr size_t kBriefFailure = 300;

// The escape sequence itself, or nothing with colour off.
std::string esc(std::string_view seq) {
  // Returns nothing with colour off, so callers wrap text unconditionally: colour(kBold, "x") is
  // then plain "x".
  return colorSettings().on ? std::string(seq) : std::string();
}

// Joins the parser's Cmd words with single spaces inside brackets: {"my-decoder", "-x"} gives
// "[my-decoder -x]", and a null parser gives "[]".
std::string commandLine(const probekit::ParserPtr& p) {
  std::string out = "[";
  if (p) {
    std::vector<std::string> words = p->Cmd();
    for (size_t i = 0; i < words.size(); ++i) {
      if (i > 0) out += ' ';
      out += words[i];
    }
  }
  return out + "]";
}

// fmt must hold two %lld conversions; the casts make the arguments match them whatever int64_t is.
// Results longer than 127 bytes are truncated by snprintf.
std::string format(const char* fmt, int64_t a, int64_t b) {
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, static_cast<long long>(a), static_cast<long long>(b));
  return buf;
}

// The view of one record at this verbosity, possibly empty.
std::string view(const probekit::Test& t, int64_t verbosity, bool brief) {
  // With brief, a failure always gets its line and other records only from verbosity 1. Without
  // brief, failures are always detailed, verbosity 2 and above details every record, 1 gives the
  // one-line view, and 0 shows passed and skipped records not at all.
  if (brief) return t.Failed() || verbosity >= 1 ? briefView(t) : "";
  if (t.Failed() || verbosity >= 2) return detailed(t);
  if (verbosity == 1) return shortView(t);
  return "";
}

// "1 test" or "2 tests".
std::string testCount(int64_t n) {
  return std::to_string(n) + (n == 1 ? " test" : " tests");
}

// What the retries of timed-out tests changed.
std::string retries(const probekit::Tests& t) {
  std::string out;
  // The else-if ensures only one of the two retry sentences is written; RetriesSideBySide picks
  // the wording.
  if (t.PassedOnRetry > 0 && t.RetriesSideBySide)
    out += testCount(t.PassedOnRetry) +
           " passed only when run again with ten times the limit: too slow for -timeout?\n";
  else if (t.PassedOnRetry > 0)
    out += testCount(t.PassedOnRetry) + " passed only when run again alone: slow machine?\n";
  if (t.NotRetried > 0)
    out += testCount(t.NotRetried) + " that timed out " + (t.NotRetried == 1 ? "was" : "were") +
           " not run again: the retries kept timing out\n";
  return out;
}

// The failures that are limits of the program around the library.
std::string cannotRepresent(const probekit::Tests& t) {
  if (t.CannotRepresent == 0) return "";
  // one picks singular or plural wording throughout the sentence.
  const bool one = t.CannotRepresent == 1;
  return std::to_string(t.CannotRepresent) + " of the failed tests " +
         (one ? "holds a value" : "hold values") +
         " that the program cannot represent in its language (exit status " +
         std::to_string(probekit::kCannotRepresentExit) + "): " +
         (one ? "a limit of the program, not a fault" : "limits of the program, not faults") +
         " of the library\n";
}

// The header line and the tallies.
std::string summary(const probekit::Runner& r, const probekit::Tests& t) {
  std::string out = "specprobe ";
  out += versionString();
  out += " " + commandLine(r.Decoder) + " ";
  // A missing encoder is named "[no encoder]" instead of the "[]" that commandLine would give.
  out += r.Encoder ? commandLine(r.Encoder) : "[no encoder]";
  out += " TOML " + r.Version + "\n";
  if (t.Skipped > 0) out += "skipped tests: " + std::to_string(t.Skipped) + "\n";
  // The widths align the columns for small counts; wider numbers push past them, so 1234 and 100
  // print as "1234 passed, 100 failed".
  out += format("  valid tests: %3lld passed, %2lld failed\n", t.PassedValid, t.FailedValid);
  if (r.Encoder) {
    out += format("encoder tests: %3lld passed, %2lld failed\n", t.PassedEncoder, t.FailedEncoder);
  } else {
    out += "encoder tests: no encoder command given\n";
  }
  out += format("invalid tests: %3lld passed, %2lld failed\n", t.PassedInvalid, t.FailedInvalid);
  out += retries(t) + cannotRepresent(t);
  // A directory's tests that the version's exclusions leave out are said.
  if (std::string excluded = excludedByVersion(r); !excluded.empty()) out += excluded + "\n";
  return out;
}

}  // namespace

std::string colour(std::string_view style, std::string_view text) {
  return esc(style) + std::string(text) + esc(kReset);
}

ColorSettings& colorSettings() {
  // A function-local static: one instance for the process, created on first call and shared by
  // every view.
  static ColorSettings settings;
  return settings;
}

probekit::Error colorFromFlag(bool given, const std::string& value, bool noColor,
                              ColorSettings& out) {
  // Starting from defaults means a failureStyle left by an earlier call (bold) does not survive.
  out = ColorSettings();
  // NO_COLOR decides only when -color is absent; a given value overrides it either way.
  out.on = !noColor;
  if (!given) return probekit::Error();
  if (value == "always" || value == "yes") {
    out.on = true;
  } else if (value == "never" || value == "no" || value == "none" || value == "off") {
    out.on = false;
  } else if (value == "bold" || value == "monochrome") {
    out.on = true;
    // Escapes stay on, but failures are marked only in bold.
    out.failureStyle = "\x1b[1m";
  } else {
    // On error, out still holds the defaults with on taken from noColor.
    return probekit::Error("invalid value for -color: " + probekit::quote(value));
  }
  return probekit::Error();
}

std::string shortView(const probekit::Test& t) {
  const std::string& style = colorSettings().failureStyle;
  // A name from a test directory may hold what a terminal acts on.
  const std::string name = probekit::escapeControls(t.Path);
  // Failure is checked before Skipped, so a failed record that is also marked skipped shows as
  // FAIL.
  if (t.Failed()) {
    std::string out = colour(style, "FAIL") + " " + colour(kBold, name);
    if (t.Encoder()) out += " (encoder)";
    return out + "\n";
  }
  if (t.Skipped) return colour(style, "SKIP") + " " + name + "\n";
  // PASS is never styled, even with colour on.
  return "PASS " + name + "\n";
}

namespace {

// A line without the blanks around it and with runs of blanks inside made one.
std::string squeezed(std::string_view line) {
  std::string out;
  for (char c : line) {
    // A blank is dropped at the start or after another blank, otherwise turned into one space: "
    // Expected:     true" becomes "Expected: true".
    const bool blank = c == ' ' || c == '\t' || c == '\r';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  // At most one trailing space can remain, since runs were already collapsed.
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

std::string failureLine(std::string_view failure) {
  std::vector<std::string> lines;
  // The bound includes size() so the segment after the last line feed is visited too; start then
  // passes size() and the loop ends. "\n\n" yields three empty segments and so "".
  for (size_t start = 0; start <= failure.size();) {
    size_t end = failure.find('\n', start);
    if (end == std::string_view::npos) end = failure.size();
    std::string line = squeezed(failure.substr(start, end - start));
    // Blank lines before the first one are nothing; one after it ends it.
    if (!line.empty())
      lines.push_back(std::move(line));
    else if (!lines.empty())
      break;
    start = end + 1;
  }
  if (lines.empty()) return "";
  // A heading ("decode TOML from encoder:") says what went wrong only with
  // the lines below it: they follow on the same line.
  std::string out = lines[0];
  // Not a heading: the first line alone, so "error: bad key\nExit 1" gives "error: bad key".
  if (!out.ends_with(':')) return out;
  // The count includes the heading, so at most three lines follow it: "heading:" with a, b, c, d
  // gives "heading: a, b, c".
  constexpr size_t kMostLines = 4;
  for (size_t i = 1; i < lines.size() && i < kMostLines; ++i)
    out += (out.ends_with(':') ? " " : ", ") + lines[i];
  return out;
}

// The cut applies to the raw failure line and escapeControls runs afterwards, so the shown line
// can exceed kBriefFailure once controls are escaped.
std::string briefView(const probekit::Test& t) {
  if (!t.Failed()) return shortView(t);
  // One line: a key path thousands of levels deep is cut, the whole text
  // stays in the JSON report.
  return colour(colorSettings().failureStyle, "FAIL") + " " +
         colour(kBold, probekit::escapeControls(t.Path)) + ": " +
         probekit::escapeControls(
             probekit::CutText(failureLine(t.Failure), kBriefFailure, "... (", " more bytes)")) +
         "\n";
}

std::string detailed(const probekit::Test& t) {
  std::string out = shortView(t);
  if (t.Failed()) {
    // The failure is indented by four, then every line gets a one-space bar in the failure style;
    // with colour off the bar is a plain space, giving five spaces before the text and a lone
    // space on empty lines.
    out += indentWith(indent(t.Failure, 4, false), colour(colorSettings().failureStyle, " "));
    out += "\n";
  }
  // The program that ran: an encoder test's input went to the encoder.
  const std::string program = std::string(t.Encoder() ? "the encoder" : "the decoder") + " (PID " +
                              std::to_string(t.PID) + ")";
  showStream(out, "input sent to " + program, t.Input);

  // When prettyJSON gives a value the reformatted JSON is shown; otherwise the output appears as
  // received.
  std::optional<std::string> pretty = prettyJSON(t.Output);
  std::string label = "output from " + program;
  label += t.OutputFromStderr ? " (stderr)" : " (stdout)";
  showStream(out, label, pretty ? *pretty : t.Output);
  // A stderr block appears only when the program wrote to stderr beside its answer.
  if (!t.Stderr.empty()) showStream(out, "stderr from " + program, t.Stderr);

  // Invalid tests expect a rejection, so the fixed text replaces Want; showStream prints that
  // exact text without a gutter.
  showStream(out, "want", t.Invalid() ? std::string_view("Exit code 1") : t.Want);
  out += diffBlock(t);  // nothing without -diff
  return out + "\n";
}

void showStream(std::string& view, std::string_view label, std::string_view text) {
  view += "\n";
  view += colour(kBold, "     " + std::string(label) + ":");
  view += "\n";
  if (text.empty()) {
    view += "          <empty>\n";
    return;
  }
  // Only the text "Exit code 1" is left unnumbered, indented by seven spaces.
  view += indent(text, 7, text != "Exit code 1");
  view += "\n";
}

std::string indent(std::string_view text, int n, bool numbered) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);

  std::string out;
  size_t number = 0;
  // One line per pass; when no line feed remains, substr with npos takes the rest and the loop
  // stops after it. Text emptied by trimming still yields one empty line: "\n" with n 2 and
  // numbering gives "   1 │".
  for (size_t start = 0;;) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    size_t keep = line.find_last_not_of(" \t");
    // Trailing spaces and tabs go; an all-blank line becomes empty and then gets no space after
    // the bar.
    line = keep == std::string_view::npos ? std::string_view() : line.substr(0, keep + 1);

    // Line feeds go between lines only, so the result never ends in one.
    if (number > 0) out += '\n';
    ++number;
    if (numbered) {
      char gutter[32];
      std::snprintf(gutter, sizeof gutter, "%2zu", number);
      // Only the gutter sits inside the escapes; the line itself is escaped separately.
      out += esc(kGutter) + std::string(n, ' ') + gutter + " \u2502" + esc(kReset);
      if (!line.empty()) out += " " + probekit::escapeControls(line);
    } else if (!line.empty()) {
      // Unnumbered empty lines add nothing, keeping blank lines truly empty.
      out += std::string(n, ' ') + probekit::escapeControls(line);
    }

    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

std::string indentWith(std::string_view text, std::string_view prefix) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  // Starting with the prefix means even empty text yields the prefix alone.
  std::string out(prefix);
  for (char c : text) {
    out += c;
    // The prefix follows every line feed, including consecutive ones, so empty lines carry the
    // prefix alone.
    if (c == '\n') out += prefix;
  }
  return out;
}

std::string formatText(const probekit::Runner& r, const probekit::Tests& t, int64_t verbosity,
                       bool brief) {
  std::string out;
  // Same content as printText, collected into one string.
  for (const probekit::Test& test : t.List) out += view(test, verbosity, brief);
  return out + summary(r, t);
}

void printText(const probekit::Runner& r, const probekit::Tests& t, int64_t verbosity, bool brief) {
  // One write per view.
  for (const probekit::Test& test : t.List) writeOut(view(test, verbosity, brief));
  writeOut(summary(r, t));
}

}  // namespace specprobe
