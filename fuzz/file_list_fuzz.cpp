// The file list of a corpus directory (-corpus DIR reads files-toml-VERSION):
// every name it accepts is a test below valid/ or invalid/ that cannot leave
// the directory or change what -run and the known-failures script select.

#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "probekit/corpus/directory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> names;
  if (probekit::ParseFileList(fuzz::asText(data, size), names)) return 0;
  for (const std::string& name : names) {
    fuzz::check(name.starts_with("valid/") || name.starts_with("invalid/"), "outside: " + name);
    fuzz::check(name.find("/.") == std::string::npos && name.find("//") == std::string::npos,
                "a hidden, empty or parent part: " + name);
    fuzz::check(name.find_first_of(" '\"\\*?[],\n\r\t") == std::string::npos,
                "a character that quoting or globs would read: " + name);
    fuzz::check(!probekit::CheckTestName(name), "accepted, then refused: " + name);
  }
  return 0;
}
