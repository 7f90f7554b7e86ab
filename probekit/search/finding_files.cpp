/*
 * Turns a finding into corpus test files named by its kind and a hash of kind and document, and
 * recognises such names again. A decoder finding on an invalid document gives one .toml file. The
 * other findings give a .json description plus a .toml: for encoder kinds the .toml comes from our
 * writer, for the rest the description comes from reading the document. CorpusJSON lays
 * descriptions out with the corpus's indentation.
 */
#include "probekit/search/finding_files.h"

#include <cstdio>

#include "probekit/toml/description.h"
#include "probekit/toml/writer.h"

namespace probekit::search {

namespace {

uint64_t fnv1a(std::string_view s) {
  uint64_t h = 0xCBF29CE484222325ULL;
  // Each byte in turn is xored in and then multiplied, wrapping mod 2^64, so the same kind and
  // document always give the same name.
  for (unsigned char c : s) h = (h ^ c) * 0x100000001B3ULL;
  return h;
}

const FindingKind kKinds[] = {FindingKind::AcceptsInvalid, FindingKind::RejectsValid,
                              FindingKind::OtherValues,    FindingKind::DecoderFault,
                              FindingKind::WritesInvalid,  FindingKind::WritesOtherValues,
                              FindingKind::Refuses,        FindingKind::EncoderFault};

bool isTagged(const nlohmann::json& j) {
  return j.is_object() && j.size() == 2 && j.contains("type") && j.contains("value");
}

void layOut(const nlohmann::json& j, int depth, std::string& out) {
  // Members sit four spaces deeper than the bracket that closes them: at depth 0 they are indented
  // 4 and the closing bracket not at all.
  const std::string indent(4 * (depth + 1), ' ');
  const std::string close(4 * depth, ' ');
  auto dump = [](const nlohmann::json& v) {
    // Compact output; invalid UTF-8 in a string is replaced instead of throwing.
    return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  if (isTagged(j)) {
    out += "{\"type\": " + dump(j["type"]) + ", \"value\": " + dump(j["value"]) + "}";
    return;
  }
  // Scalars and empty containers go on one line, as tagged values do above.
  if ((!j.is_object() && !j.is_array()) || j.empty()) {
    out += dump(j);
    return;
  }
  const bool object = j.is_object();
  out += object ? "{\n" : "[\n";
  size_t i = 0;
  for (auto it = j.begin(); it != j.end(); ++it, ++i) {
    out += indent;
    if (object) out += dump(nlohmann::json(it.key())) + ": ";
    layOut(*it, depth + 1, out);
    out += i + 1 < j.size() ? ",\n" : "\n";
  }
  out += close + (object ? "}" : "]");
}

}  // namespace

std::string CorpusJSON(const nlohmann::json& description) {
  std::string out;
  layOut(description, 0, out);
  return out + "\n";
}

std::vector<FindingFile> FindingFiles(const Finding& f, toml::Version version) {
  // 16 hex digits plus the terminating null.
  char hash[17];
  std::snprintf(
      hash, sizeof hash, "%016llx",
      static_cast<unsigned long long>(fnv1a(std::string(KindSlug(f.kind)) + "\n" + f.document)));
  const std::string name = std::string(KindSlug(f.kind)) + "-" + hash;
  if (IsEncoderKind(f.kind)) {
    return {{"valid/fuzz/" + name + ".json", CorpusJSON(toml::toDescription(f.tree))},
            {"valid/fuzz/" + name + ".toml", toml::write(f.tree, version)}};
  }
  if (!f.valid) return {{"invalid/fuzz/" + name + ".toml", f.document}};
  toml::Value tree;
  toml::ReadOptions options;
  options.wideIntegers = true;                     // as the judge reads it
  toml::read(f.document, version, tree, options);  // valid: our reader said so
  return {{"valid/fuzz/" + name + ".json", CorpusJSON(toml::toDescription(tree))},
          {"valid/fuzz/" + name + ".toml", f.document}};
}

bool IsFindingFileName(std::string_view name) {
  for (FindingKind kind : kKinds) {
    const std::string_view slug = KindSlug(kind);
    // A match is slug, '-', 16 hex digits and a 5-character ending:
    // "accepts-invalid-0123456789abcdef.toml" is 15+1+16+5 = 37 long. Only lower-case hex digits
    // count, as %016llx writes them.
    if (name.size() != slug.size() + 1 + 16 + 5 || name.substr(0, slug.size()) != slug ||
        name[slug.size()] != '-')
      continue;
    const std::string_view hash = name.substr(slug.size() + 1, 16);
    const std::string_view ending = name.substr(slug.size() + 17);
    if (hash.find_first_not_of("0123456789abcdef") == std::string_view::npos &&
        (ending == ".toml" || ending == ".json"))
      return true;
  }
  return false;
}

}  // namespace probekit::search
