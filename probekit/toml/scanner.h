#pragma once
// The lexical layer of the reader: a cursor over the document with
// whitespace, comments, newlines, strings, keys and bare value tokens. The
// first failure is kept with its position and every later call gives up.

#include <string>
#include <string_view>
#include <vector>

#include "probekit/error.h"
#include "probekit/toml/reader.h"

namespace probekit::toml {

class Scanner {
 public:
  Scanner(std::string_view doc, Version version) : doc_(doc), version_(version) {}

  Version version() const { return version_; }
  size_t pos() const { return pos_; }
  bool eof() const { return pos_ >= doc_.size(); }
  // The byte at pos + ahead, or -1 past the end.
  int peek(size_t ahead = 0) const {
    return pos_ + ahead < doc_.size() ? static_cast<unsigned char>(doc_[pos_ + ahead]) : -1;
  }
  void advance(size_t n = 1) { pos_ += n; }

  // Records the failure at a byte offset (the first one only); returns false.
  bool fail(size_t at, const std::string& message);
  bool failHere(const std::string& message) { return fail(pos_, message); }
  // "line L, column C: message", or no error.
  const Error& error() const { return error_; }

  // Spaces and tabs.
  void skipWhitespace();
  // A comment from '#' to the end of the line (the newline stays).
  bool skipComment();
  // Length of the newline at the cursor: 1 for LF, 2 for CRLF, else 0.
  size_t newlineLength() const;
  // Whitespace, comments and newlines, as between array elements.
  bool skipWhitespaceCommentsNewlines();
  // The end of an expression: whitespace, an optional comment, then a
  // newline or the end of the document.
  bool endOfLine();

  // A string of any of the four kinds at the cursor.
  bool parseString(std::string& out);
  // A simple or dotted key; whitespace around the dots is allowed.
  bool parseKey(std::vector<std::string>& parts);
  // The bare token of a boolean, number or date-time (may be empty).
  std::string_view scanToken();

  // How a character is named in messages: 'x', or U+XXXX for control and
  // non-ASCII characters.
  std::string describeCharAt(size_t at) const;

 private:
  // start is the offset of the opening delimiter.
  bool parseBasicString(std::string& out, bool multiline, size_t start);
  bool parseLiteralString(std::string& out, bool multiline, size_t start);
  bool parseEscape(std::string& out);
  bool parseSimpleKey(std::string& out);
  // Fails for a control character, which has no place in the context named.
  bool failControl(const char* where);

  std::string_view doc_;
  Version version_;
  size_t pos_ = 0;
  Error error_;
};

}  // namespace probekit::toml
