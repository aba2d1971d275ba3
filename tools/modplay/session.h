#pragma once
// One module on one emulated PC: the machine with the card placed, the player, the load and
// the start of playback as every modplay mode needs them.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine/machine.h"
#include "player/control/entry_points.h"
#include "player/player.h"
#include "tools/modplay/modplay_options.h"
#include "tools/modplay/module_source.h"

namespace modplay {

// Where a session's messages go, without the program's name: stderr, or the live display's
// status line.
using Tell = std::function<void(const std::string&)>;
void SayOnStderr(const std::string& line);

// The host's environment ("NAME=value"), for ULTRASND.
std::vector<std::string> HostEnvironment();

class Session {
 public:
  // `rate` is the rate everything is mixed at; `environment` the host's ("NAME=value"), for
  // ULTRASND.
  Session(const Options& options, uint32_t rate, const std::vector<std::string>& environment);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Loads the module named by the options: a file, or a module in an archive.
  player::control::PlayerError Load();
  // The same, saying why a load failed or what a cut file lacks; returns the exit code of a
  // failed load, or 0.
  int LoadAndTell(const Tell& tell = SayOnStderr);
  // Why the module did not load, in a line.
  std::string LoadFailure(player::control::PlayerError e) const;
  // Starts playback with the options' timer, amplification and separation; notes the time.
  // False when the song uses no channel, which the player does not start.
  bool Start();

  pc::Time startTime() const { return startTime_; }
  // Once the run is over: what a --gain clipped, if it clipped.
  void SayClipped(const Tell& tell = SayOnStderr) const;

  const Options options;
  const ModuleSource source;  // before the machine, which reads its disk from it
  std::unique_ptr<pc::Machine> machine;
  player::Player player;

 private:
  static pc::MachineConfig Config(const Options& options, const ModuleSource& source, uint32_t rate,
                                  const std::vector<std::string>& environment);
  pc::Time startTime_ = 0;
};

}  // namespace modplay
