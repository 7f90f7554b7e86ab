#pragma once
// The usage text and the help texts of the commands.

#include <map>
#include <string>

namespace specprobe {

// Printed by "help" without a topic and when no command is given.
const std::string& usageText();

// Help topic -> text: "" (the usage text), "test", "matrix", "list", "ls",
// "copy", "cp", "version". Topics are matched exactly.
const std::map<std::string, std::string>& helpTexts();

// The matrix command's text, kept beside that command.
const std::string& matrixHelpText();

}  // namespace specprobe
