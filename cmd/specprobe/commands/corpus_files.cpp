#include "cmd/specprobe/commands/corpus_files.h"

#include <nlohmann/json.hpp>

namespace specprobe {

std::string formatListJSON(const std::vector<std::string>& files) {
  if (files.empty()) return "[]\n";
  std::string out = "[\n";
  for (size_t i = 0; i < files.size(); ++i) {
    out += "    ";
    // "<", ">" and "&" stay as they are; invalid UTF-8 cannot stop the list.
    out += nlohmann::json(files[i]).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out += i + 1 < files.size() ? ",\n" : "\n";
  }
  out += "]\n";
  return out;
}

}  // namespace specprobe
