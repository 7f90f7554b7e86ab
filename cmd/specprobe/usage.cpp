/*
 * Builds the program's help output: the general usage text and one text per command topic, each
 * assembled from raw string literals, bold headings and the web addresses from web_addresses.h.
 * Builder functions in the anonymous namespace produce the texts, and usageText() and helpTexts()
 * cache them in function-local statics. Every caller therefore gets a reference to the same string
 * for the rest of the run. helpTexts() maps a topic name to its text, with the usage text under
 * the empty topic and the list and copy texts each under two names. The texts only describe
 * behaviour: the flags, limits and timings they mention are plain words here.
 */
#include "cmd/specprobe/usage.h"

#include "cmd/specprobe/web_addresses.h"

namespace specprobe {

namespace {

// Headings are bold with real escape bytes, whatever the colour settings of
// the test command.
std::string bold(const std::string& heading) {
  // \x1b[1m is the ANSI select-bold sequence and \x1b[0m resets every attribute, so the text after
  // the heading is plain again. The reset would also end any colour that was active before the
  // heading was printed.
  return "\x1b[1m" + heading + "\x1b[0m";
}

// The general usage text: a one-line description, the home page, how to reach per-command help,
// and the list of commands. The command list is hand-written, so adding a command means adding a
// line here and, for its help, an entry in helpTexts().
std::string makeUsageText() {
  // The first literal is wrapped in std::string because kHomePage is a const char*: adding two
  // pointers does not compile, while std::string + const char* concatenates. The raw string after
  // it begins with a newline, so the home page stands on its own line with a blank line after it.
  return std::string(
             "specprobe is a tool to verify the correctness of TOML parsers and writers.\n") +
         kHomePage + "\n" + R"(
Use "specprobe help «cmd»" or "specprobe «cmd» -h" for more documentation on a
command.

Commands:

    help      Show help and exit.
    test      Run tests. See "help test" for details.
    matrix    Compare implementations. See "help matrix" for details.
    copy      Write all test files to disk.
    list      List test filenames.
    version   Show version and exit.
)";
}

// The test command's text: the contract for decoder, encoder and worker programs, the JSON
// description format, and every flag. It is one expression of raw literals alternating with bold()
// headings. Each literal ends with a blank line and each text after a heading starts with two
// newlines, so sections are set apart by exactly one blank line. kGlobDocs is spliced into the
// -run entry right after a run of indentation spaces, so the address lines up with the description
// column. The figures it quotes, such as the worker time allowance and the output limits, do not
// follow the runner's code when that changes.
std::string makeTestHelp() {
  // Each bold() call returns std::string, so every later + is std::string + const char* or
  // std::string + std::string and keeps concatenating along the whole chain.
  return std::string(R"(The "test" command runs the test cases.

For every test case, specprobe runs a "decoder" command that reads TOML on
standard input and writes JSON describing it on standard output, or fails when
it thinks the TOML is not valid. Encoder tests work the same way in reverse:
the "encoder" command reads JSON on standard input and writes TOML on standard
output.

There are three types of tests:

    valid      Valid TOML that the decoder command should describe as JSON.
    invalid    Invalid TOML files that should be rejected with an error.
    encoder    JSON that the encoder command should transform to TOML.

)") + bold("Implementing a decoder:") +
         R"(

A decoder reads TOML from standard input, writes the JSON description of it to
standard output and exits with code 0. If the TOML is invalid it must exit with
code 1; writing an error message to standard error is recommended.

The exit code is the verdict: 1 rejects the document, 0 answers it, and then
only standard output is judged. Text on standard error (warnings, debug lines)
is shown in the detailed report but never taken for an error.

For example, in pseudocode:

    toml_data = read_stdin()

    parsed_toml = decode_toml(toml_data)
    if error_parsing_toml():
        print_error_to_stderr()
        exit(1)

    print_as_json(to_json_description(parsed_toml))
    exit(0)

The output format is described under "JSON description" below.

The TOML version of the run, "1.0.0" or "1.1.0", is in the environment
variable SPECPROBE_TOML_VERSION, so that one program can serve both versions.

)" + bold("Implementing an encoder:") +
         R"(

An encoder is the reverse of a decoder: it reads a JSON description from
standard input and prints it as TOML on standard output.

For example, in pseudocode:

    json_data = read_stdin()

    parsed_json = decode_json(json_data)
    print_as_toml(from_json_description(parsed_json))
    exit(0)

)" + bold("Workers:") +
         R"(

Starting a program for every test is slow for languages that start slowly
(Python, Node, the JVM). With -worker the decoder and/or the encoder are
started once and serve many tests: specprobe starts at most -parallel
workers of each command and writes one request per line on a worker's
standard input, a JSON object:

    {"id": 1, "toml": "1.0.0", "input": "YSA9IDE="}

"input" is the test file in base64 (invalid tests hold bytes that are not
UTF-8), "toml" the TOML version of the run, "id" a number. The worker answers
with one line on standard output, a JSON object with the same "id", the exit
code that a program run once would have ("exit": 0 accepted, 1 rejected,
anything else is a failure of the test) and what it would have written on
standard output and standard error ("stdout" and "stderr", each optional):

    {"id": 1, "exit": 0, "stdout": "{"a": {"type": "integer", "value": "1"}}"}
    {"id": 2, "exit": 1, "stderr": "line 1: expected a value"}

From there on the answer is judged exactly as that of a program run once per
test. A worker ends when its standard input closes. In pseudocode:

    for line in read_lines(stdin):
        request = decode_json(line)
        toml_data = decode_base64(request["input"])
        answer = {"id": request["id"], "exit": 0}
        parsed_toml = decode_toml(toml_data)
        if error_parsing_toml():
            answer["exit"] = 1
            answer["stderr"] = error_message()
        else:
            answer["stdout"] = to_json(to_json_description(parsed_toml))
        print_line(to_json(answer))
        flush(stdout)

The time limit counts from the request; a worker that was just started has
10 seconds more for its first answer, to load. A worker that ends, is killed,
answers late, answers with a line that is not such an object, with another id
or longer than the output limit (16 MiB, less with a higher -parallel) fails
that test and is ended with everything it started; a new worker takes the
next test. What a worker writes on standard
error outside its answers is kept (its last 64 KiB) and shown with its next
failed test. A worker that cannot be started at all stops the run with one
error.

)" + bold("JSON description") +
         R"(

Tables are JSON objects and arrays are JSON arrays. Every other value is a JSON
object of the form:

    {"type": "{TOML_TYPE}", "value": "{TOML_VALUE}"}

where {TOML_VALUE} is always a JSON string, also for numbers, booleans and
dates, and {TOML_TYPE} is one of:

    string, integer, float, bool, datetime, datetime-local, date-local,
    time-local

Empty tables are {} and empty arrays are []. Integers are written in decimal,
without "+", "_" or a base prefix; floats in any decimal or exponent notation,
or as "inf", "-inf" and "nan"; booleans as "true" or "false". Date-times follow
RFC 3339: a "datetime" is a date, "T", a time and "Z" or an offset such as
"+08:00"; a "datetime-local" has no offset; a "date-local" is a date alone
(YYYY-MM-DD) and a "time-local" a time alone (HH:MM:SS, with an optional
fraction of a second).

For example:

┌──────────────┬───────────────────────────────────────────────┐
│ TOML         │ JSON                                          │
├──────────────┼───────────────────────────────────────────────┤
│ a = 42       │ {"a": {"type": "integer", "value": "42"}}     │
├──────────────┼───────────────────────────────────────────────┤
│ [tbl]        │ {"tbl": {                                     │
│ a = 42       │     "a": {"type": "integer", "value": "42"}   │
│              │ }}                                            │
├──────────────┼───────────────────────────────────────────────┤
│ a = ["a", 2] │ {"a": [                                       │
│              │     {"type": "string", "value": "a"},         │
│              │     {"type": "integer", "value": "2"}         │
│              │ ]}                                            │
├──────────────┼───────────────────────────────────────────────┤
│ [[arr]]      │ {"arr": [                                     │
│ a = 1        │     {"a": {"type": "integer", "value": "1"}}, │
│              │     {"a": {"type": "integer", "value": "2"}}  │
│ [[arr]]      │ ]}                                            │
│ a = 2        │                                               │
└──────────────┴───────────────────────────────────────────────┘

)" + bold("Flags:") +
         R"(

    -decoder       Command to run as the decoder. It reads TOML on standard
                   input, writes the JSON description on standard output and
                   exits with code 1 on errors. This flag is required.

    -encoder       Command to run as the encoder. It reads a JSON description
                   on standard input and writes TOML on standard output. Can be
                   omitted if the program does not support writing TOML.

    -worker        Which commands are workers, started once and sent one test
                   after the other (see "Workers" above); one or both of:

                       decoder  The decoder.
                       encoder  The encoder.

                   Both are written -worker=decoder,encoder.

    -json          Output report as JSON rather than text.

    -script        Print a small bash/zsh script with a -skip flag for every
                   failing test. This is useful as a list of known failures in
                   continuous integration. The script also repeats -timeout,
                   -int-as-float, -errors, -run, -skip and -parallel as given.

    -toml          TOML version to run the tests for: "1.0", "1.1", or
                   "latest" for the latest published version. Default: latest.

    -timeout       Maximum time for one test run, to catch infinite loops and
                   pathological cases. Default: 1s.

    -v             List all tests, also the passing ones. Given twice, show
                   detailed output for passing tests as well.

    -run           Tests to run; the default is all tests. Names include the
                   directory: "valid/test-name", "invalid/test-name" or
                   "encoder/test-name", without ".toml". Glob patterns are
                   allowed; a pattern must match a whole name, and patterns
                   that select no test stop the run with an error. The flag
                   can be given more than once, and one value can hold several
                   names separated by commas:

                       -run 'valid/string/*' -run valid/array/empty
                       -run 'valid/string/*,invalid/string/*'

                   Quote glob characters so that the shell does not expand
                   them. The glob syntax is documented at
                   )" +
         kGlobDocs +
         R"(

    -skip          Tests to skip, with the same syntax as -run.

    -skip-must-err It's an error if tests in -skip don't fail. Useful for CI.

    -parallel      Number of tests to run in parallel. Default: the number of
                   processors available. Lowered, with a note on standard
                   error, when the open-file limit (ulimit -n) allows fewer.

    -int-as-float  Treat all integers as floats. This also skips the test of
                   64-bit integers, whose values lie outside the range of
                   integers that a float holds exactly.

    -errors        TOML or JSON file with expected errors for invalid tests. An
                   invalid test fails if its output does not contain the text
                   given for it. The key is the file name, with or without
                   "invalid/" and ".toml"; the value is the expected text. For
                   example:

                       'table/equals-sign'              = 'expected "="'
                       'invalid/float/exp-point-1.toml' = 'invalid float'

                   A test that is missing from the file is not an error, but a
                   name in the file that matches no test is.

    -color         Output colour; one of:

                       always   Show test failures in bold and red.
                       bold     Show test failures in bold only.
                       never    Never output any escape codes.

                   Default: "always", or "never" if NO_COLOR is set.

    -junit         Also write the results to this file as JUnit XML, which CI
                   test reporters read: one test suite per type of test, and
                   for each test its failure, the program's output and the
                   time it took. The file is created before any test runs.

    -progress      Show a progress line on standard error while the tests
                   run; it is removed before the report. One of:

                       auto     Only when standard error is a terminal.
                       always   Also when standard error is not a terminal.
                       never    Never show it.

                   Default: "auto".

    -slowest       List this many of the slowest tests with their times after
                   the summary of the text report. Default: 0 (none).

    -diff          Add a unified diff of the expected and the actual output to
                   the details of a failed test: for valid tests the JSON of
                   both, pretty-printed alike; for encoder tests both TOML
                   documents with one value per line and keys sorted.
)";
}

// Text for the list command, stored under both "list" and "ls". Unlike the usage and test texts it
// begins with a newline, so it prints after a blank line.
std::string makeListHelp() {
  // A raw literal plus the std::string from bold() uses the standard operator+ for const char* and
  // std::string, so the first literal needs no wrapping here.
  return R"(
The "list" command lists all testfiles.

This is mainly intended to generate the tests/files-toml-* files, which can
make it more convenient to use the test cases without running specprobe.

)" + bold("Flags:") +
         R"(

    -toml          TOML version to list tests for (1.0, 1.1, or latest).
)";
}

// Text for the copy command, stored under both "copy" and "cp". The required path argument and the
// overwrite-without-delete behaviour it describes are statements only; nothing in this file checks
// them.
std::string makeCopyHelp() {
  return R"(
The "copy" command writes all test files to disk.

Must have a path as the first positional argument.

This is useful for parsers that want to use the test cases without using the
specprobe test runner.

This also creates a version.toml with some information about the specprobe
version, and a .gitattributes file which prevents line-ending transformations
on *.toml files.

Existing files are overwritten, but deleted or renamed test files are not
deleted. It's generally recommended to remove and re-create the directory on
updates.

)" + bold("Flags:") +
         R"(

    -toml          TOML version to copy tests for (1.0, 1.1, or latest).
)";
}

// Text for the version command; its -v flag has its own meaning here, separate from the -v of the
// test command.
std::string makeVersionHelp() {
  return R"(
Show version and exit.

)" + bold("Flags:") +
         R"(

    -v             Show detailed version info.
)";
}

}  // namespace

// Builds the usage text on the first call and returns the same string afterwards. The language
// guarantees the static is initialised once even when threads call this together, and the
// reference stays valid until the program exits.
const std::string& usageText() {
  static const std::string text = makeUsageText();
  return text;
}

// Returns the topic map, built once on the first call. A lookup must match a key exactly: there is
// no case folding or prefix matching, and the map holds no "help" key.
const std::map<std::string, std::string>& helpTexts() {
  // The immediately invoked lambda builds the map with local helpers and still initialises the
  // const static in a single step.
  static const std::map<std::string, std::string> texts = [] {
    // The list and copy texts are each built once and then copied into two entries, so an alias
    // always shows the same text as its command.
    std::string list = makeListHelp();
    std::string copy = makeCopyHelp();
    // The "" entry copies the cached usage text, so the first call here also initialises the
    // static in usageText(). The "matrix" entry is copied from matrixHelpText() at the moment the
    // map is built.
    return std::map<std::string, std::string>{
        {"", usageText()},
        {"test", makeTestHelp()},
        {"matrix", matrixHelpText()},
        {"list", list},
        {"ls", list},
        {"copy", copy},
        {"cp", copy},
        {"version", makeVersionHelp()},
    };
  }();
  // Callers get a const reference, so no caller can alter a text that later callers will read.
  return texts;
}

}  // namespace specprobe
