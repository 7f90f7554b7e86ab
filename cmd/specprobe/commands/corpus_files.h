#pragma once
// The corpus file list as list -json prints it.

#include <string>
#include <vector>

namespace specprobe {

// The list as a JSON array, one path per line indented by four spaces.
std::string formatListJSON(const std::vector<std::string>& files);

}  // namespace specprobe
