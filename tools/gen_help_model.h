#pragma once
// The help texts of specprobe read back as a small document: headings,
// paragraphs, preformatted blocks and definition lists (commands, flags,
// flag values). The man page and the shell completions are both generated
// from this reading, so the help texts stay their one source.
//
// The help texts are plain text laid out for an 80-column terminal:
//   - a heading is a line that is bold as a whole (ESC [1m ... ESC [0m);
//   - blocks are separated by empty lines;
//   - a definition list item is an indented tag ("-decoder", "valid") and a
//     description starting further right, continued at that column;
//   - a block at the description column of the current item continues the
//     item; one indented further belongs to it as an example or a nested list;
//   - other indented blocks, and blocks with box-drawing characters, are
//     preformatted.

#include <string>
#include <string_view>
#include <vector>

namespace helpdoc {

struct Block;

struct Item {
  std::string tag;
  int indent = 0;  // columns from the tag to the description
  // The description: a paragraph, then any further blocks of the item.
  std::vector<Block> body;
};

struct Block {
  enum class Kind { Heading, Paragraph, Preformatted, List };
  Kind kind = Kind::Paragraph;
  // Heading: one line without its escape codes. Paragraph: the lines
  // without their indentation, inline escape codes kept. Preformatted: the
  // lines with the block's common indentation removed.
  std::vector<std::string> lines;
  std::vector<Item> items;  // List
};

using Document = std::vector<Block>;

Document parse(std::string_view text);

// The text without terminal escape sequences (ESC [ ... letter).
std::string stripEscapes(std::string_view text);

// The items of all top-level lists whose tag begins with "-".
std::vector<const Item*> flagItems(const Document& doc);

// The item with this tag in a top-level list, or null.
const Item* findItem(const Document& doc, std::string_view tag);

// The tags of the first list nested in an item: the values a flag takes
// when its help names them ("always", "bold", "never").
std::vector<std::string> nestedTags(const Item& item);

// The first sentence of an item's description, escape codes removed.
std::string summary(const Item& item);

}  // namespace helpdoc
