/*
 * Tests parseExpectedErrors on documents it must refuse and on one TOML 1.1.0 escape. Each refused
 * case checks three things: an error comes back, its text contains the expected part, and the map
 * is left empty.
 */
#include "cmd/specprobe/run/expected_errors.h"

#include <gtest/gtest.h>

namespace specprobe {
namespace {

using probekit::Error;

TEST(ExpectedErrors, Refused) {
  struct Case {
    std::string name;
    std::string document;
    std::string messagePart;
  };
  // The run of 100000 '[' is refused at its first event as an array, so no nesting is built. The
  // 1000-byte key shows up cut to its first 200 bytes. The NUL case is built with an explicit
  // length of 20 (10 for the object, then the newline, the NUL and 8 more), so the NUL and the
  // text after it stay in the document.
  const Case cases[] = {
      {"e.json", R"({"a": 1})", "e.json: value of \"a\" is not a string but number"},
      {"e.json", R"({"a": {"b": "c"}})", "value of \"a\" is not a string but object"},
      {"e.json", R"(["a"])", "e.json: not a JSON object but array"},
      {"e.json", R"("a")", "not a JSON object but string"},
      {"e.json", R"({"a": "b"} x)", "e.json: "},
      {"e.json", "{\"a\": ", "e.json: "},
      {"e.json", std::string("{\"a\": \"b\"}\n\0{\"c\": 1}", 20),
       "e.json: parse error at line 2, column 1: syntax error while parsing value - unexpected NUL "
       "byte; expected end of input"},
      {"e.json", std::string(100000, '['), "not a JSON object but array"},
      // Which of two texts a reader keeps is anyone's guess.
      {"e.json", R"({"a": "x", "b": "y", "a": "x"})", "e.json: key \"a\" is given twice"},
      {"e.json", "{\"" + std::string(1000, 'k') + "\": 1}",
       "e.json: value of \"" + std::string(200, 'k') + "\"... (800 more bytes) is not a string"},
      {"e.toml", "a = 1\n", "e.toml: value of \"a\" is not a string but integer"},
      {"e.toml", "[t]\nb = 'x'\n", "value of \"t\" is not a string but table"},
      {"e.toml", "a.b = 'x'\n", "value of \"a\" is not a string but table"},
      {"e.toml", "a = [\n", "e.toml: "},
      {"e.toml", "a = " + std::string(100000, '['), "e.toml: "},
  };
  for (const Case& c : cases) {
    ErrorMap out;
    Error err = parseExpectedErrors(c.name, c.document, out);
    // Only the first 40 bytes are printed, since some documents are 100000 bytes long.
    ASSERT_TRUE(err) << c.document.substr(0, 40);
    EXPECT_NE(err.text().find(c.messagePart), std::string::npos)
        << err.text() << " lacks " << c.messagePart;
    // On any error the map must be cleared. The duplicate-key case has already stored "a" and "b"
    // before the second "a" fails.
    EXPECT_TRUE(out.empty());
  }
}

TEST(ExpectedErrors, TomlOneOneZero) {
  // The file is read as TOML 1.1.0, where "\e" is a valid escape.
  ErrorMap out;
  // The C++ literal holds a backslash and an e, so the TOML text carries the escape \e, which
  // decodes to the byte 0x1b.
  Error err = parseExpectedErrors("e.toml", "a = \"\\e[1m\"\n", out);
  ASSERT_FALSE(err) << err.text();
  EXPECT_EQ(out.at("a"), "\x1b[1m");
}

}  // namespace
}  // namespace specprobe
