/*
 * Implements the Scanner cursor: each method reads doc_ at pos_ and moves pos_ forward past what
 * it accepted. On failure a method returns false after calling fail, which keeps only the first
 * error and turns its byte offset into a line and column. The whitespace, comment and newline
 * helpers accept LF or CRLF, and they reject a bare CR or other control characters with a message
 * naming where they appeared. String readers decode escapes and normalise newlines into an output
 * string. Keys are bare or quoted parts joined by dots, and scanToken only cuts out the raw text
 * of a value.
 */
#include "probekit/toml/scanner.h"

#include <cstdio>

#include "probekit/toml/scalars.h"
#include "probekit/toml/utf8.h"

namespace probekit::toml {

namespace {

bool isBareKeyChar(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool isTokenChar(int c) {
  // Adding '+', '.' and ':' lets a whole number or date-time, such as "1979-05-27T07:32:00Z" or
  // "+1.5e+3", be read as one token.
  return isBareKeyChar(c) || c == '+' || c == '.' || c == ':';
}

bool isDigit(int c) {
  return c >= '0' && c <= '9';
}

int hexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Characters allowed unescaped in strings and comments besides tab and
// printable ASCII: all of non-ASCII (the document is known to be UTF-8).
bool isPlain(int c) {
  // Bytes from 0x80 up pass because peek returns them unsigned. Other C0 controls and DEL are
  // refused.
  return c == '\t' || (c >= 0x20 && c != 0x7F);
}

}  // namespace

bool Scanner::fail(size_t at, const std::string& message) {
  // Keeps the first failure only, so a later, secondary failure cannot overwrite the message.
  if (error_) return false;
  size_t line = 1, column = 1;
  for (size_t i = 0; i < at && i < doc_.size(); i++) {
    const unsigned char c = doc_[i];
    if (c == '\n') {
      line++;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {  // count characters, not bytes
      column++;
    }
  }
  error_ =
      Error("line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + message);
  return false;
}

std::string Scanner::describeCharAt(size_t at) const {
  if (at >= doc_.size()) return "the end of the document";
  const unsigned char c = doc_[at];
  // Only visible ASCII is quoted; a space (0x20) is shown as U+0020.
  if (c >= 0x21 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  char32_t cp = c;
  // For a lead byte of a multi-byte sequence, decodeUtf8 is asked for the full code point.
  if (c >= 0x80) decodeUtf8(doc_, at, cp);
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

bool Scanner::failControl(const char* where) {
  // A lone CR gets its own message, since CR is only allowed as part of CRLF.
  if (peek() == '\r')
    return failHere(std::string("a carriage return must be followed by a line feed"));
  return failHere("control character " + describeCharAt(pos_) + " is not allowed in " + where);
}

void Scanner::skipWhitespace() {
  while (peek() == ' ' || peek() == '\t') pos_++;
}

bool Scanner::skipComment() {
  pos_++;  // '#'
  for (int c = peek(); c != -1 && c != '\n'; c = peek()) {
    // Stops before a CRLF so the newline is left for the caller; a lone CR instead reaches isPlain
    // and is reported by failControl.
    if (c == '\r' && peek(1) == '\n') break;
    if (!isPlain(c)) return failControl("a comment");
    pos_++;
  }
  return true;
}

size_t Scanner::newlineLength() const {
  if (peek() == '\n') return 1;
  if (peek() == '\r' && peek(1) == '\n') return 2;
  return 0;
}

// Loops until a pass consumes no newline, so any mix of blank lines and comment lines is skipped.
bool Scanner::skipWhitespaceCommentsNewlines() {
  for (;;) {
    skipWhitespace();
    if (peek() == '#' && !skipComment()) return false;
    if (const size_t n = newlineLength()) {
      pos_ += n;
    } else if (peek() == '\r') {
      return failControl("this place");
    } else {
      return true;
    }
  }
}

bool Scanner::endOfLine() {
  skipWhitespace();
  if (peek() == '#' && !skipComment()) return false;
  // The end of the document also ends a line.
  if (eof()) return true;
  if (const size_t n = newlineLength()) {
    pos_ += n;
    return true;
  }
  if (peek() == '\r') return failControl("this place");
  return failHere("expected the end of the line, found " + describeCharAt(pos_));
}

bool Scanner::parseString(std::string& out) {
  const size_t open = pos_;
  const char quote = static_cast<char>(peek());
  // An empty string "" has a different third character, so it is read as a single-line string, not
  // as an opening delimiter.
  const bool multiline = peek(1) == quote && peek(2) == quote;
  pos_ += multiline ? 3 : 1;
  if (multiline) {  // a newline right after the opening delimiter is trimmed
    // Trims either LF or CRLF; newlineLength is 0 when no newline follows.
    pos_ += newlineLength();
  }
  return quote == '"' ? parseBasicString(out, multiline, open)
                      : parseLiteralString(out, multiline, open);
}

bool Scanner::parseBasicString(std::string& out, bool multiline, size_t start) {
  for (;;) {
    const int c = peek();
    if (c == -1) return fail(start, "unterminated string");
    if (c == '"') {
      if (!multiline) {
        pos_++;
        return true;
      }
      size_t run = 0;
      while (peek(run) == '"') run++;
      // A run of 4 or 5 quotes closes the string, and the first 1 or 2 quotes become content. For
      // example, a run of 5 appends two '"'.
      if (run >= 3) {
        // Up to two quotes may stand right before the closing delimiter.
        if (run > 5) return fail(pos_ + 5, "too many quotation marks in a multi-line string");
        out.append(run - 3, '"');
        pos_ += run;
        return true;
      }
      // One or two quotes cannot close the string and are kept as content.
      out.append(run, '"');
      pos_ += run;
    } else if (c == '\\') {
      if (multiline) {
        // A line-ending backslash trims the newline and all whitespace and
        // newlines that follow.
        size_t i = 1;
        while (peek(i) == ' ' || peek(i) == '\t') i++;
        if (peek(i) == '\n' || (peek(i) == '\r' && peek(i + 1) == '\n')) {
          pos_ += i;
          for (;;) {
            skipWhitespace();
            if (const size_t n = newlineLength()) {
              pos_ += n;
            } else if (peek() == '\r') {
              return failControl("a string");
            } else {
              break;
            }
          }
          // Restarts the loop at the first character after the trimmed whitespace and newlines.
          continue;
        }
      }
      if (!parseEscape(out)) return false;
    } else if (multiline && newlineLength()) {
      // Newlines are normalised to LF.
      pos_ += newlineLength();
      out += '\n';
    } else if (!multiline && newlineLength()) {
      // Single-line strings cannot span lines; the error points at the opening quote.
      return fail(start, "unterminated string (newline before the closing quote)");
    } else if (!isPlain(c)) {
      return failControl("a string");
    } else {
      out += static_cast<char>(c);
      pos_++;
    }
  }
}

bool Scanner::parseEscape(std::string& out) {
  const size_t at = pos_;
  const int c = peek(1);
  // Steps over the backslash and the escape letter together, even at the end of the document,
  // where c is -1 and the default case reports it.
  pos_ += 2;
  switch (c) {
    case 'b':
      out += '\b';
      return true;
    case 't':
      out += '\t';
      return true;
    case 'n':
      out += '\n';
      return true;
    case 'f':
      out += '\f';
      return true;
    case 'r':
      out += '\r';
      return true;
    case '"':
      out += '"';
      return true;
    case '\\':
      out += '\\';
      return true;
    case 'e':
      if (version_ == Version::V1_0_0) return fail(at, "the escape \\e needs TOML 1.1.0");
      out += '\x1B';
      return true;
    case 'x':
    case 'u':
    case 'U': {
      if (c == 'x' && version_ == Version::V1_0_0)
        return fail(at, "the escape \\x needs TOML 1.1.0");
      const int digits = c == 'x' ? 2 : c == 'u' ? 4 : 8;
      char32_t cp = 0;
      for (int i = 0; i < digits; i++) {
        // At the end of the document peek gives -1, which hexValue also rejects.
        const int h = hexValue(peek());
        if (h < 0)
          return fail(at, std::string("the escape \\") + static_cast<char>(c) + " needs " +
                              std::to_string(digits) + " hexadecimal digits");
        cp = cp * 16 + h;
        pos_++;
      }
      if (!isScalarValue(cp))
        return fail(at, "escape " + std::string(doc_.substr(at, pos_ - at)) +
                            " is not a Unicode scalar value");
      appendUtf8(out, cp);
      return true;
    }
    default:
      if (c == -1) return fail(at, "unterminated string");
      if (c >= 0x21 && c < 0x7F)
        return fail(at, "invalid escape sequence \\" + std::string(1, static_cast<char>(c)));
      return fail(at, "invalid escape sequence: a backslash followed by " + describeCharAt(at + 1));
  }
}

bool Scanner::parseLiteralString(std::string& out, bool multiline, size_t start) {
  for (;;) {
    const int c = peek();
    if (c == -1) return fail(start, "unterminated string");
    // Literal strings have no escapes, so only the apostrophe run and newlines need special
    // handling; runs follow the same 3-to-5 rule as basic strings.
    if (c == '\'') {
      if (!multiline) {
        pos_++;
        return true;
      }
      size_t run = 0;
      while (peek(run) == '\'') run++;
      if (run >= 3) {
        if (run > 5) return fail(pos_ + 5, "too many apostrophes in a multi-line literal string");
        out.append(run - 3, '\'');
        pos_ += run;
        return true;
      }
      out.append(run, '\'');
      pos_ += run;
    } else if (multiline && newlineLength()) {
      pos_ += newlineLength();
      out += '\n';
    } else if (!multiline && newlineLength()) {
      return fail(start, "unterminated string (newline before the closing quote)");
    } else if (!isPlain(c)) {
      return failControl("a string");
    } else {
      out += static_cast<char>(c);
      pos_++;
    }
  }
}

bool Scanner::parseSimpleKey(std::string& out) {
  const int c = peek();
  if (c == '"' || c == '\'') {
    // Rejected before parseString, which would otherwise read the triple quote as a multi-line
    // delimiter.
    if (peek(1) == c && peek(2) == c) return failHere("a multi-line string cannot be a key");
    return parseString(out);
  }
  const size_t start = pos_;
  while (isBareKeyChar(peek())) pos_++;
  // Reached for any character that is neither a quote nor a bare key character, including '='
  // right after a dot.
  if (pos_ == start) return failHere("expected a key, found " + describeCharAt(pos_));
  out.assign(doc_.substr(start, pos_ - start));
  return true;
}

bool Scanner::parseKey(std::vector<std::string>& parts) {
  parts.clear();
  for (;;) {
    parts.emplace_back();
    if (!parseSimpleKey(parts.back())) return false;
    const size_t after = pos_;
    skipWhitespace();
    if (peek() != '.') {
      // Undoes the whitespace skip, so for "a . b = 1" the parts are ["a","b"] and the cursor
      // rests before " = 1".
      pos_ = after;
      return true;
    }
    pos_++;
    skipWhitespace();
  }
}

std::string_view Scanner::scanToken() {
  const size_t start = pos_;
  while (isTokenChar(peek())) pos_++;
  // A date followed by a space and a time is one offset or local date-time.
  std::string_view token = doc_.substr(start, pos_ - start);
  // Joins only a 10-character date followed by exactly one space, two digits and ':'. So
  // "1979-05-27 07:32:00Z" becomes one token, while "1979-05-27 # note" stays a bare date.
  if (token.size() == 10 && looksLikeDatetime(token) && peek() == ' ' && isDigit(peek(1)) &&
      isDigit(peek(2)) && peek(3) == ':') {
    // Consumes the space so the loop continues into the time.
    pos_++;
    while (isTokenChar(peek())) pos_++;
  }
  return doc_.substr(start, pos_ - start);
}

}  // namespace probekit::toml
