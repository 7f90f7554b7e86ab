#include "probekit/text/cut_text.h"

#include <gtest/gtest.h>

namespace probekit {
namespace {

TEST(CutText, KeepsShortTextsAndCutsBeforeASequence) {
  struct Case {
    std::string text;
    size_t max;
    std::string want;
  } cases[] = {
      {"abc", 3, "abc"},
      {"abcd", 3, "abc<1>"},
      {"", 0, ""},
      {"a\xC3\xA9z", 2, "a<3>"},               // é would be cut after its first byte
      {"a\xE2\x82\xACz", 3, "a<4>"},           // € likewise, after two bytes
      {"\xF0\x9F\x98\x80z", 3, "<5>"},         // an emoji at the start leaves nothing
      {"\x80\x80\x80\x80\x80", 4, "\x80<4>"},  // stray continuation bytes: at most 3 back
  };
  for (const Case& c : cases) EXPECT_EQ(CutText(c.text, c.max, "<", ">"), c.want) << c.text;
}

}  // namespace
}  // namespace probekit
