#include "cmd/specprobe/commands/corpus_files.h"

#include <algorithm>

#include <nlohmann/json.hpp>

using probekit::Error;

namespace specprobe {

Error getList(const probekit::Runner& r, std::vector<std::string>& files) {
  files.clear();
  std::vector<std::string> names;
  if (Error err = r.List(names)) return err;
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name.starts_with("encoder/")) continue;
    if (name.starts_with("valid/")) files.push_back(name + ".json");
    files.push_back(name + ".toml");
  }
  return Error();
}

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
