/*
 * Turns one randomly picked corpus document into a mutant by applying one to three random edits in
 * turn to the same string. Byte edits change raw characters. Token edits split the text with
 * SplitTokens, then insert, replace or drop one dictionary token. Splices copy a whole line from a
 * corpus document, which may be the same one. All randomness comes from the caller's Random, so a
 * given generator state always yields the same mutant.
 */
#include "probekit/search/mutate.h"

#include <algorithm>

#include "probekit/search/tokens.h"

namespace probekit::search {

namespace {

char interestingByte(Random& rng) {
  static const char kBytes[] = {'\0', '\x7F', '\x80', '\xFF', '\r', '\n', '\t', ' ', '"', '\'',
                                '\\', '#',    '=',    '[',    ']',  '{',  '}',  ',', '.', '_',
                                '+',  '-',    '0',    '1',    '9',  'e',  'T',  'Z', ':', 'x'};
  // Seventy percent of draws come from the table of bytes that matter to TOML syntax; the rest are
  // any of the 256 byte values.
  return rng.percent(70) ? rng.pick(kBytes) : static_cast<char>(rng.below(256));
}

void byteEdit(Random& rng, std::string& s) {
  // at ranges over [0, size], one past the end, so an insertion can append. The edits that need an
  // existing byte do nothing when at equals size, and on an empty string only insertion changes
  // anything.
  const size_t at = rng.below(s.size() + 1);
  switch (rng.below(5)) {
    case 0:
      s.insert(at, 1, interestingByte(rng));
      return;
    case 1:
      if (at < s.size()) s.erase(at, 1);
      return;
    case 2:
      if (at < s.size()) s[at] = interestingByte(rng);
      return;
    case 3: {  // repeat a short run
      if (at >= s.size()) return;
      // Duplicates 1 to 8 bytes starting at at, never reading past the end. With 3 bytes left, n
      // is 1 to 3, and the copy goes right before the original run.
      const size_t n = 1 + rng.below(std::min<size_t>(8, s.size() - at));
      s.insert(at, s.substr(at, n));
      return;
    }
    default:
      if (s.size() >= 2) {
        const size_t other = rng.below(s.size());
        std::swap(s[at < s.size() ? at : 0], s[other]);
      }
      return;
  }
}

void tokenEdit(Random& rng, std::string& s) {
  std::vector<std::string> tokens = SplitTokens(s);
  const size_t i = rng.below(tokens.size() + 1);
  const std::string& token = rng.pick(TokenDictionary());
  const unsigned how = static_cast<unsigned>(rng.below(3));
  // Index tokens.size() names the end, where only insertion is possible, so insertion is forced
  // there whatever how was drawn.
  if (i == tokens.size() || how == 0) {
    tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(i), token);
  } else if (how == 1) {
    tokens[i] = token;
  } else {
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(i));
  }
  s.clear();
  for (const std::string& t : tokens) s += t;
}

void splice(Random& rng, std::string& s, const std::vector<std::string>& docs) {
  const std::vector<std::string> from = SplitLines(rng.pick(docs));
  if (from.empty()) return;
  std::vector<std::string> into = SplitLines(s);
  std::string line = rng.pick(from);
  // A picked line without a trailing newline, such as the last line of a document, gets one so it
  // cannot run into the line that follows it.
  if (line.empty() || line.back() != '\n') line += '\n';
  const size_t at = rng.below(into.size() + 1);
  if (at < into.size() && rng.coin()) {
    into[at] = line;
  } else {
    into.insert(into.begin() + static_cast<std::ptrdiff_t>(at), line);
  }
  s.clear();
  for (const std::string& l : into) s += l;
}

}  // namespace

const std::vector<std::string>& TokenDictionary() {
  static const std::vector<std::string> kTokens = {
      "=",
      "[",
      "]",
      "[[",
      "]]",
      "{",
      "}",
      ",",
      ".",
      "\"",
      "'",
      "\"\"\"",
      "'''",
      "#",
      "\n",
      "\r\n",
      "\r",
      " ",
      "\t",
      "true",
      "false",
      "inf",
      "nan",
      "+inf",
      "-nan",
      "+",
      "-",
      "_",
      "0x",
      "0o",
      "0b",
      "e",
      "E",
      "e+",
      "T",
      "t",
      "Z",
      "z",
      " ",
      "\\",
      "\\u",
      "\\U",
      "\\x",
      "\\e",
      "\\n",
      "\\u0000",
      "\\uD800",
      "\\U0010FFFF",
      "0",
      "00",
      "01",
      "1",
      "9",
      "1_000",
      "1.0",
      "1e5",
      "0.1",
      "-0.0",
      "1979-05-27",
      "07:32:00",
      ".999",
      ".999999999",
      "+07:00",
      "-00:00",
      "24:00:00",
      "23:59:60",
      "02-29",
      "13",
      "32",
      "9223372036854775807",
      "9223372036854775808",
      "a",
      "a.b",
      "\"a b\"",
      "key = ",
      "= 1",
      "[a]\n",
      "[[a]]\n",
      "x = {}",
      "x = []",
      "\xC3\xA9",
      "\xE3\x80\x80",
  };
  return kTokens;
}

std::string Mutate(Random& rng, const std::vector<std::string>& docs) {
  std::string s = rng.pick(docs);
  const size_t edits = 1 + rng.below(3);
  for (size_t i = 0; i < edits; ++i) {
    // Weights 35, 45 and 20 out of 100 choose byte edit, token edit and splice. The edits
    // accumulate, so later ones act on the results of earlier ones.
    switch (rng.weighted({35, 45, 20})) {
      case 0:
        byteEdit(rng, s);
        break;
      case 1:
        tokenEdit(rng, s);
        break;
      default:
        splice(rng, s, docs);
        break;
    }
  }
  return s;
}

}  // namespace probekit::search
