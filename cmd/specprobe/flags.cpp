/*
 * Parses command-line flags against definitions kept as Flag records in a deque. Appending to the
 * deque leaves earlier elements in place, so references handed out by the definers stay valid.
 * parse walks the arguments once: it matches each against the records, fills in their results
 * through setValue (which uses parseInteger for Int flags), and gathers everything else in
 * remaining_. parse clears remaining_ but not the flags' present, count or values, so a second
 * call starts from the first call's results.
 */
#include "cmd/specprobe/flags.h"

#include <limits>

#include "probekit/text/quote.h"

using probekit::Error;

namespace specprobe {

Flag& FlagSet::define(std::string name, std::string alias, Flag::Kind kind) {
  Flag& f = flags_.emplace_back();
  f.name = std::move(name);
  f.alias = std::move(alias);
  f.kind = kind;
  return f;
}

const Flag& FlagSet::boolean(std::string name, std::string alias) {
  return define(std::move(name), std::move(alias), Flag::Kind::Bool);
}

const Flag& FlagSet::counting(std::string name) {
  return define(std::move(name), "", Flag::Kind::Count);
}

const Flag& FlagSet::text(std::string name, std::string defaultValue) {
  Flag& f = define(std::move(name), "", Flag::Kind::Text);
  f.text = std::move(defaultValue);
  return f;
}

const Flag& FlagSet::integer(std::string name, int64_t defaultValue) {
  Flag& f = define(std::move(name), "", Flag::Kind::Int);
  f.integer = defaultValue;
  return f;
}

const Flag& FlagSet::textList(std::string name) {
  return define(std::move(name), "", Flag::Kind::TextList);
}

Flag* FlagSet::find(std::string_view name) {
  // An empty name, as from "-=x" or "---", matches nothing, not even a flag whose alias is empty.
  if (name.empty()) return nullptr;
  for (Flag& f : flags_) {
    if (f.name == name || (!f.alias.empty() && f.alias == name)) return &f;
  }
  return nullptr;
}

// True when every letter names a one-letter flag that takes no value, so
// that "-vv" reads as "-v -v".
bool FlagSet::isLetterGroup(std::string_view letters) {
  if (letters.empty()) return false;
  for (char c : letters) {
    Flag* f = find(std::string_view(&c, 1));
    if (f == nullptr || f->takesValue()) return false;
  }
  return true;
}

Error FlagSet::setValue(Flag& f, const std::string& arg, const std::string& value) {
  switch (f.kind) {
    case Flag::Kind::Text:
      f.text = value;
      break;
    case Flag::Kind::TextList:
      f.list.push_back(value);
      // values_ counts list values over every list flag. For "-a x -b y -a z", a gets order {0, 2}
      // and b gets {1}.
      f.order.push_back(values_++);
      break;
    case Flag::Kind::Int: {
      std::string reason;
      if (!parseInteger(value, f.integer, reason))
        return Error(arg + ": " + reason + " (must be a number)");
      break;
    }
    case Flag::Kind::Bool:
    case Flag::Kind::Count:
      break;
  }
  return Error();
}

Error FlagSet::parse(const std::vector<std::string>& args, bool allowUnknown) {
  remaining_.clear();
  bool flagsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (flagsEnded) {
      remaining_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      flagsEnded = true;
      // The command stage that follows must still see where the flags end.
      if (allowUnknown) remaining_.push_back(arg);
      continue;
    }
    // A lone "-", an empty string and any word not starting with "-" are positional.
    if (arg.size() < 2 || arg[0] != '-') {
      remaining_.push_back(arg);
      continue;
    }

    // Any number of leading dashes is stripped, so "---json" names json. "---" leaves an empty
    // body and an empty name.
    size_t dashes = arg.find_first_not_of('-');
    std::string body = dashes == std::string::npos ? "" : arg.substr(dashes);
    size_t eq = body.find('=');
    std::string name = body.substr(0, eq);
    // Only the name is normalized: "-skip_must_err=a_b" looks up "skip-must-err", while the value
    // keeps its underscore.
    for (char& c : name) {
      if (c == '_') c = '-';
    }

    Flag* f = find(name);
    if (f == nullptr) {
      // A letter group is tried only when the whole body names no flag and holds no "=", so
      // "-vv=2" is unknown. isLetterGroup has already found every letter, so find cannot return
      // null inside the loop.
      if (eq == std::string::npos && isLetterGroup(body)) {
        for (char c : body) {
          Flag* letter = find(std::string_view(&c, 1));
          letter->present = true;
          ++letter->count;
        }
        continue;
      }
      if (allowUnknown) {
        remaining_.push_back(arg);
        continue;
      }
      return Error("unknown flag: " + probekit::quote(arg));
    }

    if (!f->takesValue()) {
      // Text after "=" is ignored: -json=false turns -json on.
      f->present = true;
      ++f->count;
      continue;
    }

    // A value-taking flag that was already present fails on its next appearance, even if the
    // earlier one took no value. TextList flags instead collect every value.
    if (f->present && f->kind != Flag::Kind::TextList)
      return Error("flag given more than once: " + probekit::quote(arg));
    f->present = true;

    if (eq != std::string::npos) {
      if (Error err = setValue(*f, arg, body.substr(eq + 1))) return err;
      continue;
    }
    // A value-taking flag that ends args, with no "=", has nothing to take.
    if (i + 1 == args.size()) return Error(arg + ": needs an argument");
    const std::string& next = args[i + 1];
    // A flag-like next argument is not taken as the value: the flag keeps its
    // default and the next argument is read as a flag of its own.
    if (next.size() >= 2 && next[0] == '-') continue;
    // The check above needs two characters, so a lone "-" or an empty string is taken as the
    // value. "-parallel -1" instead reads "-1" as a flag named "1".
    ++i;
    if (Error err = setValue(*f, arg, next)) return err;
  }
  return Error();
}

namespace {

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // 99 is above every base used (at most 16), so any character that is not a digit or letter fails
  // the d >= base test.
  return 99;
}

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool parseInteger(std::string_view s, int64_t& out, std::string& reason) {
  // Every early false return carries "invalid syntax"; only range overflow replaces it.
  reason = "invalid syntax";
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;

  int base = 10;
  // A base prefix counts as a digit, so "0x_ff" and "0_7" are allowed.
  bool afterDigit = false;
  // A leading 0 always changes the base. "0x1F" is hex and "017" is octal 15. "0x" alone is too
  // short for a prefix, so it takes the octal branch and fails on 'x'. "08" fails because 8 is not
  // below 8.
  if (s.size() >= 2 && s[0] == '0') {
    char p = lower(s[1]);
    if (s.size() >= 3 && (p == 'x' || p == 'o' || p == 'b')) {
      base = p == 'x' ? 16 : p == 'o' ? 8 : 2;
      s.remove_prefix(2);
    } else {
      base = 8;
      s.remove_prefix(1);
    }
    afterDigit = true;
  }

  uint64_t magnitude = 0;
  bool overflow = false;
  bool anyDigit = false;
  bool lastUnderscore = false;
  for (char c : s) {
    if (c == '_') {
      if (!afterDigit) return false;  // leading or doubled underscore
      afterDigit = false;
      lastUnderscore = true;
      continue;
    }
    int d = digitValue(c);
    if (d >= base) return false;
    afterDigit = true;
    lastUnderscore = false;
    anyDigit = true;
    // magnitude * base + d exceeds UINT64_MAX exactly when magnitude > (max - d) / base. After
    // overflow the loop still checks each character, so a later bad character reports invalid
    // syntax rather than out of range.
    if (magnitude > (std::numeric_limits<uint64_t>::max() - d) / base) overflow = true;
    if (!overflow) magnitude = magnitude * base + d;
  }
  if (lastUnderscore || !anyDigit) return false;

  // The negative limit is 2^63, so "-9223372036854775808" fits. Then 0 - magnitude wraps in
  // unsigned arithmetic to the bits of the negative value: magnitude 16 gives -16.
  const uint64_t limit =
      negative ? uint64_t{1} << 63 : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (overflow || magnitude > limit) {
    reason = "value out of range";
    return false;
  }
  out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

}  // namespace specprobe
