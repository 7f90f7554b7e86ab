#include "cmd/specprobe/reports/junit.h"

#include <algorithm>
#include <cstdio>

#include "probekit/toml/utf8.h"

namespace specprobe {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Reports choke on huge files, and a program may print up to megabytes per
// test; the start of it is what people read.
constexpr size_t kMaxOutput = size_t{64} << 10;
constexpr size_t kMaxMessage = 500;

std::string seconds(probekit::Duration d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(d.count()) / 1e9);
  return buf;
}

std::string attr(std::string_view name, std::string_view value) {
  return " " + std::string(name) + "=\"" + xmlEscape(value, true, kMaxMessage) + "\"";
}

struct Suite {
  const char* name = "";
  int64_t tests = 0, failures = 0, skipped = 0;
  probekit::Duration time{0};
};

// The attributes tests, failures, errors, skipped and time.
std::string counts(const Suite& s) {
  return attr("tests", std::to_string(s.tests)) + attr("failures", std::to_string(s.failures)) +
         attr("errors", "0") + attr("skipped", std::to_string(s.skipped)) +
         attr("time", seconds(s.time));
}

// <failure> and its kin: the first line as the message, the whole as text.
std::string failureElement(const char* name, std::string_view failure) {
  return std::string("      <") + name + attr("message", failure.substr(0, failure.find('\n'))) +
         ">" + xmlEscape(failure, false, kMaxOutput) + "</" + name + ">\n";
}

std::string testcase(const probekit::Test& t, const char* kind) {
  std::string out = "    <testcase" + attr("name", t.Path) + attr("classname", kind) +
                    attr("time", seconds(t.Elapsed));
  std::string body;
  // A test that timed out and ran again alone; one that passed then keeps
  // its first failure as a flaky one, as test reporters know them.
  if (t.Retried())
    body +=
        "      <properties>\n        <property name=\"retried\" value=\"true\"/>\n"
        "      </properties>\n";
  if (t.Skipped && t.SkipReason.empty()) body += "      <skipped/>\n";
  if (t.Skipped && !t.SkipReason.empty())
    body += "      <skipped" + attr("message", t.SkipReason) + "/>\n";
  if (t.Failed()) body += failureElement("failure", t.Failure);
  if (t.Retried() && !t.Failed()) body += failureElement("flakyFailure", t.FirstFailure);
  if (!t.Output.empty())
    body += "      <system-out>" + xmlEscape(t.Output, false, kMaxOutput) + "</system-out>\n";
  if (!t.Stderr.empty())
    body += "      <system-err>" + xmlEscape(t.Stderr, false, kMaxOutput) + "</system-err>\n";
  if (body.empty()) return out + "/>\n";
  return out + ">\n" + body + "    </testcase>\n";
}

}  // namespace

std::string xmlEscape(std::string_view text, bool attribute, size_t max) {
  std::string out;
  out.reserve(std::min(text.size(), max) + 16);
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    size_t n = static_cast<size_t>(probekit::toml::decodeUtf8(text, i, cp));
    if (i + std::max<size_t>(n, 1) > max) break;
    if (n == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    std::string_view seq = text.substr(i, n);
    i += n;
    char c = seq[0];
    if (cp == 0xFFFE || cp == 0xFFFF) {  // not characters of XML
      out += kReplacement;
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"' && attribute) {
      out += "&quot;";
    } else if (c == '\r') {
      out += "&#13;";  // a reader would turn a raw one into a line feed
    } else if ((c == '\n' || c == '\t') && attribute) {
      out += c == '\n' ? "&#10;" : "&#9;";  // a reader would turn raw ones into blanks
    } else if (c == '\n' || c == '\t') {
      out += c;
    } else if (n == 1 && static_cast<unsigned char>(c) < 0x20) {
      out += kReplacement;
    } else {
      out += seq;
    }
  }
  if (i < text.size()) out += "... (" + std::to_string(text.size() - i) + " more bytes)";
  return out;
}

void writeJUnit(const probekit::Tests& t, const std::function<void(std::string_view)>& write) {
  // The counts come first in the document, so they are taken in a pass of
  // their own; the test cases are then written one at a time, never the
  // whole document at once.
  Suite suites[3];
  for (int i = 0; i < 3; ++i)
    suites[i].name = probekit::kindName(static_cast<probekit::testType>(i));
  Suite all;
  for (const probekit::Test& test : t.List) {
    for (Suite* s : {&suites[static_cast<int>(test.Type())], &all}) {
      ++s->tests;
      s->failures += test.Failed();
      s->skipped += test.Skipped;
      s->time += test.Elapsed;
    }
  }

  write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" + attr("name", "specprobe") +
        counts(all) + ">\n");
  for (int i = 0; i < 3; ++i) {
    const Suite& s = suites[i];
    std::string head = "  <testsuite" + attr("name", s.name) + counts(s);
    if (s.tests == 0) {
      write(head + "/>\n");
      continue;
    }
    write(head + ">\n");
    for (const probekit::Test& test : t.List)
      if (static_cast<int>(test.Type()) == i) write(testcase(test, s.name));
    write("  </testsuite>\n");
  }
  write("</testsuites>\n");
}

std::string formatJUnit(const probekit::Tests& t) {
  std::string out;
  writeJUnit(t, [&](std::string_view piece) { out += piece; });
  return out;
}

}  // namespace specprobe
