#pragma once
// The command-line flag syntax shared by all commands.
//
// Flags begin with one or more "-"; "_" in a name reads as "-"; a value
// follows "=" or comes in the next argument; "--" ends the flags. Parsing
// returns an error value; the caller decides to stop.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "probekit/error.h"

namespace specprobe {

struct Flag {
  enum class Kind { Bool, Count, Text, Int, TextList };

  std::string name;
  std::string alias;  // empty: none
  Kind kind = Kind::Bool;

  // Results of parsing.
  bool present = false;           // named at least once on the command line
  int64_t count = 0;              // Bool and Count: occurrences
  std::string text;               // Text: the value or the default
  int64_t integer = 0;            // Int: the value or the default
  std::vector<std::string> list;  // TextList: the values in order
  // TextList: where each value came among the values of all list flags, so
  // that two such flags can be read in the order they were given.
  std::vector<size_t> order;

  bool takesValue() const {
    return kind == Kind::Text || kind == Kind::Int || kind == Kind::TextList;
  }
  bool on() const { return count > 0; }
};

class FlagSet {
 public:
  // Definitions. The references stay valid as long as the set.
  const Flag& boolean(std::string name, std::string alias = "");
  const Flag& counting(std::string name);
  const Flag& text(std::string name, std::string defaultValue = "");
  const Flag& integer(std::string name, int64_t defaultValue = 0);
  const Flag& textList(std::string name);

  // Parses args (without the program name). With allowUnknown, arguments
  // that name no known flag stay in remaining() in place instead of failing,
  // and "--" and everything after it are kept as they are.
  probekit::Error parse(const std::vector<std::string>& args, bool allowUnknown = false);

  // Positional arguments after parsing, in order (with allowUnknown also the
  // unknown flags and the "--" terminator).
  const std::vector<std::string>& remaining() const { return remaining_; }

 private:
  Flag* find(std::string_view name);
  Flag& define(std::string name, std::string alias, Flag::Kind kind);
  bool isLetterGroup(std::string_view letters);
  probekit::Error setValue(Flag& f, const std::string& arg, const std::string& value);

  std::deque<Flag> flags_;
  std::vector<std::string> remaining_;
  size_t values_ = 0;  // list values given so far
};

// Reads a signed 64-bit integer: decimal with an optional sign, or with the
// prefix 0x, 0o, 0b (or a leading 0 for octal); "_" may stand between
// digits. On failure reason is "invalid syntax" or "value out of range".
bool parseInteger(std::string_view s, int64_t& out, std::string& reason);

}  // namespace specprobe
