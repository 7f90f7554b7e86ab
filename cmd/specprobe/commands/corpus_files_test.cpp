#include "cmd/specprobe/commands/corpus_files.h"

#include <gtest/gtest.h>

namespace specprobe {
namespace {

using Files = std::vector<std::string>;

probekit::Runner runnerWith(const Files& dirs, const Files& files) {
  auto tree = std::make_shared<probekit::FileTree>();
  tree->add(".", {true, "", 0755, 0});
  for (const std::string& d : dirs) tree->add(d, {true, "", 0755, 0});
  for (const std::string& f : files) tree->add(f, {false, "{}", 0644, 0});
  probekit::Runner r;
  r.Files = tree;
  return probekit::NewRunner(r);
}

// Ordered by test name, not by file name: "array" before "array-subtables"
// although "array-subtables.json" sorts before "array.json". The encoder
// mirror is not listed; invalid tests come first.
TEST(GetList, OrderedByTestName) {
  probekit::Runner r = runnerWith(
      {"valid", "valid/array", "encoder", "encoder/array", "invalid"},
      {"valid/array/array.toml", "valid/array/array.json", "valid/array/array-subtables.toml",
       "valid/array/array-subtables.json", "encoder/array/array.toml", "encoder/array/array.json",
       "invalid/a.toml", "invalid/notes.txt"});
  Files files;
  ASSERT_FALSE(getList(r, files));
  EXPECT_EQ(files, (Files{"invalid/a.toml", "valid/array/array.json", "valid/array/array.toml",
                          "valid/array/array-subtables.json", "valid/array/array-subtables.toml"}));
}

TEST(GetList, UnknownVersion) {
  probekit::Runner r = runnerWith({}, {});
  r.Version = "2.0";
  Files files;
  probekit::Error err = getList(r, files);
  ASSERT_TRUE(err);
  EXPECT_NE(err.text().find("unknown version: \"2.0\""), std::string::npos) << err.text();
}

TEST(FormatListJSON, FourSpacesNoHtmlEscapes) {
  EXPECT_EQ(formatListJSON({"a<b>&c.toml", "x\"y.toml"}),
            "[\n    \"a<b>&c.toml\",\n    \"x\\\"y.toml\"\n]\n");
}

}  // namespace
}  // namespace specprobe
