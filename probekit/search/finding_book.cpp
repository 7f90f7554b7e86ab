/*
 * Keeps a mutex-guarded record of which document indices are decided and of the reductions made
 * for each signature. Slots call Judged or Decide once per document index, and Done once per
 * ticket that Decide hands out. Decide blocks on the condition variable until all lower indices
 * are decided, so its answer depends only on earlier documents. Take runs once at the end to
 * credit explained documents and merge findings by group.
 */
#include "probekit/search/finding_book.h"

#include <algorithm>
#include <chrono>

namespace probekit::search {

void FindingBook::Judged(uint64_t i) {
  std::lock_guard<std::mutex> lock(mu_);
  markDecided(i);
}

// Decided indices are kept as a counter plus a set of those above it: with decidedBelow_ 3 and
// decidedAhead_ {5}, deciding 4 moves the counter to 5, then erasing 5 moves it to 6. Waiters are
// woken only when the counter moves, since only that can let a waiting Decide go on.
void FindingBook::markDecided(uint64_t i) {
  if (i != decidedBelow_) {
    decidedAhead_.insert(i);
    return;
  }
  ++decidedBelow_;
  while (decidedAhead_.erase(decidedBelow_)) ++decidedBelow_;
  changed_.notify_all();
}

FindingBook::Reduction* FindingBook::explainer(const Signature& s, uint64_t i,
                                               Constructs constructs) {
  Reduction* best = nullptr;
  // Among done reductions of earlier documents it keeps the lowest first index, so the choice does
  // not depend on which reduction finished sooner.
  for (size_t id : s.reductions) {
    Reduction& r = reductions_[id];
    if (r.first < i && r.done && Explains(r.constructs, constructs) &&
        (!best || r.first < best->first))
      best = &r;
  }
  return best;
}

std::optional<FindingBook::Ticket> FindingBook::Decide(uint64_t i, const std::string& key,
                                                       Constructs constructs) {
  std::unique_lock<std::mutex> lock(mu_);
  Signature& s = signatures_[key];
  for (;;) {
    // One that is done and explains it decides, whatever the others do.
    if (explainer(s, i, constructs)) {
      s.explained.emplace_back(i, constructs);
      markDecided(i);
      return std::nullopt;
    }
    // A reduction of an earlier document still under way may yet explain i, so i waits for it as
    // well as for every lower index to be decided.
    const bool pending = std::any_of(s.reductions.begin(), s.reductions.end(), [&](size_t id) {
      return reductions_[id].first < i && !reductions_[id].done;
    });
    if (!pending && decidedBelow_ >= i) break;
    if (stopping_()) {
      // A new signature is shown, reduced or not.
      if (s.reductions.empty()) break;
      ++notReduced_;
      markDecided(i);
      return std::nullopt;
    }
    // The timeout makes stopping_ get polled again even when no Done or markDecided wakes this
    // thread.
    changed_.wait_for(lock, std::chrono::milliseconds(50));
  }
  // Full while this signature has fewer than fullReductions_ reductions: with 3, the fourth gets a
  // short one. Being a deque, reductions_ keeps the references held by explainer and Take valid as
  // it grows.
  Ticket t{reductions_.size(), s.reductions.size() < fullReductions_};
  reductions_.emplace_back().first = i;
  reductions_.back().key = key;
  s.reductions.push_back(t.id);
  markDecided(i);
  return t;
}

void FindingBook::Done(const Ticket& ticket, Finding finding, Constructs constructs,
                       std::string group) {
  std::lock_guard<std::mutex> lock(mu_);
  Reduction& r = reductions_[ticket.id];
  r.finding = std::move(finding);
  r.constructs = constructs;
  groups_.insert(group);
  r.group = std::move(group);
  r.done = true;
  changed_.notify_all();
}

size_t FindingBook::Findings() const {
  std::lock_guard<std::mutex> lock(mu_);
  return groups_.size();
}

uint64_t FindingBook::NotReduced() const {
  std::lock_guard<std::mutex> lock(mu_);
  return notReduced_;
}

std::vector<Finding> FindingBook::Take() {
  std::lock_guard<std::mutex> lock(mu_);
  // Each document explained counts with the earliest finding that explains
  // it, among those before it: the same at any -parallel.
  for (auto& [key, s] : signatures_) {
    for (const auto& [i, constructs] : s.explained) {
      if (Reduction* r = explainer(s, i, constructs)) {
        ++r->explained;
      } else {
        ++notReduced_;
      }
    }
  }
  // A reduction cut short is most likely a finding already shown, whose
  // document it still holds.
  std::vector<Reduction*> done;
  for (Reduction& r : reductions_) {
    if (!r.done) continue;
    Reduction* into = nullptr;
    if (!r.finding.reduced) {
      for (size_t id : signatures_[r.key].reductions) {
        Reduction& e = reductions_[id];
        if (e.first < r.first && e.done && e.finding.reduced &&
            Explains(e.constructs, r.constructs) && (!into || e.first < into->first))
          into = &e;
      }
    }
    if (into) {
      into->explained += 1 + r.explained;
    } else {
      done.push_back(&r);
    }
  }
  std::sort(done.begin(), done.end(),
            [](const Reduction* a, const Reduction* b) { return a->first < b->first; });
  std::vector<Finding> out;
  std::map<std::string, size_t> byGroup;
  for (Reduction* r : done) {
    // The reduction's own document plus those credited to it; later members of a group add to the
    // first one stored, which after the sort is the earliest.
    const uint64_t count = 1 + r->explained;
    auto [it, added] = byGroup.emplace(r->group, out.size());
    if (added) {
      out.push_back(std::move(r->finding));
      out.back().count = count;
    } else {
      out[it->second].count += count;
    }
  }
  return out;
}

}  // namespace probekit::search
