/*
 * Builds the fuzz command's reports from a finished FuzzRun. The text report has one block per
 * finding and, with -v, the first undecided and unrepresentable examples. A summary line follows,
 * then notes on interruption, stopping, unreduced findings, uncounted documents and written files.
 * The JSON report carries the same counts and each finding's record. In the text, program output
 * goes through escapeControls and documents through showDocument; the JSON keeps the exact
 * strings, adds hex for documents that are not UTF-8, and replaces bad bytes when dumping.
 */
#include "cmd/specprobe/reports/fuzz_report.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "cmd/specprobe/build_info.h"
#include "cmd/specprobe/reports/report_text.h"
#include "cmd/specprobe/reports/reports.h"
#include "probekit/text/quote.h"
#include "probekit/toml/utf8.h"

namespace specprobe {

namespace {

using probekit::search::Finding;
using probekit::search::FindingKind;
using probekit::search::SearchResult;

// Joins the words with single spaces inside brackets, without quoting: {"my-decoder", "--worker"}
// gives "[my-decoder --worker]".
std::string commandText(const std::vector<std::string>& words) {
  std::string out = "[";
  for (size_t i = 0; i < words.size(); ++i) out += (i > 0 ? " " : "") + words[i];
  return out + "]";
}

std::string plural(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Rounds to the nearest percent by adding half the whole: 480 of 1000 gives (48000 + 500) / 1000 =
// 48. A whole of zero gives 0% instead of a division by zero.
std::string percent(uint64_t part, uint64_t whole) {
  return std::to_string(whole == 0 ? 0 : (part * 100 + whole / 2) / whole) + "%";
}

double seconds(const SearchResult& r) {
  return std::chrono::duration<double>(r.elapsed).count();
}

// 1000 documents in 2 seconds give 500. No elapsed time gives 0 rather than a division by zero.
double perSecond(const SearchResult& r) {
  const double s = seconds(r);
  return s > 0 ? static_cast<double>(r.documents) / s : 0;
}

// A text block: every line indented, nothing for an empty text.
// Text that a program printed: its controls are shown escaped, so that they
// cannot act on the terminal.
std::string block(std::string_view text) {
  // Every line is indented four spaces and a line feed is added. An empty text becomes the line
  // "(empty)".
  return text.empty() ? "    (empty)\n" : indentWith(probekit::escapeControls(text), "    ") + "\n";
}

std::string program(const Finding& f) {
  return IsEncoderKind(f.kind) ? "encoder" : "decoder";
}

// After the header, a decoder finding shows its document through showDocument, and an encoder
// finding shows its tree through block. A fault kind adds how the program ended. Standard error is
// shown only when non-empty. The kinds that compare values end with Failure, which then holds what
// differs. A blank line separates findings.
std::string findingText(const Finding& f, size_t number) {
  const probekit::Test& r = f.verdict.record;
  const std::string who = program(f);
  std::string out = colour(colorSettings().failureStyle, "FINDING " + std::to_string(number)) +
                    " " + colour("\x1b[1m", std::string("the ") + who + " " + KindText(f.kind)) +
                    " (" + plural(f.count, "document", "documents") + ", the first is number " +
                    std::to_string(f.first) + ")\n";
  // Shown when the search stopped reducing this finding before the end.
  if (!f.reduced) out += "(reduced as far as the run allowed, not to the end)\n";
  const bool encoder = IsEncoderKind(f.kind);
  out += encoder ? "the tree, as the JSON description given to the encoder:\n" : "the document:\n";
  out += encoder ? block(f.document) : showDocument(f.document, "    ");
  // What TOML says: the reader's message, or the expected description or
  // document.
  if (!encoder && !f.valid) {
    // For an invalid document, says is the reader's message and fits on the same line.
    out += "TOML says it is not valid: " + f.verdict.says + "\n";
  } else {
    out +=
        encoder ? "TOML says (as our writer writes it):\n" : "TOML says (its JSON description):\n";
    out += block(f.verdict.says);
  }
  const bool fault = f.kind == FindingKind::DecoderFault || f.kind == FindingKind::EncoderFault;
  if (fault) out += "how the " + who + " ended: " + r.Failure + "\n";
  out += "the " + who + "'s answer:\n" + block(r.Output);
  if (!r.Stderr.empty()) out += "beside it on standard error:\n" + block(r.Stderr);
  if (f.kind == FindingKind::OtherValues || f.kind == FindingKind::WritesOtherValues ||
      f.kind == FindingKind::WritesInvalid)
    out += "what differs:\n" + block(r.Failure);
  return out + "\n";
}

// A document that could not be judged, as -v shows it.
std::string exampleText(const probekit::search::Example& e, const char* title, size_t number,
                        uint64_t of) {
  const std::string who = e.encoder ? "encoder" : "decoder";
  // "UNDECIDED 1 of 12": the total is the full count, which can exceed the number of examples
  // kept.
  std::string out = colour("\x1b[1m", std::string(title) + " " + std::to_string(number) + " of " +
                                          std::to_string(of)) +
                    " (document number " + std::to_string(e.number) + ")\n";
  out += e.encoder ? "the tree, as the JSON description given to the encoder:\n" + block(e.document)
                   : "the document:\n" + showDocument(e.document, "    ");
  out += "TOML says:\n" + block(e.says);
  out += "the " + who + "'s answer:\n" + block(e.output);
  return out + "\n";
}

}  // namespace

// Bytes of 0x80 and above are decoded as UTF-8. A decode length of 0 marks a bad byte, which is
// shown as <0xNN> and skipped alone, so decoding resumes at the next byte. ASCII controls (tab and
// carriage return too) and DEL are also shown in hex. A valid sequence, or one printable ASCII
// byte (n = 1), goes through escapeControls and is skipped whole.
std::string showDocument(std::string_view doc, std::string_view prefix) {
  if (doc.empty()) return std::string(prefix) + "(empty)\n";
  std::string out(prefix);
  for (size_t i = 0; i < doc.size();) {
    const unsigned char c = doc[i];
    char32_t cp;
    const int n = c >= 0x80 ? probekit::toml::decodeUtf8(doc, i, cp) : 1;
    if (c == '\n') {
      out += "\n";
      // The prefix is added only when more text follows, so a final line feed leaves no dangling
      // prefix.
      if (i + 1 < doc.size()) out += prefix;
    } else if (n == 0 || c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "<0x%02X>", c);
      out += buf;
    } else {
      // C1 and bidirectional controls are shown as \u escapes.
      out += probekit::escapeControls(doc.substr(i, n));
      i += n;
      continue;
    }
    ++i;
  }
  // doc is not empty here, since the empty case returned early.
  if (doc.back() != '\n') out += "\n" + std::string(prefix) + "(no line feed at the end)\n";
  return out;
}

std::string fuzzProgressText(uint64_t documents, uint64_t count, size_t findings) {
  std::string out = "[" + std::to_string(documents);
  // A count of 0 means the run has no bound, so only the number done is shown.
  if (count > 0) out += "/" + std::to_string(count);
  return out + "] " + plural(findings, "finding", "findings");
}

std::string formatFuzzText(const FuzzRun& run) {
  const SearchResult& r = run.result;
  std::string out = std::string("specprobe ") + versionString() + " fuzz " +
                    (run.decoder.empty() ? "[no decoder]" : commandText(run.decoder)) + " " +
                    (run.encoder.empty() ? "[no encoder]" : commandText(run.encoder)) + ", TOML " +
                    run.version + "\n\n";
  for (size_t i = 0; i < r.findings.size(); ++i) out += findingText(r.findings[i], i + 1);
  // Examples appear only with -v, numbered against the full counts.
  if (run.verbosity > 0) {
    for (size_t i = 0; i < r.undecidedExamples.size(); ++i)
      out += exampleText(r.undecidedExamples[i], "UNDECIDED", i + 1, r.undecided);
    for (size_t i = 0; i < r.cannotRepresentExamples.size(); ++i)
      out +=
          exampleText(r.cannotRepresentExamples[i], "CANNOT REPRESENT", i + 1, r.cannotRepresent);
  }

  // The sum of the finding counts, used for "from N documents".
  uint64_t documents = 0;
  for (const Finding& f : r.findings) documents += f.count;
  std::string summary = "fuzz: " + plural(r.documents, "document", "documents") + " (";
  // Documents not given to the decoder are trees for the encoder. The tree part also appears when
  // no document went to the decoder, so an empty run still says "0 trees for the encoder".
  const uint64_t trees = r.documents - r.decoderDocuments;
  if (r.decoderDocuments > 0)
    summary += std::to_string(r.decoderDocuments) + " for the decoder, " +
               percent(r.validDocuments, r.decoderDocuments) + " of them valid";
  if (r.decoderDocuments > 0 && trees > 0) summary += "; ";
  if (trees > 0 || r.decoderDocuments == 0)
    summary += plural(trees, "tree", "trees") + " for the encoder";
  summary += "), ";
  summary += r.findings.empty() ? std::string("no findings")
                                : plural(r.findings.size(), "finding", "findings") + " from " +
                                      plural(documents, "document", "documents");
  char rate[64];
  std::snprintf(rate, sizeof rate, ", %.0f documents a second, ", perSecond(r));
  out += summary + rate + "seed " + std::to_string(run.seed) + "\n";

  if (r.interrupted) out += "fuzz: interrupted; what was found so far is shown\n";
  if (r.timeUp) out += "fuzz: stopped when -time was up\n";
  if (!run.stopped.empty()) out += "fuzz: the search stopped before its end: " + run.stopped + "\n";
  if (r.notReduced > 0)
    out += "fuzz: " + plural(r.notReduced, "more document", "more documents") +
           " gave findings, but the search stopped before they were reduced or told apart\n";
  // Without -v, each note on uncounted documents points to -v.
  const std::string more = run.verbosity > 0 ? "" : " (-v shows the first ones)";
  if (r.undecided > 0)
    out += "fuzz: " + plural(r.undecided, "disagreement", "disagreements") +
           " where TOML leaves the answer open (floats beyond 64 bits, integers beyond 64 bits "
           "held exactly under TOML 1.0.0, leap seconds, byte-order marks, line ends in "
           "multi-line strings) not counted" +
           more + "\n";
  if (r.cannotRepresent > 0)
    out += "fuzz: " + plural(r.cannotRepresent, "document", "documents") +
           " with a value that the program cannot represent in its language (exit status 3) not "
           "counted" +
           more + "\n";
  if (!run.out.empty()) {
    // files is the total number of paths. tests counts the findings with at least one file, and
    // the rest count as not written. For {{one path}, {}} the line reads "1 file of 1 test ... 1
    // test not written".
    size_t files = 0, tests = 0;
    for (const auto& list : run.files) {
      files += list.size();
      tests += list.empty() ? 0 : 1;
    }
    out += "fuzz: " + plural(files, "file", "files") + " of " + plural(tests, "test", "tests") +
           " written to " + run.out;
    if (!run.outError.empty())
      out += "; " + plural(run.files.size() - tests, "test", "tests") +
             " not written: " + run.outError;
    out += "\n";
  }
  return out;
}

std::string formatFuzzJSON(const FuzzRun& run, const std::vector<std::string>& args) {
  using ordered_json = nlohmann::ordered_json;
  const SearchResult& r = run.result;
  // ordered_json keeps insertion order, so the keys appear as written here.
  ordered_json j = ordered_json::object();
  j["version"] = std::string("specprobe ") + versionString();
  j["command"] = "fuzz";
  j["toml"] = run.version;
  j["flags"] = args;
  // As text: a seed may exceed the integers that every JSON reader keeps.
  j["seed"] = std::to_string(run.seed);
  // A missing decoder or encoder is null rather than an empty list.
  j["decoder"] = run.decoder.empty() ? ordered_json(nullptr) : ordered_json(run.decoder);
  j["encoder"] = run.encoder.empty() ? ordered_json(nullptr) : ordered_json(run.encoder);
  j["documents"] = r.documents;
  j["decoder_documents"] = r.decoderDocuments;
  j["valid_documents"] = r.validDocuments;
  j["encoder_trees"] = r.documents - r.decoderDocuments;
  j["seconds"] = seconds(r);
  j["documents_per_second"] = perSecond(r);
  j["interrupted"] = r.interrupted;
  j["time_up"] = r.timeUp;
  j["not_reduced"] = r.notReduced;
  j["undecided"] = r.undecided;
  j["cannot_represent"] = r.cannotRepresent;
  j["reducing_seconds"] = std::chrono::duration<double>(r.reducing).count();
  j["stopped"] = run.stopped.empty() ? ordered_json(nullptr) : ordered_json(run.stopped);
  j["out"] = run.out.empty() ? ordered_json(nullptr) : ordered_json(run.out);
  j["out_error"] = run.outError.empty() ? ordered_json(nullptr) : ordered_json(run.outError);
  ordered_json findings = ordered_json::array();
  for (size_t i = 0; i < r.findings.size(); ++i) {
    const Finding& f = r.findings[i];
    const probekit::Test& t = f.verdict.record;
    ordered_json o = ordered_json::object();
    o["kind"] = KindSlug(f.kind);
    o["program"] = program(f);
    o["count"] = f.count;
    o["first"] = f.first;
    o["reduced"] = f.reduced;
    o["valid"] = f.valid;
    o["document"] = f.document;
    // JSON text cannot carry bytes that are not UTF-8: the exact bytes then
    // come in hexadecimal as well.
    if (probekit::toml::findInvalidUtf8(f.document) != std::string::npos) {
      // Two lowercase hex digits per byte; buf holds the two digits and the terminating NUL. For
      // example "a = \"\xC3\"" gives "61203d2022c322".
      std::string hex;
      for (unsigned char c : f.document) {
        char buf[3];
        std::snprintf(buf, sizeof buf, "%02x", c);
        hex += buf;
      }
      o["document_hex"] = hex;
    }
    o["toml_says"] = f.verdict.says;
    o["output"] = t.Output;
    o["output_from_stderr"] = t.OutputFromStderr;
    o["stderr"] = t.Stderr;
    o["failure"] = t.Failure;
    o["key"] = t.Key;
    // A finding with no list in run.files gets an empty array.
    o["files"] = i < run.files.size() ? ordered_json(run.files[i]) : ordered_json::array();
    findings.push_back(std::move(o));
  }
  j["findings"] = std::move(findings);
  if (run.verbosity > 0) {
    auto examples = [](const std::vector<probekit::search::Example>& list) {
      ordered_json a = ordered_json::array();
      for (const probekit::search::Example& e : list) {
        ordered_json o = ordered_json::object();
        o["number"] = e.number;
        o["program"] = e.encoder ? "encoder" : "decoder";
        o["document"] = e.document;
        o["toml_says"] = e.says;
        o["output"] = e.output;
        a.push_back(std::move(o));
      }
      return a;
    };
    j["undecided_examples"] = examples(r.undecidedExamples);
    j["cannot_represent_examples"] = examples(r.cannotRepresentExamples);
  }
  // Bytes that are not UTF-8 (a program may print any) become U+FFFD.
  return j.dump(4, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace specprobe
