#pragma once
// The search for disagreements: documents (and value trees) made one by one
// from a seed, given to the library under test, judged, and every finding
// reduced and counted once with the findings like it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "probekit/error.h"
#include "probekit/process/parser.h"
#include "probekit/search/judge.h"
#include "probekit/search/literals.h"
#include "probekit/text/duration.h"
#include "probekit/toml/value.h"

namespace probekit::search {

// Where a decoder document comes from.
enum class Source { Generated, Invalidated, Mutant };

// Document number index of a run: the same for the same seed, syntax and
// corpus on every machine. mutants are the corpus documents that mutants are
// made of (none: no mutants).
std::string MakeDocument(uint64_t seed, uint64_t index, const Syntax& syntax,
                         const std::vector<std::string>& mutants, Source* source = nullptr);
toml::Value MakeTree(uint64_t seed, uint64_t index, const Syntax& syntax);

// The documents of the built-in corpus for a TOML version ("1.0.0",
// "1.1.0"), valid and invalid, in the order of their names.
std::vector<std::string> CorpusDocuments(const std::string& version);

struct Finding {
  FindingKind kind = FindingKind::AcceptsInvalid;
  // The cause as far as the search tells it (judge.h); for a rejected valid
  // document or a refused tree, the constructs its reduced form uses.
  std::string signature;
  // The reduced document, or for an encoder the reduced tree and its JSON
  // description as document.
  std::string document;
  toml::Value tree;
  bool valid = false;
  Verdict verdict;          // of the reduced document or tree
  uint64_t first = 0;       // number of the first document that gave it
  uint64_t count = 0;       // documents that gave it
  size_t originalSize = 0;  // bytes of the first document (or description) before reduction
  bool reduced = false;     // to a local minimum (not cut short)
  std::string shape;        // findings of one shape are one finding
};

// A document (or tree) that the search could not judge, for -v.
struct Example {
  uint64_t number = 0;
  bool encoder = false;
  std::string document;  // for an encoder, the JSON description of the tree
  std::string says;      // what TOML says (Verdict::says)
  std::string output;    // the program's answer
};

struct SearchSettings {
  ParserPtr decoder;  // at least one of the two
  ParserPtr encoder;
  Syntax syntax;
  Duration timeout = std::chrono::seconds(1);
  uint64_t seed = 0;
  uint64_t count = 10000;  // 0: no bound
  // When to stop: the search, the retries of time-outs and the reductions
  // all end by then.
  std::optional<Clock::time_point> until;
  int64_t parallel = 1;
  std::vector<std::string> corpus;  // for mutants
  // True once the search is interrupted from outside: it ends as soon as it
  // can and keeps what it found, reduced as far as it got. Answers that come
  // after it are not judged (the programs are being killed).
  std::function<bool()> interrupted;
  // Told how far the search has come, now and then, from the calling thread.
  std::function<void(uint64_t documents, size_t findings)> progress;
  // Told a warning for the user once, from any thread: reductions that will
  // take long because the program starts once per step.
  std::function<void(const std::string&)> notice;
  // Full reductions per signature; later documents of a signature that no
  // finding explains are reduced with a tenth of maxTrials.
  size_t reductionsPerSignature = 25;
  size_t maxTrials = 3000;
  // Documents that could not be judged to keep as examples, the earliest.
  size_t examples = 0;
};

struct SearchResult {
  uint64_t documents = 0;  // tried, decoder documents and encoder trees
  uint64_t decoderDocuments = 0;
  uint64_t validDocuments = 0;  // of the decoder documents
  uint64_t undecided = 0;       // disagreements where TOML leaves the answer open
  // Documents and trees of which the program said it cannot represent a
  // value in its language: a limit of the program, not a finding.
  uint64_t cannotRepresent = 0;
  // Findings that the search stopped (interrupted, or -time) before it had
  // reduced them or told which finding they are.
  uint64_t notReduced = 0;
  std::vector<Finding> findings;                                    // distinct, by first document
  std::vector<Example> undecidedExamples, cannotRepresentExamples;  // the earliest
  Duration elapsed{0};
  Duration reducing{0};      // spent in reductions, all slots together
  bool interrupted = false;  // stopped from outside
  bool timeUp = false;       // stopped by until
};

// Runs the search. An error when the search could not go on: a program
// could not be started during the run (a worker), or a worker does not
// answer its first requests; the result holds what was found until then.
Error Search(const SearchSettings& settings, SearchResult& out);

}  // namespace probekit::search
