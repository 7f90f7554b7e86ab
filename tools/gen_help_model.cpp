/*
 * Reads plain help text back as a Document of headings, paragraphs, preformatted blocks and
 * definition lists. splitBlocks first cuts the text into raw blocks at blank lines, with each
 * heading line as a block of its own. parse then sorts each block into a kind while keeping the
 * latest top-level list open, so later indented blocks can extend that list or attach to its last
 * item. The lookup functions at the end only read the parsed Document and return pointers into it,
 * which stay valid only while that Document lives.
 */
#include "tools/gen_help_model.h"

#include <optional>

namespace helpdoc {

namespace {

struct RawBlock {
  std::vector<std::string> lines;
  int indent = 0;  // the smallest indentation of its lines
};

int indentOf(std::string_view line) {
  size_t n = line.find_first_not_of(' ');
  // A line made only of spaces counts as indented by its whole length.
  return n == std::string_view::npos ? static_cast<int>(line.size()) : static_cast<int>(n);
}

std::string trim(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return "";
  size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

bool isBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string::npos;
}

bool isHeading(std::string_view line) {
  std::string t = trim(line);
  constexpr std::string_view kOn = "\x1b[1m", kOff = "\x1b[0m";
  // The first ESC after the opening code must be the closing one, so a line with bold words inside
  // other text is not a heading.
  return t.size() > kOn.size() + kOff.size() && t.starts_with(kOn) && t.ends_with(kOff) &&
         t.find('\x1b', kOn.size()) == t.size() - kOff.size();
}

// Box-drawing characters (U+2500 to U+257F) mark a drawn table.
bool hasBoxDrawing(const RawBlock& b) {
  for (const std::string& l : b.lines) {
    // In UTF-8 every character from U+2500 to U+257F begins with the bytes E2 94 or E2 95.
    if (l.find("\xe2\x94") != std::string::npos || l.find("\xe2\x95") != std::string::npos)
      return true;
  }
  return false;
}

bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// A tag is a word such as "-decoder", "--help", "valid" or "1.1".
bool isTag(std::string_view t) {
  // At most two leading dashes are skipped, so "---x" fails when its third dash is checked as the
  // first tag character, and a lone "-" fails too.
  size_t i = 0;
  while (i < t.size() && i < 2 && t[i] == '-') ++i;
  if (i == t.size() || !(isAlpha(t[i]) || isDigit(t[i]))) return false;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (!(isAlpha(c) || isDigit(c) || c == '-' || c == '_' || c == '.')) return false;
  }
  return true;
}

// "    -decoder       Command to run ..." gives the tag and the column of the
// description. The description must start with a letter, and stand two
// columns or more from the tag; a long flag name may leave just one.
std::optional<Item> matchItem(std::string_view line, bool allowOneSpace) {
  int ind = indentOf(line);
  // A tag standing alone with no text after it on the line is not an item.
  size_t tagEnd = line.find(' ', ind);
  if (tagEnd == std::string_view::npos) return std::nullopt;
  std::string_view tag = line.substr(ind, tagEnd - ind);
  size_t descStart = line.find_first_not_of(' ', tagEnd);
  if (!isTag(tag) || descStart == std::string_view::npos || !isAlpha(line[descStart]))
    return std::nullopt;
  size_t gap = descStart - tagEnd;
  // For example, "-verbose Show" has a gap of 1 and passes only when allowOneSpace is set, because
  // its tag begins with "-".
  if (gap < 2 && !(gap == 1 && allowOneSpace && tag.starts_with("-"))) return std::nullopt;
  Item item;
  item.tag = std::string(tag);
  // Measured from the tag: a tag at column 4 and a description at column 19 give 15.
  item.indent = static_cast<int>(descStart) - ind;
  Block desc;
  desc.kind = Block::Kind::Paragraph;
  desc.lines.push_back(trim(line.substr(descStart)));
  item.body.push_back(std::move(desc));
  return item;
}

// Reads a block as list items whose tags stand at the block's indentation;
// deeper lines continue the description of the item before them.
bool parseItems(const RawBlock& b, bool allowOneSpace, std::vector<Item>& out) {
  std::vector<Item> items;
  for (const std::string& line : b.lines) {
    // Every line at the block's own indentation must match as an item, or the whole block is
    // rejected.
    if (indentOf(line) == b.indent) {
      std::optional<Item> item = matchItem(line, allowOneSpace);
      if (!item) return false;
      items.push_back(std::move(*item));
    } else {
      items.back().body[0].lines.push_back(trim(line));
    }
  }
  // Items are gathered locally and appended only on success, so a rejected block leaves out
  // untouched and the caller can fall back to another reading.
  out.insert(out.end(), items.begin(), items.end());
  return true;
}

Block paragraph(const RawBlock& b) {
  Block p;
  p.kind = Block::Kind::Paragraph;
  for (const std::string& l : b.lines) p.lines.push_back(trim(l));
  return p;
}

Block preformatted(const RawBlock& b) {
  Block p;
  p.kind = Block::Kind::Preformatted;
  // Each line has at least b.indent leading spaces, since b.indent is the smallest indentation in
  // the block.
  for (const std::string& l : b.lines) p.lines.push_back(l.substr(b.indent));
  return p;
}

Block heading(std::string_view line) {
  Block h;
  h.kind = Block::Kind::Heading;
  h.lines.push_back(stripEscapes(trim(line)));
  return h;
}

// Blocks are runs of non-empty lines; a heading line stands alone.
std::vector<RawBlock> splitBlocks(std::string_view text) {
  std::vector<RawBlock> blocks;
  RawBlock cur;
  auto flush = [&] {
    if (cur.lines.empty()) return;
    cur.indent = indentOf(cur.lines[0]);
    // The block's indentation is the smallest over all its lines, not that of its first line.
    for (const std::string& l : cur.lines) cur.indent = std::min(cur.indent, indentOf(l));
    blocks.push_back(std::move(cur));
    cur = RawBlock();
  };
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string line(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    // Drops the CR of CRLF line ends so that later checks see the same text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (isBlank(line)) {
      flush();
    } else if (isHeading(line)) {
      flush();
      cur.lines.push_back(line);
      flush();
    } else {
      cur.lines.push_back(line);
    }
  }
  flush();
  return blocks;
}

}  // namespace

Document parse(std::string_view text) {
  Document doc;
  int listIndex = -1;  // the list being built in doc, if any
  // The column at which the tags of the open list stand.
  int tagCol = 0;
  for (const RawBlock& b : splitBlocks(text)) {
    if (b.lines.size() == 1 && isHeading(b.lines[0])) {
      doc.push_back(heading(b.lines[0]));
      listIndex = -1;
      continue;
    }
    if (listIndex >= 0) {
      std::vector<Item>& items = doc[listIndex].items;
      Item& last = items.back();
      // A block at the tag column is first tried as more items of the open list, appended straight
      // to it.
      if (b.indent == tagCol && parseItems(b, true, items)) continue;
      if (b.indent > tagCol) {
        // With tagCol 4 and last.indent 15, a block at column 19 continues the last item's
        // description as a further paragraph.
        if (b.indent == tagCol + last.indent) {
          last.body.push_back(paragraph(b));
        } else {
          Block nested;
          nested.kind = Block::Kind::List;
          // A deeper block becomes a nested list only when all its tags have a gap of two spaces
          // or more; otherwise it is kept as preformatted text.
          if (!parseItems(b, false, nested.items)) nested = preformatted(b);
          last.body.push_back(std::move(nested));
        }
        continue;
      }
      // A block left of the tag column closes the list and is then handled as a top-level block.
      listIndex = -1;
    }
    Block list;
    list.kind = Block::Kind::List;
    // An indented block that reads as items opens a new list, and its indentation becomes tagCol.
    if (b.indent > 0 && parseItems(b, true, list.items)) {
      doc.push_back(std::move(list));
      listIndex = static_cast<int>(doc.size()) - 1;
      tagCol = b.indent;
    } else if (b.indent == 0 && !hasBoxDrawing(b)) {
      doc.push_back(paragraph(b));
    } else {
      // Indented blocks that are not lists, and any block containing box-drawing characters, keep
      // their layout.
      doc.push_back(preformatted(b));
    }
  }
  return doc;
}

std::string stripEscapes(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      // Skips ESC and "[" plus everything up to the final letter; the loop's ++i then skips that
      // letter as well.
      i += 2;
      while (i < text.size() && !isAlpha(text[i])) ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

std::vector<const Item*> flagItems(const Document& doc) {
  std::vector<const Item*> flags;
  for (const Block& b : doc) {
    if (b.kind != Block::Kind::List) continue;
    for (const Item& item : b.items) {
      // Only items of top-level lists are returned; items nested inside an item's body are not
      // searched.
      if (item.tag.starts_with("-")) flags.push_back(&item);
    }
  }
  return flags;
}

const Item* findItem(const Document& doc, std::string_view tag) {
  for (const Block& b : doc) {
    if (b.kind != Block::Kind::List) continue;
    for (const Item& item : b.items) {
      if (item.tag == tag) return &item;
    }
  }
  return nullptr;
}

std::vector<std::string> nestedTags(const Item& item) {
  std::vector<std::string> tags;
  for (const Block& b : item.body) {
    if (b.kind != Block::Kind::List) continue;
    for (const Item& nested : b.items) tags.push_back(nested.tag);
    // Only the first list in the body is used.
    break;
  }
  return tags;
}

std::string summary(const Item& item) {
  std::string text;
  // body[0] is the description paragraph built by matchItem, and its lines are joined with single
  // spaces.
  for (const std::string& l : item.body[0].lines) text += (text.empty() ? "" : " ") + l;
  text = stripEscapes(text);
  // "Runs X. Then Y" gives "Runs X."; the period is kept, and text with no ". " is returned whole.
  size_t end = text.find(". ");
  return end == std::string::npos ? text : text.substr(0, end + 1);
}

}  // namespace helpdoc
