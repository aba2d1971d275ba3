#pragma once
// The live display, drawn into a grid of the terminal's size from the run-time interface's
// snapshots: a head with the song, its position and time, then one of four views (the
// channels, the pattern around the playing row, the instruments and samples, the keys), a
// status line and a line of keys. From 60 x 15 on; wider and taller shows more.
#include <cstdint>
#include <string>
#include <vector>

#include "host/screen/text_grid.h"
#include "pc/keyboard/keyboard.h"
#include "pc/time.h"
#include "player/player.h"

namespace modplay {

inline constexpr int kLeastColumns = 60, kLeastRows = 15;

enum class View { kChannels, kPattern, kInstruments, kHelp };

// What the display shows beside the player's state.
struct DisplayState {
  View view = View::kChannels;
  View back = View::kChannels;  // where the instrument and help views go back to
  uint16_t cursor = 0;          // the channel cursor, from 0
  int scroll = 0;               // the first line of the instrument or help view
  std::string file;             // the song as the command line names it
  size_t song = 0, songs = 1;   // its place in the list, from 0
  std::string message;          // the status line
  // Where the song is and how long it is: the song's time of the row playing in its first
  // pass (so a loop starts the clock again where it goes back to).
  pc::Time position = 0;
  bool lengthKnown = false, lengthMeasuring = true;
  pc::Time length = 0;
  uint32_t pass = 1;    // the time through the song, from 1
  uint32_t passes = 1;  // of how many (0: for ever)
};

// What the keys do beside steering the song: the commands for the player's loop.
enum class Command { kNone, kQuit, kNextSong, kPreviousSong, kBack, kForward };

inline constexpr uint16_t kMasterVolumeStep = 4;
inline constexpr uint16_t kTempoStep = 5;
inline constexpr uint16_t kTempoLowest = 32, kTempoHighest = 255;
inline constexpr pc::Time kSeekStep = 10 * pc::kNanosPerSecond;

// What one key does: to the playing song (with the interrupts of the player's `cpu` held off),
// to the display, or as a command for the loop that plays the list.
Command ApplyKey(player::Player& p, pc::Cpu& cpu, pc::Key key, DisplayState& d);

// The instrument and sample lines of the loaded song, read once.
struct SongFacts {
  std::vector<std::string> instrumentNames;  // code page 437, by instrument index
  struct Line {
    std::string text;
    int instrument;  // the instrument the line belongs to, from 0
  };
  std::vector<Line> lines;  // the instrument view
};
SongFacts ReadSongFacts(player::Player& p);

// Draws everything into `grid` at its size (at least kLeastColumns x kLeastRows).
void DrawDisplay(player::Player& p, const SongFacts& facts, const DisplayState& d,
                 host::TextGrid& grid);

// The lines of the help view.
std::vector<std::string> HelpLines();

}  // namespace modplay
