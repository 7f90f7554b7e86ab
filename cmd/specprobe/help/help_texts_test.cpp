/*
 * Checks the help texts as they are printed. renderHelp turns bold markup into escape bytes and
 * the two placeholders into web addresses. helpTexts keeps each topic free of markup. The texts
 * keep promises that readers rely on: the order of the test flags, JSON examples that parse, and
 * one wording of "latest". helpAsShown is checked to strip only the bold escapes, and only when no
 * colour is wanted.
 */
#include "cmd/specprobe/help/help_texts.h"

#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "cmd/specprobe/web_addresses.h"

namespace specprobe {
namespace {

TEST(RenderHelp, Markup) {
  struct Case {
    std::string source, printed;
  };
  // The second case shows bold inside a line, twice. The last case shows that an unknown
  // placeholder, an unclosed one, a lone "*" and single braces all pass through unchanged.
  const Case cases[] = {
      {"**Flags:**\n", "\x1b[1mFlags:\x1b[0m\n"},
      {"a **b** c **d**", "a \x1b[1mb\x1b[0m c \x1b[1md\x1b[0m"},
      {"see {{glob_docs}}.", std::string("see ") + kGlobDocs + "."},
      {"{{home_page}}\n", std::string(kHomePage) + "\n"},
      {"{{other}} * {x} {{home_page", "{{other}} * {x} {{home_page"},
  };
  for (const Case& c : cases) EXPECT_EQ(renderHelp(c.source), c.printed) << c.source;
}

TEST(HelpTexts, NoMarkupLeft) {
  for (const auto& [topic, text] : helpTexts()) {
    EXPECT_EQ(text.find("**"), std::string::npos) << topic;
    EXPECT_EQ(text.find("{{"), std::string::npos) << topic;
  }
}

TEST(HelpTexts, Topics) {
  const auto& texts = helpTexts();
  for (const char* topic : {"", "test", "matrix", "fuzz", "list", "ls", "copy", "cp", "version"})
    EXPECT_TRUE(texts.contains(topic)) << topic;
  // Topics match exactly, so a capitalised or shortened topic is no key, and neither is "help"
  // itself. The aliases ls and cp must give the same text as list and copy.
  for (const char* topic : {"help", "Test", "tes"}) EXPECT_FALSE(texts.contains(topic)) << topic;
  EXPECT_EQ(texts.at(""), usageText());
  EXPECT_EQ(texts.at("list"), texts.at("ls"));
  EXPECT_EQ(texts.at("copy"), texts.at("cp"));
}

TEST(HelpTexts, BoldHeadingsWithRealEscapes) {
  for (const char* topic : {"list", "copy", "version"}) {
    const std::string& text = helpTexts().at(topic);
    EXPECT_TRUE(text.starts_with("\n")) << topic;
    EXPECT_NE(text.find("\x1b[1mFlags:\x1b[0m\n"), std::string::npos) << topic;
    // No backslash means each escape became a real byte, with no written "\x1b" left over from the
    // source file.
    EXPECT_EQ(text.find('\\'), std::string::npos) << topic;
  }
  const std::string& test = helpTexts().at("test");
  EXPECT_TRUE(test.starts_with("The \"test\" command runs the test cases.\n"));
  EXPECT_TRUE(test.ends_with("\n"));
  for (const char* heading :
       {"Implementing a decoder:", "Implementing an encoder:", "JSON description", "Flags:"})
    EXPECT_NE(test.find(std::string("\x1b[1m") + heading + "\x1b[0m"), std::string::npos)
        << heading;
}

TEST(HelpTexts, TestFlagsInOrder) {
  const std::string& test = helpTexts().at("test");
  size_t pos = 0;
  for (const char* flag :
       {"-decoder", "-encoder", "-json", "-script", "-toml", "-timeout", "-v", "-run", "-skip",
        "-skip-must-err", "-parallel", "-int-as-float", "-errors", "-color"}) {
    // Each flag must start a line indented four spaces and be followed by a space. The trailing
    // space keeps "-skip " from matching "-skip-must-err". Searching from just past the previous
    // match makes the flags appear in this order.
    size_t at = test.find(std::string("\n    ") + flag + " ", pos);
    ASSERT_NE(at, std::string::npos) << flag;
    pos = at + 1;
  }
  EXPECT_NE(test.find(kGlobDocs), std::string::npos);
}

// Users without a web browser learn the pattern syntax from the help itself.
TEST(HelpTexts, GlobSyntaxExplained) {
  const std::string& test = helpTexts().at("test");
  for (const char* piece : {"[abc]", "[^abc]", "[a-z]", "? matches any one character",
                            "there is no escape\n                   character"})
    EXPECT_NE(test.find(piece), std::string::npos) << piece;
}

// Every command that takes -toml says what "latest" is in the same words.
TEST(HelpTexts, LatestMeansOneThing) {
  for (const char* topic : {"test", "matrix", "fuzz", "list", "copy"}) {
    const std::string& text = helpTexts().at(topic);
    EXPECT_NE(text.find("\"latest\" means 1.0.0"), std::string::npos) << topic;
    EXPECT_NE(text.find("Default: 1.0.0."), std::string::npos) << topic;
    EXPECT_EQ(text.find("latest published"), std::string::npos) << topic;
  }
}

// Readers copy the JSON examples of the help into their programs: every
// indented line that begins with "{" or "[" (with the lines after it, up to
// an empty line, when it continues there) must be JSON.
TEST(HelpTexts, JSONExamplesParse) {
  int examples = 0;
  for (const auto& [topic, text] : helpTexts()) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      size_t start = line.find_first_not_of(' ');
      // Only lines indented at least four spaces whose first non-blank character is "{" or "["
      // start an example, so "  {x}" with two spaces counts as prose.
      if (start == std::string::npos || start < 4 || (line[start] != '{' && line[start] != '['))
        continue;
      std::string example = line;
      // Lines are added until the text parses, the input ends or an empty line comes. A one-line
      // example stops at once; a multi-line object grows a line at a time.
      while (!nlohmann::json::accept(example) && std::getline(lines, line) && !line.empty())
        example += "\n" + line;
      EXPECT_TRUE(nlohmann::json::accept(example)) << "help " << topic << ":\n" << example;
      ++examples;
    }
  }
  EXPECT_GE(examples, 4);  // the worker's request and answers, the JSON description
}

TEST(HelpTexts, NoColourLeavesOutTheBoldEscapes) {
  for (const auto& [topic, text] : helpTexts()) {
    // With colour the text comes back byte for byte; without colour no escape byte may remain in
    // any topic.
    EXPECT_EQ(helpAsShown(text, false), text) << topic;
    std::string plain = helpAsShown(text, true);
    EXPECT_EQ(plain.find('\x1b'), std::string::npos) << topic;
  }
  EXPECT_EQ(helpAsShown(renderHelp("**Flags:**\nx **y** z"), true), "Flags:\nx y z");
}

TEST(UsageText, HomePageOnSecondLine) {
  const std::string& usage = usageText();
  EXPECT_TRUE(usage.starts_with(
      std::string("specprobe is a tool to verify the correctness of TOML parsers and "
                  "writers.\n") +
      kHomePage + "\n\nUse \"specprobe help \u00abcmd\u00bb\""));
  EXPECT_TRUE(usage.ends_with("    version   Show version and exit.\n"));
}

}  // namespace
}  // namespace specprobe
