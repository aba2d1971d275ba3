#pragma once
// One of the GF1's 32 voices: its registers, and the one state machine that moves its address
// and its volume ramp a card frame at a time. Mixing a voice splits the frames asked for into
// runs at whatever comes first (the address reaching the boundary it heads for, the ramp
// reaching its bound), sounds each run through the inner loops of mix.h and then does what
// the boundary asks: loop, turn round, stop.
#include <cstddef>
#include <cstdint>

#include "pc/gf1/registers.h"

namespace pc::gf1 {

// Which inner loops the processor takes.
enum class MixPath : uint8_t { kScalar, kAvx2, kAvx512 };

class Voice {
 public:
  // A voice register (0x00 to 0x0D) as the data port carries it: the 16-bit value, 8-bit
  // registers in its high byte.
  void Write(uint8_t reg, uint16_t value);
  uint16_t Read(uint8_t reg) const;

  bool running() const { return (control_ & kVoiceStop) == 0; }
  bool ramping() const { return (volumeControl_ & kRampStop) == 0; }
  // Whether writing the register changes what the voice sounds from where it is mixed to:
  // else the write may land there as well as at its own time. (A stopped voice stays stopped,
  // and a stopped ramp, until written.)
  bool Changes(uint8_t reg, uint16_t value) const;

  // The next n card frames: added to `out` (left, right interleaved) when `audible`, and the
  // address and the ramp moved on either way.
  void Mix(const uint8_t* dram, int32_t* out, size_t n, bool audible, MixPath path);

 private:
  template <bool k16Bit, bool kRamp>
  void MixRun(const uint8_t* dram, int32_t* out, size_t n, bool audible, MixPath path);

  // Registers. Addresses are address << 9 | fraction, as the register pairs hold them; the
  // current address is kept to 2^-25 samples, the volume as its 12 bits << 16.
  uint8_t control_ = kVoiceStop;
  uint16_t frequency_ = 0;
  uint32_t start_ = 0, end_ = 0;
  int64_t pos_ = 0;
  uint8_t rampRate_ = 0, rampStart_ = 0, rampEnd_ = 0, volumeControl_ = kRampStop;
  uint32_t volume_ = 0;
  uint8_t pan_ = 7;
  // A card frame's moves: the address by Frequency Control / 1024 samples, the volume by the
  // ramp's increment over its divider.
  int64_t step_ = 0;
  uint32_t rampStep_ = 0;
};

}  // namespace pc::gf1
