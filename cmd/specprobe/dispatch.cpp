#include "cmd/specprobe/dispatch.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "cmd/specprobe/commands/commands.h"
#include "cmd/specprobe/flags.h"
#include "cmd/specprobe/help/help_texts.h"
#include "cmd/specprobe/run/interrupt.h"
#include "probekit/text/quote.h"

using probekit::Error;

namespace specprobe {

const std::vector<Command>& commandTable() {
  static const std::vector<Command> table = {
      {"help", cmdHelp},     {"version", cmdVersion}, {"test", cmdTest},
      {"matrix", cmdMatrix}, {"fuzz", cmdFuzz},       {"list", cmdList},
      {"ls", cmdList},       {"copy", cmdCopy},       {"cp", cmdCopy},
  };
  return table;
}

Error resolveCommand(const std::vector<std::string>& args, std::string& command,
                     std::vector<std::string>& rest) {
  command.clear();
  rest.clear();
  size_t i = 0;
  while (i < args.size() && (args[i].starts_with("-") || args[i].find('=') != std::string::npos)) {
    rest.push_back(args[i]);
    ++i;
  }
  if (i == args.size() || args[i].empty()) return Error();

  std::string word = args[i];
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());

  std::vector<std::string> candidates;
  for (const Command& c : commandTable()) {
    if (word == c.name) {
      command = c.name;
      return Error();
    }
    if (std::string_view(c.name).starts_with(word)) candidates.push_back(c.name);
  }
  if (candidates.size() == 1) {
    command = candidates[0];
    return Error();
  }
  if (candidates.empty()) return Error("unknown command: " + probekit::quote(word));
  std::string joined;
  for (const std::string& c : candidates) {
    if (!joined.empty()) joined += "\", \"";
    joined += c;
  }
  return Error("ambigious command: " + probekit::quote(word) + "; matches: \"" + joined + "\"");
}

namespace {

int runCommand(CommandLine& cl) {
  std::vector<std::string> args;
  if (!cl.argv.empty()) args.assign(cl.argv.begin() + 1, cl.argv.end());

  // The help flag works for every command, wherever it stands before "--".
  FlagSet global;
  const Flag& help = global.boolean("h", "help");
  if (Error err = global.parse(args, /*allowUnknown=*/true)) fatal(cl, err.text());

  if (Error err = resolveCommand(global.remaining(), cl.command, cl.args)) fatal(cl, err.text());
  if (cl.command.empty()) {
    writeOut(helpAsShown(usageText(), noColorWanted()));
    return 0;
  }
  if (help.on()) {
    cl.args = {cl.command};
    return cmdHelp(cl);
  }
  for (const Command& c : commandTable()) {
    if (cl.command == c.name) return c.handler(cl);
  }
  return 0;  // not reached: resolveCommand only gives names of the table
}

}  // namespace

int runMain(int argc, char** argv) {
  openStandardDescriptors();
#ifdef __GLIBC__
  // Buffers of a megabyte or more (the output of a program that floods) are
  // mapped on their own and given back to the system when freed. By default
  // the threshold rises after the first such buffer, and freed flood buffers
  // then stay in the process for the rest of the run.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
  CommandLine cl;
  for (int i = 0; i < argc; ++i) cl.argv.emplace_back(argv[i]);
  if (!cl.argv.empty()) cl.program = programName(cl.argv[0]);
  endProgramsOnTerminate(cl.program);
  int status = runCommand(cl);
  // Every command's output, down to the last flush, must have arrived.
  if (Error err = outputError()) {
    printError(cl, err.text());
    return 1;
  }
  return status;
}

}  // namespace specprobe
