/*
 * Checks how FindingFiles turns a finding into corpus files and how IsFindingFileName recognises
 * their names. An invalid document becomes one file under invalid/fuzz holding the document
 * unchanged. A valid decoder finding or an encoder finding becomes two files: the JSON description
 * first, then the TOML.
 */
#include "probekit/search/finding_files.h"

#include <gtest/gtest.h>

#include "probekit/toml/description.h"

namespace probekit::search {
namespace {

// Sets only kind, document and validity; every other field of the finding keeps its default.
Finding decoderFinding(FindingKind kind, std::string doc, bool valid) {
  Finding f;
  f.kind = kind;
  f.document = std::move(doc);
  f.valid = valid;
  return f;
}

TEST(FindingFiles, LaysFindingsOutAsCorpusTests) {
  const toml::Version v = toml::Version::V1_0_0;
  std::vector<FindingFile> files =
      FindingFiles(decoderFinding(FindingKind::AcceptsInvalid, "a = 01\n", false), v);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].path.substr(0, 29), "invalid/fuzz/accepts-invalid-");
  EXPECT_EQ(files[0].data, "a = 01\n");

  files = FindingFiles(decoderFinding(FindingKind::OtherValues, "a = 1e5\n", true), v);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].path.substr(0, 24), "valid/fuzz/other-values-");
  // The description is rendered from the value that was read, not from the literal, so 1e5 appears
  // as "1e+05".
  EXPECT_EQ(files[0].data, "{\n    \"a\": {\"type\": \"float\", \"value\": \"1e+05\"}\n}\n");
  EXPECT_EQ(files[1].data, "a = 1e5\n");
  // Both ".json" and ".toml" are five characters long, so cutting five off each path leaves the
  // stems, which must match.
  EXPECT_EQ(files[0].path.substr(0, files[0].path.size() - 5),
            files[1].path.substr(0, files[1].path.size() - 5));

  // For an encoder finding the document is the description of the tree, and the expected TOML
  // below, t = [1000.0], is the same tree written as TOML.
  Finding enc;
  enc.kind = FindingKind::WritesOtherValues;
  enc.tree = toml::Value::table();
  enc.tree.members().emplace("t", toml::Value::array());
  enc.tree.members()["t"].elements().push_back(toml::Value::floating(1000.0));
  enc.document = toml::toDescription(enc.tree).dump();
  files = FindingFiles(enc, v);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].data,
            "{\n    \"t\": [\n        {\"type\": \"float\", \"value\": \"1000\"}\n    ]\n}\n");
  EXPECT_EQ(files[1].data, "t = [1000.0]\n");
}

// A name depends on the finding's content and kind only.
TEST(FindingFiles, NamesFollowFromTheContent) {
  const toml::Version v = toml::Version::V1_0_0;
  // Returns the path of the first file, the only one for an invalid finding.
  const auto name = [&](FindingKind k, const char* doc) {
    return FindingFiles(decoderFinding(k, doc, false), v)[0].path;
  };
  EXPECT_EQ(name(FindingKind::AcceptsInvalid, "a = 01"),
            name(FindingKind::AcceptsInvalid, "a = 01"));
  EXPECT_NE(name(FindingKind::AcceptsInvalid, "a = 01"),
            name(FindingKind::AcceptsInvalid, "a = 02"));
  // The same content under another kind must get another name, so the kind takes part in the name.
  EXPECT_NE(name(FindingKind::AcceptsInvalid, "a = 01"), name(FindingKind::DecoderFault, "a = 01"));
  const std::string path = name(FindingKind::DecoderFault, "x");
  EXPECT_TRUE(IsFindingFileName(path.substr(path.rfind('/') + 1)));
  // Each of these is expected to be rejected: a wrong extension, too few hex digits, no hash at
  // all, upper-case hex, or an unknown prefix.
  for (const char* other :
       {"accepts-invalid-0123456789abcdef.txt", "accepts-invalid-0123.toml", "bool.toml",
        "other-values-0123456789ABCDEF.json", "x-0123456789abcdef.toml"})
    EXPECT_FALSE(IsFindingFileName(other)) << other;
}

}  // namespace
}  // namespace probekit::search
