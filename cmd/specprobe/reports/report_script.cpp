#include <string>
#include <vector>

#include "cmd/specprobe/reports/reports.h"
#include "cmd/specprobe/web_addresses.h"

namespace specprobe {

namespace {

// Finds specprobe: in the current directory, on the search path, in the
// places where npm and pip put it for a project, in the install directories
// of the build, then in a build directory here.
constexpr const char* kSearchBlock = R"sh(tt=
if [ -x ./specprobe ] && [ ! -d ./specprobe ]; then
	tt=./specprobe
elif command -v specprobe >/dev/null 2>&1; then
	tt=specprobe
else
	for p in ./node_modules/.bin/specprobe ${VIRTUAL_ENV:+"$VIRTUAL_ENV/bin/specprobe"} ./.venv/bin/specprobe /usr/local/bin/specprobe /usr/bin/specprobe "$HOME/.local/bin/specprobe" ./build/specprobe; do
		if [ -x "$p" ] && [ ! -d "$p" ]; then
			tt=$p
			break
		fi
	done
fi
if [ -z "$tt" ]; then
	echo >&2 "specprobe not found: looked for ./specprobe, for specprobe on \$PATH, in ./node_modules/.bin,"
	echo >&2 "\$VIRTUAL_ENV/bin, ./.venv/bin, /usr/local/bin, /usr/bin, $HOME/.local/bin and ./build."
	echo >&2 "Install it for this project:  npm install --save-dev specprobe  (then npx specprobe)"
	echo >&2 "                          or  pip install specprobe  (in the virtual environment)"
	echo >&2 "or build it from its sources: cmake -B build && cmake --build build"
	echo >&2 "or download a prebuilt copy:  %HOME_PAGE%"
	exit 1
fi
)sh";

// Inside double quotes the shell still expands "$", "`" and "\"; escaped,
// a command line with them is kept as written.
std::string doubleQuoted(const std::vector<std::string>& words) {
  std::string out = "\"";
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ' ';
    for (char c : words[i]) {
      if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
      out += c;
    }
  }
  return out + "\"";
}

std::string singleQuoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// A test that timed out (also when run again alone) is marked, so that a
// time-out can be told from a wrong answer.
std::string skipList(const std::vector<const probekit::Test*> (&failed)[3]) {
  std::string out = "skip=(";
  bool any = false;
  for (int k = 0; k < 3; ++k) {
    if (failed[k].empty()) continue;
    out += any ? "\n\n" : "\n";
    any = true;
    out += std::string("\t# Failing \"") + probekit::kindName(static_cast<probekit::testType>(k)) +
           "\" tests";
    for (const probekit::Test* t : failed[k]) {
      out += "\n\t-skip " + singleQuoted(t->Path);
      if (t->TimedOut) out += " # timed out";
    }
  }
  return out + (any ? "\n)\n" : ")\n");
}

// One flag a line; a value is single-quoted, so that the shell keeps paths
// and patterns with blanks, quotes or "$" as they are.
std::string flagList(const std::vector<std::string>& flags) {
  std::string out = "\n# Flags of the run that listed these failures.\nflags=(\n";
  for (const std::string& flag : flags) {
    size_t eq = flag.find('=');
    out += "\t" + (eq == std::string::npos
                       ? flag
                       : flag.substr(0, eq + 1) + singleQuoted(flag.substr(eq + 1)));
    out += "\n";
  }
  return out + ")\n";
}

std::string searchBlock() {
  std::string block = kSearchBlock;
  const std::string mark = "%HOME_PAGE%";
  block.replace(block.find(mark), mark.size(), kHomePage);
  return block;
}

}  // namespace

std::string formatScript(const probekit::Runner& r, const probekit::Tests& t,
                         const std::vector<std::string>& flags) {
  std::vector<const probekit::Test*> failed[3];  // by testType: valid, encoder, invalid
  for (const probekit::Test& test : t.List) {
    if (test.Failed()) failed[static_cast<int>(test.Type())].push_back(&test);
  }

  std::string out =
      "#!/usr/bin/env bash\n"
      "# Also compatible with zsh, but not POSIX sh.\n"
      "#\n";
  out += std::string("# Run the specprobe compliance tests: ") + kHomePage + "\n";
  out += "\n# Decoder and encoder commands; leave encoder blank if writing TOML isn't supported.\n";
  out +=
      "decoder=" + doubleQuoted(r.Decoder ? r.Decoder->Cmd() : std::vector<std::string>{}) + "\n";
  if (r.Encoder) {
    out += "encoder=" + doubleQuoted(r.Encoder->Cmd()) + "\n";
  } else {
    out += "\nencoder=  # No encoder tests\n";
  }
  out += "\n# Version of the TOML specification to test.\n";
  out += "toml=" + r.Version + "\n";
  if (!flags.empty()) out += flagList(flags);
  out += "\n# Skip known failures.\n";
  out += skipList(failed);
  out += "\n# Find specprobe\n";
  out += searchBlock();
  out += "\n# Run specprobe\n";
  out += "\"$tt\" test -toml=\"$toml\" ";
  if (!flags.empty()) out += "\"${flags[@]}\" ";
  out += "-skip-must-err ${skip[@]} -decoder=\"$decoder\" -encoder=\"${encoder:-}\" \"$@\"\n";
  return out;
}

}  // namespace specprobe
