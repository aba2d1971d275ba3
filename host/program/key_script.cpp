#include "host/program/key_script.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace host {

std::optional<std::vector<pc::ScriptedKey>> LoadKeyScript(std::string_view argument,
                                                          std::string* error) {
  std::string text(argument);
  std::error_code ec;
  const bool isFile = std::filesystem::is_regular_file(std::filesystem::path(text), ec);
  if (isFile) {
    std::ifstream in(text, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    if (!in) {
      *error = "cannot read the key script " + text;
      return std::nullopt;
    }
    text = s.str();
  }
  std::string why;
  auto script = pc::ParseKeyScript(text, &why);
  if (!script) {
    *error = (isFile ? "key script " + std::string(argument) + ": " : "key script: ") + why;
    return std::nullopt;
  }
  return script;
}

}  // namespace host
