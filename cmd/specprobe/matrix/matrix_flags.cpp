#include <algorithm>
#include <memory>

#include "cmd/specprobe/flags.h"
#include "cmd/specprobe/matrix/matrix.h"
#include "cmd/specprobe/run/run_settings.h"
#include "probekit/budget.h"
#include "probekit/duration.h"
#include "probekit/glob.h"
#include "probekit/quote.h"
#include "probekit/toml/utf8.h"

using probekit::Error;

namespace specprobe {

namespace {

// "NAME=COMMAND": the name ends at the first "="; the command is split into
// words as -decoder is.
Error splitEntry(const char* flag, const std::string& value, std::string& name,
                 std::vector<std::string>& words) {
  size_t eq = value.find('=');
  if (eq == std::string::npos || eq == 0)
    return Error(std::string(flag) + " " + probekit::quote(value) + ": want NAME=COMMAND");
  name = value.substr(0, eq);
  // Names are keys of the JSON document and the page, which hold only text.
  if (probekit::toml::findInvalidUtf8(name) != std::string::npos)
    return Error(std::string(flag) + " " + probekit::quote(value) +
                 ": the name is not valid UTF-8");
  words = splitWords(std::string_view(value).substr(eq + 1));
  if (words.empty())
    return Error(std::string(flag) + " " + probekit::quote(value) + ": the command is empty");
  return Error();
}

Error readImpls(const Flag& impl, const Flag& implEncoder, const Flag& worker,
                std::vector<MatrixImpl>& out) {
  auto find = [&](const std::string& name) {
    return std::find_if(out.begin(), out.end(),
                        [&](const MatrixImpl& i) { return i.name == name; });
  };
  for (const std::string& value : impl.list) {
    MatrixImpl i;
    if (Error err = splitEntry("-impl", value, i.name, i.decoder)) return err;
    if (find(i.name) != out.end())
      return Error("-impl " + probekit::quote(value) + ": duplicate implementation name " +
                   probekit::quote(i.name));
    out.push_back(std::move(i));
  }
  if (out.empty()) return Error("must have at least one -impl entry");
  for (const std::string& value : implEncoder.list) {
    std::string name;
    std::vector<std::string> words;
    if (Error err = splitEntry("-impl-encoder", value, name, words)) return err;
    auto it = find(name);
    if (it == out.end())
      return Error("-impl-encoder " + probekit::quote(value) + ": no -impl named " +
                   probekit::quote(name));
    if (!it->encoder.empty())
      return Error("-impl-encoder " + probekit::quote(value) + ": a second encoder for " +
                   probekit::quote(name));
    it->encoder = std::move(words);
  }
  // "-worker NAME=decoder,encoder": which programs of NAME are workers.
  for (const std::string& value : worker.list) {
    size_t eq = value.find('=');
    auto it = eq == std::string::npos ? out.end() : find(value.substr(0, eq));
    if (eq == std::string::npos || eq == 0)
      return Error("-worker " + probekit::quote(value) + ": want NAME=decoder,encoder");
    if (it == out.end())
      return Error("-worker " + probekit::quote(value) + ": no -impl named " +
                   probekit::quote(value.substr(0, eq)));
    WorkerKinds kinds;
    if (Error err = parseWorkerKinds(std::string_view(value).substr(eq + 1), kinds))
      return Error("-worker " + probekit::quote(value) + ": want NAME=decoder,encoder");
    if (kinds.encoder && it->encoder.empty())
      return Error("-worker " + probekit::quote(value) + ": " + probekit::quote(it->name) +
                   " has no -impl-encoder");
    it->decoderWorker = it->decoderWorker || kinds.decoder;
    it->encoderWorker = it->encoderWorker || kinds.encoder;
  }
  return Error();
}

}  // namespace

Error parseMatrixFlags(const std::vector<std::string>& args, MatrixSettings& out) {
  FlagSet flags;
  const Flag& impl = flags.textList("impl");
  const Flag& implEncoder = flags.textList("impl-encoder");
  const RunFlags runFlags = defineRunFlags(flags);
  const Flag& json = flags.boolean("json");
  const Flag& html = flags.text("html");
  const Flag& worker = flags.textList("worker");
  if (Error err = flags.parse(args)) return err;

  std::vector<MatrixImpl> impls;
  if (Error err = readImpls(impl, implEncoder, worker, impls)) return err;

  probekit::Duration limit{0};
  if (Error err = parseTimeout(runFlags.timeout.text, limit)) return err;
  if (html.present && html.text.empty()) return Error("-html needs a file name");
  if (!flags.remaining().empty()) return Error("no positional arguments allowed");
  if (Error err = checkNotNegative("parallel", runFlags.parallel.integer)) return err;

  probekit::Runner r;
  applyRunFlags(runFlags, limit, r);
  if (Error err = settleRunner(r)) return err;
  bool encoders = std::any_of(impls.begin(), impls.end(),
                              [](const MatrixImpl& i) { return !i.encoder.empty(); });
  if (Error err = checkSelection(r, encoders)) return err;

  out.impls = std::move(impls);
  out.runner = std::move(r);
  out.json = json.on();
  out.html.reset();
  if (html.present) out.html = html.text;
  return Error();
}

probekit::Runner implRunner(const MatrixSettings& s, const MatrixImpl& impl) {
  probekit::Runner r = s.runner;
  const size_t limit = probekit::OutputLimit(r.Parallel);
  r.Decoder = makeParser(impl.decoder, impl.decoderWorker, r.Version, limit);
  if (!impl.encoder.empty())
    r.Encoder = makeParser(impl.encoder, impl.encoderWorker, r.Version, limit);
  return r;
}

}  // namespace specprobe
