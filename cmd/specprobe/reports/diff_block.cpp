#include "cmd/specprobe/reports/diff_block.h"

#include <optional>
#include <utility>

#include "cmd/specprobe/reports/diff.h"
#include "cmd/specprobe/reports/pretty_json.h"
#include "cmd/specprobe/reports/report_text.h"
#include "cmd/specprobe/reports/reports.h"
#include "probekit/judge/decoder_compare.h"
#include "probekit/judge/encoder_compare.h"
#include "probekit/judge/value_text.h"
#include "probekit/text/quote.h"
#include "probekit/toml/reader.h"

namespace specprobe {

namespace {

// A failure can come with megabytes of output; the report shows the start.
constexpr size_t kMaxDiffLines = 1000;

bool bareKey(const std::string& key) {
  if (key.empty()) return false;
  for (char c : key) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

void canonical(std::string& out, const std::string& path, const probekit::toml::Value& v,
               int depth) {
  using probekit::toml::Kind;
  if (v.isScalar()) {
    out += path + " = " + probekit::fmtHashV(v) + "\n";
    return;
  }
  if (depth >= probekit::kMaxNesting) {
    out += path + " = ...\n";
    return;
  }
  if (v.kind() == Kind::Table) {
    if (v.members().empty() && !path.empty()) out += path + " = {}\n";
    for (const auto& [key, member] : v.members()) {
      std::string name = bareKey(key) ? key : probekit::quote(key);
      canonical(out, path.empty() ? name : path + "." + name, member, depth + 1);
    }
    return;
  }
  if (v.elements().empty()) out += path + " = []\n";
  for (size_t i = 0; i < v.elements().size(); ++i)
    canonical(out, path + "[" + std::to_string(i) + "]", v.elements()[i], depth + 1);
}

using Texts = std::pair<std::string, std::string>;

// The encoder's TOML as the evaluation reads it: the expected document as
// TOML 1.1.0, a superset of 1.0.0, the answer by the run's version. An
// answer that does not read is shown as written, so that the diff shows the
// cause instead of a form re-read by other rules.
std::optional<Texts> renderedTOML(const probekit::Test& t) {
  probekit::toml::Value want, have;
  if (probekit::toml::read(t.Want, probekit::toml::Version::V1_1_0, want)) return std::nullopt;
  if (probekit::readEncoderOutput(t.Output, t.TOMLVersion, have)) return Texts(t.Want, t.Output);
  probekit::alignForDiff(want, have, t.IntAsFloat);
  return Texts(canonicalTOML(want), canonicalTOML(have));
}

std::string jsonText(const nlohmann::json& tree) {
  return tree.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The decoder's JSON pretty-printed like the expected JSON, with the values
// that the judging counts equal shown alike.
std::optional<Texts> renderedJSON(const probekit::Test& t) {
  std::optional<std::string> want = prettyJSON(t.Want);
  std::optional<std::string> have = prettyJSON(t.Output);
  if (!want || !have) return std::nullopt;
  // Both are JSON within the printer's depth bound, so reading them is
  // bounded too. Several values one after another stay as printed.
  nlohmann::json wantTree = nlohmann::json::parse(t.Want, nullptr, false);
  nlohmann::json haveTree = nlohmann::json::parse(t.Output, nullptr, false);
  if (!wantTree.is_discarded() && !haveTree.is_discarded()) {
    probekit::alignForDiff(wantTree, haveTree, t.IntAsFloat);
    want = prettyJSON(jsonText(wantTree));
    have = prettyJSON(jsonText(haveTree));
    if (!want || !have) return std::nullopt;
  }
  return Texts(std::move(*want), std::move(*have));
}

std::string cutLines(const std::string& text, size_t max) {
  size_t pos = 0;
  for (size_t n = 0; n < max; ++n) {
    pos = text.find('\n', pos);
    if (pos == std::string::npos) return text;
    ++pos;
  }
  if (pos >= text.size()) return text;
  size_t rest = 0;
  for (size_t i = pos; i < text.size(); ++i) rest += text[i] == '\n';
  return text.substr(0, pos) + "... " + std::to_string(rest) + " more lines\n";
}

}  // namespace

bool& diffEnabled() {
  static bool enabled = false;
  return enabled;
}

std::string canonicalTOML(const probekit::toml::Value& root) {
  std::string out;
  canonical(out, "", root, 0);
  return out;
}

std::string testDiff(const probekit::Test& t) {
  if (!t.Failed() || t.Invalid() || t.OutputFromStderr) return "";
  std::optional<Texts> texts = t.Encoder() ? renderedTOML(t) : renderedJSON(t);
  if (!texts) return "";
  return unifiedDiff(texts->first, texts->second, "want", "output");
}

std::string diffBlock(const probekit::Test& t) {
  if (!diffEnabled()) return "";
  std::string diff = testDiff(t);
  if (diff.empty()) return "";
  std::string label = "     diff (want \u2192 output):";
  if (colorSettings().on) label = "\x1b[1m" + label + "\x1b[0m";
  return "\n" + label + "\n" + indent(cutLines(diff, kMaxDiffLines), 7, false) + "\n";
}

}  // namespace specprobe
