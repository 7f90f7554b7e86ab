#pragma once
// Whether a library disagrees with TOML on one document or one value tree.
// Our reader decides in-process what TOML says; the library's answer is
// judged by exactly the code that judges a corpus test (the exit protocol,
// the comparison of values with -int-as-float and the fraction rule of
// date-times), through a test record over a file tree of one test.

#include <cstdint>
#include <string>
#include <string_view>

#include "probekit/process/parser.h"
#include "probekit/test.h"
#include "probekit/text/duration.h"
#include "probekit/toml/reader.h"
#include "probekit/toml/value.h"

namespace probekit::search {

enum class FindingKind {
  // A decoder and a document.
  AcceptsInvalid,
  RejectsValid,
  OtherValues,
  DecoderFault,
  // An encoder and a value tree.
  WritesInvalid,
  WritesOtherValues,
  Refuses,
  EncoderFault,
};

// "accepts an invalid document", "writes TOML that is not valid", ...
const char* KindText(FindingKind kind);
// "accepts-invalid", "encoder-writes-invalid", ...: file names and JSON.
const char* KindSlug(FindingKind kind);
bool IsEncoderKind(FindingKind kind);

struct JudgeSettings {
  toml::Version version = toml::Version::V1_0_0;
  Duration timeout = std::chrono::seconds(1);
  bool intAsFloat = false;
};

struct Verdict {
  bool finding = false;
  // The library disagrees where TOML leaves the answer open (a float beyond
  // the range of a 64-bit float, a leap second, a byte-order mark, newlines
  // inside multi-line strings of a CRLF document, a table that the JSON
  // description cannot carry): not reported.
  bool undecided = false;
  FindingKind kind = FindingKind::AcceptsInvalid;
  // The program said it cannot represent a value of the document or tree
  // in its language: a limit of the program, not a finding.
  bool cannotRepresent = false;
  // What sort of disagreement: the same for a document and its reductions.
  // For an invalid document that is accepted, our reader's reason
  // (reason.h); for a fault, how the program ended and the first line it
  // wrote on standard error; for other values the first line of the
  // failure with the key and numbers blanked out; empty for a valid
  // document that is rejected, a tree that is refused and TOML that is not
  // valid, where the constructs of the reduced document or tree tell the
  // faults apart (constructs.h).
  std::string signature;
  // For other values: the type of the expected value where they differ
  // ("float", "table"), or "" when the key path does not tell.
  std::string valueType;
  bool valid = false;  // our reader accepts the document (always for a tree)
  // The program answered: it exited, or a worker answered, with any exit
  // status; not a signal, a time-out or a worker that ended before it
  // answered.
  bool answered = false;
  // What TOML says: our reader's message for an invalid document, the
  // expected JSON description for a valid one that did not pass (written
  // only then: it would cost time at every document), and for a tree the
  // TOML our writer makes of it.
  std::string says;
  Test record;  // the judged record: the library's output and the failure
};

// Judges the decoder's answer on a document.
Verdict JudgeDocument(const Parser& decoder, std::string_view doc, const JudgeSettings& settings);

// Judges the encoder's answer on a tree, given as its JSON description.
Verdict JudgeTree(const Parser& encoder, const toml::Value& tree, const JudgeSettings& settings);

// The input the encoder gets for a tree: its JSON description.
std::string DescriptionText(const toml::Value& tree);

// Whether two verdicts are the same finding: the same kind and signature,
// and the same type of value where both are known.
inline bool SameFinding(const Verdict& a, const Verdict& b) {
  return a.finding && b.finding && !a.undecided && !b.undecided && a.kind == b.kind &&
         a.signature == b.signature &&
         (a.valueType.empty() || b.valueType.empty() || a.valueType == b.valueType);
}

}  // namespace probekit::search
