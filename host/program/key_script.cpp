#include "host/program/key_script.h"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/screen/key_layout.h"
#include "pc/vga/vga.h"

namespace host {

namespace {

struct NamedKey {
  const char* name;
  pc::Key key;
};
constexpr NamedKey kNamedKeys[] = {
    {"Esc", pc::keys::kEscape}, {"Enter", pc::keys::kEnter}, {"Space", pc::keys::kSpace},
    {"Home", pc::keys::kHome},  {"End", pc::keys::kEnd},     {"Up", pc::keys::kUp},
    {"Down", pc::keys::kDown},  {"PgUp", pc::keys::kPageUp}, {"PgDn", pc::keys::kPageDown},
};

}  // namespace

std::vector<std::string_view> KeyNames() {
  std::vector<std::string_view> names;
  for (const auto& k : kNamedKeys) names.emplace_back(k.name);
  return names;
}

std::optional<pc::Key> KeyByName(std::string_view name) {
  for (const auto& k : kNamedKeys)
    if (name == k.name) return k.key;
  if (name.size() == 1 && std::isprint(static_cast<unsigned char>(name[0])))
    return KeyForChar(name[0]);
  return std::nullopt;
}

std::optional<std::vector<pc::ScriptedKey>> ParseKeyScript(std::string_view text,
                                                           std::string* error) {
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == ';' || text[i] == '\t' ||
                               text[i] == '\n' || text[i] == '\r'))
      ++i;
    size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != ';' && text[j] != '\t' &&
           text[j] != '\n' && text[j] != '\r')
      ++j;
    if (j > i) tokens.push_back(text.substr(i, j - i));
    i = j;
  }
  std::vector<pc::ScriptedKey> out;
  pc::Time at = 0;
  auto fail = [&](std::string message) {
    if (error) *error = std::move(message);
    return std::nullopt;
  };
  for (size_t t = 0; t < tokens.size(); ++t) {
    const std::string_view tok = tokens[t];
    if (tok == "wait") {
      if (t + 1 >= tokens.size()) return fail("'wait' needs a time such as 500ms, 2s or 30f");
      const std::string_view arg = tokens[++t];
      uint64_t n = 0;
      const auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), n);
      const std::string_view unit(end, static_cast<size_t>(arg.data() + arg.size() - end));
      if (ec != std::errc() || end == arg.data())
        return fail("bad wait time '" + std::string(arg) + "'");
      if (unit == "ms") {
        at += pc::Millis(n);
      } else if (unit == "s") {
        at += n * pc::kNanosPerSecond;
      } else if (unit == "f") {
        at += pc::EventTime(n, 1, pc::kVgaFrameHz);
      } else {
        return fail("wait time '" + std::string(arg) + "' needs a unit: ms, s or f");
      }
      continue;
    }
    const auto key = KeyByName(tok);
    if (!key) {
      std::string names;
      for (const auto& k : kNamedKeys) names += std::string(names.empty() ? "" : " ") + k.name;
      return fail("unknown key '" + std::string(tok) + "' (key names, spelt exactly so: " + names +
                  "; or one printable character)");
    }
    out.push_back({at, *key});
  }
  // A script that ends in a wait lasts until that wait is over.
  if (at > (out.empty() ? 0 : out.back().at)) out.push_back({at, pc::kScriptEnd});
  return out;
}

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
  auto script = ParseKeyScript(text, &why);
  if (!script) {
    *error = (isFile ? "key script " + std::string(argument) + ": " : "key script: ") + why;
    return std::nullopt;
  }
  return script;
}

}  // namespace host
