#pragma once
// The S3M (Scream Tracker 3) loader.
namespace player {
struct Player;
}

namespace player::load {

// Reads the open module, whose first bytes are in the header buffer, into the song model,
// the two song blocks and sound memory; leaves its outcome in the load's error word.
void LoadS3m(Player& p);

}  // namespace player::load
