/*
 * Builds the help text of the matrix command on first use and then returns that same string on
 * every later call. makeMatrixHelp joins two raw string literals with a bold "Flags:" heading
 * between them. matrixHelpText keeps the result in a function-local static. The text covers what
 * the command compares, how implementations are named with -impl, and each flag the help
 * describes.
 */
#include "cmd/specprobe/usage.h"

namespace specprobe {

namespace {

// Wraps the heading in the ANSI escape for bold (ESC [1m) and the reset (ESC [0m). The escapes are
// added whatever the output is, so the help text carries them even when it is not shown on a
// terminal.
std::string bold(const std::string& heading) {
  return "\x1b[1m" + heading + "\x1b[0m";
}

// The prose is two raw literals with the bold heading concatenated between them. Every line break
// and space inside them is printed as written, so the column alignment of the flag descriptions is
// kept by hand in the source.
std::string makeMatrixHelp() {
  return R"(The "matrix" command compares implementations: it runs several decoders (and
encoders) over the same tests and shows their verdicts side by side.

Every implementation is given with -impl as a name and a decoder command. Each
runs through the same selection of tests, one implementation after the other,
exactly as the "test" command would run it; "help test" describes the decoder
and encoder protocol. The text summary on standard output shows how many
tests of each type every implementation passed and failed, then the tests on
which the implementations disagree (one passed where another failed), each
with the verdict of every implementation: pass, FAIL, skip, or "-" when the
implementation did not run the test because it has no encoder.

Programs that start slowly can serve all their tests as workers (-worker);
the TOML version reaches every program in the environment variable
SPECPROBE_TOML_VERSION.

The command ends with exit status 0 once its reports are written, whatever
the tests gave; failing tests are what the matrix is there to show.

For example, to compare the reference decoder with the example decoder around
Python's tomllib:

    py='python3 examples/tomllib_decoder.py'
    specprobe matrix -impl ref=specprobe-toml-decoder -impl "tomllib=$py"

)" + bold("Flags:") +
         R"(

    -impl          An implementation to compare, as NAME=COMMAND. The name is
                   shown in the reports; the command is the command line of its
                   decoder, read as -decoder of "test" reads it. Give the flag
                   once for every implementation; names must differ. A single
                   implementation is fine too: it gets the same reports.

    -impl-encoder  The encoder of an implementation, as NAME=COMMAND with the
                   name of an -impl. Implementations without an encoder do not
                   run the encoder tests.

    -worker        Which programs of an implementation are workers, as
                   NAME=decoder, NAME=encoder or NAME=decoder,encoder; the
                   -worker flag of "test" describes them. Give the flag once
                   for every implementation with workers.

    -json          Write the matrix as one JSON document instead of the text
                   summary. It holds the tallies of every implementation, then
                   every test with its input, the expected answer and, for each
                   implementation, the verdict, the failure text and the
                   program's output.

    -html          Also write the matrix to this file as an HTML page. The page
                   needs no network; it shows the grid of tests and
                   implementations grouped by directory with pass rates,
                   filters for the disagreements and for the failures of one
                   implementation, and the details of a cell on a click. Long
                   texts are cut in the page; -json has them whole.

    -toml          TOML version to run the tests for: "1.0", "1.1", or
                   "latest" for the latest published version. Default: latest.

    -run           Tests to run, as for "test": glob patterns of test names,
                   the flag given more than once or the patterns separated by
                   commas. The default is all tests.

    -skip          Tests to skip, with the same syntax as -run.

    -parallel      Number of tests of one implementation to run in parallel.
                   Default: the number of processors available. Lowered, with
                   a note on standard error, when the open-file limit allows
                   fewer (see ulimit -n).

    -timeout       Maximum time for one test run. Default: 1s.

    -int-as-float  Treat all integers as floats, for every implementation. This
                   also skips the test of 64-bit integers.
)";
}

}  // namespace

// The static is built once, on the first call, and C++ makes that initialization thread-safe.
// Callers get a reference that stays valid for the rest of the program, so the text is built once
// rather than on each call.
const std::string& matrixHelpText() {
  static const std::string text = makeMatrixHelp();
  return text;
}

}  // namespace specprobe
