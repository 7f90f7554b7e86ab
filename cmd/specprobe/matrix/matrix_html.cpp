#include <cstdio>
#include <cstdlib>
#include <span>

#include "cmd/specprobe/matrix/matrix.h"
#include "probekit/embedded_files.h"

namespace specprobe {

// Laid in by the build from matrix/page/: the page's skeleton, style and
// script, kept as the files they are.
extern const probekit::EmbeddedFile kPageFiles[];
extern const size_t kPageFilesSize;

namespace {

// A program may print megabytes; the page keeps the start of each text so
// that a whole-corpus page stays quick to load.
constexpr size_t kMaxPageText = size_t{16} << 10;

// The places in matrix.html where the style, the data and the script go.
constexpr std::string_view kStyleLink = R"(<link rel="stylesheet" href="matrix.css">)";
constexpr std::string_view kDataElement = R"(<script type="application/json" id="matrix-data">)";
constexpr std::string_view kScriptLink = R"(<script src="matrix.js"></script>)";

std::string_view pageFile(std::string_view name) {
  return probekit::embeddedText(std::span(kPageFiles, kPageFilesSize), name);
}

// The page around its data: everything before the data and everything after
// it, with the style and the script put inline.
struct PageFrame {
  std::string head, tail;
};

const PageFrame& pageFrame() {
  static const PageFrame frame = [] {
    std::string_view html = pageFile("matrix.html");
    size_t style = html.find(kStyleLink), data = html.find(kDataElement),
           script = html.find(kScriptLink);
    if (style == std::string_view::npos || data == std::string_view::npos ||
        script == std::string_view::npos || !(style < data && data < script)) {
      std::fprintf(stderr,
                   "specprobe: matrix.html lacks the places of its style, data or script\n");
      std::abort();
    }
    PageFrame f;
    f.head = std::string(html.substr(0, style)) + "<style>\n" +
             std::string(pageFile("matrix.css")) + "</style>";
    size_t afterData = data + kDataElement.size();
    f.head += html.substr(style + kStyleLink.size(), afterData - (style + kStyleLink.size()));
    // The data element is empty in the file; the data goes between its tags.
    f.tail = std::string(html.substr(afterData, script - afterData)) + "<script>\n" +
             std::string(pageFile("matrix.js")) + "</script>" +
             std::string(html.substr(script + kScriptLink.size()));
    return f;
  }();
  return frame;
}

// Inside a script element, "</script" or "<!--" in the data would end it or
// change how it is read; JSON allows escaping these characters in strings,
// and they appear nowhere else.
std::string scriptSafe(std::string_view json) {
  std::string out;
  out.reserve(json.size() + json.size() / 16);
  for (char c : json) {
    if (c == '<')
      out += "\\u003c";
    else if (c == '>')
      out += "\\u003e";
    else if (c == '&')
      out += "\\u0026";
    else
      out += c;
  }
  return out;
}

}  // namespace

// The page is one file: style, script and data inline, nothing fetched. The
// data is the JSON document of -json; the script builds the grid from it and
// puts every text in with textContent, so no text from a program under test
// is ever read as markup.
void writeMatrixHTML(const Matrix& m, const std::vector<std::string>& args,
                     const std::function<void(std::string_view)>& write) {
  const PageFrame& frame = pageFrame();
  write(frame.head);
  writeMatrixJSON(m, args, kMaxPageText, -1,
                  [&](std::string_view piece) { write(scriptSafe(piece)); });
  write(frame.tail);
}

std::string formatMatrixHTML(const Matrix& m, const std::vector<std::string>& args) {
  std::string out;
  writeMatrixHTML(m, args, [&](std::string_view piece) { out += piece; });
  return out;
}

}  // namespace specprobe
