#include "player/core/tick_clock.h"

#include "player/player.h"

namespace player::core {

void ComputeTickStep(Player& player, uint8_t tempo) {
  const uint32_t ticksPerSecond =
      player.song.tempoRateMode == 1 ? tempo * 2u / 5u : tempo * 64u / 159u;
  const uint32_t rate = player.seq.interruptRate;
  if (rate == 0) {  // no interrupt source chosen yet: nothing can tick
    player.tickClock.step = 0;
    return;
  }
  // Two 16-bit long divisions: T * 2^32 / rate without a 64-bit dividend.
  const uint32_t dividend = ticksPerSecond << 16;
  const uint32_t high = dividend / rate;
  const uint32_t low = ((dividend % rate) << 16) / rate;
  player.tickClock.step = (high << 16) | (low & 0xFFFF);
}

}  // namespace player::core
