#include "probekit/judge/replaced_utf8.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "probekit/runner.h"
#include "probekit/test.h"

namespace probekit {
namespace {

using nlohmann::json;
// Inside a test body, gtest's own Test class shadows the record.
using Record = ::probekit::Test;

// Which invalid tests of TOML 1.1.0 a decoder may read with U+FFFD, and what
// it must then answer. The descriptions were made by another reader: each
// file decoded with Python's bytes.decode("utf-8", "replace") (one U+FFFD
// per maximal subpart), read by tomllib and written as a description. Every
// other invalid test must be rejected.
TEST(ReplacedUtf8, CorpusTestsThatAllowU_FFFD) {
  const std::map<std::string, std::string> allowed = {
      {"invalid/encoding/bad-codepoint", "{}"},
      {"invalid/encoding/bad-utf8-in-comment", "{}"},
      {"invalid/encoding/bad-utf8-in-multiline",
       R"({"bad": {"type": "string", "value": "\ufffd"}})"},
      {"invalid/encoding/bad-utf8-in-multiline-literal",
       R"({"bad": {"type": "string", "value": "\ufffd"}})"},
      {"invalid/encoding/bad-utf8-in-string", R"({"bad": {"type": "string", "value": "\ufffd"}})"},
      {"invalid/encoding/bad-utf8-in-string-literal",
       R"({"bad": {"type": "string", "value": "\ufffd"}})"},
  };
  Runner r;
  r.Version = "1.1.0";
  r = NewRunner(r);
  std::vector<std::string> names;
  ASSERT_FALSE(r.List(names));
  size_t found = 0;
  for (const std::string& name : names) {
    if (!name.starts_with("invalid/")) continue;
    std::string input;
    ASSERT_FALSE(r.Files->readFile(name + ".toml", input)) << name;
    json description;
    const bool replaced = ReplacedUtf8Description(input, description);
    auto want = allowed.find(name);
    if (want == allowed.end()) {
      EXPECT_FALSE(replaced) << name << " reads with U+FFFD as " << description.dump();
      continue;
    }
    ++found;
    ASSERT_TRUE(replaced) << name;
    EXPECT_EQ(description, json::parse(want->second)) << name;
  }
  EXPECT_EQ(found, allowed.size());
}

// Answers every run with the same output and exit 0.
class Answering : public Parser {
 public:
  explicit Answering(std::string output) : output_(std::move(output)) {}
  std::vector<std::string> Cmd() const override { return {"answering"}; }
  RunResult Run(Deadline, std::string_view) const override {
    RunResult r;
    r.pid = 7;
    r.output = output_;
    return r;
  }

 private:
  std::string output_;
};

TEST(ReplacedUtf8, AnInvalidTestJudgedByVersion) {
  FileTree files;
  files.add("invalid/s.toml", {false, "s = \"\xC3\"\n", 0644, 0});
  files.add("invalid/t.toml", {false, "s = \"\xC3\n", 0644, 0});  // unclosed either way
  const std::string replaced = R"({"s": {"type": "string", "value": "\ufffd"}})";
  const std::string kept = "{\"s\": {\"type\": \"string\", \"value\": \"\xC3\"}}";
  const struct {
    const char* path;
    toml::Version version;
    std::string answer;
    const char* failure;  // the start of it; "" for a pass
  } cases[] = {
      {"invalid/s", toml::Version::V1_1_0, replaced, ""},
      {"invalid/s", toml::Version::V1_0_0, replaced,
       "Expected an error, but no error was reported."},
      {"invalid/t", toml::Version::V1_1_0, replaced,
       "Expected an error, but no error was reported."},
      {"invalid/s", toml::Version::V1_1_0, R"({"s": {"type": "string", "value": "?"}})",
       "Expected an error, or the document read with U+FFFD in place of its ill-formed UTF-8 "
       "(TOML 1.1.0 allows either), but the answer is neither:\n  Values for key \"s\" don't "
       "match:"},
      {"invalid/s", toml::Version::V1_1_0, kept, "Expected an error, or the document read with"},
      {"invalid/s", toml::Version::V1_1_0, "{}", "Expected an error, or the document read with"},
  };
  for (const auto& c : cases) {
    Record t;
    t.Path = c.path;
    t.Timeout = std::chrono::seconds(10);
    t.TOMLVersion = c.version;
    Record r = t.Run(Answering(c.answer), files);
    if (*c.failure == '\0') {
      EXPECT_EQ(r.Failure, "") << c.answer;
    } else {
      EXPECT_TRUE(r.Failure.starts_with(c.failure)) << r.Failure;
    }
  }
}

}  // namespace
}  // namespace probekit
