#include "cmd/specprobe/reports/json_stream.h"

#include <string>

namespace specprobe {

void streamJSON(const nlohmann::ordered_json& head, int indent,
                const std::function<bool(nlohmann::ordered_json&)>& next,
                const std::function<void(std::string_view)>& write, std::string_view after) {
  using ordered_json = nlohmann::ordered_json;
  auto dump = [&](const ordered_json& j) {
    return j.dump(indent, ' ', false, ordered_json::error_handler_t::replace);
  };
  // The head ends in the empty array ("[]\n}" or "[]}"); the elements go
  // two levels deep, separated as the whole document would separate them.
  const std::string text = dump(head);
  const size_t open = text.rfind("[]");
  const bool pretty = indent >= 0;
  const std::string margin = pretty ? std::string(2 * static_cast<size_t>(indent), ' ') : "";
  bool first = true;
  ordered_json element;
  while (next(element)) {
    std::string piece = dump(element);
    std::string out = first ? text.substr(0, open) + "[" : ",";
    if (pretty) out += "\n";
    out.reserve(out.size() + piece.size() + piece.size() / 16);
    out += margin;
    for (char c : piece) {
      out += c;
      if (c == '\n') out += margin;  // strings hold no raw line feed
    }
    write(out);
    first = false;
  }
  std::string end;
  if (first)
    end = text;
  else
    end = (pretty ? "\n" + std::string(static_cast<size_t>(indent), ' ') + "]" : "]") +
          text.substr(open + 2);
  write(end.append(after));
}

}  // namespace specprobe
