/*
 * Tests StartProblem against scripts written into a scratch directory and files under
 * E2E_DIR/fake, and checks how it searches PATH. It also checks that a Runner whose needed program
 * cannot start fails CheckPrograms and Run with the same text and lists no test. The Programs
 * fixture gives each test a fresh directory, and PathSetting sets PATH for one scope.
 */
#include "probekit/process/start_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "probekit/process/parser.h"
#include "probekit/runner.h"

namespace probekit {
namespace {

// A scratch directory of small programs, removed afterwards.
class Programs : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "/specprobe-start-XXXXXX";
    // mkdtemp fills in the XXXXXX in place and returns that same buffer.
    dir_ = mkdtemp(tmpl.data());
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string write(const std::string& name, const std::string& text, mode_t mode) {
    std::string path = dir_ + "/" + name;
    // The chmod comes after the file is written, so the mode is exactly the one asked for,
    // whatever the umask.
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
    return path;
  }

  std::string dir_;
};

// Sets PATH for one scope.
class PathSetting {
 public:
  explicit PathSetting(const std::string& path) {
    const char* old = std::getenv("PATH");
    old_ = old ? old : "";
    setenv("PATH", path.c_str(), 1);
  }
  // PATH is set back when the scope ends, so later tests see the PATH from before.
  ~PathSetting() { setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

TEST_F(Programs, ProblemsThatExecWouldMeet) {
  std::string fake = std::string(E2E_DIR) + "/fake/";
  const struct {
    std::string program;
    std::string problem;  // "" when it may start
  } cases[] = {
      {fake + "respond.sh", ""},
      {"sh", ""},
      {write("args", "#! /bin/sh -e\nexit 0\n", 0755), ""},
      {write("plain", "exit 0\n", 0755), ""},  // no "#!" line: left to the start
      {"/nonexistent/decoder", "no such file or directory"},
      {"./specprobe-no-such-decoder", "no such file or directory"},
      {"specprobe-no-such-decoder", "executable file not found in $PATH"},
      {fake, "is a directory"},
      {write("not-executable.sh", "#!/bin/sh\n", 0644), "permission denied"},
      {write("typo.mjs", "#!/usr/bin/nodee\n", 0755),
       "bad interpreter \"/usr/bin/nodee\": no such file or directory"},
      {write("text-as-interpreter", "#!" + dir_ + "/not-executable.sh --x\n", 0755),
       "bad interpreter \"" + dir_ + "/not-executable.sh\": permission denied"},
  };
  for (const auto& c : cases) {
    Error err = StartProblem(c.program);
    EXPECT_EQ(err.text(), c.problem) << c.program;
    // Whether the Error is set must agree with whether its text is empty.
    EXPECT_EQ(static_cast<bool>(err), !c.problem.empty()) << c.program;
  }
}

TEST_F(Programs, SearchOfThePathGoesPastWhatCannotRun) {
  ::mkdir((dir_ + "/a").c_str(), 0755);
  ::mkdir((dir_ + "/b").c_str(), 0755);
  // a/my-decoder comes first on PATH but cannot be executed. The search goes on to b, which is
  // empty, so a's reason is reported.
  write("a/my-decoder", "#!/bin/sh\n", 0644);
  PathSetting path(dir_ + "/a:" + dir_ + "/b");
  EXPECT_EQ(StartProblem("my-decoder").text(), "permission denied");
  // Once b holds an executable copy, the search succeeds past a.
  write("b/my-decoder", "#!/bin/sh\n", 0755);
  EXPECT_FALSE(StartProblem("my-decoder"));
  EXPECT_EQ(StartProblem("other").text(), "executable file not found in $PATH");
}

TEST_F(Programs, RunStopsBeforeAnyTestWhenAProgramCannotStart) {
  // A corpus of entries only, with none of the files holding any text. What is tested is which
  // directories the run and skip filters select.
  auto corpus = std::make_shared<FileTree>();
  for (const char* d : {".", "valid", "invalid", "encoder"}) corpus->add(d, {true, "", 0755, 0});
  for (const char* f :
       {"valid/a.toml", "valid/a.json", "encoder/a.toml", "encoder/a.json", "invalid/b.toml"})
    corpus->add(f, {false, "", 0644, 0});
  const std::string missing = dir_ + "/missing";
  const std::string good = std::string(E2E_DIR) + "/fake/respond.sh";
  const struct {
    std::string decoder, encoder;
    std::vector<std::string> run, skip;
    std::string error;  // "" when the run goes ahead
  } cases[] = {
      {missing,
       "",
       {},
       {},
       "cannot start the decoder \"" + missing + "\": no such file or directory"},
      {good,
       missing,
       {},
       {},
       "cannot start the encoder \"" + missing + "\": no such file or directory"},
      // Quotes are taken literally, and the likely cause of the failure.
      {"'" + missing,
       "",
       {},
       {},
       "cannot start the decoder \"'" + missing +
           "\": no such file or directory (quotes in -decoder are not interpreted: the command is "
           "split at white space; put a command that needs quoting in a small wrapper script)"},
      // A program that no selected test needs is not looked at.
      {missing, good, {"encoder/*"}, {}, ""},
      {good, missing, {"valid/*"}, {}, ""},
      {missing, "", {}, {"valid/*", "invalid/*"}, ""},
  };
  for (const auto& c : cases) {
    Runner r;
    r.Files = corpus;
    r.Version = "1.0.0";
    r.Decoder = std::make_shared<CommandParser>(std::vector<std::string>{c.decoder});
    if (!c.encoder.empty())
      r.Encoder = std::make_shared<CommandParser>(std::vector<std::string>{c.encoder});
    r.RunTests = c.run;
    r.SkipTests = c.skip;
    // NewRunner builds the runner that CheckPrograms and Run are called on.
    r = NewRunner(r);
    EXPECT_EQ(r.CheckPrograms().text(), c.error);
    Tests out;
    Error err = r.Run(out);
    EXPECT_EQ(err.text(), c.error);
    // A failed check stops the run before any test is listed.
    if (err) {
      EXPECT_TRUE(out.List.empty());
    }
  }
}

}  // namespace
}  // namespace probekit
