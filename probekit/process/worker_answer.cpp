// A byte-at-a-time JSON reader for one answer line; see worker_answer.h.
//
// Only the members of the top-level object are kept. Containers nest on a
// stack of their opening brackets, so that no answer, however deep, costs
// more than a byte per level; strings are decoded straight into their text.

#include "probekit/process/worker_answer.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "probekit/process/subprocess.h"
#include "probekit/text/quote.h"

namespace probekit {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
// A member name longer than this is none of the four that are kept.
constexpr size_t kLongestName = 8;
// A number longer than this is no integer within int64 in any JSON form
// that matters ("-9223372036854775808" and then some).
constexpr size_t kLongestNumber = 32;

bool isSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// "'x'" for a printable ASCII byte, "byte 0x1f" otherwise.
std::string byteText(unsigned char c) {
  if (c > 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  static constexpr char kHex[] = "0123456789abcdef";
  return std::string("byte 0x") + kHex[c >> 4] + kHex[c & 15];
}

// The byte after a backslash of an escape that stands for one byte, or 0.
char shortEscape(char c) {
  switch (c) {
    case '"':
    case '\\':
    case '/':
      return c;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return 0;
  }
}

// The bytes that stand for themselves in a JSON string.
constexpr auto kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 256; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

int hexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

AnswerReader::AnswerReader(size_t textLimit) : textLimit_(textLimit) {
  // Escaped, a byte takes at most six ("\u0001", "\udcff"): no answer within
  // the limits is longer than both texts escaped so, and a little more for
  // the rest of the line.
  constexpr size_t kSlack = size_t{1} << 20;
  lineLimit_ = textLimit > (SIZE_MAX - kSlack) / 12 ? SIZE_MAX : 12 * textLimit + kSlack;
}

size_t AnswerReader::feed(std::string_view data) {
  size_t i = 0;
  while (i < data.size() && state_ != State::Complete && state_ != State::Bad) {
    // The bulk of an answer is its texts: a run of plain bytes and two-byte
    // escapes (a JSON description in "stdout" is full of \") is taken whole,
    // and so is a \u escape that is here whole.
    if (scalar_ == Scalar::String && !escape_ && hexLeft_ == 0) {
      size_t end = i;
      bool escapes = false;
      for (;;) {
        while (end < data.size() && kPlain[static_cast<unsigned char>(data[end])]) ++end;
        if (end + 1 >= data.size() || data[end] != '\\' || !shortEscape(data[end + 1])) break;
        escapes = true;
        end += 2;
      }
      uint32_t u = 0;
      bool escaped = end == i && data.size() - i >= 6 && data[i] == '\\' && data[i + 1] == 'u';
      for (size_t k = 2; escaped && k < 6; ++k) {
        int d = hexDigit(static_cast<unsigned char>(data[i + k]));
        escaped = d >= 0;
        u = u << 4 | static_cast<uint32_t>(d);
      }
      if (escaped) end = i + 6;
      if (end > i) {
        std::string_view run = data.substr(i, end - i);
        i = end;
        if (!count(run)) break;
        if (escaped) {
          unit(u);
        } else {
          flushHigh();
          emitRun(run, escapes);
        }
        continue;
      }
    }
    auto c = static_cast<unsigned char>(data[i++]);
    if (c == '\n') {
      ++size_;
      sawNewline_ = true;
      // A number ends where the line does.
      if (scalar_ == Scalar::Number) numberByte(' ');
      if (state_ == State::End) {
        if (topObject_)
          state_ = State::Complete;
        else
          fail("it is not a JSON object");
      } else if (state_ != State::Bad) {
        failAt("unexpected end of the line");
      }
      break;
    }
    if (!count(std::string_view(&data[i - 1], 1))) break;
    if (c == 0) {
      fail("it holds a NUL byte");
      break;
    }
    step(c);
  }
  // The rest of a bad line that is already here goes with the message.
  if (state_ == State::Bad && !sawNewline_) {
    while (i < data.size() && data[i] != '\n' && head_.size() < kKeptLine) {
      head_ += data[i++];
      ++size_;
    }
  }
  return i;
}

bool AnswerReader::count(std::string_view bytes) {
  if (head_.size() < kKeptLine) head_ += bytes.substr(0, kKeptLine - head_.size());
  size_ += bytes.size();
  if (size_ <= lineLimit_) return true;
  oversized_ = true;
  fail("it is larger than " + subprocess::sizeText(lineLimit_));
  return false;
}

std::string AnswerReader::quotedHead(size_t max) const {
  size_t lineBytes = size_ - (sawNewline_ ? 1 : 0);
  size_t cut = std::min(max, head_.size());
  if (lineBytes <= cut) return quote(head_.substr(0, lineBytes));
  // Not inside a UTF-8 sequence.
  for (int back = 0; back < 3 && cut > 0 && cut < head_.size() &&
                     (static_cast<unsigned char>(head_[cut]) & 0xC0) == 0x80;
       ++back)
    --cut;
  return quote(head_.substr(0, cut) + "... (" + std::to_string(lineBytes - cut) + " more bytes)");
}

void AnswerReader::fail(std::string why) {
  if (state_ == State::Bad) return;
  bad_ = Error(std::move(why));
  state_ = State::Bad;
}

void AnswerReader::failAt(std::string why) {
  fail("it is not JSON (at byte " + std::to_string(size_) + ": " + why + ")");
}

void AnswerReader::step(unsigned char c) {
  switch (scalar_) {
    case Scalar::String:
      stringByte(c);
      return;
    case Scalar::Number:
      numberByte(c);
      return;
    case Scalar::Literal:
      literalByte(c);
      return;
    case Scalar::None:
      break;
  }
  if (state_ == State::Start && size_ <= kBom.size() && bom_ == size_ - 1 &&
      c == static_cast<unsigned char>(kBom[bom_])) {
    ++bom_;
    return;
  }
  if (bom_ > 0 && bom_ < kBom.size()) return failAt("unexpected " + byteText(c));
  if (isSpace(c)) return;
  switch (state_) {
    case State::Start:
      topObject_ = c == '{';
      return startValue(c);
    case State::Value:
      return startValue(c);
    case State::ArrayFirst:
      if (c == ']') return closeContainer(c);
      return startValue(c);
    case State::KeyOrEnd:
      if (c == '}') return closeContainer(c);
      [[fallthrough]];
    case State::Key:
      if (c != '"')
        return failAt("expected a member name" +
                      std::string(state_ == State::KeyOrEnd ? " or '}'" : "") + ", not " +
                      byteText(c));
      scalar_ = Scalar::String;
      readingKey_ = true;
      key_.clear();
      keyTooLong_ = false;
      sink_ = stack_.size() == 1 ? &key_ : nullptr;
      return;
    case State::Colon:
      if (c != ':') return failAt("expected ':', not " + byteText(c));
      state_ = State::Value;
      return;
    case State::CommaOrEnd:
      if (c == ',') {
        state_ = stack_.back() == '{' ? State::Key : State::Value;
        return;
      }
      if (c == '}' || c == ']') return closeContainer(c);
      return failAt(std::string("expected ',' or '") + (stack_.back() == '{' ? '}' : ']') +
                    "', not " + byteText(c));
    case State::End:
      return failAt("expected the end of the line, not " + byteText(c));
    case State::Complete:
    case State::Bad:
      return;
  }
}

void AnswerReader::startValue(unsigned char c) {
  // A member of the top-level object is kept when it is one of the four.
  valueTarget_ = stack_.size() == 1 ? target_ : Target::Other;
  target_ = Target::Other;
  Member* member = valueTarget_ == Target::Id       ? &id
                   : valueTarget_ == Target::Exit   ? &exit
                   : valueTarget_ == Target::Stdout ? &out
                   : valueTarget_ == Target::Stderr ? &err
                                                    : nullptr;
  bool number = c == '-' || (c >= '0' && c <= '9');
  bool text = c == '"';
  if (member) {
    member->present = true;
    // Integers are known once they end; a string is a string.
    bool stringMember = valueTarget_ == Target::Stdout || valueTarget_ == Target::Stderr;
    member->ok = stringMember && text;
  }
  switch (c) {
    case '{':
    case '[':
      stack_.push_back(static_cast<char>(c));
      state_ = c == '{' ? State::KeyOrEnd : State::ArrayFirst;
      return;
    case '"':
      scalar_ = Scalar::String;
      sink_ = nullptr;
      if (valueTarget_ == Target::Stdout) sink_ = &outText;
      if (valueTarget_ == Target::Stderr) sink_ = &errText;
      if (sink_) sink_->clear();
      return;
    case 't':
    case 'f':
    case 'n':
      scalar_ = Scalar::Literal;
      literal_ = c == 't' ? "true" : c == 'f' ? "false" : "null";
      literalAt_ = 1;
      return;
    default:
      break;
  }
  if (!number) return failAt("expected a value, not " + byteText(c));
  scalar_ = Scalar::Number;
  numberState_ = 0;
  number_.clear();
  numberByte(c);
}

void AnswerReader::endValue() {
  if (scalar_ == Scalar::Number && (valueTarget_ == Target::Id || valueTarget_ == Target::Exit)) {
    Member& m = valueTarget_ == Target::Id ? id : exit;
    int64_t& v = valueTarget_ == Target::Id ? idValue : exitValue;
    // Only a whole number: no fraction, no exponent, within int64.
    bool integer = numberState_ == 2 || numberState_ == 3;
    const char* end = number_.data() + number_.size();
    auto [ptr, ec] = std::from_chars(number_.data(), end, v);
    m.ok = integer && number_.size() <= kLongestNumber && ec == std::errc() && ptr == end;
  }
  scalar_ = Scalar::None;
  valueTarget_ = Target::Other;
  state_ = stack_.empty() ? State::End : State::CommaOrEnd;
}

void AnswerReader::closeContainer(unsigned char c) {
  if (stack_.empty() || (stack_.back() == '{') != (c == '}'))
    return failAt("unexpected " + byteText(c));
  stack_.pop_back();
  endValue();
}

void AnswerReader::emit(std::string_view bytes) {
  if (!sink_) return;
  if (sink_ == &key_) {
    if (key_.size() + bytes.size() > kLongestName)
      keyTooLong_ = true;
    else
      key_ += bytes;
    return;
  }
  if (sink_->size() + bytes.size() > textLimit_) {
    const char* name = sink_ == &outText ? "stdout" : "stderr";
    sink_->clear();
    sink_->shrink_to_fit();
    sink_ = nullptr;
    oversized_ = true;
    fail(std::string("its \"") + name + "\" is larger than " + subprocess::sizeText(textLimit_));
    return;
  }
  sink_->append(bytes);
}

void AnswerReader::emitRun(std::string_view run, bool escapes) {
  if (!escapes || !sink_) return emit(run);
  if (sink_ != &key_ && sink_->size() + run.size() <= textLimit_) {
    // Within the limit however it decodes: straight into the text.
    for (size_t from = 0; from < run.size();) {
      const size_t at = std::min(run.find('\\', from), run.size());
      sink_->append(run.data() + from, at - from);
      if (at < run.size()) *sink_ += shortEscape(run[at + 1]);
      from = at + 2;
    }
    return;
  }
  size_t from = 0;
  for (size_t at = run.find('\\'); at != std::string_view::npos; at = run.find('\\', from)) {
    if (at > from) emit(run.substr(from, at - from));
    const char plain = shortEscape(run[at + 1]);
    emit(std::string_view(&plain, 1));
    from = at + 2;
  }
  if (from < run.size()) emit(run.substr(from));
}

void AnswerReader::emitCodePoint(uint32_t cp) {
  char buf[4];
  size_t n = 0;
  if (cp < 0x80) {
    buf[n++] = static_cast<char>(cp);
  } else if (cp < 0x800) {
    buf[n++] = static_cast<char>(0xC0 | (cp >> 6));
    buf[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    buf[n++] = static_cast<char>(0xE0 | (cp >> 12));
    buf[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    buf[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    buf[n++] = static_cast<char>(0xF0 | (cp >> 18));
    buf[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    buf[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    buf[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  }
  emit(std::string_view(buf, n));
}

void AnswerReader::flushHigh() {
  if (high_ == 0) return;
  high_ = 0;
  emitCodePoint(0xFFFD);
}

// One UTF-16 code unit of a \u escape.
void AnswerReader::unit(uint32_t u) {
  if (high_ != 0) {
    if (u >= 0xDC00 && u <= 0xDFFF) {
      uint32_t cp = 0x10000 + ((high_ - 0xD800) << 10) + (u - 0xDC00);
      high_ = 0;
      return emitCodePoint(cp);
    }
    flushHigh();
  }
  if (u >= 0xD800 && u <= 0xDBFF) {
    high_ = u;  // its low half may follow
  } else if (u >= 0xDC80 && u <= 0xDCFF) {
    // A byte that was not UTF-8, escaped: the byte itself.
    char byte = static_cast<char>(u - 0xDC00);
    emit(std::string_view(&byte, 1));
  } else if (u >= 0xDC00 && u <= 0xDFFF) {
    emitCodePoint(0xFFFD);
  } else {
    emitCodePoint(u);
  }
}

void AnswerReader::stringByte(unsigned char c) {
  if (hexLeft_ > 0) {
    int d = hexDigit(c);
    if (d < 0) return failAt("invalid \\u escape");
    hex_ = hex_ << 4 | static_cast<uint32_t>(d);
    if (--hexLeft_ == 0) unit(hex_);
    return;
  }
  if (escape_) {
    escape_ = false;
    if (c == 'u') {
      hexLeft_ = 4;
      hex_ = 0;
      return;
    }
    const char plain = shortEscape(static_cast<char>(c));
    if (plain == 0) return failAt("invalid escape \\" + std::string(1, static_cast<char>(c)));
    flushHigh();
    return emit(std::string_view(&plain, 1));
  }
  if (c == '\\') {
    escape_ = true;  // a high surrogate waits: a \u may follow
    return;
  }
  flushHigh();
  if (c == '"') {
    if (readingKey_) {
      readingKey_ = false;
      scalar_ = Scalar::None;
      sink_ = nullptr;
      target_ = Target::Other;
      if (stack_.size() == 1 && !keyTooLong_) {
        if (key_ == "id") target_ = Target::Id;
        if (key_ == "exit") target_ = Target::Exit;
        if (key_ == "stdout") target_ = Target::Stdout;
        if (key_ == "stderr") target_ = Target::Stderr;
      }
      state_ = State::Colon;
      return;
    }
    sink_ = nullptr;
    return endValue();
  }
  if (c < 0x20) return failAt("unescaped control character " + byteText(c) + " in a string");
  char byte = static_cast<char>(c);
  emit(std::string_view(&byte, 1));
}

// The number grammar: 0 start, 1 after '-', 2 after a leading 0, 3 in the
// integer digits, 4 after '.', 5 in the fraction, 6 after 'e', 7 after the
// exponent's sign, 8 in the exponent. A byte that cannot continue it ends it
// and is read again after it.
void AnswerReader::numberByte(unsigned char c) {
  bool digit = c >= '0' && c <= '9';
  int next = -1;
  switch (numberState_) {
    case 0:
      next = c == '-' ? 1 : c == '0' ? 2 : digit ? 3 : -1;
      break;
    case 1:
      next = c == '0' ? 2 : digit ? 3 : -1;
      break;
    case 2:
      next = c == '.' ? 4 : (c == 'e' || c == 'E') ? 6 : -2;
      break;
    case 3:
      next = digit ? 3 : c == '.' ? 4 : (c == 'e' || c == 'E') ? 6 : -2;
      break;
    case 4:
      next = digit ? 5 : -1;
      break;
    case 5:
      next = digit ? 5 : (c == 'e' || c == 'E') ? 6 : -2;
      break;
    case 6:
      next = (c == '+' || c == '-') ? 7 : digit ? 8 : -1;
      break;
    case 7:
      next = digit ? 8 : -1;
      break;
    case 8:
      next = digit ? 8 : -2;
      break;
  }
  if (next == -1) return failAt("invalid number");
  if (next == -2) {  // the number has ended before c
    endValue();
    if (c == ' ') return;  // the end of the line stands for itself
    return step(c);
  }
  numberState_ = next;
  if ((valueTarget_ == Target::Id || valueTarget_ == Target::Exit) &&
      number_.size() <= kLongestNumber)
    number_ += static_cast<char>(c);
}

void AnswerReader::literalByte(unsigned char c) {
  if (c != static_cast<unsigned char>(literal_[literalAt_])) return failAt("invalid literal");
  if (++literalAt_ == literal_.size()) endValue();
}

}  // namespace probekit
