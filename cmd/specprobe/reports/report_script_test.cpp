/*
 * Tests formatScript, which writes a bash script that runs specprobe with a decoder, an optional
 * encoder, repeated flags and a skip list of known failures. The first tests check the text alone.
 * The ScriptRun fixture writes the script into a scratch directory and runs it under bash with an
 * emptied environment. It puts fake specprobe programs in the places the script searches, so the
 * label and arguments each fake prints show which one was found and exactly what it received.
 */
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "cmd/specprobe/reports/records_for_tests.h"
#include "cmd/specprobe/reports/reports.h"

namespace specprobe {
namespace {

namespace fs = std::filesystem;

using testing_records::namedRunner;

using testing_records::record;

// A failing record with TimedOut set; formatScript marks its skip line with a "# timed out"
// comment instead of treating it as a wrong answer.
probekit::Test timedOut(std::string path) {
  probekit::Test t = record(std::move(path), "command timed out after 1s");
  t.TimedOut = true;
  return t;
}

// The lines from the one starting with first up to and including the one
// equal to last.
std::string between(const std::string& script, const std::string& first, const std::string& last) {
  // Searching for "\n" + first makes the match start a line; start points at that newline, hence
  // start + 1 below.
  size_t start = script.find("\n" + first);
  if (start == std::string::npos) return "";
  // Requiring "\n" + last + "\n" makes last a whole line; the search begins past start so it
  // cannot match the first line's own newline.
  size_t end = script.find("\n" + last + "\n", start + 1);
  if (end == std::string::npos) return "";
  // The length runs through last and its newline: for "a\nskip=(\n)\n", start is 1, end is 8, and
  // the length is 8 + 1 + 1 - 1 = 9, giving "skip=(\n)\n". A missing first or last gives "" above.
  return script.substr(start + 1, end + last.size() + 1 - start);
}

// Failures are grouped by the first path segment under a heading; passing and skipped records get
// no skip line.
TEST(Script, SkipListOfFailures) {
  probekit::Tests tests;
  tests.List = {record("valid/bool/bool", "bad"), record("valid/pass"),
                record("valid/skipped", "", true), record("invalid/integer/leading-us", "bad"),
                timedOut("invalid/key/dot")};
  std::string script = formatScript(namedRunner({"my-decoder"}), tests);
  // A time-out is told from a wrong answer.
  EXPECT_EQ(between(script, "skip=(", ")"),
            "skip=(\n"
            "\t# Failing \"valid\" tests\n"
            "\t-skip 'valid/bool/bool'\n"
            "\n"
            "\t# Failing \"invalid\" tests\n"
            "\t-skip 'invalid/integer/leading-us'\n"
            "\t-skip 'invalid/key/dot' # timed out\n"
            ")\n");

  // Given an encoder, encoder failures form their own group, placed before the invalid group.
  tests.List.push_back(record("encoder/array/bool", "bad"));
  script = formatScript(namedRunner({"my-decoder"}, {"my-enc"}), tests);
  EXPECT_NE(script.find("\n\t# Failing \"encoder\" tests\n\t-skip 'encoder/array/bool'\n\n\t# "
                        "Failing \"invalid\" tests\n"),
            std::string::npos)
      << script;
}

// With nothing failed the skip array is empty; with no encoder the encoder line is blank with a
// comment, and the decoder words are joined by spaces.
TEST(Script, WholeTextWithoutFailuresOrEncoder) {
  probekit::Tests tests;
  tests.List = {record("valid/pass"), record("invalid/skipped", "", true)};
  std::string script = formatScript(namedRunner({"my-decoder", "-x"}), tests);

  const std::string head =
      "#!/usr/bin/env bash\n"
      "# Also compatible with zsh, but not POSIX sh.\n"
      "#\n"
      "# Run the specprobe compliance tests: https://specprobe.dev\n"
      "\n"
      "# Decoder and encoder commands; leave encoder blank if writing TOML isn't supported.\n"
      "decoder=\"my-decoder -x\"\n"
      "\n"
      "encoder=  # No encoder tests\n"
      "\n"
      "# Version of the TOML specification to test.\n"
      "toml=1.0.0\n"
      "\n"
      "# Skip known failures.\n"
      "skip=()\n"
      "\n"
      "# Find specprobe\n";
  const std::string tail =
      "\n"
      "# Run specprobe\n"
      "\"$tt\" test -toml=\"$toml\" -skip-must-err ${skip[@]} -decoder=\"$decoder\" "
      "-encoder=\"${encoder:-}\" \"$@\"\n";
  // Head and tail are compared as prefix and suffix; the search code between them is checked by
  // running it in ScriptRun.
  EXPECT_EQ(script.substr(0, head.size()), head);
  // Keeps substr below from throwing when the script is shorter than the tail.
  ASSERT_GE(script.size(), tail.size());
  EXPECT_EQ(script.substr(script.size() - tail.size()), tail);

  // With an encoder, its line directly follows the decoder line, with no blank line between them.
  script = formatScript(namedRunner({"my-decoder", "-x"}, {"my-enc", "-y"}), tests);
  EXPECT_NE(script.find("\ndecoder=\"my-decoder -x\"\nencoder=\"my-enc -y\"\n\n# Version"),
            std::string::npos);
}

// Runs the script with bash in a scratch directory that holds fake specprobe
// programs; each fake prints where it was found and its arguments.
class ScriptRun : public testing::Test {
 protected:
  // mkdtemp rewrites the X's in place, so tmpl then holds the real path. work is the script's
  // current directory, home its HOME, and emptybin a PATH with nothing in it.
  void SetUp() override {
    char tmpl[] = "/tmp/specprobe-script-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ / "work");
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "emptybin");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The fake prints its label, then each argument on its own line; the label sits inside single
  // quotes, so it must hold none. owner_all makes it executable.
  void fake(const fs::path& rel, const std::string& label) {
    fs::path p = dir_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\nprintf '%s\\n' '" << label << "' \"$@\"\n";
    fs::permissions(p, fs::perms::owner_all);
  }

  // A system-wide copy could be found instead of the fakes, so tests that depend on the search
  // skip when one exists.
  static bool installedCopyExists() {
    return fs::exists("/usr/local/bin/specprobe") || fs::exists("/usr/bin/specprobe");
  }

  // Exit status, with standard output and standard error in out and err.
  // VIRTUAL_ENV is set to virtualEnv below the scratch directory, when given.
  int run(const std::string& script, const std::string& path, const std::string& args,
          std::string& out, std::string& err, const std::string& virtualEnv = "") {
    // The script is rewritten on every call, so one fixture can run different scripts.
    std::ofstream(dir_ / "script.sh") << script;
    std::string venv =
        virtualEnv.empty() ? "" : "VIRTUAL_ENV='" + (dir_ / virtualEnv).string() + "' ";
    // env -i clears the environment, so only HOME, PATH and the optional VIRTUAL_ENV reach the
    // script. args is pasted unquoted into the shell command, so the caller quotes it as the shell
    // should split it.
    std::string cmd = "cd '" + (dir_ / "work").string() + "' && /usr/bin/env -i HOME='" +
                      (dir_ / "home").string() + "' PATH='" + path + "' " + venv +
                      "/bin/bash ../script.sh " + args + " >../out 2>../err";
    int status = std::system(cmd.c_str());
    out = slurp(dir_ / "out");
    err = slurp(dir_ / "err");
    // A run killed by a signal yields -1 rather than an exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static std::string slurp(const fs::path& p) {
    std::stringstream ss;
    ss << std::ifstream(p).rdbuf();
    return ss.str();
  }

  fs::path dir_;
};

// The fake in work is found as ./specprobe. One output line per argument shows that the decoder
// arrives as one argument with its shell characters literal, and that "two words" passed through
// "$@" stays one argument.
TEST_F(ScriptRun, PassesSkipListAndArguments) {
  fake("work/specprobe", "cwd");
  probekit::Tests tests;
  tests.List = {record("valid/bool/bool", "bad"), timedOut("invalid/key/dot")};
  // Characters the shell would expand inside double quotes stay as written;
  // the mark of a time-out is a comment.
  std::string script =
      formatScript(namedRunner({"my-decoder", "$HOME", "`x`", "\"q\"", "a\\b"}), tests);

  std::string out, err;
  ASSERT_EQ(run(script, (dir_ / "emptybin").string(), "-v 'two words'", out, err), 0) << err;
  EXPECT_EQ(out,
            "cwd\n"
            "test\n"
            "-toml=1.0.0\n"
            "-skip-must-err\n"
            "-skip\n"
            "valid/bool/bool\n"
            "-skip\n"
            "invalid/key/dot\n"
            "-decoder=my-decoder $HOME `x` \"q\" a\\b\n"
            "-encoder=\n"
            "-v\n"
            "two words\n");
}

// The flags go into their own array between toml and skip. Values are single-quoted, an embedded
// quote becomes '\'', and a flag with no value stays bare.
TEST_F(ScriptRun, RepeatsTheFlagsThatShapeVerdicts) {
  fake("work/specprobe", "cwd");
  probekit::Tests tests;
  tests.List = {record("valid/bool/bool", "bad")};
  const std::vector<std::string> flags = {"-timeout=10s", "-int-as-float",
                                          "-errors=my errors/it's $HOME.toml", "-run=valid/*",
                                          "-parallel=2"};
  std::string script = formatScript(namedRunner({"dec"}), tests, flags);
  EXPECT_NE(script.find("\ntoml=1.0.0\n"
                        "\n"
                        "# Flags of the run that listed these failures.\n"
                        "flags=(\n"
                        "\t-timeout='10s'\n"
                        "\t-int-as-float\n"
                        "\t-errors='my errors/it'\\''s $HOME.toml'\n"
                        "\t-run='valid/*'\n"
                        "\t-parallel='2'\n"
                        ")\n"
                        "\n# Skip known failures.\n"),
            std::string::npos)
      << script;

  // Each flag arrives as one argument, exactly as it was given.
  std::string out, err;
  // The run shows the flags placed after -toml and before -skip-must-err.
  ASSERT_EQ(run(script, (dir_ / "emptybin").string(), "", out, err), 0) << err;
  EXPECT_EQ(out,
            "cwd\n"
            "test\n"
            "-toml=1.0.0\n"
            "-timeout=10s\n"
            "-int-as-float\n"
            "-errors=my errors/it's $HOME.toml\n"
            "-run=valid/*\n"
            "-parallel=2\n"
            "-skip-must-err\n"
            "-skip\n"
            "valid/bool/bool\n"
            "-decoder=dec\n"
            "-encoder=\n");
}

// Each case puts the expected winner next to a fake in the place searched after it, so finding the
// winner proves the order. The last case, ./build, stands alone. PATH is dir_/bin here.
TEST_F(ScriptRun, SearchOrder) {
  std::string script = formatScript(namedRunner({"dec"}, {"enc"}), probekit::Tests{});
  if (installedCopyExists()) GTEST_SKIP() << "an installed specprobe would be found first";

  struct Case {
    std::vector<std::pair<std::string, std::string>> fakes;  // path, label
    bool cwdIsDirectory;
    std::string found;
    std::string virtualEnv = "";
  };
  const Case cases[] = {
      {{{"work/specprobe", "cwd"}, {"bin/specprobe", "path"}}, false, "cwd"},
      {{{"bin/specprobe", "path"}, {"work/node_modules/.bin/specprobe", "npm"}}, true, "path"},
      // The places of a project's npm and pip installs, before those of the system.
      {{{"work/node_modules/.bin/specprobe", "npm"}, {"venv/bin/specprobe", "venv"}},
       true,
       "npm",
       "venv"},
      {{{"venv/bin/specprobe", "venv"}, {"work/.venv/bin/specprobe", ".venv"}},
       true,
       "venv",
       "venv"},
      {{{"work/.venv/bin/specprobe", ".venv"}, {"home/.local/bin/specprobe", "home"}},
       true,
       ".venv"},
      {{{"home/.local/bin/specprobe", "home"}, {"work/build/specprobe", "build"}}, true, "home"},
      {{{"work/build/specprobe", "build"}}, true, "build"},
  };
  // Everything is rebuilt per case so no fake from an earlier case can be found.
  for (const Case& c : cases) {
    fs::remove_all(dir_ / "work");
    fs::remove_all(dir_ / "home");
    fs::remove_all(dir_ / "bin");
    fs::remove_all(dir_ / "venv");
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "bin");
    // A directory named work/specprobe must be passed over, so the script has to test for a file
    // and not mere existence. create_directories also makes work itself.
    if (c.cwdIsDirectory) fs::create_directories(dir_ / "work/specprobe");
    fs::create_directories(dir_ / "work");
    for (const auto& [path, label] : c.fakes) fake(path, label);

    std::string out, err;
    // virtualEnv is relative to dir_, so "venv" points VIRTUAL_ENV at dir_/venv.
    ASSERT_EQ(run(script, (dir_ / "bin").string(), "", out, err, c.virtualEnv), 0)
        << c.found << ": " << err;
    // Empty Tests give no skip arguments.
    EXPECT_EQ(out, c.found + "\ntest\n-toml=1.0.0\n-skip-must-err\n-decoder=dec\n-encoder=enc\n");
  }
}

// When nothing is found the script exits 1, prints nothing on standard output, and its error names
// every place searched and the ways to install.
TEST_F(ScriptRun, NotFound) {
  std::string script = formatScript(namedRunner({"dec"}), probekit::Tests{});
  if (installedCopyExists()) GTEST_SKIP() << "an installed specprobe would be found";
  fs::create_directories(dir_ / "work/specprobe");  // a directory is not the program

  std::string out, err;
  EXPECT_EQ(run(script, (dir_ / "emptybin").string(), "", out, err), 1);
  EXPECT_EQ(out, "");
  // The home entry is the expanded path, while $PATH and $VIRTUAL_ENV must appear as written.
  for (const std::string& part :
       {std::string("./specprobe"), std::string("$PATH"), std::string("/usr/local/bin"),
        (dir_ / "home/.local/bin").string(), std::string("./build"),
        std::string("./node_modules/.bin"), std::string("$VIRTUAL_ENV/bin"),
        std::string("./.venv/bin"), std::string("npm install --save-dev specprobe"),
        std::string("npx specprobe"), std::string("pip install specprobe"),
        std::string("cmake -B build && cmake --build build"),
        std::string("https://specprobe.dev")}) {
    EXPECT_NE(err.find(part), std::string::npos) << part << " not in: " << err;
  }
}

}  // namespace
}  // namespace specprobe
