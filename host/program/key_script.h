#pragma once
// The --keys argument: when it names an existing file, the script is that file's text;
// otherwise the argument is the script itself.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/keyboard/keyboard.h"

namespace host {

std::optional<std::vector<pc::ScriptedKey>> LoadKeyScript(std::string_view argument,
                                                          std::string* error);

}  // namespace host
