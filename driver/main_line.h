#pragma once
// The program's main line: read CONFIG.KTZ, configure the player for the card, load the
// module, (fade, start playback,) show the information text until Escape, stop and shut the
// player down, clear the screen and print the credits.
#include <functional>
#include <string>
#include <string_view>

#include "pc/machine/facade.h"
#include "player/player.h"

namespace driver {

// The first two lines of the credits block.
inline constexpr std::string_view kNoticeLine = "A music disk for Linux, played on an emulated PC.";
inline constexpr std::string_view kCoderCreditLine = "Code: the musicdisk project";

inline constexpr std::string_view kConfigFileName = "CONFIG.KTZ";

struct MainLineResult {
  int exitCode = 0;
  // Lines for the user that do not belong on the emulated screen (a failed load); the host
  // repeats them after the credits.
  std::vector<std::string> notes;
};

// The program on the machine: its player, and the main line that drives it. The player lives
// as long as the program, past the main line's end: the exit procedure the main line adds
// stops and shuts it down when the host runs the exit procedures, or at a fatal stop.
class Program {
 public:
  explicit Program(pc::Facade machine) : machine_(machine), player_(machine) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // `message` takes each note at once (before the screen is taken). A fatal input/output
  // error ends the run by the runtime's fatal stop (pc::FatalIoError), after the exit
  // procedure that stops and shuts down the player.
  MainLineResult RunMainLine(const std::function<void(std::string_view)>& message);

  player::Player& player() { return player_; }

 private:
  pc::Facade machine_;
  player::Player player_;
};

}  // namespace driver
