#include "cmd/specprobe/help/help_texts.h"

#include <span>

#include "cmd/specprobe/web_addresses.h"
#include "probekit/embedded_files.h"

namespace specprobe {

// Laid in by the build from help/*.txt.
extern const probekit::EmbeddedFile kHelpFiles[];
extern const size_t kHelpFilesSize;

namespace {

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
    if (rest.starts_with("**")) {
      out += bold ? "\x1b[0m" : "\x1b[1m";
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
