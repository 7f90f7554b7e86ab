/*
 * Tests parseTestFlags by giving it argument lists and checking either the first error text it
 * returns or the fields it fills in TestSettings and its Runner. parse keeps the settings so they
 * can be inspected, and parseError reduces a call to its message. Most tests are tables of cases
 * that append "-decoder=d" last, so each case lists only what it varies. TempDir gives the -errors
 * and -rerun cases real files to read.
 */
#include "cmd/specprobe/commands/test_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "cmd/specprobe/run/expected_errors.h"

namespace specprobe {
namespace {

using Args = std::vector<std::string>;
using probekit::Error;

// noColor defaults to false, so a case sees colour as wanted unless it passes true.
Error parse(const Args& args, TestSettings& out, bool noColor = false) {
  return parseTestFlags(args, noColor, out);
}

// Each call starts from a default TestSettings. A successful parse gives "(no error)", which no
// expected message equals, so an unexpected success shows up as a readable mismatch.
std::string parseError(const Args& args) {
  TestSettings s;
  Error err = parse(args, s);
  return err ? err.text() : "(no error)";
}

// A scratch directory for expected-errors files, removed afterwards.
class TempDir {
 public:
  TempDir() {
    // mkdtemp rewrites the six X characters in place, so the template must be a writable array,
    // not a string literal.
    char tmpl[] = "/tmp/specprobe-test-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  // Removes the directory and all that was written into it; the path is single-quoted for the
  // shell.
  ~TempDir() { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  // Writes the content in binary mode, so the bytes are exact with no line-end conversion, and
  // returns the full path to pass to -errors or -rerun.
  std::string write(const std::string& name, const std::string& content) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  const std::string& path() const { return dir_; }

 private:
  std::string dir_;
};

TEST(ParseTestFlags, FirstProblemWins) {
  struct Case {
    Args args;
    std::string message;
  };
  // Each case trips one check while every check before it passes, so the text shows which problem
  // wins. {"-script","-json"} reports the -json clash even though -decoder is missing too.
  // {"-decoder","-v"} shows that a following flag is not taken as the decoder's command.
  const Case cases[] = {
      {{"-nope"}, "unknown flag: \"-nope\""},
      {{"-script", "-json"}, "-script does not support -json"},
      {{}, "must have -decoder command"},
      {{"-decoder", "-v"}, "must have -decoder command"},
      {{"-decoder=d", "-timeout", "1"}, "time: missing unit in duration \"1\""},
      {{"-decoder=d", "-timeout=-1s"}, "invalid value for -timeout: \"-1s\" (must be 0 or more)"},
      {{"-decoder=d", "-errors=/nonexistent/e.toml", "pos"},
       "open /nonexistent/e.toml: No such file or directory"},
      {{"-decoder=d", "-errors="}, "open : No such file or directory"},
      {{"-decoder=d", "-errors=/dev/zero"}, "read /dev/zero: file is larger than 1048576 bytes"},
      {{"-decoder=d", "pos"}, "no positional arguments allowed"},
      {{"-decoder=d", "-encoder= \t "}, "-encoder command is empty"},
      {{"-decoder=  "}, "-decoder command is empty"},
      {{"-decoder=d", "-parallel=-1"}, "invalid value for -parallel: -1 (must be 0 or more)"},
      {{"-decoder=d", "-run", "[a-"},
       "invalid glob pattern \"[a-\" in -run: syntax error in pattern"},
      {{"-decoder=d", "-run", "ok", "-skip", "x,[]"},
       "invalid glob pattern \"[]\" in -skip: syntax error in pattern"},
      {{"-decoder=d", "-skip-always", "[z-a]"},
       "invalid glob pattern \"[z-a]\" in -skip-always: syntax error in pattern"},
      {{"-decoder=d", "-color", "Always"}, "invalid value for -color: \"Always\""},
      // A selection of no test is a mistake, not a run that passes.
      {{"-decoder=d", "-run", "valid/bool", "-color", "Always"},
       "-run selects no test of TOML 1.0.0: [\"valid/bool\"]; a pattern matches whole test "
       "names, such as \"valid/bool/bool\", \"invalid/bool/just-t\" or \"encoder/bool/bool\" "
       "(\"valid/bool/*\" selects a directory)"},
      {{"-decoder=d", "-run=", "-toml=1.1"},
       "-run selects no test of TOML 1.1.0: [\"\"]; a pattern matches whole test names, such as "
       "\"valid/bool/bool\", \"invalid/bool/just-t\" or \"encoder/bool/bool\" (\"valid/bool/*\" "
       "selects a directory)"},
      {{"-decoder=d", "-run", "encoder/bool/*,nothing"},
       "-run selects only encoder tests, which need an encoder: [\"encoder/bool/*\" \"nothing\"]"},
      {{"-decoder=d", "-rerun=/nonexistent/r.json"},
       "-rerun: open /nonexistent/r.json: No such file or directory"},
      {{"-decoder=d", "-brief", "-json"}, "-brief does not support -json"},
      {{"-decoder=d", "-brief", "-script"}, "-brief does not support -script"},
      {{"-decoder=d", "-brief", "-diff"}, "-diff does not support -brief"},
  };
  // EXPECT rather than ASSERT, so every case in the table is checked and reported even after one
  // fails.
  for (const Case& c : cases) EXPECT_EQ(parseError(c.args), c.message);
}

// Values reach the Runner in their parsed form: the -decoder string is split on spaces into a
// command vector, -toml=1.1 becomes "1.1.0", -timeout=1m30s becomes 90 seconds and -vv gives
// verbosity 2.
TEST(ParseTestFlags, Runner) {
  TestSettings s;
  ASSERT_FALSE(parse({"-decoder", "my-decoder --strict --x=1", "-encoder=enc", "-toml=1.1",
                      "-parallel=3", "-timeout=1m30s", "-vv", "-skip-must-error", "-json"},
                     s));
  const probekit::Runner& r = s.runner;
  ASSERT_TRUE(r.Decoder);
  EXPECT_EQ(r.Decoder->Cmd(), (Args{"my-decoder", "--strict", "--x=1"}));
  ASSERT_TRUE(r.Encoder);
  EXPECT_EQ(r.Encoder->Cmd(), Args{"enc"});
  EXPECT_EQ(r.Version, "1.1.0");
  EXPECT_TRUE(r.Files);
  EXPECT_EQ(r.Parallel, 3);
  EXPECT_EQ(r.Timeout, std::chrono::seconds(90));
  EXPECT_TRUE(r.SkipMustError);
  EXPECT_FALSE(r.IntAsFloat);
  // Without -errors no map is set at all, which is not the same as the empty map that an empty
  // file gives.
  EXPECT_FALSE(r.Errors.has_value());
  EXPECT_EQ(s.verbosity, 2);
  EXPECT_TRUE(s.json);
  EXPECT_FALSE(s.script);
}

TEST(ParseTestFlags, SelectionOfTests) {
  // The file names that "list" prints name their tests; a selection that
  // holds some test, also with an encoder for encoder tests, runs.
  const struct {
    // The expected RunTests and SkipTests. The endings .toml and .json are cut and the duplicates
    // that result are kept. A pattern such as "nothing" that matches no test is accepted when
    // another -run pattern does.
    Args args;
    Args run;
    Args skip;
  } cases[] = {
      {{"-run", "valid/bool/bool.toml,valid/bool/bool.json", "-skip", "invalid/bool/just-t.toml"},
       {"valid/bool/bool", "valid/bool/bool"},
       {"invalid/bool/just-t"}},
      {{"-run", "encoder/bool/*", "-encoder=e"}, {"encoder/bool/*"}, {}},
      {{"-run", "nothing", "-run", "valid/bool/*"}, {"nothing", "valid/bool/*"}, {}},
  };
  // In every case the first flag is -run, so args[1], printed on failure, is the pattern that
  // tells the cases apart.
  for (const auto& c : cases) {
    TestSettings s;
    Args args = c.args;
    args.push_back("-decoder=d");
    ASSERT_FALSE(parse(args, s)) << args[1];
    EXPECT_EQ(s.runner.RunTests, c.run);
    EXPECT_EQ(s.runner.SkipTests, c.skip);
  }
}

// Only report entries with a non-empty failure are rerun, in report order; valid/array/empty is
// left out. Without -toml the run is TOML 1.0.0, so the same 1.1.0 report is then refused, and the
// message names the -toml value that would match it.
TEST(ParseTestFlags, RerunTakesTheFailedTestsOfAReport) {
  TempDir dir;
  std::string report = dir.write("r.json", R"({"version": "specprobe v2.1.0", "toml": "1.1.0",
      "tests": [{"path": "valid/bool/bool", "failure": "x"},
                {"path": "invalid/bool/just-t", "failure": "y"},
                {"path": "valid/array/empty", "failure": ""}]})");
  TestSettings s;
  ASSERT_FALSE(parse({"-decoder=d", "-toml=1.1", "-rerun", report, "-brief"}, s));
  EXPECT_EQ(s.runner.RunTests, (Args{"valid/bool/bool", "invalid/bool/just-t"}));
  EXPECT_TRUE(s.brief);
  // The version of the run is the one that -toml settles.
  EXPECT_EQ(parseError({"-decoder=d", "-rerun", report}),
            "-rerun " + report +
                ": a report of TOML 1.1.0, not of TOML 1.0.0 (-toml 1.1.0 runs that version)");
}

TEST(ParseTestFlags, FlagsForTheScript) {
  TestSettings s;
  // -v, -json and -toml shape no verdict and are left out. Values given as separate words come
  // back joined with "=", as "-timeout=10s".
  ASSERT_FALSE(parse({"-decoder=d", "-v", "-timeout", "10s", "-run=valid/*,invalid/*",
                      "-int-as-float", "-skip", "a", "-skip=b", "-json", "-toml=1.1"},
                     s));
  // The script runs with -skip-must-err: what this run merely skipped, it
  // leaves out whether it fails or not.
  EXPECT_EQ(s.scriptFlags, (Args{"-timeout=10s", "-int-as-float", "-run=valid/*,invalid/*",
                                 "-skip-always=a", "-skip-always=b"}));
  // Back to defaults, so the second parse is compared from a fresh start.
  s = TestSettings();
  // With -skip-must-err given, -skip stays -skip instead of becoming -skip-always, and
  // -skip-must-err itself is not repeated. The output order is not the order given: -parallel,
  // given first, comes last.
  ASSERT_FALSE(parse({"-decoder=d", "-parallel", "3", "-errors=/dev/null", "-skip=a",
                      "-skip-must-err", "-skip-always=c"},
                     s));
  EXPECT_EQ(s.scriptFlags, (Args{"-errors=/dev/null", "-skip=a", "-skip-always=c", "-parallel=3"}));
}

TEST(ParseTestFlags, Defaults) {
  TestSettings s;
  // With only -decoder set: no encoder, TOML 1.0.0, one worker per available processor, a
  // one-second timeout, no selections and verbosity 0.
  ASSERT_FALSE(parse({"-decoder=d"}, s));
  EXPECT_FALSE(s.runner.Encoder);
  EXPECT_EQ(s.runner.Version, "1.0.0");
  EXPECT_EQ(s.runner.Parallel, availableProcessors());
  EXPECT_EQ(s.runner.Timeout, std::chrono::seconds(1));
  EXPECT_TRUE(s.runner.RunTests.empty());
  EXPECT_TRUE(s.runner.SkipTests.empty());
  EXPECT_EQ(s.verbosity, 0);

  // "0" needs no unit; the runner later reads it as one second.
  ASSERT_FALSE(parse({"-decoder=d", "-timeout", "0"}, s));
  EXPECT_EQ(s.runner.Timeout.count(), 0);
}

TEST(ParseTestFlags, Patterns) {
  struct Case {
    Args args;
    Args run;
    Args skip;
    Args implied = {};  // what a flag skips by itself
  };
  // -run and -skip split on commas and trim the spaces around each piece. Empty pieces, a trailing
  // comma included, are kept as empty patterns. -int-as-float adds valid/integer/long to the
  // implied skips. -skip-always patterns go to the implied list with .toml cut, not to SkipTests.
  const Case cases[] = {
      {{"-run", "valid/string*,invalid/table/*", "-run", "valid/key/empty"},
       {"valid/string*", "invalid/table/*", "valid/key/empty"},
       {}},
      // Each selection holds a test: one that selects none stops the run.
      {{"-run", " a , valid/bool/bool "}, {"a", "valid/bool/bool"}, {}},
      {{"-run=", "-run=valid/bool/bool"}, {"", "valid/bool/bool"}, {}},
      {{"-run", "a,,valid/bool/bool,"}, {"a", "", "valid/bool/bool", ""}, {}},
      {{"-int-as-float", "-skip", "x"}, {}, {"x"}, {"valid/integer/long"}},
      {{"-skip", "x", "-int-as-float", "-skip=y"}, {}, {"x", "y"}, {"valid/integer/long"}},
      {{"-skip-always", "x.toml, y", "-skip=z"}, {}, {"z"}, {"x", "y"}},
  };
  for (const Case& c : cases) {
    Args args = c.args;
    args.push_back("-decoder=d");
    TestSettings s;
    ASSERT_FALSE(parse(args, s)) << ::testing::PrintToString(c.args);
    EXPECT_EQ(s.runner.RunTests, c.run) << ::testing::PrintToString(c.args);
    EXPECT_EQ(s.runner.SkipTests, c.skip) << ::testing::PrintToString(c.args);
    EXPECT_EQ(s.runner.impliedSkipPatterns(), c.implied) << ::testing::PrintToString(c.args);
  }
}

TEST(ParseTestFlags, Colour) {
  // The expected default style comes from a default ColorSettings, so the test does not fix its
  // bytes.
  const std::string defaultStyle = ColorSettings().failureStyle;
  struct Case {
    Args color;
    bool noColor;
    bool on;
    std::string style;
  };
  // Without -color, colour follows noColor. "always" and "yes" turn it on, and "never" and "off"
  // turn it off, whatever noColor says. "bold" and "monochrome" also turn it on and change
  // failureStyle.
  const Case cases[] = {
      {{}, false, true, defaultStyle},
      {{}, true, false, defaultStyle},
      {{"-color", "always"}, true, true, defaultStyle},
      {{"-color=yes"}, true, true, defaultStyle},
      {{"-color=never"}, false, false, defaultStyle},
      {{"-color=off"}, false, false, defaultStyle},
      {{"-color=bold"}, true, true, "\x1b[1m"},
      {{"-color=monochrome"}, false, true, "\x1b[1m"},
  };
  for (const Case& c : cases) {
    Args args = c.color;
    args.push_back("-decoder=d");
    TestSettings s;
    ASSERT_FALSE(parse(args, s, c.noColor));
    EXPECT_EQ(s.color.on, c.on) << ::testing::PrintToString(c.color) << c.noColor;
    EXPECT_EQ(s.color.failureStyle, c.style) << ::testing::PrintToString(c.color);
  }
}

TEST(ParseTestFlags, ErrorsFileByName) {
  TempDir dir;
  const std::string json = R"({"table/equals-sign": "expected", "invalid/x.toml": "y"})";
  const std::string toml = "'table/equals-sign' = 'expected'\n\"invalid/x.toml\" = \"y\"\n";
  // Both encodings hold the same two entries, so every file name must give this map. Keys are kept
  // as written, ".toml" included.
  const ErrorMap want = {{"table/equals-sign", "expected"}, {"invalid/x.toml", "y"}};
  // Only an exact ".json" ending means JSON.
  for (auto [name, content] : std::vector<std::pair<std::string, std::string>>{
           {"e.json", json}, {"e.JSON", toml}, {"e.txt", toml}, {"e", toml}}) {
    TestSettings s;
    Error err = parse({"-decoder=d", "-errors", dir.write(name, content)}, s);
    ASSERT_FALSE(err) << name << ": " << err.text();
    ASSERT_TRUE(s.runner.Errors.has_value());
    EXPECT_EQ(*s.runner.Errors, want) << name;
  }
  // An empty file is an empty map, but the map is there.
  TestSettings s;
  // The file is read as TOML, since its name does not end in ".json".
  ASSERT_FALSE(parse({"-decoder=d", "-errors", dir.write("empty.toml", "")}, s));
  ASSERT_TRUE(s.runner.Errors.has_value());
  EXPECT_TRUE(s.runner.Errors->empty());

  // A directory path fails at reading, not at opening, and the system's message follows the path.
  EXPECT_EQ(parseError({"-decoder=d", "-errors", dir.path()}),
            "read " + dir.path() + ": Is a directory");
}

}  // namespace
}  // namespace specprobe
