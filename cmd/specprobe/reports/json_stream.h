#pragma once
// Writing a JSON document whose last member is a long array, one element at
// a time: with big outputs and JSON escaping, the whole document at once
// could take gigabytes.

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace specprobe {

// Writes head, whose last member is an empty array, with the elements that
// next gives (true while it gave one) in that array, laid out as head.dump
// with the indent (-1: compact) would lay out the whole document, and then
// after (with the last piece). One piece is written per element. Text that is not valid UTF-8 is
// written with U+FFFD in place of each bad sequence, so the document stays valid JSON.
void streamJSON(const nlohmann::ordered_json& head, int indent,
                const std::function<bool(nlohmann::ordered_json&)>& next,
                const std::function<void(std::string_view)>& write, std::string_view after = "");

}  // namespace specprobe
