/*
 * Maps a TOML document's text, or a parsed toml::Value tree, to a 64-bit set of construct flags,
 * and maps such sets back to names. Two X-macro lists each expand to an enumerator, which is the
 * bit index, and to a name at the same index. The enumerator order is therefore both the bit order
 * and the order in which names print. DocumentConstructs scans the raw text once, left to right,
 * keeping a stack of open arrays and inline tables and handing strings and bare words to helpers.
 * TreeConstructs walks the tree recursively, ORing bits into one accumulator, and the ToExplain
 * functions clear the bits that a reduction brings in itself.
 */
#include "probekit/search/constructs.h"

#include <array>
#include <cmath>
#include <vector>

#include "probekit/search/literals.h"
#include "probekit/search/tokens.h"
#include "probekit/toml/scalars.h"

namespace probekit::search {

namespace {

// The constructs of a document and of a tree: an enumerator and a name
// each, in one list so that the two cannot drift apart.
#define CONSTRUCT_ID(id, name) id,
#define CONSTRUCT_NAME(id, name) name,

// An entry's position is its bit index and also the index of its name in kDocumentNames, since
// both expansions walk the same list.
#define DOCUMENT_CONSTRUCTS(X)                                      \
  X(kTableHeader, "table header")                                   \
  X(kArrayHeader, "array-of-tables header")                         \
  X(kBareKey, "bare key")                                           \
  X(kBasicKey, "quoted key")                                        \
  X(kLiteralKey, "literal key")                                     \
  X(kEmptyKey, "empty key")                                         \
  X(kDottedKey, "dotted key")                                       \
  X(kInlineTable, "inline table")                                   \
  X(kEmptyInlineTable, "empty inline table")                        \
  X(kInlineTableNewline, "newline in an inline table")              \
  X(kInlineTableTrailingComma, "trailing comma in an inline table") \
  X(kArray, "array")                                                \
  X(kEmptyArray, "empty array")                                     \
  X(kNestedArray, "nested array")                                   \
  X(kArrayNewline, "newline in an array")                           \
  X(kArrayTrailingComma, "trailing comma in an array")              \
  X(kBasicString, "basic string")                                   \
  X(kLiteralString, "literal string")                               \
  X(kMultilineBasicString, "multi-line basic string")               \
  X(kMultilineLiteralString, "multi-line literal string")           \
  X(kEmptyString, "empty string")                                   \
  X(kSimpleEscape, "escape")                                        \
  X(kShortUnicodeEscape, "\\u escape")                              \
  X(kLongUnicodeEscape, "\\U escape")                               \
  X(kNewEscape, "\\e or \\x escape")                                \
  X(kLineEndingBackslash, "line-ending backslash")                  \
  X(kNonAsciiInString, "non-ASCII in a string")                     \
  X(kTabInString, "tab in a string")                                \
  X(kControlInString, "control character in a string")              \
  X(kDecimalInteger, "decimal integer")                             \
  X(kHexInteger, "hexadecimal integer")                             \
  X(kOctalInteger, "octal integer")                                 \
  X(kBinaryInteger, "binary integer")                               \
  X(kUnderscore, "underscore in a number")                          \
  X(kPlusSign, "plus sign")                                         \
  X(kMinusSign, "minus sign")                                       \
  X(kFraction, "fraction")                                          \
  X(kExponent, "exponent")                                          \
  X(kInf, "inf")                                                    \
  X(kNan, "nan")                                                    \
  X(kBoolean, "boolean")                                            \
  X(kOffsetDatetime, "offset date-time")                            \
  X(kLocalDatetime, "local date-time")                              \
  X(kLocalDate, "local date")                                       \
  X(kLocalTime, "local time")                                       \
  X(kFractionalSeconds, "fractional seconds")                       \
  X(kNumericOffset, "numeric offset")                               \
  X(kLowercaseTOrZ, "lower-case t or z")                            \
  X(kSpaceSeparator, "space between date and time")                 \
  X(kNoSeconds, "time without seconds")                             \
  X(kComment, "comment")                                            \
  X(kCrlf, "CRLF")                                                  \
  X(kTab, "tab")                                                    \
  X(kByteOrderMark, "byte-order mark")                              \
  X(kNonAsciiOutsideStrings, "non-ASCII outside strings")           \
  X(kControlOutsideStrings, "control character outside strings")    \
  X(kBadNumber, "malformed number")                                 \
  X(kBadDatetime, "malformed date-time")                            \
  X(kBadWord, "malformed word")

// kDocumentConstructs, after the last entry, is the number of entries and the loop bound in
// DocumentConstructNames.
enum DocumentConstruct : unsigned { DOCUMENT_CONSTRUCTS(CONSTRUCT_ID) kDocumentConstructs };
// Each construct is a shift of a uint64_t, and a shift by 64 or more is undefined, so each list
// may hold at most 64 entries.
static_assert(kDocumentConstructs <= 64);
constexpr const char* kDocumentNames[] = {DOCUMENT_CONSTRUCTS(CONSTRUCT_NAME)};

#define TREE_CONSTRUCTS(X)                                        \
  X(kTreeTable, "table")                                          \
  X(kTreeEmptyTable, "empty table")                               \
  X(kTreeArray, "array")                                          \
  X(kTreeEmptyArray, "empty array")                               \
  X(kTreeArrayOfTables, "array of tables")                        \
  X(kTreeNestedArray, "nested array")                             \
  X(kTreeTableInArray, "table in an array")                       \
  X(kTreeMixedArray, "array of mixed types")                      \
  X(kTreeKeyNeedsQuotes, "key that needs quotes")                 \
  X(kTreeEmptyKey, "empty key")                                   \
  X(kTreeDotInKey, "dot in a key")                                \
  X(kTreeNonAsciiKey, "non-ASCII in a key")                       \
  X(kTreeControlInKey, "control character in a key")              \
  X(kTreeQuoteInKey, "quote or backslash in a key")               \
  X(kTreeString, "string")                                        \
  X(kTreeEmptyString, "empty string")                             \
  X(kTreeControlInString, "control character in a string")        \
  X(kTreeNewlineInString, "newline in a string")                  \
  X(kTreeTabInString, "tab in a string")                          \
  X(kTreeNonAsciiInString, "non-ASCII in a string")               \
  X(kTreeQuoteInString, "quotation mark in a string")             \
  X(kTreeApostropheInString, "apostrophe in a string")            \
  X(kTreeBackslashInString, "backslash in a string")              \
  X(kTreeInteger, "integer")                                      \
  X(kTreeNegativeInteger, "negative integer")                     \
  X(kTreeBigInteger, "integer beyond 2^53")                       \
  X(kTreeFloat, "float")                                          \
  X(kTreeIntegralFloat, "integral float")                         \
  X(kTreeBigOrSmallFloat, "float with a large or small exponent") \
  X(kTreeInf, "inf")                                              \
  X(kTreeNan, "nan")                                              \
  X(kTreeNegativeZero, "negative zero")                           \
  X(kTreeBoolean, "boolean")                                      \
  X(kTreeOffsetDatetime, "offset date-time")                      \
  X(kTreeLocalDatetime, "local date-time")                        \
  X(kTreeLocalDate, "local date")                                 \
  X(kTreeLocalTime, "local time")                                 \
  X(kTreeFractionalSeconds, "fractional seconds")                 \
  X(kTreeNumericOffset, "numeric offset")

// Tree bits reuse the same 0..63 range as document bits, so a set is only meaningful together with
// the list it came from.
enum TreeConstruct : unsigned { TREE_CONSTRUCTS(CONSTRUCT_ID) kTreeConstructs };
static_assert(kTreeConstructs <= 64);
constexpr const char* kTreeNames[] = {TREE_CONSTRUCTS(CONSTRUCT_NAME)};

// Precondition: construct < 64, which the static_asserts ensure for the enumerators of either
// list.
Constructs bit(unsigned construct) {
  return Constructs{1} << construct;
}

// The constructs of a date-time of a kind, given the construct of each
// kind in the order of toml::DatetimeKind: an offset date-time holds a local
// one, which holds a date and a time.
Constructs datetimeConstructs(toml::DatetimeKind kind, const std::array<unsigned, 4>& ids) {
  // The index cast needs DatetimeKind's enumerators to be 0 to 3 in the order of ids. Example: an
  // offset date-time gets all four bits and a local date-time the last three. A local date or a
  // local time gets only its own bit.
  Constructs c = bit(ids[static_cast<size_t>(kind)]);
  if (kind == toml::DatetimeKind::Offset) c |= bit(ids[1]);
  if (kind == toml::DatetimeKind::Offset || kind == toml::DatetimeKind::LocalDatetime)
    c |= bit(ids[2]) | bit(ids[3]);
  return c;
}

// Bits are listed in enumerator order, not in the order the constructs appear, so a set with no
// bits gives the empty string.
std::string names(Constructs c, const char* const* all, unsigned count) {
  std::string out;
  for (unsigned i = 0; i < count; ++i)
    if (c & bit(i)) out += (out.empty() ? "" : ", ") + std::string(all[i]);
  return out;
}

// The first character at or after doc[at] that is no blank, line end or
// comment; 0 at the end.
char nextSignificant(std::string_view doc, size_t at) {
  // A comment is skipped up to, but not past, its '\n', which the blank branch then consumes.
  // Returning 0 at the end makes any comparison with ']' or '}' fail there.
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
  // The document start counts as a line end, so a '[' first on the first line reads as a header.
  return at > 0 ? doc[at - 1] : '\n';
}

// span.open is the length of the opening quotes, 3 for a multi-line string, and span.textEnd is
// the index just past the content. So text is the content without its quotes.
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
      // Line ends inside a multi-line string are content, not control characters; DEL (0x7F) does
      // count as one.
      c |= bit(kControlInString);
    }
  }
  return c;
}

// The constructs of a bare word in a value's place.
Constructs valueConstructs(std::string_view w, toml::Version version) {
  // A true result from toml::parseScalar is treated as failure, and the word then gets only one of
  // the malformed bits.
  toml::Value v;
  if (toml::parseScalar(w, version, v)) {
    if (toml::looksLikeDatetime(w)) return bit(kBadDatetime);
    // w is non-empty, because DocumentConstructs passes only runs of word characters. A lone sign
    // is a malformed word, not a number. Example: "0x_1" fails to parse and starts with a digit,
    // so it is a malformed number.
    const bool number = IsDigit(w[0]) || ((w[0] == '+' || w[0] == '-') && w.size() > 1);
    return bit(number ? kBadNumber : kBadWord);
  }
  Constructs c = 0;
  if (w[0] == '+') c |= bit(kPlusSign);
  if (w[0] == '-') c |= bit(kMinusSign);
  // u drops one leading sign, so the prefix and inf/nan checks see the same text for +x, -x and x.
  // Example: "-inf" gives minus sign and inf.
  const std::string_view u = w.substr(w[0] == '+' || w[0] == '-' ? 1 : 0);
  switch (v.kind()) {
    case toml::Kind::Boolean:
      // Returning here discards any sign bits.
      return bit(kBoolean);
    case toml::Kind::Integer:
      if (w.find('_') != std::string_view::npos) c |= bit(kUnderscore);
      // Only lower-case prefixes are matched here, while the underscore check looks at the whole
      // word.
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
      const toml::Datetime& dt = v.asDatetime();
      // Assigning c rather than ORing discards the sign bits.
      c = datetimeConstructs(dt.kind, {kOffsetDatetime, kLocalDatetime, kLocalDate, kLocalTime});
      if (dt.kind == toml::DatetimeKind::LocalDate) return c;
      // time is where the time part starts: 0 for a bare local time, otherwise 11, past
      // "YYYY-MM-DD" and its separator. So w[10] is the separator.
      const size_t time = dt.kind == toml::DatetimeKind::LocalTime ? 0 : 11;
      if (time > 0 && w[10] == ' ') c |= bit(kSpaceSeparator);
      if (w.find_first_of("tz") != std::string_view::npos) c |= bit(kLowercaseTOrZ);
      // w[time + 5] is the character after "HH:MM". Example: "07:32" has size 5, so it has no
      // seconds; "07:32:00" has ':' there.
      if (w.size() <= time + 5 || w[time + 5] != ':') c |= bit(kNoSeconds);
      // Any '.' from the time on means fractional seconds, even ".0". The tree side instead looks
      // at nanoseconds.
      if (w.find('.', time) != std::string_view::npos) c |= bit(kFractionalSeconds);
      if (dt.kind == toml::DatetimeKind::Offset && !dt.offsetZ) c |= bit(kNumericOffset);
      return c;
    }
    default:
      return c;
  }
}

}  // namespace

// Every branch below advances i by at least one, so the scan ends, and bits are only ever added.
Constructs DocumentConstructs(std::string_view doc, toml::Version version) {
  Constructs c = 0;
  std::vector<char> open;  // the arrays ('[') and inline tables ('{') around
  size_t i = 0;
  // The byte-order mark is recognised only at offset 0, and skipping it keeps its bytes from also
  // counting as non-ASCII.
  if (doc.starts_with("\xEF\xBB\xBF")) {
    c |= bit(kByteOrderMark);
    i = 3;
  }
  while (i < doc.size()) {
    const unsigned char ch = doc[i];
    if (ch == '"' || ch == '\'') {
      const StringSpan span = StringAt(doc, i);
      // When KeyFollows accepts the string's end as a key position, the string is a key and adds
      // no string bits. InHeader tells it whether the string sits in a header.
      if (KeyFollows(doc, span.end, InHeader(doc, i))) {
        c |= bit(ch == '"' ? kBasicKey : kLiteralKey);
        // textEnd equal to the content start means no content: "" or ''.
        if (span.textEnd == i + span.open) c |= bit(kEmptyKey);
        // A quoted key is dotted when a '.' is the last non-blank before it, or the next
        // significant character after it.
        if (previousNonBlank(doc, i) == '.' || nextSignificant(doc, span.end) == '.')
          c |= bit(kDottedKey);
      } else {
        c |= stringConstructs(doc, i, span);
      }
      // max keeps the scan moving even if span.end does not pass i.
      i = std::max(span.end, i + 1);
    } else if (ch == '#') {
      // The comment is skipped up to '\n' or '\r', so the line end itself is still seen and
      // counted by the branches below.
      c |= bit(kComment);
      while (i < doc.size() && doc[i] != '\n' && doc[i] != '\r') ++i;
    } else if (ch == '\r' && i + 1 < doc.size() && doc[i + 1] == '\n') {
      // Only the '\r' is consumed here. The '\n' is handled on the next pass, so it still counts
      // as a newline inside an open bracket. A '\r' without '\n' falls through to the
      // control-character branch.
      c |= bit(kCrlf);
      ++i;
    } else if (ch == '\n') {
      // Only the innermost open bracket decides which kind of newline this is.
      if (!open.empty()) c |= bit(open.back() == '[' ? kArrayNewline : kInlineTableNewline);
      ++i;
    } else if (ch == '\t') {
      c |= bit(kTab);
      ++i;
    } else if (ch == ' ') {
      ++i;
    } else if (ch == '[' && open.empty() && previousNonBlank(doc, i) == '\n') {
      // A '[' is a header only outside every open bracket and first on its line after blanks. Both
      // brackets of "[[" are skipped, so the second is not taken as an array. The header's closing
      // ']' then meets an empty stack and changes nothing.
      const bool array = i + 1 < doc.size() && doc[i + 1] == '[';
      c |= bit(array ? kArrayHeader : kTableHeader);
      i += array ? 2 : 1;
    } else if (ch == '[' || ch == '{') {
      c |= bit(ch == '[' ? kArray : kInlineTable);
      // Nested only when an array opens directly inside an array: "[{x = []}]" is not nested.
      if (ch == '[' && !open.empty() && open.back() == '[') c |= bit(kNestedArray);
      if (nextSignificant(doc, i + 1) == (ch == '[' ? ']' : '}'))
        c |= bit(ch == '[' ? kEmptyArray : kEmptyInlineTable);
      open.push_back(static_cast<char>(ch));
      ++i;
    } else if (ch == ']' || ch == '}') {
      // A closer pops only when it matches the innermost opener; a mismatched one leaves the stack
      // as it is.
      if (!open.empty() && open.back() == (ch == ']' ? '[' : '{')) open.pop_back();
      ++i;
    } else if (ch == ',') {
      // What follows the comma is judged across blanks, newlines and comments, so "[1, # c\n]" has
      // a trailing comma.
      const char next = nextSignificant(doc, i + 1);
      if (next == ']') c |= bit(kArrayTrailingComma);
      if (next == '}') c |= bit(kInlineTableTrailingComma);
      ++i;
    } else if (IsWordChar(static_cast<char>(ch))) {
      size_t end = i;
      while (end < doc.size() && IsWordChar(doc[end])) ++end;
      // A date, a space and a time are one date-time.
      if (end - i == 10 && end + 3 < doc.size() && doc[end] == ' ' && IsDigit(doc[end + 1]) &&
          IsDigit(doc[end + 2]) && doc[end + 3] == ':') {
        // Example: "1979-05-27 07:32:00" is ten word characters, a space, two digits and ':'. The
        // space and the time join the word, and valueConstructs then finds ' ' at w[10].
        end += 1;
        while (end < doc.size() && IsWordChar(doc[end])) ++end;
      }
      const std::string_view word = doc.substr(i, end - i);
      // A word starting or ending with '.' is a key part beside a quoted one, as in a."b". A
      // single word such as x.y is one dotted bare key.
      if (KeyFollows(doc, end, InHeader(doc, i)) || word.front() == '.' || word.back() == '.') {
        c |= bit(kBareKey);
        if (word.find('.') != std::string_view::npos) c |= bit(kDottedKey);
      } else {
        c |= valueConstructs(word, version);
      }
      i = end;
    } else if (ch >= 0x80) {
      // Each byte of a multi-byte character passes here, but the bit is only set.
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

// Declared ahead because the table and array cases recurse into it.
void treeConstructs(const toml::Value& v, Constructs& c);

void keyConstructs(std::string_view name, Constructs& c) {
  // These checks are independent, so one key may set several bits.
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
  // Each character sets at most one bit, from the first branch that matches, so a tab or a newline
  // is never also a control character.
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
  // The cases exclude each other in this order. Examples: 1000.0 is integral, 1e20 is big and not
  // integral, and 1e-6 is small. 0.0 is integral, while -0.0 is negative zero only.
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
      // The table bit comes only from members that are tables, so the root table never sets it
      // itself.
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
        // Elements of an array of tables are tables, so "table in an array" is set only for plain
        // arrays.
        if (e.isArray() || e.isArrayOfTables()) c |= bit(kTreeNestedArray);
        if (e.isTable() && v.isArray()) c |= bit(kTreeTableInArray);
        // Each element is compared with the first, so [1, 1.0] is mixed through its second
        // element.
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
      // The bounds are strict: 2^53 and -2^53 themselves are not big.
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
      c |= datetimeConstructs(
          dt.kind, {kTreeOffsetDatetime, kTreeLocalDatetime, kTreeLocalDate, kTreeLocalTime});
      // Only non-zero nanoseconds count, so a parsed time ending ".0" gets no fractional-seconds
      // bit here.
      if (dt.nanosecond != 0) c |= bit(kTreeFractionalSeconds);
      if (dt.kind == toml::DatetimeKind::Offset && !dt.offsetZ) c |= bit(kTreeNumericOffset);
      return;
    }
  }
}

}  // namespace

// Example: "a = 1" has bare key and decimal integer, both cleared. The result is 0, which Explains
// accepts for every document.
Constructs DocumentConstructsToExplain(Constructs reduced) {
  return reduced & ~(bit(kBareKey) | bit(kEmptyKey) | bit(kEmptyString) | bit(kEmptyArray) |
                     bit(kEmptyInlineTable) | bit(kDecimalInteger));
}

Constructs TreeConstructsToExplain(Constructs reduced) {
  return reduced & ~(bit(kTreeEmptyKey) | bit(kTreeEmptyString) | bit(kTreeEmptyArray) |
                     bit(kTreeEmptyTable) | bit(kTreeInteger));
}

// The tree is only read, and the bits of every node below it gather in c, which starts empty.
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
