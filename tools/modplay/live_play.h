#pragma once
// Live play: the song through the sound device (or the wall-clock pacer), with a status
// display in colour text memory that the terminal front end shows, and keys to steer it.
#include <string>
#include <vector>

#include "host/screen/terminal_keys.h"
#include "pc/keyboard/keyboard.h"
#include "pc/memory/memory.h"
#include "player/player.h"
#include "tools/modplay/modplay_options.h"

namespace modplay {

inline constexpr uint16_t kMasterVolumeStep = 4;
inline constexpr uint16_t kTempoStep = 5;
inline constexpr uint16_t kTempoLowest = 32, kTempoHighest = 255;

// What one key does to the playing song, with the interrupts of the player's `cpu` held off;
// false for a key that ends the play.
bool ApplyKey(player::Player& p, pc::Cpu& cpu, pc::Key key);

// Writes the status screen (80 x 25 cells) into colour text memory at 0xB8000.
void DrawStatus(player::Player& p, pc::Memory& memory);

// Plays the module live until q, Escape, Ctrl-C or a signal (without a terminal: until the
// song loops); returns the exit code.
int PlayLive(const Options& options, const std::vector<std::string>& environment);

}  // namespace modplay
