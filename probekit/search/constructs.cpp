#include "probekit/search/constructs.h"

#include <cmath>
#include <vector>

#include "probekit/search/literals.h"
#include "probekit/search/tokens.h"
#include "probekit/toml/scalars.h"

namespace probekit::search {

namespace {

// The constructs of a document, and their names in the same order.
enum DocumentConstruct : unsigned {
  kTableHeader,
  kArrayHeader,
  kBareKey,
  kBasicKey,
  kLiteralKey,
  kEmptyKey,
  kDottedKey,
  kInlineTable,
  kEmptyInlineTable,
  kInlineTableNewline,
  kInlineTableTrailingComma,
  kArray,
  kEmptyArray,
  kNestedArray,
  kArrayNewline,
  kArrayTrailingComma,
  kBasicString,
  kLiteralString,
  kMultilineBasicString,
  kMultilineLiteralString,
  kEmptyString,
  kSimpleEscape,
  kShortUnicodeEscape,
  kLongUnicodeEscape,
  kNewEscape,
  kLineEndingBackslash,
  kNonAsciiInString,
  kTabInString,
  kControlInString,
  kDecimalInteger,
  kHexInteger,
  kOctalInteger,
  kBinaryInteger,
  kUnderscore,
  kPlusSign,
  kMinusSign,
  kFraction,
  kExponent,
  kInf,
  kNan,
  kBoolean,
  kOffsetDatetime,
  kLocalDatetime,
  kLocalDate,
  kLocalTime,
  kFractionalSeconds,
  kNumericOffset,
  kLowercaseTOrZ,
  kSpaceSeparator,
  kNoSeconds,
  kComment,
  kCrlf,
  kTab,
  kByteOrderMark,
  kNonAsciiOutsideStrings,
  kControlOutsideStrings,
  kBadNumber,
  kBadDatetime,
  kBadWord,
  kDocumentConstructs
};
static_assert(kDocumentConstructs <= 64);

constexpr const char* kDocumentNames[] = {
    "table header",
    "array-of-tables header",
    "bare key",
    "quoted key",
    "literal key",
    "empty key",
    "dotted key",
    "inline table",
    "empty inline table",
    "newline in an inline table",
    "trailing comma in an inline table",
    "array",
    "empty array",
    "nested array",
    "newline in an array",
    "trailing comma in an array",
    "basic string",
    "literal string",
    "multi-line basic string",
    "multi-line literal string",
    "empty string",
    "escape",
    "\\u escape",
    "\\U escape",
    "\\e or \\x escape",
    "line-ending backslash",
    "non-ASCII in a string",
    "tab in a string",
    "control character in a string",
    "decimal integer",
    "hexadecimal integer",
    "octal integer",
    "binary integer",
    "underscore in a number",
    "plus sign",
    "minus sign",
    "fraction",
    "exponent",
    "inf",
    "nan",
    "boolean",
    "offset date-time",
    "local date-time",
    "local date",
    "local time",
    "fractional seconds",
    "numeric offset",
    "lower-case t or z",
    "space between date and time",
    "time without seconds",
    "comment",
    "CRLF",
    "tab",
    "byte-order mark",
    "non-ASCII outside strings",
    "control character outside strings",
    "malformed number",
    "malformed date-time",
    "malformed word",
};
static_assert(std::size(kDocumentNames) == kDocumentConstructs);

enum TreeConstruct : unsigned {
  kTreeTable,
  kTreeEmptyTable,
  kTreeArray,
  kTreeEmptyArray,
  kTreeArrayOfTables,
  kTreeNestedArray,
  kTreeTableInArray,
  kTreeMixedArray,
  kTreeKeyNeedsQuotes,
  kTreeEmptyKey,
  kTreeDotInKey,
  kTreeNonAsciiKey,
  kTreeControlInKey,
  kTreeQuoteInKey,
  kTreeString,
  kTreeEmptyString,
  kTreeControlInString,
  kTreeNewlineInString,
  kTreeTabInString,
  kTreeNonAsciiInString,
  kTreeQuoteInString,
  kTreeApostropheInString,
  kTreeBackslashInString,
  kTreeInteger,
  kTreeNegativeInteger,
  kTreeBigInteger,
  kTreeFloat,
  kTreeIntegralFloat,
  kTreeBigOrSmallFloat,
  kTreeInf,
  kTreeNan,
  kTreeNegativeZero,
  kTreeBoolean,
  kTreeOffsetDatetime,
  kTreeLocalDatetime,
  kTreeLocalDate,
  kTreeLocalTime,
  kTreeFractionalSeconds,
  kTreeNumericOffset,
  kTreeConstructs
};
static_assert(kTreeConstructs <= 64);

constexpr const char* kTreeNames[] = {
    "table",
    "empty table",
    "array",
    "empty array",
    "array of tables",
    "nested array",
    "table in an array",
    "array of mixed types",
    "key that needs quotes",
    "empty key",
    "dot in a key",
    "non-ASCII in a key",
    "control character in a key",
    "quote or backslash in a key",
    "string",
    "empty string",
    "control character in a string",
    "newline in a string",
    "tab in a string",
    "non-ASCII in a string",
    "quotation mark in a string",
    "apostrophe in a string",
    "backslash in a string",
    "integer",
    "negative integer",
    "integer beyond 2^53",
    "float",
    "integral float",
    "float with a large or small exponent",
    "inf",
    "nan",
    "negative zero",
    "boolean",
    "offset date-time",
    "local date-time",
    "local date",
    "local time",
    "fractional seconds",
    "numeric offset",
};
static_assert(std::size(kTreeNames) == kTreeConstructs);

Constructs bit(unsigned construct) {
  return Constructs{1} << construct;
}

std::string names(Constructs c, const char* const* all, unsigned count) {
  std::string out;
  for (unsigned i = 0; i < count; ++i)
    if (c & bit(i)) out += (out.empty() ? "" : ", ") + std::string(all[i]);
  return out;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The first character at or after doc[at] that is no blank, line end or
// comment; 0 at the end.
char nextSignificant(std::string_view doc, size_t at) {
  while (at < doc.size()) {
    const char c = doc[at];
    if (c == '#') {
      while (at < doc.size() && doc[at] != '\n') ++at;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++at;
    } else {
      return c;
    }
  }
  return 0;
}

// The last character before doc[at] that is no blank.
char previousNonBlank(std::string_view doc, size_t at) {
  while (at > 0 && (doc[at - 1] == ' ' || doc[at - 1] == '\t')) --at;
  return at > 0 ? doc[at - 1] : '\n';
}

Constructs stringConstructs(std::string_view doc, size_t at, const StringSpan& span) {
  const bool basic = doc[at] == '"';
  Constructs c = bit(span.open == 3 ? (basic ? kMultilineBasicString : kMultilineLiteralString)
                                    : (basic ? kBasicString : kLiteralString));
  const std::string_view text = doc.substr(at + span.open, span.textEnd - at - span.open);
  if (text.empty()) c |= bit(kEmptyString);
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char ch = text[i];
    if (basic && ch == '\\' && i + 1 < text.size()) {
      const char e = text[++i];
      c |= bit(e == 'u'                                          ? kShortUnicodeEscape
               : e == 'U'                                        ? kLongUnicodeEscape
               : e == 'e' || e == 'x'                            ? kNewEscape
               : e == ' ' || e == '\t' || e == '\r' || e == '\n' ? kLineEndingBackslash
                                                                 : kSimpleEscape);
    } else if (ch >= 0x80) {
      c |= bit(kNonAsciiInString);
    } else if (ch == '\t') {
      c |= bit(kTabInString);
    } else if ((ch < 0x20 && !(span.open == 3 && (ch == '\n' || ch == '\r'))) || ch == 0x7F) {
      c |= bit(kControlInString);
    }
  }
  return c;
}

// The constructs of a bare word in a value's place.
Constructs valueConstructs(std::string_view w, toml::Version version) {
  toml::Value v;
  if (toml::parseScalar(w, version, v)) {
    if (toml::looksLikeDatetime(w)) return bit(kBadDatetime);
    const bool number = isDigit(w[0]) || ((w[0] == '+' || w[0] == '-') && w.size() > 1);
    return bit(number ? kBadNumber : kBadWord);
  }
  Constructs c = 0;
  if (w[0] == '+') c |= bit(kPlusSign);
  if (w[0] == '-') c |= bit(kMinusSign);
  const std::string_view u = w.substr(w[0] == '+' || w[0] == '-' ? 1 : 0);
  switch (v.kind()) {
    case toml::Kind::Boolean:
      return bit(kBoolean);
    case toml::Kind::Integer:
      if (w.find('_') != std::string_view::npos) c |= bit(kUnderscore);
      if (u.starts_with("0x")) return c | bit(kHexInteger);
      if (u.starts_with("0o")) return c | bit(kOctalInteger);
      if (u.starts_with("0b")) return c | bit(kBinaryInteger);
      return c | bit(kDecimalInteger);
    case toml::Kind::Float:
      if (w.find('_') != std::string_view::npos) c |= bit(kUnderscore);
      if (u == "inf") return c | bit(kInf);
      if (u == "nan") return c | bit(kNan);
      if (u.find('.') != std::string_view::npos) c |= bit(kFraction);
      if (u.find_first_of("eE") != std::string_view::npos) c |= bit(kExponent);
      return c;
    case toml::Kind::Datetime: {
      c = 0;
      const toml::Datetime& dt = v.asDatetime();
      c |= bit(dt.kind == toml::DatetimeKind::Offset          ? kOffsetDatetime
               : dt.kind == toml::DatetimeKind::LocalDatetime ? kLocalDatetime
               : dt.kind == toml::DatetimeKind::LocalDate     ? kLocalDate
                                                              : kLocalTime);
      // An offset date-time holds a local one, which holds a date and a time.
      if (dt.kind == toml::DatetimeKind::Offset) c |= bit(kLocalDatetime);
      if (dt.kind == toml::DatetimeKind::Offset || dt.kind == toml::DatetimeKind::LocalDatetime)
        c |= bit(kLocalDate) | bit(kLocalTime);
      if (dt.kind == toml::DatetimeKind::LocalDate) return c;
      const size_t time = dt.kind == toml::DatetimeKind::LocalTime ? 0 : 11;
      if (time > 0 && w[10] == ' ') c |= bit(kSpaceSeparator);
      if (w.find_first_of("tz") != std::string_view::npos) c |= bit(kLowercaseTOrZ);
      if (w.size() <= time + 5 || w[time + 5] != ':') c |= bit(kNoSeconds);
      if (w.find('.', time) != std::string_view::npos) c |= bit(kFractionalSeconds);
      if (dt.kind == toml::DatetimeKind::Offset && !dt.offsetZ) c |= bit(kNumericOffset);
      return c;
    }
    default:
      return c;
  }
}

}  // namespace

Constructs DocumentConstructs(std::string_view doc, toml::Version version) {
  Constructs c = 0;
  std::vector<char> open;  // the arrays ('[') and inline tables ('{') around
  size_t i = 0;
  if (doc.starts_with("\xEF\xBB\xBF")) {
    c |= bit(kByteOrderMark);
    i = 3;
  }
  while (i < doc.size()) {
    const unsigned char ch = doc[i];
    if (ch == '"' || ch == '\'') {
      const StringSpan span = StringAt(doc, i);
      if (KeyFollows(doc, span.end, InHeader(doc, i))) {
        c |= bit(ch == '"' ? kBasicKey : kLiteralKey);
        if (span.textEnd == i + span.open) c |= bit(kEmptyKey);
        if (previousNonBlank(doc, i) == '.' || nextSignificant(doc, span.end) == '.')
          c |= bit(kDottedKey);
      } else {
        c |= stringConstructs(doc, i, span);
      }
      i = std::max(span.end, i + 1);
    } else if (ch == '#') {
      c |= bit(kComment);
      while (i < doc.size() && doc[i] != '\n' && doc[i] != '\r') ++i;
    } else if (ch == '\r' && i + 1 < doc.size() && doc[i + 1] == '\n') {
      c |= bit(kCrlf);
      ++i;
    } else if (ch == '\n') {
      if (!open.empty()) c |= bit(open.back() == '[' ? kArrayNewline : kInlineTableNewline);
      ++i;
    } else if (ch == '\t') {
      c |= bit(kTab);
      ++i;
    } else if (ch == ' ') {
      ++i;
    } else if (ch == '[' && open.empty() && previousNonBlank(doc, i) == '\n') {
      const bool array = i + 1 < doc.size() && doc[i + 1] == '[';
      c |= bit(array ? kArrayHeader : kTableHeader);
      i += array ? 2 : 1;
    } else if (ch == '[' || ch == '{') {
      c |= bit(ch == '[' ? kArray : kInlineTable);
      if (ch == '[' && !open.empty() && open.back() == '[') c |= bit(kNestedArray);
      if (nextSignificant(doc, i + 1) == (ch == '[' ? ']' : '}'))
        c |= bit(ch == '[' ? kEmptyArray : kEmptyInlineTable);
      open.push_back(static_cast<char>(ch));
      ++i;
    } else if (ch == ']' || ch == '}') {
      if (!open.empty() && open.back() == (ch == ']' ? '[' : '{')) open.pop_back();
      ++i;
    } else if (ch == ',') {
      const char next = nextSignificant(doc, i + 1);
      if (next == ']') c |= bit(kArrayTrailingComma);
      if (next == '}') c |= bit(kInlineTableTrailingComma);
      ++i;
    } else if (IsWordChar(static_cast<char>(ch))) {
      size_t end = i;
      while (end < doc.size() && IsWordChar(doc[end])) ++end;
      // A date, a space and a time are one date-time.
      if (end - i == 10 && end + 3 < doc.size() && doc[end] == ' ' && isDigit(doc[end + 1]) &&
          isDigit(doc[end + 2]) && doc[end + 3] == ':') {
        end += 1;
        while (end < doc.size() && IsWordChar(doc[end])) ++end;
      }
      const std::string_view word = doc.substr(i, end - i);
      if (KeyFollows(doc, end, InHeader(doc, i)) || word.front() == '.' || word.back() == '.') {
        c |= bit(kBareKey);
        if (word.find('.') != std::string_view::npos) c |= bit(kDottedKey);
      } else {
        c |= valueConstructs(word, version);
      }
      i = end;
    } else if (ch >= 0x80) {
      c |= bit(kNonAsciiOutsideStrings);
      ++i;
    } else if (ch < 0x20 || ch == 0x7F) {
      c |= bit(kControlOutsideStrings);
      ++i;
    } else {
      ++i;
    }
  }
  return c;
}

namespace {

void treeConstructs(const toml::Value& v, Constructs& c);

void keyConstructs(std::string_view name, Constructs& c) {
  if (!IsBareKey(name)) c |= bit(kTreeKeyNeedsQuotes);
  if (name.empty()) c |= bit(kTreeEmptyKey);
  for (const unsigned char ch : name) {
    if (ch == '.') c |= bit(kTreeDotInKey);
    if (ch >= 0x80) c |= bit(kTreeNonAsciiKey);
    if (ch < 0x20 || ch == 0x7F) c |= bit(kTreeControlInKey);
    if (ch == '"' || ch == '\'' || ch == '\\') c |= bit(kTreeQuoteInKey);
  }
}

void stringConstructs(std::string_view s, Constructs& c) {
  c |= bit(kTreeString);
  if (s.empty()) c |= bit(kTreeEmptyString);
  for (const unsigned char ch : s) {
    if (ch == '\n' || ch == '\r') {
      c |= bit(kTreeNewlineInString);
    } else if (ch == '\t') {
      c |= bit(kTreeTabInString);
    } else if (ch < 0x20 || ch == 0x7F) {
      c |= bit(kTreeControlInString);
    } else if (ch >= 0x80) {
      c |= bit(kTreeNonAsciiInString);
    } else if (ch == '"') {
      c |= bit(kTreeQuoteInString);
    } else if (ch == '\'') {
      c |= bit(kTreeApostropheInString);
    } else if (ch == '\\') {
      c |= bit(kTreeBackslashInString);
    }
  }
}

void floatConstructs(double f, Constructs& c) {
  c |= bit(kTreeFloat);
  if (std::isnan(f)) {
    c |= bit(kTreeNan);
  } else if (std::isinf(f)) {
    c |= bit(kTreeInf);
  } else if (f == 0 && std::signbit(f)) {
    c |= bit(kTreeNegativeZero);
  } else if (f != 0 && (std::fabs(f) >= 1e16 || std::fabs(f) < 1e-5)) {
    c |= bit(kTreeBigOrSmallFloat);
  } else if (f == std::trunc(f)) {
    c |= bit(kTreeIntegralFloat);
  }
}

void treeConstructs(const toml::Value& v, Constructs& c) {
  switch (v.kind()) {
    case toml::Kind::Table:
      if (v.members().empty()) c |= bit(kTreeEmptyTable);
      for (const auto& [name, member] : v.members()) {
        keyConstructs(name, c);
        if (member.isTable()) c |= bit(kTreeTable);
        treeConstructs(member, c);
      }
      return;
    case toml::Kind::ArrayOfTables:
    case toml::Kind::Array: {
      c |= bit(v.isArrayOfTables() ? kTreeArrayOfTables : kTreeArray);
      if (v.elements().empty()) c |= bit(kTreeEmptyArray);
      for (const toml::Value& e : v.elements()) {
        if (e.isArray() || e.isArrayOfTables()) c |= bit(kTreeNestedArray);
        if (e.isTable() && v.isArray()) c |= bit(kTreeTableInArray);
        if (e.kind() != v.elements().front().kind()) c |= bit(kTreeMixedArray);
        treeConstructs(e, c);
      }
      return;
    }
    case toml::Kind::String:
      return stringConstructs(v.asString(), c);
    case toml::Kind::Integer: {
      const int64_t i = v.asInteger();
      c |= bit(kTreeInteger);
      if (i < 0) c |= bit(kTreeNegativeInteger);
      if (i > (int64_t{1} << 53) || i < -(int64_t{1} << 53)) c |= bit(kTreeBigInteger);
      return;
    }
    case toml::Kind::Float:
      return floatConstructs(v.asFloat(), c);
    case toml::Kind::Boolean:
      c |= bit(kTreeBoolean);
      return;
    case toml::Kind::Datetime: {
      const toml::Datetime& dt = v.asDatetime();
      c |= bit(dt.kind == toml::DatetimeKind::Offset          ? kTreeOffsetDatetime
               : dt.kind == toml::DatetimeKind::LocalDatetime ? kTreeLocalDatetime
               : dt.kind == toml::DatetimeKind::LocalDate     ? kTreeLocalDate
                                                              : kTreeLocalTime);
      if (dt.kind == toml::DatetimeKind::Offset) c |= bit(kTreeLocalDatetime);
      if (dt.kind == toml::DatetimeKind::Offset || dt.kind == toml::DatetimeKind::LocalDatetime)
        c |= bit(kTreeLocalDate) | bit(kTreeLocalTime);
      if (dt.nanosecond != 0) c |= bit(kTreeFractionalSeconds);
      if (dt.kind == toml::DatetimeKind::Offset && !dt.offsetZ) c |= bit(kTreeNumericOffset);
      return;
    }
  }
}

}  // namespace

Constructs DocumentConstructsToExplain(Constructs reduced) {
  return reduced & ~(bit(kEmptyKey) | bit(kEmptyString) | bit(kEmptyArray) |
                     bit(kEmptyInlineTable) | bit(kDecimalInteger));
}

Constructs TreeConstructsToExplain(Constructs reduced) {
  return reduced & ~(bit(kTreeEmptyKey) | bit(kTreeEmptyString) | bit(kTreeEmptyArray) |
                     bit(kTreeEmptyTable) | bit(kTreeInteger));
}

Constructs TreeConstructs(const toml::Value& tree) {
  Constructs c = 0;
  treeConstructs(tree, c);
  return c;
}

std::string DocumentConstructNames(Constructs c) {
  return names(c, kDocumentNames, kDocumentConstructs);
}

std::string TreeConstructNames(Constructs c) {
  return names(c, kTreeNames, kTreeConstructs);
}

}  // namespace probekit::search
