/*
 * Builds the help texts from embedded source files. renderHelp turns "**" pairs into terminal bold
 * codes and fills in two placeholders, and helpAsShown strips those codes again when color is off.
 * usageText and helpTexts render each file once, on first call, into function-local statics. The
 * map gives command aliases the same text.
 */
#include "cmd/specprobe/help/help_texts.h"

#include <span>

#include "cmd/specprobe/web_addresses.h"
#include "probekit/embedded_files.h"

namespace specprobe {

// Laid in by the build from help/*.txt.
extern const probekit::EmbeddedFile kHelpFiles[];
extern const size_t kHelpFilesSize;

namespace {

// The terminal escape sequences for bold and for resetting attributes. helpAsShown removes exactly
// these two.
constexpr std::string_view kBoldOn = "\x1b[1m";
constexpr std::string_view kBoldOff = "\x1b[0m";

std::string helpFile(std::string_view name) {
  return renderHelp(probekit::embeddedText(std::span(kHelpFiles, kHelpFilesSize), name));
}

}  // namespace

std::string renderHelp(std::string_view source) {
  std::string out;
  out.reserve(source.size() + 64);
  bool bold = false;
  for (size_t i = 0; i < source.size();) {
    std::string_view rest = source.substr(i);
    // Marks toggle, so "**a** b" makes only a bold. An odd count leaves bold on to the end of the
    // text.
    if (rest.starts_with("**")) {
      out += bold ? kBoldOff : kBoldOn;
      bold = !bold;
      i += 2;
    } else if (rest.starts_with("{{home_page}}")) {
      out += kHomePage;
      i += std::string_view("{{home_page}}").size();
    } else if (rest.starts_with("{{glob_docs}}")) {
      out += kGlobDocs;
      i += std::string_view("{{glob_docs}}").size();
    } else {
      out += source[i++];
    }
  }
  return out;
}

std::string helpAsShown(std::string_view text, bool noColor) {
  std::string out(text);
  if (!noColor) return out;
  for (std::string_view seq : {kBoldOn, kBoldOff})
    for (size_t at = 0; (at = out.find(seq, at)) != std::string::npos;) out.erase(at, seq.size());
  return out;
}

const std::string& usageText() {
  static const std::string text = helpFile("usage.txt");
  return text;
}

const std::map<std::string, std::string>& helpTexts() {
  static const std::map<std::string, std::string> texts = [] {
    std::string list = helpFile("list.txt");
    std::string copy = helpFile("copy.txt");
    return std::map<std::string, std::string>{
        {"", usageText()},
        {"test", helpFile("test.txt")},
        {"matrix", helpFile("matrix.txt")},
        {"fuzz", helpFile("fuzz.txt")},
        {"list", list},
        {"ls", list},
        {"copy", copy},
        {"cp", copy},
        {"version", helpFile("version.txt")},
    };
  }();
  return texts;
}

}  // namespace specprobe
