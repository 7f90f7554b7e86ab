// A worker around toml++ (Debian: libtomlplusplus-dev), for bench/fuzz_rate.py
// only: the native library that the fuzz command's speed is measured with.
// Built by that script, never by the build.
//
//   bench_tomlpp_worker --worker        answers requests on standard input
//   bench_tomlpp_worker --bench FILE    parses the documents of FILE (one a
//                                       line, in hexadecimal) in a loop and
//                                       prints how many a second

#include <toml++/toml.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

void jsonString(std::string& out, std::string_view s) {
  out += '"';
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

// Appends a tagged scalar of the form {"type":T,"value":"..."}. The value is always a JSON string,
// even for integers, floats and booleans.
void tagged(std::string& out, const char* type, const std::string& value) {
  out += "{\"type\":\"";
  out += type;
  out += "\",\"value\":";
  jsonString(out, value);
  out += '}';
}

// A zero-padded field of at least two digits: 7 gives "07".
std::string two(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

std::string dateText(const toml::date& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

// Fractional seconds appear only when the nanosecond field is nonzero, and then always as nine
// digits: 500 ms gives ".500000000". With a zero field, 07:32:00.000 prints as "07:32:00".
std::string timeText(const toml::time& t) {
  std::string s = two(t.hour) + ":" + two(t.minute) + ":" + two(t.second);
  if (t.nanosecond) {
    char buf[16];
    std::snprintf(buf, sizeof buf, ".%09u", t.nanosecond);
    s += buf;
  }
  return s;
}

// Recursively appends the description of a node. Tables become objects in the order the table
// iterates, arrays become arrays, and each scalar becomes a tagged value. A node of none of the
// listed kinds appends nothing.
void describe(std::string& out, const toml::node& n) {
  if (const auto* t = n.as_table()) {
    out += '{';
    bool first = true;
    for (const auto& [k, v] : *t) {
      if (!first) out += ',';
      first = false;
      jsonString(out, k.str());
      out += ':';
      describe(out, v);
    }
    out += '}';
  } else if (const auto* a = n.as_array()) {
    out += '[';
    for (size_t i = 0; i < a->size(); ++i) {
      if (i) out += ',';
      describe(out, (*a)[i]);
    }
    out += ']';
  } else if (const auto* s = n.as_string()) {
    tagged(out, "string", s->get());
  } else if (const auto* i = n.as_integer()) {
    tagged(out, "integer", std::to_string(i->get()));
  } else if (const auto* f = n.as_floating_point()) {
    // NaN is always written as "nan" whatever its sign bit, and infinities as "inf" or "-inf".
    // Finite values get 17 significant digits, so the text reads back as the same double: 0.1
    // gives "0.10000000000000001".
    const double d = f->get();
    char buf[32];
    if (std::isnan(d))
      std::snprintf(buf, sizeof buf, "nan");
    else if (std::isinf(d))
      std::snprintf(buf, sizeof buf, d > 0 ? "inf" : "-inf");
    else
      std::snprintf(buf, sizeof buf, "%.17g", d);
    tagged(out, "float", buf);
  } else if (const auto* b = n.as_boolean()) {
    tagged(out, "bool", b->get() ? "true" : "false");
  } else if (const auto* d = n.as_date()) {
    tagged(out, "date-local", dateText(d->get()));
  } else if (const auto* t = n.as_time()) {
    tagged(out, "time-local", timeText(t->get()));
  } else if (const auto* dt = n.as_date_time()) {
    const toml::date_time& v = dt->get();
    std::string s = dateText(v.date) + "T" + timeText(v.time);
    // Without an offset the value is a local date-time. An offset in minutes becomes sign, hours
    // and minutes: -420 gives "-07:00", 330 gives "+05:30", and 0 gives "Z".
    if (!v.offset) {
      tagged(out, "datetime-local", s);
      return;
    }
    const int m = v.offset->minutes;
    if (m == 0) {
      s += "Z";
    } else {
      s += m < 0 ? "-" : "+";
      s += two(std::abs(m) / 60) + ":" + two(std::abs(m) % 60);
    }
    tagged(out, "datetime", s);
  }
}

// Returns 0 with the description appended to out, or 1 with the parser's message in err. out is
// appended to rather than replaced, so the caller clears it before each call.
int decode(std::string_view doc, std::string& out, std::string& err) {
  try {
    toml::table t = toml::parse(doc);
    describe(out, t);
    return 0;
  } catch (const toml::parse_error& e) {
    err = std::string(e.description());
    return 1;
  }
}

// Decodes base64 and skips every character outside the alphabet, including '=' padding and line
// feeds. Each digit shifts 6 bits into v, and a byte is emitted whenever 8 or more bits are
// pending. Four digits give 24 bits and three bytes; three digits give 18 bits and two bytes, and
// the last 2 bits are dropped. Only the low bits of v are ever read through the 0xFF mask, so high
// bits lost to unsigned wraparound do not matter.
std::string unbase64(std::string_view in) {
  auto digit = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
  };
  std::string out;
  unsigned v = 0;
  int bits = 0;
  for (char c : in) {
    const int d = digit(c);
    if (d < 0) continue;
    v = v << 6 | static_cast<unsigned>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((v >> bits) & 0xFF);
    }
  }
  return out;
}

// The value of a member in the request line, which specprobe writes compact.
std::string_view member(std::string_view line, std::string_view name) {
  // Finds the first occurrence of "name": in the line. A value that starts with a quote runs to
  // the next double quote; any other value runs up to the next comma or closing brace. An absent
  // member gives an empty view.
  const std::string key = "\"" + std::string(name) + "\":";
  size_t at = line.find(key);
  if (at == std::string_view::npos) return {};
  at += key.size();
  if (line[at] == '"') {
    const size_t end = line.find('"', at + 1);
    return line.substr(at + 1, end - at - 1);
  }
  const size_t end = line.find_first_of(",}", at);
  return line.substr(at, end - at);
}

// Reads one request per line and writes one compact answer line per request. The id text is copied
// back exactly as found in the request. The flush after each line makes every answer readable
// before the next request arrives.
int worker() {
  std::ios::sync_with_stdio(false);
  std::string line, out, err, answer;
  while (std::getline(std::cin, line)) {
    out.clear();
    err.clear();
    const int code = decode(unbase64(member(line, "input")), out, err);
    answer = "{\"id\":";
    answer += member(line, "id");
    answer += ",\"exit\":" + std::to_string(code) + ",\"stdout\":";
    jsonString(answer, out);
    answer += ",\"stderr\":";
    jsonString(answer, err);
    answer += "}\n";
    std::fwrite(answer.data(), 1, answer.size(), stdout);
    std::fflush(stdout);
  }
  return 0;
}

// Each input line holds two hexadecimal digits per byte, and an odd trailing digit is ignored. The
// clock starts only after every document has been read, so only parsing is timed.
int bench(const char* file) {
  std::vector<std::string> docs;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::string doc;
    for (size_t i = 0; i + 1 < line.size(); i += 2)
      doc += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
    docs.push_back(std::move(doc));
  }
  const auto start = std::chrono::steady_clock::now();
  size_t ok = 0;
  for (const std::string& d : docs) {
    try {
      toml::table t = toml::parse(d);
      ++ok;
    } catch (const toml::parse_error&) {
    }
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Prints the rate and then how many documents parsed: 2000 documents in 0.5 s with 1990 accepted
  // prints "4000.0 1990".
  std::printf("%.1f %zu\n", static_cast<double>(docs.size()) / s, ok);
  return 0;
}

}  // namespace

// Any other first argument, or --bench without a file, prints the usage line and exits with status
// 2.
int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--worker") return worker();
  if (mode == "--bench" && argc > 2) return bench(argv[2]);
  std::fprintf(stderr, "usage: bench_tomlpp_worker --worker | --bench FILE\n");
  return 2;
}
