#pragma once
// Report files (-junit, -html) are replaced only when complete: the new text
// goes to a temporary file beside the target, which is then renamed over it.
// A run that is interrupted or fails keeps the previous file, and a reader
// never sees half a file.

#include <string>
#include <string_view>

#include "probekit/error.h"

namespace specprobe {

// Checks, before a long run, that a file can be made beside path: creates
// the temporary file and removes it again.
probekit::Error checkReplaceable(const std::string& path);

// Writes data to a new temporary file beside path and renames it to path.
// The temporary file is created exclusively (permission bits 0666 less the
// umask), so a link planted at its name is never followed; a link at path
// itself is replaced, not written through. On failure path is unchanged and
// the temporary file is gone.
probekit::Error replaceFile(const std::string& path, std::string_view data);

}  // namespace specprobe
