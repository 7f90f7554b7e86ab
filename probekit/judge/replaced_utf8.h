#pragma once
// TOML 1.1.0 lets a decoder read a document that is not well-formed UTF-8
// with U+FFFD in place of each ill-formed sequence, instead of rejecting it.
// Such an answer to an invalid test is right when it describes exactly that
// document, and that document is valid.

#include <string_view>

#include <nlohmann/json.hpp>

namespace probekit {

// Whether input is not well-formed UTF-8 but valid TOML 1.1.0 once each
// ill-formed sequence is replaced by U+FFFD (one for each maximal subpart);
// description then gets the JSON description of the replaced document.
bool ReplacedUtf8Description(std::string_view input, nlohmann::json& description);

}  // namespace probekit
