#include "player/core/tick_clock.h"

namespace player::core {

uint32_t ComputeTickStep(uint8_t tempo, uint8_t tempoRateMode, uint16_t interruptRate) {
  const uint32_t ticksPerSecond = tempoRateMode == 1 ? tempo * 2u / 5u : tempo * 64u / 159u;
  const uint32_t rate = interruptRate;
  if (rate == 0) return 0;  // no interrupt source chosen yet: nothing can tick
  // Two 16-bit long divisions: T * 2^32 / rate without a 64-bit dividend.
  const uint32_t dividend = ticksPerSecond << 16;
  const uint32_t high = dividend / rate;
  const uint32_t low = ((dividend % rate) << 16) / rate;
  return (high << 16) | (low & 0xFFFF);
}

}  // namespace player::core
