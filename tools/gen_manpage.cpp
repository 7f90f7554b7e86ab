// Build-time generator: the man page specprobe(1), made from the program's
// own usage and help texts so that the two never disagree.
//
//   gen_manpage <output.1>
//
// The usage text becomes NAME and DESCRIPTION, each command's help text a
// subsection of COMMANDS. Only the short sections a man page expects beside
// them (synopsis, environment, exit status, reference programs) are written
// here.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "cmd/specprobe/build_info.h"
#include "cmd/specprobe/dispatch.h"
#include "cmd/specprobe/help/help_texts.h"
#include "cmd/specprobe/web_addresses.h"
#include "probekit/toml/utf8.h"
#include "tools/gen_help_model.h"

using helpdoc::Block;
using helpdoc::Document;
using helpdoc::Item;

namespace {

// Text for roff: bold marks become font changes; backslashes, hyphens (so
// that flags copy as plain minus signs) and characters beyond ASCII are
// written as escapes.
std::string roffText(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\x1b') {
      if (s.substr(i).starts_with("\x1b[1m")) out += "\\fB";
      if (s.substr(i).starts_with("\x1b[0m")) out += "\\fR";
      while (i < s.size() && !((s[i] >= 'a' && s[i] <= 'z') || (s[i] >= 'A' && s[i] <= 'Z'))) ++i;
    } else if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      char32_t cp = 0;
      int n = probekit::toml::decodeUtf8(s, i, cp);
      if (n == 0) cp = 0xFFFD;
      i += static_cast<size_t>(std::max(n, 1)) - 1;
      char buf[32];
      std::snprintf(buf, sizeof buf, "\\[u%04lX]", static_cast<unsigned long>(cp));
      out += buf;
    } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
      continue;
    } else {
      out += c;
    }
  }
  return out;
}

// A text line: one starting with "." or "'" would be read as a request.
std::string roffLine(std::string_view s) {
  std::string t = roffText(s);
  if (!t.empty() && (t[0] == '.' || t[0] == '\'')) t = "\\&" + t;
  return t + "\n";
}

void writeBlock(std::string& out, const Block& b, int itemIndent);

void writeList(std::string& out, const Block& list) {
  for (const Item& item : list.items) {
    out += ".TP " + std::to_string(item.indent) + "\n";
    out += "\\fB" + roffText(item.tag) + "\\fR\n";
    for (const std::string& l : item.body[0].lines) out += roffLine(l);
    for (size_t i = 1; i < item.body.size(); ++i) writeBlock(out, item.body[i], item.indent);
  }
}

// itemIndent > 0: the block continues a list item with that indentation.
void writeBlock(std::string& out, const Block& b, int itemIndent) {
  std::string itemPara = ".IP \"\" " + std::to_string(itemIndent) + "\n";
  switch (b.kind) {
    case Block::Kind::Heading:
      out += ".PP\n\\fB" + roffText(b.lines[0]) + "\\fR\n";
      break;
    case Block::Kind::Paragraph:
      out += itemIndent > 0 ? itemPara : ".PP\n";
      for (const std::string& l : b.lines) out += roffLine(l);
      break;
    case Block::Kind::Preformatted:
      out += itemIndent > 0 ? itemPara + ".nf\n" : ".PP\n.RS 4\n.nf\n";
      for (const std::string& l : b.lines) out += roffLine(l);
      out += itemIndent > 0 ? ".fi\n" : ".fi\n.RE\n";
      break;
    case Block::Kind::List:
      if (itemIndent > 0) out += ".RS\n";
      writeList(out, b);
      if (itemIndent > 0) out += ".RE\n";
      break;
  }
}

void writeDocument(std::string& out, const Document& doc) {
  for (const Block& b : doc) writeBlock(out, b, 0);
}

// "specprobe is a tool to verify X." gives "verify X".
std::string nameLine(std::string line) {
  for (std::string_view prefix : {"specprobe is a tool to ", "specprobe is ", "specprobe "}) {
    if (line.starts_with(prefix)) {
      line.erase(0, prefix.size());
      break;
    }
  }
  if (!line.empty() && line.back() == '.') line.pop_back();
  return line;
}

// The usage text without its first line (the name line) and without the home
// page, which SEE ALSO gives.
Document descriptionOf(Document usage, std::string& name) {
  if (usage.empty() || usage[0].kind != Block::Kind::Paragraph) return usage;
  std::vector<std::string>& lines = usage[0].lines;
  name = nameLine(helpdoc::stripEscapes(lines[0]));
  lines.erase(lines.begin());
  std::erase(lines, std::string(specprobe::kHomePage));
  if (lines.empty()) usage.erase(usage.begin());
  return usage;
}

// Commands in the order of the command table, aliases with the same text
// grouped: "list, ls".
std::vector<std::pair<std::string, std::string>> commandSections() {
  const auto& texts = specprobe::helpTexts();
  std::vector<std::pair<std::string, std::string>> sections;  // names, text
  for (const specprobe::Command& c : specprobe::commandTable()) {
    auto it = texts.find(c.name);
    if (it == texts.end()) continue;
    bool grouped = false;
    for (auto& [names, text] : sections) {
      if (text == it->second) {
        names += std::string(", ") + c.name;
        grouped = true;
      }
    }
    if (!grouped) sections.emplace_back(c.name, it->second);
  }
  return sections;
}

std::string manPage() {
  std::string version = specprobe::versionString();
  std::string name = "test TOML decoders and encoders";
  Document description = descriptionOf(helpdoc::parse(specprobe::usageText()), name);

  std::string out;
  out += ".\\\" Generated from the help texts of specprobe by gen_manpage; do not edit.\n";
  out += ".TH SPECPROBE 1 \"\" \"specprobe " + roffText(version) + "\" \"User Commands\"\n";
  out += ".SH NAME\nspecprobe \\- " + roffText(name) + "\n";
  out += ".SH SYNOPSIS\n";
  out += "\\fBspecprobe\\fR \\fIcommand\\fR [\\fIflags\\fR]\n.br\n";
  out += "\\fBspecprobe\\fR \\fIcommand\\fR \\fB\\-h\\fR\n.br\n";
  out += "\\fBspecprobe help\\fR [\\fIcommand\\fR]\n";
  out += ".SH DESCRIPTION\n";
  writeDocument(out, description);

  out += ".SH COMMANDS\n";
  out +=
      ".PP\nA command may be shortened to any prefix that is unique, in any case; "
      "flags may be written with one or two dashes, their values after \\(lq=\\(rq "
      "or as the next argument.\n";
  for (const auto& [names, text] : commandSections()) {
    out += ".SS \"" + roffText(names) + "\"\n";
    writeDocument(out, helpdoc::parse(text));
  }

  out += R"(.SH "REFERENCE DECODER AND ENCODER"
\fBspecprobe\-toml\-decoder\fR [\fB\-toml=\fR\fIversion\fR]
.br
\fBspecprobe\-toml\-encoder\fR [\fB\-toml=\fR\fIversion\fR]
.PP
A decoder and an encoder around specprobe's own TOML reader and writer,
installed beside it. They follow the protocol of the \fBtest\fR command
for TOML 1.0.0 or, with \fB\-toml=1.1.0\fR, TOML 1.1.0. They exit with
status 2 on a usage error.
.PP
.RS 4
.nf
specprobe test \-decoder=specprobe\-toml\-decoder \-encoder=specprobe\-toml\-encoder
.fi
.RE
.SH ENVIRONMENT
.TP
.B NO_COLOR
When set and not empty, the text report of \fBtest\fR has no colour unless
\fB\-color\fR is given, and the help has no bold headings.
.SH "EXIT STATUS"
0 on success; 1 on an error, and when \fBtest\fR found a failing test
(except with \fB\-script\fR, which ends with 0 whatever failed).
.SH "SEE ALSO"
)";
  out += roffText(specprobe::kHomePage) + "\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: gen_manpage <output.1>\n";
    return 2;
  }
  std::ofstream file(argv[1], std::ios::binary);
  file << manPage();
  file.close();
  if (!file) {
    std::cerr << "gen_manpage: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
