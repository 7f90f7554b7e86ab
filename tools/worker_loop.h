#pragma once
// The entry point shared by the reference tools: one run on standard input,
// or with -worker the worker mode: one request per line on standard input
// ({"id": 1, "toml": "1.0.0", "input": BASE64}), one answer per line on
// standard output ({"id": 1, "exit": 0, "stdout": ..., "stderr": ...}), until
// standard input ends.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "probekit/toml/version_name.h"

namespace tools {

// Strict base64 (the alphabet with "+" and "/", "=" padding); false for
// anything else.
inline bool unbase64(std::string_view in, std::string& out) {
  out.clear();
  if (in.size() % 4 != 0) return false;
  uint32_t v = 0;
  int bits = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    int d = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
                                   : -1;
    if (c == '=' && i + 2 >= in.size()) break;
    if (d < 0) return false;
    v = (v << 6) | static_cast<uint32_t>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((v >> bits) & 0xFF);
    }
  }
  return true;
}

// One run of the tool: the exit code, with what it prints on out and err.
using Handler = std::function<int(const std::string& input, probekit::toml::Version version,
                                  std::ostream& out, std::ostream& err)>;

// Answers requests until standard input ends. A request that cannot be read
// gets exit code 2 and the reason on its "stderr".
inline int serveRequests(const Handler& handle) {
  std::ios::sync_with_stdio(false);
  for (std::string line; std::getline(std::cin, line);) {
    const nlohmann::json request = nlohmann::json::parse(line, nullptr, false);
    nlohmann::json answer = {{"id", 0}, {"exit", 2}};
    std::string input;
    probekit::toml::Version version = probekit::toml::Version::V1_0_0;
    if (request.is_object() && request.value("id", nlohmann::json()).is_number_integer() &&
        request.value("input", nlohmann::json()).is_string() &&
        request.value("toml", nlohmann::json()).is_string() &&
        unbase64(request["input"].get<std::string>(), input) &&
        probekit::toml::versionFromName(request["toml"].get<std::string>(), version)) {
      std::ostringstream out, err;
      answer["id"] = request["id"];
      answer["exit"] = handle(input, version, out, err);
      answer["stdout"] = out.str();
      answer["stderr"] = err.str();
    } else {
      answer["stderr"] = "malformed request";
    }
    std::cout << answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n'
              << std::flush;
  }
  return 0;
}

// The whole main of a tool: "tool [-toml=1.0.0|1.1.0]" or "tool -worker".
// Run once without -toml, it reads the version that specprobe puts in
// SPECPROBE_TOML_VERSION, as a worker reads it from each request; without
// either it reads TOML 1.0.0.
inline int toolMain(int argc, char** argv, const Handler& handle) {
  if (argc == 2 && std::string_view(argv[1]) == "-worker") return serveRequests(handle);
  probekit::toml::Version version = probekit::toml::Version::V1_0_0;
  if (const char* run = std::getenv("SPECPROBE_TOML_VERSION"); run && *run) {
    if (!probekit::toml::versionFromName(run, version)) {
      std::fprintf(stderr, "%s: SPECPROBE_TOML_VERSION=%s is no TOML version (1.0.0, 1.1.0)\n",
                   argv[0], run);
      return 2;
    }
  }
  if (!probekit::toml::versionFromArgs(argc, argv, version)) {
    std::fprintf(stderr, "usage: %s [-toml=1.0.0|1.1.0] | -worker\n", argv[0]);
    return 2;
  }
  const std::string input{std::istreambuf_iterator<char>(std::cin),
                          std::istreambuf_iterator<char>()};
  return handle(input, version, std::cout, std::cerr);
}

}  // namespace tools
