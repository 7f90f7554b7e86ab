/*
 * Builds and checks the lines of the worker protocol. requestLine writes one JSON request per
 * line, with the input base64-encoded by appendBase64, and checkAnswer judges a parsed answer
 * against the id of the request it should answer. drainTail empties a stream into the stderr tail
 * without blocking, and endText turns a wait status into the text that failure messages use.
 */
#include "probekit/process/worker_process.h"

#include <sys/wait.h>

namespace probekit::worker_process {

using namespace subprocess;

namespace {

// Appends the base64 form of in to out.
void appendBase64(std::string& out, std::string_view in) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const size_t at = out.size();
  // Each 3 input bytes, or part of 3, become 4 characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.resize(at + (in.size() + 2) / 3 * 4);
  char* o = out.data() + at;
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    // Three bytes form a 24-bit group that is cut into four 6-bit digit indices.
    const uint32_t v = p[i] << 16 | p[i + 1] << 8 | p[i + 2];
    *o++ = kDigits[v >> 18];
    *o++ = kDigits[(v >> 12) & 63];
    *o++ = kDigits[(v >> 6) & 63];
    *o++ = kDigits[v & 63];
  }
  // One leftover byte gives two digits and "==", and two leftover bytes give three digits and "=".
  if (i < in.size()) {
    uint32_t v = p[i] << 16;
    if (i + 1 < in.size()) v |= p[i + 1] << 8;
    *o++ = kDigits[v >> 18];
    *o++ = kDigits[(v >> 12) & 63];
    *o++ = i + 1 < in.size() ? kDigits[(v >> 6) & 63] : '=';
    *o++ = '=';
  }
}

}  // namespace

bool drainTail(const Fd& fd, WorkerParser::StderrTail& tail) {
  std::string chunk;
  bool flooded = false;
  for (;;) {
    chunk.clear();
    // Reads up to 1 MiB per call, and each chunk goes into the tail before the next read. The loop
    // goes on only while drain reports flooded, and returns false once the stream is closed.
    bool open = drain(fd, chunk, flooded, size_t{1} << 20);
    tail.append(chunk);
    if (!open) return false;
    if (!flooded) return true;
    flooded = false;
  }
}

std::string endText(int status) {
  // A normal exit gives "exit status N". Any other end takes waitStatusError's text, and its two
  // string outputs are not used.
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  std::string unused, unusedToo;
  return waitStatusError(status, unused, unusedToo).text();
}

Error checkAnswer(const AnswerReader& a, int64_t id) {
  if (!a.id.present || !a.id.ok) return Error("\"id\" is missing or not an integer");
  if (a.idValue != id)
    return Error("it has id " + std::to_string(a.idValue) + ", the request had id " +
                 std::to_string(id));
  // 0 to 255 is the range that a process exit code can take.
  if (!a.exit.present || !a.exit.ok || a.exitValue < 0 || a.exitValue > 255)
    return Error("\"exit\" is missing or not an integer from 0 to 255");
  // stdout and stderr may be absent, but when present they must be strings.
  if (a.out.present && !a.out.ok) return Error("\"stdout\" is not a string");
  if (a.err.present && !a.err.ok) return Error("\"stderr\" is not a string");
  return Error();
}

std::string requestLine(int64_t id, std::string_view versionJSON, std::string_view input) {
  const std::string number = std::to_string(id);
  std::string line;
  // The 32 covers the fixed text, which is 27 characters in all, so the line is built without
  // growing.
  line.reserve(number.size() + versionJSON.size() + (input.size() + 2) / 3 * 4 + 32);
  line += "{\"id\":";
  line += number;
  line += ",\"toml\":";
  line += versionJSON;
  line += ",\"input\":\"";
  appendBase64(line, input);
  line += "\"}\n";
  return line;
}

}  // namespace probekit::worker_process
