#include "probekit/process/memory_budget.h"

#include <gtest/gtest.h>

#include "probekit/runner.h"

namespace probekit {
namespace {

TEST(OutputLimit, ShrinksWithParallelWithinItsBounds) {
  constexpr size_t MiB = size_t{1} << 20;
  const struct {
    int64_t parallel;
    size_t limit;
  } cases[] = {{-3, 16 * MiB}, {0, 16 * MiB}, {1, 16 * MiB},  {8, 16 * MiB},  {16, 8 * MiB},
               {32, 4 * MiB},  {64, 2 * MiB}, {512, MiB / 4}, {4096, MiB / 4}};
  for (const auto& c : cases) EXPECT_EQ(OutputLimit(c.parallel), c.limit) << c.parallel;
  // Both streams of every running program together stay within the budget.
  for (int64_t p = 1; p <= 512; ++p)
    EXPECT_LE(2 * static_cast<size_t>(p) * OutputLimit(p), 256 * MiB) << p;
}

TEST(CheckJudgeable, EveryExpectedDocumentOfTheCorpusIsJudgeable) {
  // A right answer is never refused: it is as large as the expected document
  // (here each kind is checked both as JSON and as TOML, and with margin).
  FileTreePtr corpus = TestCases();
  size_t checked = 0;
  Error err = corpus->walk("valid", [&](const std::string& path, const FileTree::Entry& e) {
    if (e.dir) return Error();
    std::string text;
    if (Error readErr = corpus->readFile(path, text)) return readErr;
    bool toml = path.ends_with(".toml");
    std::string tripled = text + "\n" + text + "\n" + text;
    if (Error judged = CheckJudgeable(tripled, toml)) return judged.wrap(path + ": ");
    ++checked;
    return Error();
  });
  EXPECT_FALSE(err) << err.text();
  EXPECT_GT(checked, 400u);
}

TEST(CheckJudgeable, CountsOnlyWhatBuildsValues) {
  std::string brackets(5000, '[');
  const struct {
    std::string text;
    bool toml;
    bool judgeable;
  } cases[] = {
      // Brackets and commas inside JSON strings, escaped quotes included.
      {"[\"" + brackets + "\\\"" + std::string(200000, ',') + "\"]", false, true},
      {"{\"a\": [" + std::string(1000, '[') + std::string(1000, ']') + "]}", false, false},
      {std::string(999, '[') + std::string(999, ']'), false, true},
      // In TOML every structural character counts, also inside strings.
      {"s = \"" + std::string(200000, ',') + "\"", true, false},
      {"x = 1\n", true, true},
  };
  for (const auto& c : cases) {
    Error err = CheckJudgeable(c.text, c.toml);
    EXPECT_EQ(!err, c.judgeable) << c.text.substr(0, 40) << ": " << err.text();
  }
}

}  // namespace
}  // namespace probekit
