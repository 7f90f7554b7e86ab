// Build-time generator: bash and zsh completions for specprobe, made from the
// program itself so that they follow every new command and flag.
//
//   gen_completions <bash-output> <zsh-output>
//
// Commands and their unique prefixes come from the command table and its
// resolver; flags and their descriptions from the help texts; whether a flag
// takes a value, and whether it may be repeated, from running the program's
// own entry point on probe command lines; TOML versions from the version
// table. Test names for -run and -skip are asked of "specprobe list" when the
// completion runs.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cmd/specprobe/dispatch.h"
#include "cmd/specprobe/help/help_texts.h"
#include "probekit/corpus/versions.h"
#include "probekit/runner.h"
#include "tools/gen_help_model.h"

namespace {

// What the values of a flag are.
enum class ValueKind { None, Words, Versions, TestNames, Programs, Files };

struct FlagInfo {
  std::string name;  // without the dash
  std::string summary;
  bool takesValue = false;
  bool repeatable = false;
  ValueKind kind = ValueKind::None;
  std::vector<std::pair<std::string, std::string>> words;  // ValueKind::Words: value, summary
};

// One branch of the completion: a command, its aliases with the same help
// text, and every spelling that resolves to one of them.
struct CommandInfo {
  std::vector<std::string> names;
  std::vector<std::string> spellings;
  std::vector<FlagInfo> flags;
  std::string positional;  // "", "directory" or "topic"
};

// Values that the help texts do not show in a form to read back.
const std::map<std::string, ValueKind> kValueKinds = {
    {"toml", ValueKind::Versions},    {"run", ValueKind::TestNames},
    {"skip", ValueKind::TestNames},   {"decoder", ValueKind::Programs},
    {"encoder", ValueKind::Programs},
};

// Positional arguments, which the help texts describe in prose.
const std::map<std::string, std::string> kPositional = {
    {"copy", "directory"}, {"cp", "directory"}, {"help", "topic"}};

// Runs the program's entry point as "specprobe ARGS..." in a child process
// and returns what it wrote on standard error.
std::string probe(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    alarm(10);  // a probe that starts real work is cut short
    std::vector<std::string> argv = {"specprobe"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> ptrs;
    for (std::string& a : argv) ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    std::exit(specprobe::runMain(static_cast<int>(argv.size()), ptrs.data()));
  }
  close(fds[1]);
  std::string err;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) err.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status;
  waitpid(pid, &status, 0);
  return err;
}

bool contains(const std::string& s, const char* part) {
  return s.find(part) != std::string::npos;
}

// The flag parser's own messages tell a value flag ("-toml: needs an
// argument") and a flag given once only ("flag given more than once").
void probeFlag(const std::string& command, FlagInfo& f) {
  std::string flag = "-" + f.name;
  f.takesValue = contains(probe({command, flag}), "needs an argument");
  std::string once = f.takesValue ? flag + "=x" : flag;
  f.repeatable = !contains(probe({command, once, once}), "given more than once");
}

// The TOML version names that the runner accepts, short forms included.
std::vector<std::string> versionNames() {
  std::set<std::string> candidates = {"latest"};
  for (const auto& [name, spec] : probekit::versions()) {
    candidates.insert(name);
    candidates.insert(name.substr(0, name.rfind('.')));
  }
  std::vector<std::string> names;
  for (const std::string& c : candidates) {
    probekit::Runner r;
    r.Version = c;
    r = probekit::NewRunner(std::move(r));
    if (probekit::versions().contains(r.Version)) names.push_back(c);
  }
  return names;
}

std::vector<CommandInfo> collectCommands() {
  const auto& texts = specprobe::helpTexts();
  std::vector<CommandInfo> commands;
  for (const specprobe::Command& c : specprobe::commandTable()) {
    std::string name = c.name;
    auto text = texts.find(name);
    // Aliases share the branch of the first command with the same text.
    CommandInfo* info = nullptr;
    for (CommandInfo& other : commands) {
      auto otherText = texts.find(other.names[0]);
      if (text != texts.end() && otherText != texts.end() && text->second == otherText->second)
        info = &other;
    }
    if (!info) {
      commands.emplace_back();
      info = &commands.back();
      if (kPositional.contains(name)) info->positional = kPositional.at(name);
      if (text != texts.end()) {
        helpdoc::Document doc = helpdoc::parse(text->second);
        for (const helpdoc::Item* item : helpdoc::flagItems(doc)) {
          FlagInfo f;
          f.name = item->tag.substr(item->tag.find_first_not_of('-'));
          f.summary = helpdoc::summary(*item);
          probeFlag(name, f);
          if (f.takesValue) {
            f.kind = ValueKind::Files;
            for (const std::string& value : helpdoc::nestedTags(*item)) {
              const helpdoc::Item* v = nullptr;
              for (const helpdoc::Block& b : item->body) {
                if (b.kind != helpdoc::Block::Kind::List) continue;
                for (const helpdoc::Item& it : b.items)
                  if (it.tag == value && !v) v = &it;
              }
              f.words.emplace_back(value, v ? helpdoc::summary(*v) : "");
              f.kind = ValueKind::Words;
            }
            if (kValueKinds.contains(f.name)) f.kind = kValueKinds.at(f.name);
          }
          info->flags.push_back(std::move(f));
        }
      }
    }
    info->names.push_back(name);
    for (size_t n = 1; n <= name.size(); ++n) {
      std::string resolved;
      std::vector<std::string> rest;
      if (!specprobe::resolveCommand({name.substr(0, n)}, resolved, rest) && resolved == name)
        info->spellings.push_back(name.substr(0, n));
    }
  }
  return commands;
}

// Summaries of the commands from the usage text; an alias takes the summary
// of the command it stands for.
std::map<std::string, std::string> commandSummaries(const std::vector<CommandInfo>& commands) {
  helpdoc::Document usage = helpdoc::parse(specprobe::usageText());
  std::map<std::string, std::string> summaries;
  for (const CommandInfo& c : commands) {
    std::string shared;
    for (const std::string& n : c.names) {
      if (const helpdoc::Item* item = helpdoc::findItem(usage, n)) {
        shared = helpdoc::summary(*item);
        break;
      }
    }
    for (const std::string& n : c.names) {
      const helpdoc::Item* item = helpdoc::findItem(usage, n);
      summaries[n] = item ? helpdoc::summary(*item) : shared;
    }
  }
  return summaries;
}

std::vector<std::string> helpTopics() {
  std::vector<std::string> topics;
  for (const auto& [topic, text] : specprobe::helpTexts()) {
    if (!topic.empty()) topics.push_back(topic);
  }
  return topics;
}

std::string join(const std::vector<std::string>& words, const std::string& sep) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : sep) + w;
  return out;
}

// Text inside single quotes of either shell.
std::string singleQuoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// ---- bash ----------------------------------------------------------------

constexpr const char* kBashHead = R"SH(# bash completion for specprobe.
# Generated from the help texts of specprobe by gen_completions; do not edit.

# Test names of a TOML version as "specprobe list" gives them: the valid and
# invalid tests, and an encoder test for every valid one.
_specprobe_tests() {
  local prog=$1 toml=$2 f
  while IFS= read -r f; do
    [[ $f == *.toml ]] || continue
    f=${f%.toml}
    printf '%s\n' "$f"
    if [[ $f == valid/* ]]; then printf 'encoder/%s\n' "${f#valid/}"; fi
  done < <("$prog" list ${toml:+"-toml=$toml"} 2>/dev/null)
}

# _specprobe_values FLAG TEXT PROG TOML: the values of FLAG that begin with
# TEXT, one a line.
_specprobe_values() {
  local flag=$1 text=$2 prog=$3 toml=$4
  case $flag in
)SH";

constexpr const char* kBashMain = R"SH(
# Words are cut from the line itself, so that "-flag=value" stays one word
# whatever COMP_WORDBREAKS holds.
_specprobe() {
  local line=${COMP_LINE:0:COMP_POINT}
  local -a words
  read -ra words <<<"$line"
  if [[ ${#words[@]} -eq 0 || $line == *[[:space:]] ]]; then words+=(""); fi
  local n=${#words[@]}
  local cur=${words[n-1]} prev=""
  if ((n > 1)); then prev=${words[n-2]}; fi
  cur=${cur#[\'\"]}
  local prog=${words[0]/#\~/$HOME} cmd="" cmdpos=0 toml="" i
  # The command is the first word that neither begins with "-" nor holds "=".
  for ((i = 1; i < n - 1; i++)); do
    case ${words[i]} in
    -* | *=*) ;;
    *)
      cmd=${words[i]}
      cmdpos=$i
      break
      ;;
    esac
  done
  for ((i = 1; i < n - 1; i++)); do
    case ${words[i]} in
    -toml=* | --toml=*) toml=${words[i]#*=} ;;
    -toml | --toml) toml=${words[i + 1]} ;;
    esac
  done
  COMPREPLY=()
  if [[ -z $cmd ]]; then
    if [[ $cur == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W '-h -help' -- "$cur")
    else
      mapfile -t COMPREPLY < <(compgen -W '%COMMANDS%' -- "$cur")
    fi
    return 0
  fi

  local flags="" valueflags="" positional=""
  case ${cmd,,} in
%BRANCHES%
  *) return 0 ;;
  esac

  local name value
  if [[ $cur == -*=* ]]; then
    name=${cur%%=*}
    value=${cur#*=}
    value=${value#[\'\"]}
  elif [[ $prev == -* && $prev != *=* ]]; then
    name=$prev
    value=$cur
  fi
  if [[ -n ${name:-} ]]; then
    name=${name#-}
    name=${name#-}
    name=${name//_/-}
    if [[ " $valueflags " == *" $name "* ]]; then
      mapfile -t COMPREPLY < <(_specprobe_values "$name" "$value" "$prog" "$toml")
      case $name in
      %FILEFLAGS%) compopt -o filenames 2>/dev/null ;;
      esac
      # Unless "=" cuts words, the whole "-flag=value" word is replaced.
      if [[ $cur == -*=* && $COMP_WORDBREAKS != *=* ]]; then
        COMPREPLY=("${COMPREPLY[@]/#/${cur%%=*}=}")
      fi
      return 0
    fi
    if [[ $cur == -*=* ]]; then return 0; fi
  fi

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$flags -h -help" -- "$cur")
  elif [[ $positional == directory ]]; then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -d -- "$cur")
  elif [[ $positional == topic && $((n - 1)) -eq $((cmdpos + 1)) ]]; then
    mapfile -t COMPREPLY < <(compgen -W '%TOPICS%' -- "$cur")
  fi
  return 0
}

complete -F _specprobe specprobe
)SH";

// The templates are fixed; a missing mark is a fault of this file.
void replace(std::string& text, const std::string& mark, const std::string& with) {
  size_t at = text.find(mark);
  if (at == std::string::npos) {
    std::cerr << "gen_completions: template lacks " << mark << "\n";
    std::exit(1);
  }
  text.replace(at, mark.size(), with);
}

std::string bashScript(const std::vector<CommandInfo>& commands) {
  // Value flags of all commands, by name; a name means the same everywhere.
  std::map<std::string, const FlagInfo*> valueFlags;
  std::vector<std::string> names;
  for (const CommandInfo& c : commands) {
    names.insert(names.end(), c.names.begin(), c.names.end());
    for (const FlagInfo& f : c.flags)
      if (f.takesValue && !valueFlags.contains(f.name)) valueFlags[f.name] = &f;
  }

  std::string out = kBashHead;
  std::map<ValueKind, std::vector<std::string>> byKind;
  for (const auto& [name, f] : valueFlags) {
    if (f->kind == ValueKind::Words) {
      std::vector<std::string> words;
      for (const auto& w : f->words) words.push_back(w.first);
      out += "  " + name + ") compgen -W " + singleQuoted(join(words, " ")) + " -- \"$text\" ;;\n";
    } else {
      byKind[f->kind].push_back(name);
    }
  }
  if (byKind.contains(ValueKind::Versions))
    out += "  " + join(byKind[ValueKind::Versions], " | ") + ") compgen -W " +
           singleQuoted(join(versionNames(), " ")) + " -- \"$text\" ;;\n";
  if (byKind.contains(ValueKind::TestNames)) {
    out += "  " + join(byKind[ValueKind::TestNames], " | ") + ")\n";
    out += R"SH(    # A value can hold several patterns separated by commas.
    local head="" part=${text##*,} name
    if [[ $text == *,* ]]; then head=${text%,*},; fi
    while IFS= read -r name; do
      if [[ $name == "$part"* ]]; then printf '%s\n' "$head$name"; fi
    done < <(_specprobe_tests "$prog" "$toml")
    ;;
)SH";
  }
  if (byKind.contains(ValueKind::Programs))
    out += "  " + join(byKind[ValueKind::Programs], " | ") +
           ")\n    compgen -c -- \"$text\"\n    compgen -f -- \"$text\"\n    ;;\n";
  out += "  *) compgen -f -- \"$text\" ;;\n  esac\n}\n";

  std::string branches;
  for (const CommandInfo& c : commands) {
    std::vector<std::string> flags, values;
    for (const FlagInfo& f : c.flags) {
      flags.push_back("-" + f.name);
      if (f.takesValue) values.push_back(f.name);
    }
    branches += "  " + join(c.spellings, " | ") + ")\n";
    if (!flags.empty()) branches += "    flags=" + singleQuoted(join(flags, " ")) + "\n";
    if (!values.empty()) branches += "    valueflags=" + singleQuoted(join(values, " ")) + "\n";
    if (!c.positional.empty()) branches += "    positional=" + c.positional + "\n";
    branches += "    ;;\n";
  }
  branches.pop_back();

  std::vector<std::string> fileFlags;
  for (const auto& [name, f] : valueFlags) {
    if (f->kind == ValueKind::Files || f->kind == ValueKind::Programs) fileFlags.push_back(name);
  }
  if (fileFlags.empty()) fileFlags.push_back("''");

  std::string main = kBashMain;
  replace(main, "%COMMANDS%", join(names, " "));
  replace(main, "%BRANCHES%", branches);
  replace(main, "%FILEFLAGS%", join(fileFlags, " | "));
  replace(main, "%TOPICS%", join(helpTopics(), " "));
  return out + main;
}

// ---- zsh -----------------------------------------------------------------

constexpr const char* kZshHead = R"SH(#compdef specprobe
# zsh completion for specprobe.
# Generated from the help texts of specprobe by gen_completions; do not edit.

# Test names of the TOML version on the command line as "specprobe list"
# gives them: the valid and invalid tests, and an encoder test for every
# valid one.
_specprobe_tests() {
  local -a names
  local f
  for f in ${(f)"$("$_specprobe_prog" list ${_specprobe_toml:+-toml=$_specprobe_toml} 2>/dev/null)"}; do
    [[ $f == *.toml ]] || continue
    f=${f%.toml}
    names+=($f)
    [[ $f == valid/* ]] && names+=(encoder/${f#valid/})
  done
  # A value can hold several patterns separated by commas.
  compset -P '*,'
  local expl
  _wanted tests expl 'test name' compadd -a names
}

_specprobe_programs() {
  _alternative 'commands:command:_command_names -e' 'files:file:_files'
}

_specprobe() {
  local curcontext=$curcontext state state_descr line ret=1
  local -A opt_args
  local _specprobe_prog=${words[1]/#\~/$HOME} _specprobe_toml="" i
  for ((i = 2; i < CURRENT; i++)); do
    case $words[i] in
      (-toml=*|--toml=*) _specprobe_toml=${words[i]#*=} ;;
      (-toml|--toml) _specprobe_toml=$words[i+1] ;;
    esac
  done

  _arguments -C \
    '(- *)'{-h,-help}'[show help and exit]' \
    '1: :->command' \
    '*:: :->args' && ret=0

  case $state in
    (command)
      local -a commands=(
%COMMANDS%
      )
      _describe -t commands 'specprobe command' commands && ret=0
      ;;
    (args)
      case ${(L)words[1]} in
%BRANCHES%
      esac
      ;;
  esac
  return ret
}

_specprobe "$@"
)SH";

// The explanation in brackets of an _arguments spec.
std::string zshExplanation(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '[' || c == ']' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// A text inside double quotes that _arguments evaluates.
std::string zshDoubleQuoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string zshAction(const FlagInfo& f) {
  switch (f.kind) {
    case ValueKind::Words: {
      std::string action = "((";
      for (const auto& [value, summary] : f.words)
        action += (action.size() > 2 ? " " : "") + value + "\\:" + zshDoubleQuoted(summary);
      return action + "))";
    }
    case ValueKind::Versions:
      return "(" + join(versionNames(), " ") + ")";
    case ValueKind::TestNames:
      return "_specprobe_tests";
    case ValueKind::Programs:
      return "_specprobe_programs";
    default:
      return "_files";
  }
}

std::string zshScript(const std::vector<CommandInfo>& commands) {
  auto summaries = commandSummaries(commands);
  std::string list;
  for (const CommandInfo& c : commands) {
    for (const std::string& n : c.names)
      list += "        " + singleQuoted(n + ":" + summaries[n]) + "\n";
  }
  list.pop_back();

  std::string branches;
  for (const CommandInfo& c : commands) {
    branches += "        (" + join(c.spellings, "|") + ")\n";
    std::vector<std::string> specs;
    for (const FlagInfo& f : c.flags) {
      std::string spec = (f.repeatable ? "*-" : "-") + f.name + (f.takesValue ? "=" : "") + "[" +
                         zshExplanation(f.summary) + "]";
      if (f.takesValue) spec += ":" + f.name + ":" + zshAction(f);
      specs.push_back(singleQuoted(spec));
    }
    if (c.positional == "directory") specs.push_back("'1:directory:_files -/'");
    if (c.positional == "topic")
      specs.push_back(singleQuoted("1:topic:(" + join(helpTopics(), " ") + ")"));
    if (specs.empty()) {
      branches += "          ret=0\n";
    } else {
      branches += "          _arguments -S \\\n";
      for (const std::string& s : specs) branches += "            " + s + " \\\n";
      branches += "            && ret=0\n";
    }
    branches += "          ;;\n";
  }
  branches.pop_back();

  std::string out = kZshHead;
  replace(out, "%COMMANDS%", list);
  replace(out, "%BRANCHES%", branches);
  return out;
}

bool writeFile(const char* path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  file.close();
  if (!file) std::cerr << "gen_completions: cannot write " << path << "\n";
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: gen_completions <bash-output> <zsh-output>\n";
    return 2;
  }
  std::vector<CommandInfo> commands = collectCommands();
  // The probes rely on the flag parser's messages; a build whose probes find
  // no value flag at all has lost track of them.
  bool anyValue = false;
  for (const CommandInfo& c : commands)
    for (const FlagInfo& f : c.flags) anyValue = anyValue || f.takesValue;
  if (!anyValue) {
    std::cerr << "gen_completions: no flag seems to take a value; did the flag parser's "
                 "messages change?\n";
    return 1;
  }
  bool ok = writeFile(argv[1], bashScript(commands)) && writeFile(argv[2], zshScript(commands));
  return ok ? 0 : 1;
}
