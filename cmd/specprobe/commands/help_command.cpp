#include "cmd/specprobe/commands/commands.h"
#include "cmd/specprobe/help/help_texts.h"
#include "probekit/text/quote.h"

namespace specprobe {

// The topic is the first argument; further arguments are ignored.
int cmdHelp(const CommandLine& cl) {
  std::string topic = cl.args.empty() ? "" : cl.args[0];
  auto it = helpTexts().find(topic);
  if (it == helpTexts().end()) fatal(cl, "no help for " + probekit::quote(topic));
  writeOut(helpAsShown(it->second, noColorWanted()));
  return 0;
}

}  // namespace specprobe
