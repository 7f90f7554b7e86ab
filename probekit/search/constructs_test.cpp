/*
 * Checks that DocumentConstructs and TreeConstructs set the expected bits by comparing construct
 * names, so a failing case shows its constructs by name. It also checks Explains against real
 * documents.
 */
#include "probekit/search/constructs.h"

#include <gtest/gtest.h>

#include "probekit/toml/reader.h"

namespace probekit::search {
namespace {

using enum toml::Version;

// Expected names follow enumerator order, not the order the constructs take in the document.
TEST(DocumentConstructs, NamesWhatADocumentUses) {
  struct Case {
    const char* doc;
    const char* names;
  };
  const Case cases[] = {
      {"", ""},
      {"a = 1", "bare key, decimal integer"},
      {"\"a b\" = 'x'", "quoted key, literal string"},
      // A date-time holds a date and a time.
      {"[t]\nx.y = 1979-05-27T07:32:00Z # c",
       "table header, bare key, dotted key, offset date-time, local date-time, local date, local "
       "time, comment"},
      {"a = 1979-05-27 07:32:00.5",
       "bare key, local date-time, local date, local time, fractional seconds, space between date "
       "and time"},
      {"a = [[], {}]\r\n",
       "bare key, inline table, empty inline table, array, empty array, nested array, CRLF"},
      {"a = \"\\u00e9\\n\"", "bare key, basic string, escape, \\u escape"},
      {"a = 0x_1", "bare key, malformed number"},
      {"[[t]]\nb = -inf", "array-of-tables header, bare key, minus sign, inf"},
  };
  // Every case is read as V1_0_0, and the failing document is printed after the mismatch.
  for (const Case& c : cases)
    EXPECT_EQ(DocumentConstructNames(DocumentConstructs(c.doc, V1_0_0)), c.names) << c.doc;
}

// A finding explains the documents that use all of its constructs, and no
// other.
TEST(DocumentConstructs, ExplainDocumentsThatUseThemAll) {
  // finding keeps bare key and all four date-time bits; ToExplain is not applied.
  const Constructs finding = DocumentConstructs("a = 2000-01-01T00:00:00Z", V1_0_0);
  // This document adds a header, an array, an integer and a numeric offset, but holds every bit of
  // finding.
  EXPECT_TRUE(
      Explains(finding, DocumentConstructs("[t]\nx = [1, 1979-05-27T07:32:00+01:00]", V1_0_0)));
  // A local date-time lacks the offset date-time bit, so it is not explained.
  EXPECT_FALSE(Explains(finding, DocumentConstructs("x = 1979-05-27T07:32:00", V1_0_0)));
  // An empty set explains any document.
  EXPECT_TRUE(Explains(0, DocumentConstructs("x = 1", V1_0_0)));
}

TEST(TreeConstructs, NamesWhatATreeUses) {
  toml::Value tree = toml::Value::table();
  tree.members()["a b"] = toml::Value::floating(1000.0);
  toml::Value list = toml::Value::array();
  list.elements().push_back(toml::Value::string("x\ny"));
  tree.members()["l"] = list;
  // The root adds no table bit. "a b" needs quotes, 1000.0 is an integral float, and "x\ny" adds
  // string and newline.
  EXPECT_EQ(TreeConstructNames(TreeConstructs(tree)),
            "array, key that needs quotes, string, newline in a string, float, integral float");
}

}  // namespace
}  // namespace probekit::search
