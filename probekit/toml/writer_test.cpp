/*
 * Tests the writer mostly by round trips: a document is read, written and read again, and both
 * trees must have the same description under each version. Other tests pin the exact output for
 * floats and for the layout of tables and arrays of tables. Others check that bytes that are not
 * UTF-8 become U+FFFD and that every ASCII character survives in a key and a string.
 */
#include "probekit/toml/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "probekit/toml/description.h"
#include "probekit/toml/reader.h"

namespace probekit::toml {
namespace {

using enum Version;

// EXPECT_FALSE lets the test go on after a read error, and root is returned even then.
Value readOrFail(std::string_view doc, Version v) {
  Value root;
  const Error e = read(doc, v, root);
  EXPECT_FALSE(e) << e.text() << "\nin:\n" << doc;
  return root;
}

// Reads, writes and reads again: the tree must come back unchanged.
void expectRoundTrip(std::string_view doc, Version v) {
  const Value first = readOrFail(doc, v);
  const std::string written = write(first, v);
  const Value second = readOrFail(written, v);
  EXPECT_EQ(toDescription(second), toDescription(first)) << "written:\n" << written;
}

// The documents cover the int64 limits, special floats, all four date-time kinds with a leap
// second, keys that need quoting, escapes, multi-line strings, implicit and dotted tables, nested
// arrays of tables and mixed arrays.
TEST(TomlWriter, RoundTripsDocuments) {
  const char* docs[] = {
      "",
      "a = 1\nb = -9223372036854775808\nc = 0x7fffffffffffffff",
      "f = [0.1, -0.0, 1e300, 5e-324, 1.7976931348623157e308, inf, -inf, nan, 3.0, 1e22, "
      "123456789.0]",
      "d = [1979-05-27T07:32:00Z, 1979-05-27T00:32:00.999999999-07:00, 1979-05-27T07:32:00+00:00,"
      " 1979-05-27T07:32:00.5, 1979-05-27, 07:32:00.000001, 2016-12-31T23:59:60Z]",
      "\"\" = 1\n\"a.b\" = 2\n\"q\\\"\" = 3\n\"\xC3\xA9\" = 4\n\"sp ace\" = 5\n'\\' = 6\n-_Az09 = "
      "7",
      "s = \"\\\"\\\\\\b\\t\\n\\f\\r\\u0000\\u001F\\u007F \xE2\x82\xAC \xF0\x9F\x98\x80 '''\"",
      "s = '''\nmulti\r\nline \"\"\" \\n'''",
      "[a]\n[b.c]\n[\"d.e\".f]\n[g]\nh.i = {}",
      "[[p]]\nname = 'x'\n[p.sub]\nk = 1\n[[p.items]]\nn = 1\n[[p.items]]\n[[p]]\n[[p.items]]\nn = "
      "2",
      "a = [[1, [2]], [], [{}], [{x = 1, y = [{z = 2}]}], 'mixed', 1.5]",
      "t = {a.b.c = 1, d = {e = [1, {f = 2}]}}\n[u]\nv = {}",
      "[x.y.z]\n[x]\nw = 1\n[[x.arr]]\n[x.arr.t]\nq = true",
  };
  for (const char* doc : docs) {
    for (Version v : {V1_0_0, V1_1_0}) expectRoundTrip(doc, v);
  }
}

// The input uses forms added in TOML 1.1: the \e and \x escapes, times without seconds, and a
// newline in an inline table. The output must still read under 1.0 into the same tree.
TEST(TomlWriter, WritesWhatOnlyTomlOneOneCanReadAsTomlOneZero) {
  const Value tree =
      readOrFail("s = \"\\e\\xff\"\nt = 07:32\nu = {\n a = 1,\n}\nv = 1979-05-27 07:32Z", V1_1_0);
  const std::string written = write(tree, V1_1_0);
  EXPECT_EQ(toDescription(readOrFail(written, V1_0_0)), toDescription(tree)) << written;
}

// Integral floats keep a fraction or an exponent, so they read back as floats, not integers.
TEST(TomlWriter, WritesFloatsAsFloats) {
  const struct {
    double f;
    const char* text;
  } cases[] = {
      {1.0, "x = 1.0\n"},
      {-0.0, "x = -0.0\n"},
      {0.1, "x = 0.1\n"},
      {1e22, "x = 1e+22\n"},
      {std::numeric_limits<double>::infinity(), "x = inf\n"},
      {-std::numeric_limits<double>::infinity(), "x = -inf\n"},
      {std::numeric_limits<double>::quiet_NaN(), "x = nan\n"},
  };
  for (const auto& c : cases) {
    Value root = Value::table();
    root.members()["x"] = Value::floating(c.f);
    EXPECT_EQ(write(root, V1_0_0), c.text);
  }
}

TEST(TomlWriter, WritesTablesAsHeadersAndEmptyArraysOfTablesAsArrays) {
  Value root = Value::table();
  root.members()["z"] = Value::integer(1);
  root.members()["empty"] = Value::table();
  root.members()["none"] = Value::arrayOfTables();
  Value aot = Value::arrayOfTables();
  aot.elements().push_back(Value::table());
  aot.elements().push_back(Value::table());
  aot.elements().back().members()["k"] = Value::boolean(true);
  root.members()["list"] = aot;
  // Map order is empty, list, none, z. The non-sections none and z come first; then [empty] and
  // two [[list]] headers follow, each after a blank line.
  EXPECT_EQ(write(root, V1_0_0), "none = []\nz = 1\n\n[empty]\n\n[[list]]\n\n[[list]]\nk = true\n");
}

TEST(TomlWriter, ReplacesBytesThatAreNotUtf8) {
  Value root = Value::table();
  // FF in the key gives one replacement. C0 never leads and AF is a stray continuation byte, so
  // the value gets two.
  root.members()["bad\xFF"] = Value::string(
      "a\xC0\xAF"
      "b");
  const std::string written = write(root, V1_0_0);
  EXPECT_EQ(written,
            "\"bad\xEF\xBF\xBD\" = \"a\xEF\xBF\xBD\xEF\xBF\xBD"
            "b\"\n");
  readOrFail(written, V1_0_0);
}

TEST(TomlWriter, EscapesEveryControlCharacter) {
  std::string all;
  for (int c = 0; c < 0x80; c++) all += static_cast<char>(c);
  Value root = Value::table();
  root.members()[all] = Value::string(all);
  const Value back = readOrFail(write(root, V1_0_0), V1_0_0);
  // ASSERT stops the test before at() could throw on a missing key.
  ASSERT_EQ(back.members().count(all), 1u);
  EXPECT_EQ(back.members().at(all).asString(), all);
}

}  // namespace
}  // namespace probekit::toml
