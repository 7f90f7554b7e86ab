#pragma once
// The web addresses the program prints: in the usage text, the test help
// text, the known-failures script and the version.toml written by copy.
// Change them here and nowhere else.

namespace specprobe {

inline constexpr const char* kHomePage = "https://specprobe.dev";
inline constexpr const char* kGlobDocs = "https://specprobe.dev/glob";

}  // namespace specprobe
