// The TOML reader under both versions. A document it accepts must survive
// the writer: written out and read again it gives the same tree. Every
// TOML 1.0.0 document must read the same under 1.1.0. The comparisons and
// the JSON description must agree that a tree equals itself. Read with
// integers beyond 64 bits kept, a document reads as without that where it
// reads at all, and what it reads as survives the writer. Ill-formed UTF-8
// replaced by U+FFFD leaves well-formed UTF-8, and well-formed UTF-8 as it
// was.

#include <cmath>
#include <string>

#include "fuzz/fuzz_check.h"
#include "probekit/test.h"
#include "probekit/toml/description.h"
#include "probekit/toml/reader.h"
#include "probekit/toml/utf8.h"
#include "probekit/toml/writer.h"

namespace {

using probekit::Error;
using probekit::Test;
using probekit::toml::Datetime;
using probekit::toml::Kind;
using probekit::toml::Value;
using probekit::toml::Version;

const char* name(Version v) {
  return v == Version::V1_0_0 ? "1.0.0" : "1.1.0";
}

bool sameDatetime(const Datetime& a, const Datetime& b) {
  return a.kind == b.kind && a.year == b.year && a.month == b.month && a.day == b.day &&
         a.hour == b.hour && a.minute == b.minute && a.second == b.second &&
         a.nanosecond == b.nanosecond && a.offsetMinutes == b.offsetMinutes &&
         a.offsetZ == b.offsetZ;
}

// Exact equality of two trees: kinds, names, values and the sign of zero
// alike; any NaN equals any NaN.
bool same(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Table: {
      if (a.members().size() != b.members().size()) return false;
      auto ib = b.members().begin();
      for (const auto& [key, value] : a.members()) {
        if (key != ib->first || !same(value, ib->second)) return false;
        ++ib;
      }
      return true;
    }
    case Kind::ArrayOfTables:
    case Kind::Array:
      if (a.elements().size() != b.elements().size()) return false;
      for (size_t i = 0; i < a.elements().size(); ++i)
        if (!same(a.elements()[i], b.elements()[i])) return false;
      return true;
    case Kind::String:
      return a.asString() == b.asString();
    case Kind::Integer:
      return a.asInteger() == b.asInteger() && a.integerText() == b.integerText();
    case Kind::Float:
      if (std::isnan(a.asFloat())) return std::isnan(b.asFloat());
      return a.asFloat() == b.asFloat() && std::signbit(a.asFloat()) == std::signbit(b.asFloat());
    case Kind::Boolean:
      return a.asBoolean() == b.asBoolean();
    case Kind::Datetime:
      return sameDatetime(a.asDatetime(), b.asDatetime());
  }
  return false;
}

// A comparison of a tree with itself passes unless the tree is too deep for it.
void checkSelfComparison(const Test& r, const char* what) {
  fuzz::check(!r.Failed() || r.Failure.find("nested too deeply") != std::string::npos,
              std::string(what) + " of a tree with itself failed: " + r.Failure);
}

void checkTree(const Value& tree, Version version) {
  const std::string written = probekit::toml::write(tree, version);
  Value back;
  const Error err = probekit::toml::read(written, version, back);
  fuzz::check(!err, std::string("the writer's output does not read back under ") + name(version) +
                        ": " + err.text() + "\nwritten:\n" + written);
  fuzz::check(same(tree, back),
              std::string("the writer's output reads back as another tree under ") + name(version) +
                  "; written:\n" + written);

  checkSelfComparison(Test().CompareTOML(tree, back), "CompareTOML");

  // What the reference decoder prints, and what the reference encoder reads.
  const nlohmann::json description = probekit::toml::toDescription(tree);
  checkSelfComparison(Test().CompareJSON(description, description), "CompareJSON");
  Value fromJSON;
  const Error descErr = probekit::toml::fromDescription(description, fromJSON);
  fuzz::check(!descErr, "the description of a tree does not read back: " + descErr.text());
  checkSelfComparison(Test().CompareTOML(tree, fromJSON), "CompareTOML after the description");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view doc = fuzz::asText(data, size);
  Value v10, v11;
  const bool ok10 = !probekit::toml::read(doc, Version::V1_0_0, v10);
  const bool ok11 = !probekit::toml::read(doc, Version::V1_1_0, v11);
  if (ok10) {
    fuzz::check(ok11, "a TOML 1.0.0 document is refused under 1.1.0");
    fuzz::check(same(v10, v11), "a TOML 1.0.0 document reads differently under 1.1.0");
    checkTree(v10, Version::V1_0_0);
  }
  if (ok11) checkTree(v11, Version::V1_1_0);

  probekit::toml::ReadOptions wideIntegers;
  wideIntegers.wideIntegers = true;
  Value wide;
  if (!probekit::toml::read(doc, Version::V1_1_0, wide, wideIntegers)) {
    if (ok11) fuzz::check(same(v11, wide), "wide integers change a document that reads without");
    const std::string written = probekit::toml::write(wide, Version::V1_1_0);
    Value back;
    const Error err = probekit::toml::read(written, Version::V1_1_0, back, wideIntegers);
    fuzz::check(!err && same(wide, back), "a tree with wide integers does not survive the writer");
  } else {
    fuzz::check(!ok11, "a document that reads is refused with wide integers");
  }

  const std::string replaced = probekit::toml::replaceIllFormedUtf8(doc);
  fuzz::check(probekit::toml::findInvalidUtf8(replaced) == std::string_view::npos,
              "U+FFFD in place of ill-formed UTF-8 leaves ill-formed UTF-8");
  if (probekit::toml::findInvalidUtf8(doc) == std::string_view::npos)
    fuzz::check(replaced == doc, "well-formed UTF-8 changed by the replacement");
  return 0;
}
