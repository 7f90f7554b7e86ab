#include "cmd/specprobe/dispatch.h"

#include <gtest/gtest.h>

#include "cmd/specprobe/usage.h"
#include "cmd/specprobe/web_addresses.h"

namespace specprobe {
namespace {

using Args = std::vector<std::string>;

TEST(ResolveCommand, Names) {
  struct Case {
    Args args;
    std::string command;  // empty: no command given
    Args rest;
  };
  const Case cases[] = {
      {{}, "", {}},
      {{""}, "", {}},
      {{"-x"}, "", {"-x"}},
      {{"test"}, "test", {}},
      {{"TEST", "-v"}, "test", {"-v"}},
      {{"t"}, "test", {}},
      {{"te"}, "test", {}},
      {{"tes"}, "test", {}},
      {{"h"}, "help", {}},
      {{"m"}, "matrix", {}},
      {{"MAT", "-json"}, "matrix", {"-json"}},
      {{"v"}, "version", {}},
      {{"li"}, "list", {}},
      {{"ls"}, "ls", {}},
      {{"co"}, "copy", {}},
      {{"cp", "dir"}, "cp", {"dir"}},
      // Flags before the word are put back in front of what follows it.
      {{"-decoder=my-decoder", "test", "-v"}, "test", {"-decoder=my-decoder", "-v"}},
      {{"a=b", "--toml", "ls", "x"}, "ls", {"a=b", "--toml", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::string command;
    Args rest;
    probekit::Error err = resolveCommand(c.args, command, rest);
    ASSERT_FALSE(err) << err.text();
    EXPECT_EQ(command, c.command);
    EXPECT_EQ(rest, c.rest);
  }
}

TEST(ResolveCommand, Failures) {
  struct Case {
    Args args;
    std::string message;
  };
  const Case cases[] = {
      {{"l"}, "ambigious command: \"l\"; matches: \"list\", \"ls\""},
      {{"C"}, "ambigious command: \"c\"; matches: \"copy\", \"cp\""},
      {{"x"}, "unknown command: \"x\""},
      {{"Tests"}, "unknown command: \"tests\""},
      // The value of a flag written without "=" is taken as the command word.
      {{"-decoder", "my-decoder", "test"}, "unknown command: \"my-decoder\""},
  };
  for (const Case& c : cases) {
    std::string command;
    Args rest;
    probekit::Error err = resolveCommand(c.args, command, rest);
    EXPECT_TRUE(err) << ::testing::PrintToString(c.args);
    EXPECT_EQ(err.text(), c.message);
  }
}

TEST(ProgramName, LastPathComponent) {
  EXPECT_EQ(programName("specprobe"), "specprobe");
  EXPECT_EQ(programName("tools/specprobe.exe"), "specprobe.exe");
  EXPECT_EQ(programName("/usr/local/bin/specprobe"), "specprobe");
  EXPECT_EQ(programName("./specprobe"), "specprobe");
}

TEST(HelpTexts, Topics) {
  const auto& texts = helpTexts();
  for (const char* topic : {"", "test", "matrix", "list", "ls", "copy", "cp", "version"})
    EXPECT_TRUE(texts.contains(topic)) << topic;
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
    size_t at = test.find(std::string("\n    ") + flag + " ", pos);
    ASSERT_NE(at, std::string::npos) << flag;
    pos = at + 1;
  }
  EXPECT_NE(test.find(kGlobDocs), std::string::npos);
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
