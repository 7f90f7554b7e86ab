#include "cmd/specprobe/run/expected_errors.h"

#include <nlohmann/json.hpp>

#include "cmd/specprobe/files/read_file.h"
#include "probekit/judge/json_nul.h"
#include "probekit/text/quote.h"
#include "probekit/toml/reader.h"

using probekit::Error;

namespace specprobe {

namespace {

// Accepts exactly one object whose members are strings. It refuses anything
// else at its first event, so deeply nested input is never built up.
class StringMapReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit StringMapReader(ErrorMap& out) : out_(out) {}
  std::string problem;

  bool null() override { return other("null"); }
  bool boolean(bool) override { return other("bool"); }
  bool number_integer(number_integer_t) override { return other("number"); }
  bool number_unsigned(number_unsigned_t) override { return other("number"); }
  bool number_float(number_float_t, const string_t&) override { return other("number"); }
  bool binary(binary_t&) override { return other("binary"); }
  bool start_array(std::size_t) override { return other("array"); }
  bool end_array() override { return false; }

  bool string(string_t& s) override {
    if (!inObject_) return other("string");
    // A reader of JSON would keep one of the two texts; which one is
    // anyone's guess.
    if (!out_.emplace(key_, s).second) {
      problem = "key " + probekit::quoteCut(key_) + " is given twice";
      return false;
    }
    return true;
  }
  bool start_object(std::size_t) override {
    if (inObject_) return other("object");
    inObject_ = true;
    return true;
  }
  bool key(string_t& k) override {
    key_ = k;
    return true;
  }
  bool end_object() override { return true; }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    problem = ex.what();
    return false;
  }

 private:
  bool other(const char* kind) {
    if (inObject_)
      problem = "value of " + probekit::quoteCut(key_) + " is not a string but " + kind;
    else
      problem = std::string("not a JSON object but ") + kind;
    return false;
  }

  ErrorMap& out_;
  bool inObject_ = false;
  std::string key_;
};

Error parseJSON(std::string_view document, ErrorMap& out) {
  StringMapReader reader(out);
  if (!nlohmann::json::sax_parse(document.begin(), document.end(), &reader))
    return Error(reader.problem);
  std::string nul = probekit::NulAfterJSON(document);
  if (nul.empty()) return Error();
  out.clear();
  return Error(nul);
}

Error parseTOML(std::string_view document, ErrorMap& out) {
  probekit::toml::Value root;
  if (Error err = probekit::toml::read(document, probekit::toml::Version::V1_1_0, root)) return err;
  for (const auto& [key, value] : root.members()) {
    if (value.kind() != probekit::toml::Kind::String)
      return Error("value of " + probekit::quoteCut(key) + " is not a string but " +
                   probekit::toml::kindName(value.kind()));
    out[key] = value.asString();
  }
  return Error();
}

}  // namespace

Error parseExpectedErrors(const std::string& path, std::string_view document, ErrorMap& out) {
  out.clear();
  Error err = path.ends_with(".json") ? parseJSON(document, out) : parseTOML(document, out);
  if (err) {
    out.clear();
    return err.wrap(path + ": ");
  }
  return Error();
}

Error readExpectedErrors(const std::string& path, ErrorMap& out) {
  std::string document;
  // Far more than any list of expected errors needs (the whole corpus takes
  // some 50 KiB); read into a tree, a document takes some 40 times its size.
  constexpr size_t kMaxBytes = 1 << 20;
  if (Error err = readWholeFile(path, document, kMaxBytes)) return err;
  return parseExpectedErrors(path, document, out);
}

}  // namespace specprobe
