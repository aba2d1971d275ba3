#pragma once
// A placement in sound memory for a song whose samples do not all find room in the file's
// order: the samples the song plays, packed as tightly as the banks allow.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "player/card/sample_memory.h"

namespace player::card {

struct SampleToPlace {
  uint32_t playEnd = 0;  // the bytes that go up; for 16-bit data both bytes of every sample
  uint8_t width = 0;     // as the sample record has it: 1 for 16-bit data
  bool played = false;   // an event of a pattern the order list reaches plays it
};

// Places the played samples and none of the others. The 16-bit ones go first, largest first,
// each at the lowest address where it fits inside one bank; then the 8-bit ones, largest
// first, each at the lowest address where it fits, across banks too: the large ones placed
// first leave the gaps to the small ones, which packs the banks about as tightly as they go.
// While some do not fit, the largest 16-bit sample left goes up as 8-bit (narrowed, as one
// larger than a bank always is) and the placing starts again. When even then they do not all
// fit, the largest are left out until the rest do, so that as many samples as possible find
// a place. Samples start on multiples of 32 with DMA, of 2 without; `bankUsed` counts the
// bytes taken in each bank.
std::vector<Placement> PlacePlayedSamples(std::span<const SampleToPlace> samples, bool useDma,
                                          std::array<uint32_t, 4>& bankUsed);

}  // namespace player::card
