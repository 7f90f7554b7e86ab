#include "probekit/process/worker_process.h"

#include <sys/wait.h>

namespace probekit::worker_process {

using namespace subprocess;

std::string base64(std::string_view in) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(in[i]) << 16 | static_cast<uint8_t>(in[i + 1]) << 8 |
                 static_cast<uint8_t>(in[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kDigits[(v >> shift) & 63];
  }
  if (i < in.size()) {
    uint32_t v = static_cast<uint8_t>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<uint8_t>(in[i + 1]) << 8;
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < in.size() ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool drainTail(const Fd& fd, WorkerParser::StderrTail& tail) {
  std::string chunk;
  bool flooded = false;
  for (;;) {
    chunk.clear();
    bool open = drain(fd, chunk, flooded, size_t{1} << 20);
    tail.append(chunk);
    if (!open) return false;
    if (!flooded) return true;
    flooded = false;
  }
}

std::string endText(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  std::string unused, unusedToo;
  return waitStatusError(status, unused, unusedToo).text();
}

Error checkAnswer(const AnswerReader& a, int64_t id) {
  if (!a.id.present || !a.id.ok) return Error("\"id\" is missing or not an integer");
  if (a.idValue != id)
    return Error("it has id " + std::to_string(a.idValue) + ", the request had id " +
                 std::to_string(id));
  if (!a.exit.present || !a.exit.ok || a.exitValue < 0 || a.exitValue > 255)
    return Error("\"exit\" is missing or not an integer from 0 to 255");
  if (a.out.present && !a.out.ok) return Error("\"stdout\" is not a string");
  if (a.err.present && !a.err.ok) return Error("\"stderr\" is not a string");
  return Error();
}

std::string requestLine(int64_t id, std::string_view versionJSON, std::string_view input) {
  const std::string number = std::to_string(id);
  std::string line;
  line.reserve(number.size() + versionJSON.size() + (input.size() + 2) / 3 * 4 + 32);
  line += "{\"id\":";
  line += number;
  line += ",\"toml\":";
  line += versionJSON;
  line += ",\"input\":\"";
  line += base64(input);
  line += "\"}\n";
  return line;
}

}  // namespace probekit::worker_process
