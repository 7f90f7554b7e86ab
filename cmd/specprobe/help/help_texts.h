#pragma once
// The usage text and the help texts of the commands. They are kept as text
// files beside this one (help/*.txt), laid into the executable by the build;
// see README.md for their two bits of markup.

#include <map>
#include <string>
#include <string_view>

namespace specprobe {

// Printed by "help" without a topic and when no command is given.
const std::string& usageText();

// Help topic -> text: "" (the usage text), "test", "matrix", "fuzz", "list", "ls",
// "copy", "cp", "version". Topics are matched exactly.
const std::map<std::string, std::string>& helpTexts();

// A help file as it is printed: "**Heading:**" in bold with real escape
// bytes (whatever the colour settings of the test command), and
// "{{home_page}}" and "{{glob_docs}}" replaced by the web addresses.
std::string renderHelp(std::string_view source);

// A help text as it is written out: without the escapes of its bold headings
// when noColor (NO_COLOR, noColorWanted) asks for no colour.
std::string helpAsShown(std::string_view text, bool noColor);

}  // namespace specprobe
