#pragma once
// The random source of the search: our own generator and our own ways of
// drawing from it, so that a seed gives the same documents on every machine
// and with every standard library (whose distributions differ).

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace probekit::search {

// One step of splitmix64: a good mix of 64 bits, used to expand seeds.
uint64_t SplitMix64(uint64_t& state);

// The seed of document number index of a run: each document has a generator
// of its own, so that documents do not depend on the order in which parallel
// slots take them.
uint64_t DocumentSeed(uint64_t runSeed, uint64_t index);

// xoshiro256**, seeded through splitmix64.
class Random {
 public:
  explicit Random(uint64_t seed);

  uint64_t next();
  // Uniform in [0, n); n must be at least 1.
  uint64_t below(uint64_t n);
  // Uniform in [lo, hi], both included.
  int64_t between(int64_t lo, int64_t hi);
  // True with the given chance in percent.
  bool percent(unsigned chance) { return below(100) < chance; }
  bool coin() { return (next() >> 63) != 0; }

  template <class T>
  const T& pick(const std::vector<T>& items) {
    return items[below(items.size())];
  }
  template <class T, size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }
  // An index chosen by weight; weights must not all be 0.
  size_t weighted(const std::vector<unsigned>& weights);

  // Shuffles in place (Fisher-Yates with our own draws).
  template <class T>
  void shuffle(std::vector<T>& items) {
    for (size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[below(i)]);
  }

 private:
  uint64_t s_[4];
};

}  // namespace probekit::search
