#pragma once
// This desktop installation's own identifier, which every login sends (X-Installation-Id) so
// that the server knows the installation an operator logs in from whatever address it has.

#include <string>

namespace desktop {

// The identifier kept in the program's settings ("installation"), made there the first time
// (128 random bits) and made again when the setting holds something the server would not take.
// A program that reads no settings (tests, tools) makes one for its own run.
std::string installationId(bool useSettings);

}  // namespace desktop
