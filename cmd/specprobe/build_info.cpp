/*
 * Builds the version texts from macros the build defines and from the compile target. versionLine
 * gives one line meant for people, and buildRecord gives one tab-separated keyword line per build
 * property. Both name the platform through osArch.
 */
#include "cmd/specprobe/build_info.h"

#include <sys/utsname.h>

#include <nlohmann/json.hpp>

namespace specprobe {

namespace {

// Known CPUs use the amd64 and arm64 spellings. On any other CPU the running kernel's machine name
// from uname is used, and the name stays "unknown" if uname fails.
std::string osArch() {
#if defined(__x86_64__)
  std::string arch = "amd64";
#elif defined(__aarch64__)
  std::string arch = "arm64";
#else
  std::string arch = "unknown";
  struct utsname u{};
  if (uname(&u) == 0) arch = u.machine;
#endif
#if defined(__linux__)
  return "linux/" + arch;
#elif defined(__APPLE__)
  return "darwin/" + arch;
#else
  return "unix/" + arch;
#endif
}

const char* boolText(bool b) { return b ? "true" : "false"; }

// Whether the build carries data-race instrumentation (ThreadSanitizer).
constexpr bool kRaceInstrumented =
#if defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

}  // namespace

const char* versionString() { return SPECPROBE_VERSION; }

std::string versionLine() {
  return std::string("specprobe ") + SPECPROBE_VERSION + "; " + SPECPROBE_COMPILER + " " +
         osArch() + "; race=" + boolText(kRaceInstrumented) + "; ffi=false";
}

std::string buildRecord(const std::string& programPath) {
  std::string r;
  r += std::string("compiler\t") + SPECPROBE_COMPILER + "\n";
  r += "path\t" + programPath + "\n";
  r += std::string("mod\tspecprobe\t") + SPECPROBE_VERSION + "\n";
  r += "dep\tnlohmann_json\t" + std::to_string(NLOHMANN_JSON_VERSION_MAJOR) + "." +
       std::to_string(NLOHMANN_JSON_VERSION_MINOR) + "." +
       std::to_string(NLOHMANN_JSON_VERSION_PATCH) + "\n";
  r += std::string("build\tCMAKE_BUILD_TYPE=") + SPECPROBE_BUILD_TYPE + "\n";
  // __cplusplus is the standard's numeric value, for example 201703 for C++17.
  r += "build\tCXX_STANDARD=" + std::to_string(__cplusplus) + "\n";
  // SPECPROBE_SANITIZED is read as a boolean: any nonzero value records both sanitizers.
  r += std::string("build\tsanitize=") + (SPECPROBE_SANITIZED ? "address,undefined" : "none") + "\n";
  r += "build\tplatform=" + osArch() + "\n";
  return r;
}

}  // namespace specprobe
