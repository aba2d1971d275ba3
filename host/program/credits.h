#pragma once
// The console's last screenful of text (the credits) for the host's standard output: code
// page 437 as UTF-8, and on a terminal in the attribute colours.
#include <string>
#include <vector>

#include "pc/runtime/runtime.h"

namespace host {

std::string CreditsText(const std::vector<pc::ConsoleLine>& lines, bool colour);

}  // namespace host
