#pragma once
// One test case and its outcome.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "probekit/corpus/file_tree.h"
#include "probekit/error.h"
#include "probekit/process/parser.h"
#include "probekit/text/duration.h"
#include "probekit/toml/reader.h"
#include "probekit/toml/value.h"

namespace probekit {

// The kind follows from the first 7 bytes of the name.
enum class testType : uint8_t { typeValid = 0, typeEncoder = 1, typeInvalid = 2 };

// "valid", "encoder" or "invalid", as the reports name the kinds.
const char* kindName(testType kind);

struct ReadResult {
  std::string file;  // the name read, with its ending
  std::string text;  // empty on error
  Error err;
};

struct Test {
  std::string Path;
  bool Skipped = false;
  // Why a skipped test was skipped, for reports that say it.
  std::string SkipReason;
  std::string Failure;
  std::string Key;
  std::string Input;
  std::string Output;
  std::string Want;
  bool OutputFromStderr = false;
  // What the program wrote on standard error beside an answer (exit 0): kept
  // for the reports, never judged.
  std::string Stderr;
  int64_t PID = 0;
  Duration Timeout{0};
  bool IntAsFloat = false;
  // The run's TOML version: an encoder's output is read by its rules.
  toml::Version TOMLVersion = toml::Version::V1_0_0;
  // How long the program took for the test, from the request to the answer
  // (RunResult::took); 0 when no program ran.
  Duration Elapsed{0};
  // Set when the run cannot go on after this test: its program could not be
  // started for want of the machine's resources (PID is 0: the test did not
  // run and is not filed), or workers keep failing to answer their first
  // request. The run stops with this error.
  Error StopRun;
  // The program outlived its time limit.
  bool TimedOut = false;
  // The program said that it cannot represent a value of the test in its
  // own language (kCannotRepresentExit): the test fails, but as a limit of
  // the program around the library, not as a fault of the library. Its
  // reason is in Output.
  bool CannotRepresent = false;
  // A test that timed out runs once more, alone, under a longer limit:
  // RetryTimeout is that limit (0 on a first run) and FirstFailure what the
  // first run failed with.
  Duration RetryTimeout{0};
  std::string FirstFailure;
  // The retry ran alone, not side by side with others.
  bool RetryAlone = true;

  testType Type() const;
  bool Encoder() const { return Type() == testType::typeEncoder; }
  bool Invalid() const { return Type() == testType::typeInvalid; }
  bool Failed() const { return !Failure.empty(); }
  bool Retried() const { return RetryTimeout.count() > 0; }

  // Input: Path + ".json" for encoder tests, Path + ".toml" otherwise.
  ReadResult ReadInput(const FileTree& files) const;
  // Expected file: Path + ".toml" for encoder tests, Path + ".json" otherwise.
  // Calling it for an invalid test is a programming error that stops.
  ReadResult ReadWant(const FileTree& files) const;

  // Evaluates the test: invalid tests by the exit protocol, the others by
  // comparing the output with the expected file. Never fails: every problem
  // becomes Failure.
  Test Run(const Parser& parser, const FileTree& files) const;
  // The same for a decoder test whose description the caller already holds
  // as a tree (the fuzz search builds it from the document): it is not
  // written out and read back, and Want is its text only when the test
  // fails.
  Test RunValid(const Parser& parser, const FileTree& files, const nlohmann::json& want) const;
  Test runInvalid(const Parser& parser, const FileTree& files) const;
  Test runValid(const Parser& parser, const FileTree& files,
                const nlohmann::json* want = nullptr) const;
  // An invalid test's accepted answer against the description of its
  // document read with U+FFFD for ill-formed UTF-8 (replaced_utf8.h).
  Test judgeReplacedUtf8(const nlohmann::json& description) const;

  // The common start of every evaluation: reads the input into Input, runs
  // the program under the Timeout deadline and stores PID, Output and
  // OutputFromStderr. Returns false when Failure is set (an unreadable input,
  // a passed deadline or a failed run); the evaluation then ends.
  bool startRun(const Parser& parser, const FileTree& files);

  // Both store the expected text in Want.
  Error ReadWantJSON(const FileTree& files, nlohmann::json& out);
  Error ReadWantTOML(const FileTree& files, toml::Value& out);

  // Decoder output comparison, expected tree first.
  Test CompareJSON(const nlohmann::json& want, const nlohmann::json& have) const;
  Test cmpJSONMaps(const nlohmann::json& want, const nlohmann::json& have) const;
  Test cmpJSONArrays(const nlohmann::json& want, const nlohmann::json& have) const;
  Test cmpJSONValues(const nlohmann::json& want, const nlohmann::json& have) const;
  Test cmpAsStrings(std::string_view want, std::string_view have) const;
  Test cmpFloats(std::string_view want, std::string_view have) const;
  Test cmpAsDatetimes(std::string_view kind, std::string_view want, std::string_view have) const;
  Test mismatch(std::string_view kind, const nlohmann::json& want,
                const nlohmann::json& have) const;
  Test valMismatch(std::string_view wantType, std::string_view haveType, const nlohmann::json& want,
                   const nlohmann::json& have) const;

  // Encoder output comparison, expected tree first.
  Test CompareTOML(const toml::Value& want, const toml::Value& have) const;
  Test cmpTOMLMap(const toml::Value& want, const toml::Value& have) const;
  Test cmpTOMLArrays(const toml::Value& want, const toml::Value& have) const;
  Test mismatch(std::string_view kind, const toml::Value& want, const toml::Value& have) const;
};

// The record as the JSON report writes it: the nine keys in order.
nlohmann::ordered_json toJSON(const Test& t);

// The key path of member name under path.
std::string keyPath(const std::string& path, const std::string& name);

}  // namespace probekit
