#include "player/load/format_preset.h"

#include "player/player.h"

namespace player::load {

void NewSong(Player& p, const FormatPreset& preset) {
  SongModel& song = p.song;
  static_cast<core::SongRules&>(song) = preset.rules;
  p.seq.periodMin = preset.periodMin;
  p.seq.periodMax = preset.periodMax;
  song.initialGlobalVolume = preset.initialGlobalVolume;
  song.initialSpeed = preset.initialSpeed;
  song.initialTempo = preset.initialTempo;
  song.channelPan = kDefaultPanPattern;
  song.bankUsed = {};
  song.instrumentBytes = 0;
}

}  // namespace player::load
