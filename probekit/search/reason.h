#pragma once
// Why our reader refuses a document, as a short text that stays the same
// from one document to the next when the cause is the same: where it is,
// the key, the token and the character found are left out; the construct
// and the rule stay, and a rule that covers several mistakes is told apart
// by the token ("invalid integer: an underscore at the end of the digits",
// "invalid date-time: February 29 of a common year"). Two faults of a
// library that accept different mistakes get different reasons.

#include <string>
#include <string_view>

namespace probekit::search {

// The reason of one of our reader's messages ("line 1, column 5: invalid
// integer \"1_\": an underscore must stand between two digits").
std::string InvalidReason(std::string_view message);

}  // namespace probekit::search
