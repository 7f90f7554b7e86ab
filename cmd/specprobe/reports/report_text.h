#pragma once
// The views of the text report, one test at a time.

#include <string>
#include <string_view>

#include "probekit/test.h"

namespace specprobe {

// One line: "FAIL name", "SKIP name" or "PASS name", ended by a line feed.
std::string shortView(const probekit::Test& t);

// One line for -brief: "FAIL name: " and the failureLine, or the one-line
// view of a test that did not fail.
std::string briefView(const probekit::Test& t);

// A failure text on one line: its first line, and when that is a heading
// (it ends in ":") the lines that follow it in its paragraph, up to three,
// blanks squeezed: "decode TOML from encoder: line 1, column 3: ...",
// "Values for key "t" don't match: Expected: true, Your decoder: false".
std::string failureLine(std::string_view failure);

// The one-line view, the failure, the input, the output and what was
// expected, ended by an empty line.
std::string detailed(const probekit::Test& t);

// Appends a labelled block: an empty line, the bold label and the text with
// numbered lines (or "<empty>").
void showStream(std::string& view, std::string_view label, std::string_view text);

// Every line indented by n spaces, or after a numbered gutter; trailing line
// feeds and trailing blanks of each line are removed. The lines are shown
// with escapeControls: what they hold came from a program or a test file,
// and must not drive the terminal, whatever the colour settings say.
std::string indent(std::string_view text, int n, bool numbered);

// text in a style (an escape sequence) when colour is on, as itself when off.
std::string colour(std::string_view style, std::string_view text);

// prefix in front of every line; trailing line feeds are removed first.
std::string indentWith(std::string_view text, std::string_view prefix);

}  // namespace specprobe
