// A worker's answer line, read whole and again in pieces whose sizes the
// input's first byte chooses. Whatever the bytes, reading must not crash,
// the pieces must not change what is read, and every line that the JSON
// library accepts as an object must be read as the same answer.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_check.h"
#include "probekit/process/worker_answer.h"

namespace {

using probekit::AnswerReader;

constexpr size_t kLimit = size_t{1} << 20;

std::string summary(const AnswerReader& a) {
  return std::to_string(a.complete()) + "|" + a.bad().text() + "|" + std::to_string(a.id.ok) +
         std::to_string(a.idValue) + "|" + std::to_string(a.exit.ok) + std::to_string(a.exitValue) +
         "|" + a.outText + "|" + a.errText;
}

// The members as the JSON library reads them, where it reads the same.
void compareWithLibrary(std::string_view line, const AnswerReader& a) {
  // The library takes a NUL byte for the end of its input; the reader
  // refuses a line that holds one.
  if (line.find('\0') != std::string_view::npos) return;
  const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return;
  fuzz::check(a.complete(), "the library reads an object, the reader says: " + a.bad().text());
  for (auto [name, text] : {std::pair{"stdout", &a.outText}, std::pair{"stderr", &a.errText}}) {
    auto it = j.find(name);
    if (it != j.end() && it->is_string())
      fuzz::check(it->get<std::string>() == *text, std::string(name) + " differs");
  }
  auto it = j.find("id");
  bool integer = it != j.end() && it->is_number_integer() &&
                 !(it->is_number_unsigned() && it->get<uint64_t>() > INT64_MAX);
  if (it != j.end()) fuzz::check(a.id.ok == integer, "id read as integer by one of the two");
  if (integer) fuzz::check(a.idValue == it->get<int64_t>(), "id differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = data[0] % 16 + 1;
  const std::string_view in = fuzz::asText(data + 1, size - 1);

  AnswerReader whole(kLimit);
  const size_t took = whole.feed(in);
  fuzz::check(took <= in.size(), "took more than it was given");

  AnswerReader pieces(kLimit);
  size_t taken = 0;
  while (taken < in.size() && !pieces.complete() && !pieces.bad())
    taken += pieces.feed(in.substr(taken, piece));
  fuzz::check(summary(whole) == summary(pieces), "pieces change what is read");
  if (whole.complete()) fuzz::check(took == taken, "pieces end the line elsewhere");

  const size_t newline = in.find('\n');
  if (newline != std::string_view::npos) compareWithLibrary(in.substr(0, newline), whole);
  return 0;
}
