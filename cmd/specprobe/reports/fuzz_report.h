#pragma once
// The reports of the fuzz command, text and JSON, and its progress line.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "probekit/search/search.h"

namespace specprobe {

// A finished search with what the reports show about it.
struct FuzzRun {
  std::string version;  // "1.0.0" or "1.1.0"
  uint64_t seed = 0;
  std::vector<std::string> decoder, encoder;  // command lines; empty: none
  probekit::search::SearchResult result;
  std::string out;  // -out DIR; empty: none
  // The files written below out, one list for every finding.
  std::vector<std::vector<std::string>> files;
  std::string outError;  // why not every file was written; empty: all were
  std::string stopped;   // why the search stopped before its end; empty: it did not
  int64_t verbosity = 0;
};

// Every distinct finding with its kind, its reduced document or tree, what
// TOML says and what the library answered, then the summary: documents
// tried, valid share, findings, documents a second, seed.
std::string formatFuzzText(const FuzzRun& run);

// The same as one JSON document; args is the program's argument list.
std::string formatFuzzJSON(const FuzzRun& run, const std::vector<std::string>& args);

// "[1200/10000] 2 findings", or "[1200] 2 findings" without a bound.
std::string fuzzProgressText(uint64_t documents, uint64_t count, size_t findings);

// A document as the text report shows it: every line after prefix, control
// characters (tab and carriage return too) and bytes that are not UTF-8 as
// <0xNN>, and a note when the last line has no line feed.
std::string showDocument(std::string_view doc, std::string_view prefix);

}  // namespace specprobe
