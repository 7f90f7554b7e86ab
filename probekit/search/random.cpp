/*
 * Implements the search's generator. splitmix64 stretches a 64-bit seed into the four-word
 * xoshiro256** state, and below, between and weighted turn raw outputs into ranged draws using
 * only integer arithmetic, so the results do not depend on the platform's library.
 */
#include "probekit/search/random.h"

namespace probekit::search {

namespace {

uint64_t rotl(uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

}  // namespace

uint64_t SplitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

uint64_t DocumentSeed(uint64_t runSeed, uint64_t index) {
  uint64_t state = runSeed;
  uint64_t mixed = SplitMix64(state) ^ index;
  return SplitMix64(mixed);
}

Random::Random(uint64_t seed) {
  // seed is a copy, advanced four times to fill the state words with successive splitmix64
  // outputs.
  for (uint64_t& s : s_) s = SplitMix64(seed);
}

uint64_t Random::next() {
  const uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

uint64_t Random::below(uint64_t n) {
  // Lemire's multiply-and-reject: no bias, and no division in the usual case.
  unsigned __int128 m = static_cast<unsigned __int128>(next()) * n;
  uint64_t low = static_cast<uint64_t>(m);
  if (low < n) {
    // This is the number of low halves that would bias the result. For n = 3 it is (2^64 - 3) mod
    // 3 = 1, so only a low half of 0 is redrawn.
    const uint64_t threshold = (0 - n) % n;
    while (low < threshold) {
      m = static_cast<unsigned __int128>(next()) * n;
      low = static_cast<uint64_t>(m);
    }
  }
  return static_cast<uint64_t>(m >> 64);
}

int64_t Random::between(int64_t lo, int64_t hi) {
  const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);
  // For lo = INT64_MIN and hi = INT64_MAX, span + 1 would wrap to 0, so a raw draw covers the
  // whole range. For lo = -3 and hi = 3, the span is 6 and below(7) gives the offset.
  const uint64_t offset = span == UINT64_MAX ? next() : below(span + 1);
  return static_cast<int64_t>(static_cast<uint64_t>(lo) + offset);
}

size_t Random::weighted(const std::vector<unsigned>& weights) {
  uint64_t total = 0;
  for (unsigned w : weights) total += w;
  uint64_t r = below(total);
  // Subtracts each weight in turn. With {35, 45, 20} and r = 50, 50 is not below 35 and leaves 15,
  // which is below 45, giving index 1.
  for (size_t i = 0; i < weights.size(); ++i) {
    if (r < weights[i]) return i;
    r -= weights[i];
  }
  return weights.size() - 1;
}

}  // namespace probekit::search
