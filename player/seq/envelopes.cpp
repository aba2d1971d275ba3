#include "player/seq/envelopes.h"

#include <algorithm>

#include "player/fx/waveforms.h"

namespace player::seq {

namespace {

constexpr uint8_t kEnvelopeOn = 1, kEnvelopeSustain = 2, kEnvelopeLoop = 4;
constexpr uint8_t kSweepDone = 0xFF;

// An envelope that is on but has no points has no shape: it holds the neutral value.
void EnvelopeStep(core::EnvelopeState& e, bool keyReleased, uint8_t neutral) {
  if ((e.flags & kEnvelopeOn) == 0) return;
  const int n = std::min<int>(e.pointCount, 12);
  if (n == 0) {
    e.value = neutral;
    return;
  }
  // Indices from a malformed instrument never reach outside the points.
  if (e.point >= n) e.point = static_cast<uint8_t>(n - 1);
  if ((e.flags & kEnvelopeLoop) && e.point == e.loopEnd && e.loopStart < n && e.loopEnd < n) {
    e.point = e.loopStart;
    e.tick = e.x[e.loopStart];
  }
  if (!keyReleased && (e.flags & kEnvelopeSustain) && e.point == e.sustain) {
    e.value = e.y[e.point];  // held until the key is released
    return;
  }
  e.tick = static_cast<uint16_t>(e.tick + 1);
  int p = e.point;
  // Positions that do not increase are passed over, so the tick always lies inside the
  // segment it is interpolated in.
  while (p + 1 < n && e.tick >= e.x[p + 1]) ++p;
  e.point = static_cast<uint8_t>(p);
  if (p + 1 == n) {  // the last point: the position stays and so does the value
    e.tick = static_cast<uint16_t>(e.tick - 1);
    e.value = e.y[p];
    return;
  }
  const int span = e.x[p + 1] - e.x[p];
  const int into = std::clamp(e.tick - e.x[p], 0, std::max(span, 0));
  const int rise = e.y[p + 1] - e.y[p];
  e.value = static_cast<uint8_t>(e.y[p] + (span > 0 ? rise * into / span : 0));
}

}  // namespace

void FadeAndKeyOff(core::ChannelState& c) {
  if (c.keyReleased != 1) return;
  if ((c.volEnv.flags & kEnvelopeOn) == 0) {  // without a volume envelope a key-off cuts
    c.volume = c.baseVolume = 0;
    return;
  }
  if (c.fadeoutRate > c.fadeoutVolume) {
    c.keyReleased = 0;
    c.fadeoutVolume = 0;
    c.volume = c.baseVolume = 0;
    return;
  }
  c.fadeoutVolume = static_cast<uint16_t>(c.fadeoutVolume - c.fadeoutRate);
}

void AutoVibratoStep(core::ChannelState& c) {
  c.autoVibratoDelta = 0;
  if (c.autoVibratoDepth == 0) return;
  c.autoVibratoPos = static_cast<uint8_t>(c.autoVibratoPos + c.autoVibratoRate);
  const int16_t* table = c.autoVibratoTable ? c.autoVibratoTable : fx::kWaveforms.sine.data();
  // Widened: depths above 127 (never written by a tracker) grow the offset instead of
  // wrapping it.
  int32_t a = table[c.autoVibratoPos] * int32_t{c.autoVibratoDepth};
  if (c.autoVibratoSweep != 0 && c.autoVibratoSweepPos != kSweepDone) {
    if (c.keyReleased != 1) {
      c.autoVibratoSweepPos = static_cast<uint8_t>(c.autoVibratoSweepPos + 1);
      if (c.autoVibratoSweepPos >= c.autoVibratoSweep)
        c.autoVibratoSweepPos = kSweepDone;
      else
        a = a * c.autoVibratoSweepPos / c.autoVibratoSweep;
    } else {  // a released key freezes the fade-in
      a = a * c.autoVibratoSweepPos / c.autoVibratoSweep;
    }
  }
  c.autoVibratoDelta = a >> 8;
}

void VolumeEnvelopeStep(core::ChannelState& c) {
  EnvelopeStep(c.volEnv, c.keyReleased == 1, 64);
}

void PanEnvelopeStep(core::ChannelState& c) {
  EnvelopeStep(c.panEnv, c.keyReleased == 1, 32);
}

uint8_t ApplyPanEnvelope(uint8_t pan, uint8_t envelopeValue) {
  const int room = pan < 128 ? pan : 256 - pan;
  // Arithmetic shift: the floor also for shifts to the left.
  const int shifted = pan + ((room * (32 - envelopeValue)) >> 5);
  return static_cast<uint8_t>(std::clamp(shifted, 0, 255));
}

}  // namespace player::seq
