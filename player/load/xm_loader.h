#pragma once
// The XM (FastTracker 2 Extended Module) loader.
namespace player {
struct Player;
}

namespace player::load {

// Reads the open module, whose first bytes are in the header buffer, into the song model,
// the two song blocks and sound memory; leaves its outcome in the load's error word.
void LoadXm(Player& p);

}  // namespace player::load
