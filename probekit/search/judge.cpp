#include "probekit/search/judge.h"

#include <cctype>
#include <charconv>
#include <vector>

#include <nlohmann/json.hpp>

#include "probekit/corpus/file_tree.h"
#include "probekit/judge/encoder_compare.h"
#include "probekit/judge/json_nul.h"
#include "probekit/process/memory_budget.h"
#include "probekit/search/reason.h"
#include "probekit/search/tokens.h"
#include "probekit/search/tree.h"
#include "probekit/text/quote.h"
#include "probekit/toml/description.h"
#include "probekit/toml/scalars.h"
#include "probekit/toml/writer.h"

namespace probekit::search {

namespace {

using nlohmann::json;

// Passes every call on to the program under test and notes how the run
// ended, which the verdict needs beside the judged record.
class Recording : public Parser {
 public:
  explicit Recording(const Parser& p) : p_(p) {}

  std::vector<std::string> Cmd() const override { return p_.Cmd(); }
  RunResult Run(Deadline deadline, std::string_view input) const override {
    RunResult r = p_.Run(deadline, input);
    failed = static_cast<bool>(r.err);
    rejected = !r.err && r.outputFromStderr;
    // The text of an exit status that the program chose (exitCodeError).
    answered = !r.err || r.err.text().starts_with("exit status ");
    return r;
  }
  std::string TakeStderr(int64_t pid) const override { return p_.TakeStderr(pid); }
  Error CheckStart() const override { return p_.CheckStart(); }
  bool Persistent() const override { return p_.Persistent(); }

  mutable bool failed = false;    // ended otherwise than with exit 0 or 1
  mutable bool rejected = false;  // exit 1
  mutable bool answered = false;  // any exit status, or a worker's answer

 private:
  const Parser& p_;
};

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The run of the program went wrong, rather than its answer.
bool runFailed(const Recording& rec, const Test& r) {
  return rec.failed || r.TimedOut || r.StopRun;
}

// The first line of a failure with the key and the numbers blanked out.
std::string failureShape(const Test& r) {
  std::string line = r.Failure.substr(0, r.Failure.find('\n'));
  const std::string key = quote(r.Key);
  if (const size_t at = line.find(key); at != std::string::npos)
    line.replace(at, key.size(), "KEY");
  std::string out;
  for (char c : line) {
    const bool digit = c >= '0' && c <= '9';
    if (!digit)
      out += c;
    else if (out.empty() || out.back() != 'N')
      out += 'N';
  }
  return out;
}

// How a program ended and what it said first on standard error: faults
// that end alike and say the same (an assertion message) are one. Numbers
// in that line (line numbers, addresses) are blanked out; a Python
// traceback is told by its last line, the exception.
std::string faultShape(const Test& r) {
  // "exit status 2" and "exit status 134" are different ends.
  std::string line = r.Failure.substr(0, r.Failure.find('\n'));
  if (line.find("exit status ") == std::string::npos) line = failureShape(r);
  // What a program that was killed for its time had written is beside
  // the point.
  if (!r.OutputFromStderr || r.TimedOut) return line;
  std::string_view said = r.Output;
  while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.remove_suffix(1);
  std::string_view first = said.substr(0, said.find('\n'));
  if (first.starts_with("Traceback (most recent call last)"))
    first = said.substr(said.rfind('\n') + 1);
  std::string out;
  for (size_t i = 0; i < first.size() && i < 200; ++i) {
    const char c = first[i];
    if (c == '0' && i + 1 < first.size() && first[i + 1] == 'x') {
      out += "ADDR";
      i += 2;
      while (i < first.size() && std::isxdigit(static_cast<unsigned char>(first[i]))) ++i;
      --i;
    } else if (c >= '0' && c <= '9') {
      if (out.empty() || out.back() != 'N') out += 'N';
    } else {
      out += c;
    }
  }
  return line + " | " + out;
}

bool isTagged(const json& j) {
  return j.is_object() && j.size() == 2 && j.contains("type") && j.contains("value");
}

// How the walk below sees a JSON description and a TOML tree.
struct DescriptionNodes {
  static bool isTable(const json& j) { return j.is_object() && !isTagged(j); }
  static bool isArray(const json& j) { return j.is_array(); }
  static auto members(const json& j) { return j.items(); }
  static const json& elements(const json& j) { return j; }
  template <class Item>
  static std::string_view name(const Item& item) {
    return item.key();
  }
  template <class Item>
  static const json& child(const Item& item) {
    return item.value();
  }
};
struct TreeNodes {
  static bool isTable(const toml::Value& v) { return v.isTable(); }
  static bool isArray(const toml::Value& v) { return v.isArray() || v.isArrayOfTables(); }
  static const toml::Value::Table& members(const toml::Value& v) { return v.members(); }
  static const toml::Value::Array& elements(const toml::Value& v) { return v.elements(); }
  template <class Item>
  static std::string_view name(const Item& item) {
    return item.first;
  }
  template <class Item>
  static const toml::Value& child(const Item& item) {
    return item.second;
  }
};

// The values a key path may mean. A key path joins member names with dots
// (a member of the root table named "" has the path "", its member "b" the
// path "b") and does not index arrays, so names that hold dots, every
// element of an array and the empty name at the root are all tried.
template <class Nodes, class Node>
void valuesAt(const Node& v, std::string_view key, bool root, std::vector<const Node*>& out) {
  if (key.empty() && !(root && Nodes::isTable(v))) {
    out.push_back(&v);
    return;
  }
  if (Nodes::isArray(v)) {
    for (const Node& e : Nodes::elements(v)) valuesAt<Nodes>(e, key, false, out);
    return;
  }
  if (!Nodes::isTable(v)) return;
  if (key.empty()) out.push_back(&v);
  for (const auto& item : Nodes::members(v)) {
    const std::string_view name = Nodes::name(item);
    const Node& child = Nodes::child(item);
    if (key == name) {
      out.push_back(&child);
    } else if (key.size() > name.size() && startsWith(key, name) && key[name.size()] == '.') {
      valuesAt<Nodes>(child, key.substr(name.size() + 1), false, out);
    }
    if (root && name.empty() && !key.empty()) valuesAt<Nodes>(child, key, false, out);
  }
}

// The type of the value at a key path, when the path means values of one
// type only; "" otherwise.
template <class Nodes, class Node>
std::string typeAt(const Node& tree, std::string_view key, std::string (*typeOf)(const Node&)) {
  std::vector<const Node*> found;
  valuesAt<Nodes>(tree, key, true, found);
  std::string type;
  for (const Node* v : found) {
    const std::string t = typeOf(*v);
    if (!type.empty() && t != type) return "";
    type = t;
  }
  return type;
}

std::string descriptionType(const json& j) {
  if (j.is_array()) return "array";
  if (isTagged(j) && j["type"].is_string()) return j["type"].get<std::string>();
  return "table";
}

std::string treeType(const toml::Value& v) {
  return toml::kindName(v.kind());
}

// A float literal whose value lies beyond a 64-bit float, either way and
// with either sign: TOML does not say whether it is an error, infinity or
// zero.
bool floatBeyondRange(std::string_view doc) {
  for (std::string_view token : SplitTokens(doc)) {
    if (!token.empty() && (token[0] == '-' || token[0] == '+')) token.remove_prefix(1);
    if (token.find_first_of("eE") == std::string::npos || token.empty() ||
        !(token[0] >= '0' && token[0] <= '9'))
      continue;
    std::string clean;
    for (char c : token)
      if (c != '_') clean += c;
    double d;
    const auto [end, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), d);
    if (ec == std::errc::result_out_of_range) return true;
  }
  return false;
}

bool hasLeapSecond(const toml::Value& v) {
  if (v.kind() == toml::Kind::Datetime) return v.asDatetime().second == 60;
  if (v.isTable()) {
    for (const auto& [name, member] : v.members())
      if (hasLeapSecond(member)) return true;
  } else if (v.isArray() || v.isArrayOfTables()) {
    for (const toml::Value& e : v.elements())
      if (hasLeapSecond(e)) return true;
  }
  return false;
}

bool undecidedDocument(std::string_view doc, bool valid, const toml::Value& tree,
                       FindingKind kind) {
  if (kind == FindingKind::DecoderFault) return false;  // a crash is wrong anyway
  if (floatBeyondRange(doc)) return true;
  if (!valid) return false;
  // Whether a CR LF inside a multi-line string stays is the reader's choice.
  const bool crlfInString =
      doc.find("\r\n") != std::string_view::npos &&
      (doc.find("\"\"\"") != std::string_view::npos || doc.find("'''") != std::string_view::npos);
  return hasLeapSecond(tree) || !Describable(tree) || startsWith(doc, "\xEF\xBB\xBF") ||
         (kind == FindingKind::OtherValues && crlfInString);
}

}  // namespace

const char* KindText(FindingKind kind) {
  switch (kind) {
    case FindingKind::AcceptsInvalid:
      return "accepts an invalid document";
    case FindingKind::RejectsValid:
      return "rejects a valid document";
    case FindingKind::OtherValues:
      return "reads other values";
    case FindingKind::DecoderFault:
      return "fails";
    case FindingKind::WritesInvalid:
      return "writes TOML that is not valid";
    case FindingKind::WritesOtherValues:
      return "writes other values";
    case FindingKind::Refuses:
      return "refuses a tree that TOML can hold";
    case FindingKind::EncoderFault:
      return "fails";
  }
  return "";
}

const char* KindSlug(FindingKind kind) {
  switch (kind) {
    case FindingKind::AcceptsInvalid:
      return "accepts-invalid";
    case FindingKind::RejectsValid:
      return "rejects-valid";
    case FindingKind::OtherValues:
      return "other-values";
    case FindingKind::DecoderFault:
      return "decoder-fault";
    case FindingKind::WritesInvalid:
      return "writes-invalid";
    case FindingKind::WritesOtherValues:
      return "writes-other-values";
    case FindingKind::Refuses:
      return "refuses";
    case FindingKind::EncoderFault:
      return "encoder-fault";
  }
  return "";
}

bool IsEncoderKind(FindingKind kind) {
  return kind >= FindingKind::WritesInvalid;
}

std::string DescriptionText(const toml::Value& tree) {
  return toml::toDescription(tree).dump();
}

Verdict JudgeDocument(const Parser& decoder, std::string_view doc, const JudgeSettings& settings) {
  Verdict v;
  toml::Value tree;
  Error err = toml::read(doc, settings.version, tree);
  // An integer beyond 64 bits must be held exactly or be an error: the
  // document is judged by what it holds, and a rejection is right too.
  bool wide = false;
  // Read again only when what stopped the reader was such an integer: an
  // error before any is the same error either way.
  if (err && err.text().find(toml::kIntegerOutOfRange) != std::string::npos) {
    toml::ReadOptions options;
    options.wideIntegers = true;
    toml::Value wideTree;
    if (!toml::read(doc, settings.version, wideTree, options)) {
      wide = true;
      err = Error();
      tree = std::move(wideTree);
    }
  }
  v.valid = !err;
  Test t;
  t.Path = v.valid ? "valid/fuzz" : "invalid/fuzz";
  t.Timeout = settings.timeout;
  t.IntAsFloat = settings.intAsFloat;
  t.TOMLVersion = settings.version;
  FileTree files;
  files.add(t.Path + ".toml", {false, std::string(doc), 0644, 0});
  // The description is handed to the judge as a tree, and written out only
  // for a document that does not pass.
  json expected;
  if (v.valid) {
    expected = toml::toDescription(tree);
  } else {
    v.says = err.text();
  }

  Recording rec(decoder);
  v.record = v.valid ? t.RunValid(rec, files, expected) : t.Run(rec, files);
  v.answered = rec.answered && !v.record.TimedOut;
  const Test& r = v.record;
  if (v.valid && (r.Failed() || wide)) v.says = expected.dump();
  if (wide && !runFailed(rec, r)) {
    // TOML 1.1.0 leaves the size of integers to the implementation; 1.0.0
    // asks for 64 bits, and whether one that holds more is wrong is open.
    if (!r.Failed()) {
      v.finding = v.undecided = settings.version == toml::Version::V1_0_0;
      v.kind = FindingKind::OtherValues;
      return v;
    }
    if (rec.rejected && startsWith(r.Failure, r.Output)) return v;  // an error: right
  }
  if (!r.Failed()) return v;
  if (r.CannotRepresent) {
    v.cannotRepresent = true;
    return v;
  }
  v.finding = true;
  if (runFailed(rec, r)) {
    v.kind = FindingKind::DecoderFault;
  } else if (!v.valid) {
    // A rejection passes; what fails is an answer.
    v.kind = rec.rejected ? FindingKind::DecoderFault : FindingKind::AcceptsInvalid;
  } else if (rec.rejected) {
    v.kind =
        startsWith(r.Failure, r.Output) ? FindingKind::RejectsValid : FindingKind::DecoderFault;
  } else if (CheckJudgeable(r.Output, false) || !json::accept(r.Output) ||
             !NulAfterJSON(r.Output).empty()) {
    v.kind = FindingKind::DecoderFault;  // an answer that is not JSON
  } else {
    v.kind = FindingKind::OtherValues;
  }
  if (v.kind == FindingKind::OtherValues) {
    v.signature = failureShape(r);
    // Where the answer has no value at all (a key left out), the type of the
    // expected one is beside the point.
    const json have = json::parse(r.Output, nullptr, false);
    if (!typeAt<DescriptionNodes>(have, r.Key, descriptionType).empty())
      v.valueType = typeAt<DescriptionNodes>(expected, r.Key, descriptionType);
  } else if (v.kind == FindingKind::DecoderFault) {
    v.signature = faultShape(r);
  } else if (v.kind == FindingKind::AcceptsInvalid) {
    v.signature = InvalidReason(err.text());
  }
  v.undecided = undecidedDocument(doc, v.valid, tree, v.kind);
  return v;
}

Verdict JudgeTree(const Parser& encoder, const toml::Value& tree, const JudgeSettings& settings) {
  Verdict v;
  v.valid = true;
  Test t;
  t.Path = "encoder/fuzz";
  t.Timeout = settings.timeout;
  t.IntAsFloat = settings.intAsFloat;
  t.TOMLVersion = settings.version;
  v.says = toml::write(tree, settings.version);
  FileTree files;
  files.add(t.Path + ".json", {false, DescriptionText(tree), 0644, 0});
  files.add(t.Path + ".toml", {false, v.says, 0644, 0});

  Recording rec(encoder);
  v.record = t.Run(rec, files);
  v.answered = rec.answered && !v.record.TimedOut;
  const Test& r = v.record;
  if (!r.Failed()) return v;
  if (r.CannotRepresent) {
    v.cannotRepresent = true;
    return v;
  }
  v.finding = true;
  toml::Value back;
  if (startsWith(r.Failure, "BUG IN TEST CASE: ")) {
    // Our writer made TOML that our reader does not take back: not the
    // library's fault, and nothing to judge it by.
    v.undecided = true;
  } else if (runFailed(rec, r)) {
    v.kind = FindingKind::EncoderFault;
  } else if (rec.rejected) {
    v.kind = startsWith(r.Failure, r.Output) ? FindingKind::Refuses : FindingKind::EncoderFault;
  } else if (CheckJudgeable(r.Output, true)) {
    v.kind = FindingKind::EncoderFault;
  } else if (readEncoderOutput(r.Output, settings.version, back)) {
    // Where the TOML goes wrong is the symptom, not the cause: a key that
    // is not quoted breaks a header one way and a key/value another. The
    // constructs of the reduced tree tell these faults apart.
    v.kind = FindingKind::WritesInvalid;
  } else {
    v.kind = FindingKind::WritesOtherValues;
    v.signature = failureShape(r);
    if (!typeAt<TreeNodes>(back, r.Key, treeType).empty())
      v.valueType = typeAt<TreeNodes>(tree, r.Key, treeType);
  }
  if (v.kind == FindingKind::EncoderFault) v.signature = faultShape(r);
  if (!Describable(tree)) v.undecided = true;
  return v;
}

}  // namespace probekit::search
