#pragma once
// Reading a worker's answer line as it arrives (see worker_parser.cpp for the
// protocol). The line is a JSON object; "id" and "exit" are integers,
// "stdout" and "stderr" strings, every other member is checked as JSON and
// ignored.
//
// The strings are decoded as the program run once per test would have
// written them: an escaped lone surrogate from U+DC80 to U+DCFF stands for
// the byte 0x80 to 0xFF that the worker could not decode (the way Python's
// "surrogateescape" keeps such bytes), any other lone surrogate becomes
// U+FFFD, and bytes that are not UTF-8 are taken as they are. The texts are
// decoded while the line arrives, so that what is held is the decoded text,
// never the escaped line: each text is refused beyond the output limit, as a
// program's output stream would be.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "probekit/error.h"

namespace probekit {

class AnswerReader {
 public:
  // textLimit: the most bytes of "stdout" or of "stderr" (OutputLimit in
  // memory_budget.h).
  explicit AnswerReader(size_t textLimit);

  // Takes bytes from the start of data, up to and including the line feed
  // that ends the line, and returns how many it took. Takes nothing once the
  // line is complete or has been found bad.
  size_t feed(std::string_view data);

  bool complete() const { return state_ == State::Complete; }
  // Why the line is not an answer: it is not JSON, or a text is over the
  // limit, or the line is longer than any answer within the limits can be.
  const Error& bad() const { return bad_; }
  // The line is bad for its size, not for its content.
  bool oversized() const { return oversized_; }

  // The line's start as it came (at most kKeptLine bytes, without the line
  // feed), and how many bytes of the line came in all.
  static constexpr size_t kKeptLine = size_t{16} << 10;
  const std::string& head() const { return head_; }
  size_t size() const { return size_; }
  // The head, in quoted form with at most max bytes of it:
  // "\"{\\\"id\\\": 1...\"... (70 more bytes)".
  std::string quotedHead(size_t max) const;

  // The members, once complete; a member given twice counts with its last
  // value.
  struct Member {
    bool present = false;
    bool ok = false;  // an integer within int64 ("id", "exit"), a string
  };
  Member id, exit, out, err;
  int64_t idValue = 0, exitValue = 0;
  std::string outText, errText;

 private:
  enum class State {
    Start,       // before the line's value, after an optional byte-order mark
    Value,       // a value must come
    ArrayFirst,  // a value or ']'
    KeyOrEnd,    // a member name or '}'
    Key,         // a member name
    Colon,
    CommaOrEnd,  // ',' or the closing bracket
    End,         // only white space until the line feed
    Complete,
    Bad,
  };
  enum class Scalar { None, String, Number, Literal };
  // Where the member at the top level goes.
  enum class Target { Other, Id, Exit, Stdout, Stderr };

  // Counts bytes of the line and keeps its start; false once the line is
  // longer than any answer within the limits.
  bool count(std::string_view bytes);
  void step(unsigned char c);
  void startValue(unsigned char c);
  void endValue();
  void stringByte(unsigned char c);
  void numberByte(unsigned char c);
  void literalByte(unsigned char c);
  void unit(uint32_t u);
  void emit(std::string_view bytes);
  // A run of a string's plain bytes and, if escapes, two-byte escapes.
  void emitRun(std::string_view run, bool escapes);
  void emitCodePoint(uint32_t cp);
  void flushHigh();
  void fail(std::string why);
  void failAt(std::string why);  // a syntax error at the byte just read
  void closeContainer(unsigned char c);

  size_t textLimit_;
  size_t lineLimit_;
  State state_ = State::Start;
  Error bad_;
  bool oversized_ = false;
  std::string head_;
  size_t size_ = 0;
  bool sawNewline_ = false;
  size_t bom_ = 0;  // bytes of a byte-order mark matched at the start
  bool topObject_ = false;

  std::vector<char> stack_;             // the open containers, '{' or '['
  Target target_ = Target::Other;       // of the member whose name was read
  Target valueTarget_ = Target::Other;  // of the value being read
  bool readingKey_ = false;
  std::string key_;  // the member name at the top level, as far as it matters
  bool keyTooLong_ = false;

  Scalar scalar_ = Scalar::None;
  std::string* sink_ = nullptr;  // where a string's decoded bytes go, if kept
  bool escape_ = false;
  int hexLeft_ = 0;  // digits of a \u escape still to come
  uint32_t hex_ = 0;
  uint32_t high_ = 0;  // a high surrogate waiting for its low half
  int numberState_ = 0;
  std::string number_;  // the text of a number that is kept
  std::string_view literal_;
  size_t literalAt_ = 0;
};

}  // namespace probekit
