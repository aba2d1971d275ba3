#pragma once
// Key scripts: the keys the program is to be given, at fixed emulated times.
//
// A key script is text of tokens separated by spaces or semicolons: a key name (Esc, Enter,
// Space, Home, End, Up, Down, PgUp, PgDn; case-sensitive), a single printable character, or a wait
// ("wait 500ms", "wait 2s", "wait 30f" for display frames at 70 Hz). Each wait delays the keys
// after it, in emulated time counted from power-on; a last wait delays the script's end
// (pc::kScriptEnd), after which a program waiting for a key reads Escape.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/keyboard/keyboard.h"

namespace host {

// The names of the keys a script may name, as it spells them.
std::vector<std::string_view> KeyNames();

// A key by its script name ("Esc", "PgDn", ...), or a single printable character.
std::optional<pc::Key> KeyByName(std::string_view name);

// Parses a key script. On error returns nullopt and sets `error` to what is wrong (the
// caller says where it came from).
std::optional<std::vector<pc::ScriptedKey>> ParseKeyScript(std::string_view text,
                                                           std::string* error);

// The --keys argument: when it names an existing file, the script is that file's text;
// otherwise the argument is the script itself.
std::optional<std::vector<pc::ScriptedKey>> LoadKeyScript(std::string_view argument,
                                                          std::string* error);

}  // namespace host
