// The Test record: its kind, its input file, and the evaluation of invalid
// tests, which a decoder must reject.

#include "probekit/test.h"

#include "probekit/judge/replaced_utf8.h"

namespace probekit {

testType Test::Type() const {
  // Only the first 7 bytes count: "invalidx" is an invalid test too.
  std::string_view prefix = std::string_view(Path).substr(0, 7);
  if (prefix.size() == 7 && prefix == "invalid") return testType::typeInvalid;
  if (prefix.size() == 7 && prefix == "encoder") return testType::typeEncoder;
  return testType::typeValid;
}

const char* kindName(testType kind) {
  switch (kind) {
    case testType::typeEncoder:
      return "encoder";
    case testType::typeInvalid:
      return "invalid";
    case testType::typeValid:
      break;
  }
  return "valid";
}

ReadResult Test::ReadInput(const FileTree& files) const {
  ReadResult r;
  r.file = Path + (Encoder() ? ".json" : ".toml");
  r.err = files.readFile(r.file, r.text);
  if (r.err) r.text.clear();
  return r;
}

namespace {

// A worker's standard error outside its answers goes with its next failure.
void addStrayStderr(const Parser& parser, Test& t) {
  if (!t.Failed() || t.PID == 0) return;
  std::string stray = parser.TakeStderr(t.PID);
  if (!stray.empty()) t.Failure += "\n\nThe worker wrote on standard error:\n" + stray;
}

}  // namespace

Test Test::Run(const Parser& parser, const FileTree& files) const {
  Test t = Invalid() ? runInvalid(parser, files) : runValid(parser, files);
  addStrayStderr(parser, t);
  return t;
}

Test Test::RunValid(const Parser& parser, const FileTree& files, const nlohmann::json& want) const {
  Test t = runValid(parser, files, &want);
  if (t.Failed()) t.Want = want.dump();
  addStrayStderr(parser, t);
  return t;
}

Test Test::runInvalid(const Parser& parser, const FileTree& files) const {
  Test t = *this;
  if (!t.startRun(parser, files)) return t;
  // Only exit 1 is a rejection; text on standard error beside exit 0 is not.
  if (t.OutputFromStderr) return t;
  // TOML 1.1.0 lets a decoder replace ill-formed UTF-8 with U+FFFD rather
  // than reject the document.
  nlohmann::json replaced;
  if (t.TOMLVersion == toml::Version::V1_1_0 && ReplacedUtf8Description(t.Input, replaced))
    return t.judgeReplacedUtf8(replaced);
  t.Failure = "Expected an error, but no error was reported.";
  return t;
}

std::string keyPath(const std::string& path, const std::string& name) {
  return path.empty() ? name : path + "." + name;
}

}  // namespace probekit
