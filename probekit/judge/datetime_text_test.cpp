/*
 * Checks the date-time text helpers and how the two judges use them. normaliseDatetime rewrites
 * separators and zone letters, readDatetime accepts a text only in the layout its kind names and
 * fills a TimePoint, and formatTimePoint renders one. The last test judges the same pairs twice,
 * with CompareJSON on tagged JSON and with CompareTOML on values read from TOML, to show the two
 * agree. A fraction cut down to milliseconds or more still matches in both.
 */
#include "probekit/judge/datetime_text.h"

#include <gtest/gtest.h>

#include <string>

#include "probekit/test.h"
#include "probekit/toml/reader.h"

namespace probekit {
namespace {

// Every lower-case t and z and every space is rewritten wherever it stands, not only the separator
// between date and time, so the second text ends up with three T in a row.
TEST(DatetimeText, NormaliserReplacesEachCharacter) {
  EXPECT_EQ(normaliseDatetime("1987-07-05 17:45:00z"), "1987-07-05T17:45:00Z");
  EXPECT_EQ(normaliseDatetime("1987-07-05t17:45:00 t z"), "1987-07-05T17:45:00TTTZ");
}

// The rows pin down each layout's edges: offsets up to +24:60 and only with a colon, one-digit
// hours, fractions of any length after a dot or comma but never empty, real calendar dates (1900
// has no 29 February, 2000 and 2024 do), and no hour 24, minute 60 or second 60; an unknown kind
// is refused outright.
TEST(DatetimeText, Layouts) {
  struct Case {
    const char* kind;
    const char* text;
    bool ok;
  } cases[] = {
      {"datetime", "1979-05-27T07:32:00Z", true},
      {"datetime", "1979-05-27T07:32:00-07:00", true},
      {"datetime", "1979-05-27T07:32:00+24:60", true},  // bounds of the offset
      {"datetime", "1979-05-27T07:32:00+25:00", false},
      {"datetime", "1979-05-27T07:32:00+00:61", false},
      {"datetime", "1979-05-27T07:32:00+0700", false},
      {"datetime", "1979-05-27T07:32:00", false},  // no offset
      {"datetime", "1979-05-27T7:32:00Z", true},   // one-digit hour
      {"datetime", "1979-05-27T07:32:00.123456789123Z", true},
      {"datetime", "1979-05-27T07:32:00,5Z", true},
      {"datetime", "1979-05-27T07:32:00.Z", false},
      {"datetime-local", "1979-05-27T07:32:00", true},
      {"datetime-local", "1979-05-27T07:32:00Z", false},
      {"datetime-local", "1979-05-27T24:00:00", false},
      {"datetime-local", "1979-05-27T23:60:00", false},
      {"datetime-local", "1979-05-27T23:59:60", false},  // no leap seconds
      {"date-local", "2000-02-29", true},
      {"date-local", "2024-02-29", true},
      {"date-local", "1900-02-29", false},
      {"date-local", "2023-02-29", false},
      {"date-local", "2023-04-31", false},
      {"date-local", "2023-13-01", false},
      {"date-local", "2023-00-01", false},
      {"date-local", "2023-1-01", false},
      {"date-local", "02023-01-01", false},
      {"date-local", "2023-01-01 ", false},
      {"time-local", "07:32:00", true},
      {"time-local", "7:32:00", true},
      {"time-local", "007:32:00", false},
      {"time-local", "07:32", false},
      {"time-local", "07:3:00", false},
      {"unknown", "07:32:00", false},
  };
  // A fresh TimePoint per row keeps one row's result from leaking into the next; the streamed text
  // names the failing row.
  for (const Case& c : cases) {
    TimePoint t;
    EXPECT_EQ(readDatetime(c.kind, c.text, t), c.ok) << c.kind << " " << c.text;
  }
}

// Rendering keeps the zone as written: Z shows as UTC while +00:00 shows as +0000, and a fraction
// loses trailing zeros and everything past the ninth digit.
TEST(DatetimeText, InstantsAndRendering) {
  struct Case {
    const char* kind;
    const char* text;
    const char* rendered;
  } cases[] = {
      {"datetime", "1979-05-27T07:32:00Z", "1979-05-27 07:32:00 +0000 UTC"},
      {"datetime", "1979-05-27T00:32:00-07:00", "1979-05-27 00:32:00 -0700 -0700"},
      {"datetime", "1979-05-27T07:32:00+00:00", "1979-05-27 07:32:00 +0000 +0000"},
      {"datetime", "1979-05-27T07:32:00.1234567891Z", "1979-05-27 07:32:00.123456789 +0000 UTC"},
      // Local values are shown without the parts they lack.
      {"datetime-local", "1977-12-21T10:32:00.555", "1977-12-21 10:32:00.555"},
      {"date-local", "0000-02-29", "0000-02-29"},
      {"time-local", "7:32:00,50", "07:32:00.5"},
  };
  for (const Case& c : cases) {
    TimePoint t;
    // ASSERT ends the loop before formatting a TimePoint that was never filled.
    ASSERT_TRUE(readDatetime(c.kind, c.text, t)) << c.text;
    EXPECT_EQ(formatTimePoint(t), c.rendered);
  }

  TimePoint a, b;
  ASSERT_TRUE(readDatetime("datetime", "1979-05-27T07:32:00Z", a));
  ASSERT_TRUE(readDatetime("datetime", "1979-05-27T00:32:00-07:00", b));
  EXPECT_TRUE(a.sameInstant(b));
  // 1979-05-27 is 3433 days after 1970-01-01 (nine years with two leap days give 3287, plus 146
  // days into 1979), and 3433 × 86400 + 7 × 3600 + 32 × 60 = 296638320; the -07:00 text above
  // lands on the same count.
  EXPECT_EQ(a.unixSeconds(), 296638320);
  ASSERT_TRUE(readDatetime("time-local", "17:45:56.6", a));
  ASSERT_TRUE(readDatetime("time-local", "17:45:56.600", b));
  EXPECT_TRUE(a.sameInstant(b));
  // Only nine fraction digits are read, so .6000000009 becomes 600000000 ns, the same as .6.
  ASSERT_TRUE(readDatetime("time-local", "17:45:56.6000000009", b));  // tenth digit cut off
  EXPECT_TRUE(a.sameInstant(b));
  // 600000001 ns is one nanosecond past .6, which is enough to differ.
  ASSERT_TRUE(readDatetime("time-local", "17:45:56.600000001", b));
  EXPECT_FALSE(a.sameInstant(b));
}

// A decoder or encoder may keep fewer digits of a fraction than the test has,
// down to milliseconds, by cutting the rest off; both comparisons agree.
TEST(DatetimeFraction, CutToMillisecondsOrMorePasses) {
  // want is the expected text and have what a decoder or encoder gave; only have may carry the
  // shorter fraction, as the reversed row shows.
  struct {
    const char* kind;
    const char* want;
    const char* have;
    bool passes;
  } cases[] = {
      {"time-local", "00:32:00.999999", "00:32:00.999", true},
      {"time-local", "00:32:00.999999", "00:32:00.99999", true},
      {"time-local", "00:32:00.999999", "00:32:00.999999000", true},
      {"time-local", "00:32:00.123456789", "00:32:00.12345678", true},
      {"time-local", "00:32:00.5", "00:32:00.500", true},
      {"datetime-local", "1979-05-27T00:32:00.999999", "1979-05-27T00:32:00.9990", true},
      {"datetime", "1979-05-27T00:32:00.999999-07:00", "1979-05-27T07:32:00.999Z", true},
      // Rounded, fewer than three digits, or another difference: a failure.
      {"time-local", "00:32:00.999999", "00:32:01.000", false},
      {"time-local", "00:32:00.999999", "00:32:00.99", false},
      {"time-local", "00:32:00.999999", "00:32:00", false},
      {"time-local", "00:32:00.999999", "00:32:00.998", false},
      {"time-local", "00:32:00.999999", "00:33:00.999", false},
      {"time-local", "00:32:00.999", "00:32:00.999999", false},
      {"time-local", "00:32:00.1234", "00:32:00.12", false},
      {"datetime-local", "1979-05-27T00:32:00.999999", "1979-05-28T00:32:00.999", false},
      {"datetime", "1979-05-27T00:32:00.999999-07:00", "1979-05-27T00:32:00.999Z", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.want) + " against " + c.have);
    auto tagged = [&](const char* value) {
      return nlohmann::json{{"a", {{"type", c.kind}, {"value", value}}}};
    };
    // The same pair is judged twice from an empty record: once as tagged JSON through CompareJSON,
    // once as TOML values through CompareTOML.
    probekit::Test decoded = probekit::Test().CompareJSON(tagged(c.want), tagged(c.have));
    toml::Value want, have;
    ASSERT_FALSE(toml::read(std::string("a = ") + c.want, toml::Version::V1_0_0, want));
    ASSERT_FALSE(toml::read(std::string("a = ") + c.have, toml::Version::V1_0_0, have));
    probekit::Test encoded = probekit::Test().CompareTOML(want, have);
    // Each judge words its value report differently, so a failing row checks the start of each
    // message separately.
    if (c.passes) {
      EXPECT_EQ(decoded.Failure, "");
      EXPECT_EQ(encoded.Failure, "");
    } else {
      // The messages of any other difference.
      EXPECT_EQ(decoded.Failure.rfind("Values for key \"a\" don't match:\n", 0), 0u)
          << decoded.Failure;
      EXPECT_EQ(encoded.Failure.rfind("Values for key \"a\" differ:\n", 0), 0u) << encoded.Failure;
    }
  }
  // The report shows both sides through the time rendering, so the decoder's 00:32:01 appears with
  // no fraction.
  EXPECT_EQ(probekit::Test()
                .CompareJSON(
                    nlohmann::json{{"a", {{"type", "time-local"}, {"value", "00:32:00.999999"}}}},
                    nlohmann::json{{"a", {{"type", "time-local"}, {"value", "00:32:01"}}}})
                .Failure,
            "Values for key \"a\" don't match:\n  Expected:     00:32:00.999999\n"
            "  Your decoder: 00:32:01");
}

}  // namespace
}  // namespace probekit
