/*
 * Checks that formatListJSON indents each path by four spaces and escapes quotes but not HTML
 * characters.
 */
#include "cmd/specprobe/commands/corpus_files.h"

#include <gtest/gtest.h>

namespace specprobe {
namespace {

TEST(FormatListJSON, FourSpacesNoHtmlEscapes) {
  EXPECT_EQ(formatListJSON({"a<b>&c.toml", "x\"y.toml"}),
            "[\n    \"a<b>&c.toml\",\n    \"x\\\"y.toml\"\n]\n");
}

}  // namespace
}  // namespace specprobe
