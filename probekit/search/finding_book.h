#pragma once
// The findings of a search as the slots bring them in: which documents to
// reduce, which a finding already reduced explains (they are counted with
// it), and at the end the findings merged, with true counts.
//
// A document that gives a finding is reduced unless the reduced document of
// an earlier one with the same signature explains it (uses no construct
// that the document lacks, constructs.h): a new signature is always
// reduced and shown, and so is a document of a known signature that none
// of its findings explains. What is decided for a document depends only on
// the documents before it, whichever slot is quicker, so that a seed gives
// the same findings at any -parallel.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "probekit/search/constructs.h"
#include "probekit/search/search.h"

namespace probekit::search {

class FindingBook {
 public:
  // stopping says when the search is ending: documents still undecided
  // then are counted as not reduced, unless their signature is new. After
  // fullReductions reductions of a signature, later ones are short.
  FindingBook(std::function<bool()> stopping, size_t fullReductions)
      : stopping_(std::move(stopping)), fullReductions_(fullReductions) {}

  // Document i was judged and gives no finding, or counts for nothing.
  void Judged(uint64_t i);

  struct Ticket {
    size_t id = 0;
    bool full = true;  // false: reduce it briefly, its signature is well known
  };
  // Document i gave a finding of signature key and uses constructs. Waits
  // until every earlier document is decided and the reductions of the same
  // signature among them are done, unless one of those already explains
  // it. Returns a ticket to reduce it and then file it with Done; none when
  // it is explained (counted with that finding) or the search stops first.
  std::optional<Ticket> Decide(uint64_t i, const std::string& key, Constructs constructs);

  // The reduction of a ticket is done: the finding, the constructs of its
  // reduced document or tree, and what findings it is one with (group).
  void Done(const Ticket& ticket, Finding finding, Constructs constructs, std::string group);

  // Distinct findings so far.
  size_t Findings() const;
  // Findings that the search stopped before it reduced or explained them.
  uint64_t NotReduced() const;

  // At the end, when every ticket is done: the findings, those of one group
  // merged into the earliest, each counting the documents it explains, in
  // the order of their first documents. A reduction cut short that an
  // earlier finding of its signature explains counts with that finding.
  std::vector<Finding> Take();

 private:
  struct Reduction {
    uint64_t first = 0;
    std::string key;  // its signature
    Constructs constructs = 0;
    bool done = false;
    Finding finding;
    std::string group;
    uint64_t explained = 0;  // later documents counted with it
  };
  struct Signature {
    std::vector<size_t> reductions;  // indices into reductions_
    std::vector<std::pair<uint64_t, Constructs>> explained;
  };

  // Call it holding mu_.
  void markDecided(uint64_t i);
  // The earliest done reduction of s before document i that explains
  // constructs, or none; call it holding mu_.
  Reduction* explainer(const Signature& s, uint64_t i, Constructs constructs);

  std::function<bool()> stopping_;
  size_t fullReductions_;
  mutable std::mutex mu_;  // guards the members below
  std::condition_variable changed_;
  // The documents decided: all below decidedBelow_, and those above it in
  // decidedAhead_.
  uint64_t decidedBelow_ = 0;
  std::set<uint64_t> decidedAhead_;
  std::deque<Reduction> reductions_;
  std::map<std::string, Signature> signatures_;
  std::set<std::string> groups_;
  uint64_t notReduced_ = 0;
};

}  // namespace probekit::search
