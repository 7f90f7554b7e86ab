/*
 * Tests how resolveCommand resolves the command word from a table, and how programName cuts a path
 * down to its last component. Names covers exact names, case folding, unique prefixes and flags
 * set aside before the word. Failures covers words that are ambiguous or unknown.
 */
#include "cmd/specprobe/dispatch.h"

#include <gtest/gtest.h>

namespace specprobe {
namespace {

using Args = std::vector<std::string>;

TEST(ResolveCommand, Names) {
  struct Case {
    Args args;
    std::string command;  // empty: no command given
    Args rest;
  };
  // An exact name wins before prefixes are counted, so "ls" and "cp" resolve to themselves. "t",
  // "h", "m" and "v" are unique prefixes, and "TEST" is lowered before matching.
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
  // Messages quote the lowered word, so "C" is reported as "c". "Tests" is longer than "test", so
  // it is not a prefix of it.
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
  // Only the directories are cut; an ending such as ".exe" stays.
  EXPECT_EQ(programName("tools/specprobe.exe"), "specprobe.exe");
  EXPECT_EQ(programName("/usr/local/bin/specprobe"), "specprobe");
  EXPECT_EQ(programName("./specprobe"), "specprobe");
}

}  // namespace
}  // namespace specprobe
