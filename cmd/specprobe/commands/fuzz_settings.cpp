/*
 * Turns the fuzz command's arguments into FuzzSettings. parseFuzzFlags defines the flags and
 * checks them in a fixed order, returning the first problem it finds. It then fills both the
 * search settings and the report settings. The seed is either read by parseSeed from -seed or made
 * by chooseSeed from the clock and a random device. The TOML version is settled through a probekit
 * Runner before the parsers are built with it.
 */
#include "cmd/specprobe/commands/fuzz_settings.h"

#include <chrono>
#include <random>

#include "cmd/specprobe/flags.h"
#include "cmd/specprobe/run/run_settings.h"
#include "probekit/process/memory_budget.h"
#include "probekit/runner.h"
#include "probekit/search/random.h"
#include "probekit/text/quote.h"
#include "probekit/toml/version_name.h"

using probekit::Error;

namespace specprobe {

Error parseSeed(const std::string& text, uint64_t& out) {
  const Error bad("invalid value for -seed: " + probekit::quote(text) +
                  " (want a whole number from 0 to 18446744073709551615)");
  // Empty text and text of more than 20 characters are rejected before any arithmetic; 20 is the
  // number of digits in UINT64_MAX.
  if (text.empty() || text.size() > 20) return bad;
  // Twenty digits stay below 10^20, so this 128-bit accumulator cannot overflow. The check after
  // the loop then rejects 18446744073709551616, which is one past the largest seed.
  unsigned __int128 v = 0;
  for (char c : text) {
    // A sign, a space or a "0x" prefix stops here, so "-1" and "0x10" both give the same message.
    if (c < '0' || c > '9') return bad;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > UINT64_MAX) return bad;
  out = static_cast<uint64_t>(v);
  return Error();
}

// Mixes the clock's tick count with two random_device draws, the first shifted 32 bits up, before
// passing the result through SplitMix64.
uint64_t chooseSeed() {
  uint64_t state =
      static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  // random_device may throw when it has no source of randomness; the clock value is then used
  // alone.
  try {
    std::random_device device;
    state ^= (static_cast<uint64_t>(device()) << 32) | device();
  } catch (...) {
    // No device: the clock alone.
  }
  return probekit::search::SplitMix64(state);
}

Error parseFuzzFlags(const std::vector<std::string>& args, bool noColor, FuzzSettings& out) {
  FlagSet flags;
  const Flag& decoder = flags.text("decoder");
  const Flag& encoder = flags.text("encoder");
  const Flag& toml = flags.text("toml", "1.0.0");
  const Flag& parallel = flags.integer("parallel", availableProcessors());
  const Flag& timeout = flags.text("timeout", "1s");
  const Flag& intAsFloat = flags.boolean("int-as-float");
  const Flag& worker = flags.text("worker");
  const Flag& color = flags.text("color", "always");
  const Flag& progress = flags.text("progress", "auto");
  const Flag& json = flags.boolean("json");
  const Flag& count = flags.integer("count", 10000);
  const Flag& time = flags.text("time");
  const Flag& seed = flags.text("seed");
  const Flag& outDir = flags.text("out");
  const Flag& verbose = flags.counting("v");
  if (Error err = flags.parse(args)) return err;

  // This check comes before the timeout and positional checks, so with no program at all this
  // message wins.
  if (decoder.text.empty() && encoder.text.empty())
    return Error("must have -decoder or -encoder command");
  probekit::Duration limit{0};
  if (Error err = parseTimeout(timeout.text, limit)) return err;
  if (!flags.remaining().empty()) return Error("no positional arguments allowed");

  // A command line of white space only has no program to start.
  std::vector<std::string> decoderWords = splitWords(decoder.text);
  std::vector<std::string> encoderWords = splitWords(encoder.text);
  // The encoder is checked before the decoder, so when both hold only white space the encoder's
  // message is the one returned.
  if (!encoder.text.empty() && encoderWords.empty()) return Error("-encoder command is empty");
  if (!decoder.text.empty() && decoderWords.empty()) return Error("-decoder command is empty");
  if (Error err = checkNotNegative("parallel", parallel.integer)) return err;

  probekit::search::SearchSettings& s = out.search;
  if (count.present && count.integer < 1)
    return Error("invalid value for -count: " + std::to_string(count.integer) +
                 " (must be 1 or more)");
  // -time alone runs for that long; with -count, whichever ends first.
  s.count = time.present && !count.present ? 0 : static_cast<uint64_t>(count.integer);
  if (time.present) {
    probekit::Duration d{0};
    if (Error err = probekit::parseDuration(time.text, d)) return err;
    // Both "0s" and "-1m" parse but fail here; text that does not parse fails inside parseDuration
    // with its own message.
    if (d.count() <= 0)
      return Error("invalid value for -time: " + probekit::quote(time.text) +
                   " (must be more than 0)");
    out.time = d;
  }
  out.seedGiven = seed.present;
  if (seed.present) {
    if (Error err = parseSeed(seed.text, s.seed)) return err;
  } else {
    s.seed = chooseSeed();
  }

  // The version as the test command settles and checks it.
  probekit::Runner r;
  r.Version = toml.text;
  r = probekit::NewRunner(std::move(r));
  std::vector<std::string> names;
  // List fails on an unknown version, which is how -toml=2.0 is rejected; the names it fills are
  // not used.
  if (Error err = r.List(names)) return err;
  // After NewRunner, r.Version holds the settled name, so -toml=1.1 becomes "1.1.0".
  out.version = r.Version;
  probekit::toml::versionFromName(out.version, s.syntax.version);
  s.syntax.intAsFloat = intAsFloat.on();
  // A -timeout of 0 becomes one second.
  s.timeout = limit.count() == 0 ? probekit::Duration(std::chrono::seconds(1)) : limit;
  s.parallel = parallel.integer;

  WorkerKinds workers;
  if (worker.present) {
    if (Error err = parseWorkerKinds(worker.text, workers)) return err;
    // These checks use the split words, so a program made only of spaces has already failed above.
    if (workers.encoder && encoderWords.empty()) return Error("-worker encoder needs -encoder");
    if (workers.decoder && decoderWords.empty()) return Error("-worker decoder needs -decoder");
  }
  // Both parsers share the same output limit, which is derived from the -parallel value as given.
  const size_t outputLimit = probekit::OutputLimit(parallel.integer);
  if (!decoderWords.empty())
    s.decoder = makeParser(std::move(decoderWords), workers.decoder, out.version, outputLimit);
  if (!encoderWords.empty())
    s.encoder = makeParser(std::move(encoderWords), workers.encoder, out.version, outputLimit);

  if (Error err = colorFromFlag(color.present, color.text, noColor, out.color)) return err;
  if (Error err = parseProgressMode(progress.text, out.progress)) return err;
  if (outDir.present && outDir.text.empty()) return Error("-out needs a directory");
  out.out = outDir.text;
  out.json = json.on();
  out.verbosity = verbose.count;
  // The earliest of the documents that could not be judged, for -v.
  if (out.verbosity > 0) s.examples = 3;
  return Error();
}

}  // namespace specprobe
