#pragma once
// Errors are values handed back to the caller, each with a text; nothing is
// thrown across the library's interfaces.

#include <string>
#include <utility>

namespace probekit {

class Error {
 public:
  Error() = default;  // no error
  explicit Error(std::string text) : text_(std::move(text)), set_(true) {}

  explicit operator bool() const { return set_; }
  const std::string& text() const { return text_; }

  // The wrapping convention: "prefix: wrapped text".
  Error wrap(const std::string& prefix) const { return Error(prefix + text_); }

 private:
  std::string text_;
  bool set_ = false;
};

}  // namespace probekit
