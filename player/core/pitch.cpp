#include "player/core/pitch.h"

#include "player/core/arithmetic.h"
#include "player/core/host_options.h"

namespace player::core {

namespace {

constexpr std::array<uint16_t, 768> MakePeriodTable() {
  std::array<uint16_t, 768> t{};
  for (int i = 0; i < 768; ++i) t[i] = static_cast<uint16_t>(1712.0 * Exp2(-i / 768.0) + 0.5);
  return t;
}

// The periods of C .. B of octave 4 and the C above it.
constexpr std::array<uint16_t, 11> kSemitonePeriods = {1712, 1616, 1524, 1440, 1356, 1280,
                                                       1208, 1140, 1076, 1016, 960};

constexpr std::array<uint8_t, 1814> MakePeriodNoteTable() {
  std::array<uint8_t, 1814> t{};
  for (uint32_t x = 0; x < t.size(); ++x) {
    uint8_t n = 0;
    for (uint16_t p : kSemitonePeriods) n += p > x ? 1 : 0;
    t[x] = n;
  }
  return t;
}

constexpr auto kPeriodTable = MakePeriodTable();
static_assert(kPeriodTable[0] == 1712 && kPeriodTable[64] == 1616 && kPeriodTable[767] == 857);
constexpr auto kPeriodNoteTable = MakePeriodNoteTable();
static_assert(kPeriodNoteTable[1813] == 0 && kPeriodNoteTable[1711] == 1 &&
              kPeriodNoteTable[959] == 11);

}  // namespace

const std::array<uint16_t, 768> PeriodTable = kPeriodTable;
const std::array<uint8_t, 1814> PeriodNoteTable = kPeriodNoteTable;

uint32_t NotePeriod(uint32_t periodScale, uint8_t semitone, uint8_t fine, uint8_t octave) {
  // Semitones and steps beyond the table's octave are not produced by the callers.
  const uint32_t index = (semitone < 12 ? semitone : 11) * 64u + (fine & 63u);
  const uint32_t base = static_cast<uint32_t>(periodScale * PeriodTable[index]);
  // Callers keep the octave within 0..9; a wider shift would leave nothing of the period.
  if (octave > 31) return 0;
  return (base >> 8) >> octave;
}

uint16_t FrequencyControlFor(uint32_t frequencyFactor, uint32_t period) {
  const uint32_t f = frequencyFactor / (period ? period : 1);
  return static_cast<uint16_t>(f > 0xFFFF ? 0xFFFF : f);
}

uint32_t ClockedFrequencyFactor(uint32_t frequencyFactor, uint8_t clock) {
  // Tenths of a hertz: the Amiga's clocks are twice its colour clocks, since a period counts
  // its half cycles.
  constexpr uint64_t kPc = 143174560, kPal = 141875784, kNtsc = 143181810;
  const uint64_t to = clock == kModClockPal ? kPal : clock == kModClockNtsc ? kNtsc : kPc;
  return static_cast<uint32_t>((uint64_t{frequencyFactor} * to + kPc / 2) / kPc);
}

void PeriodToNote(uint8_t linearFrequencies, ChannelState& channel) {
  if (linearFrequencies == 0) {
    // The period normalised into the table's range, one octave per halving.
    uint32_t x =
        channel.periodScale ? static_cast<uint32_t>(channel.period << 17) / channel.periodScale : 0;
    int8_t octave = 9;
    while (x > 1813) {
      x >>= 1;
      octave = static_cast<int8_t>(octave - 1);
    }
    channel.realOctave = octave;
    channel.realSemitone = PeriodNoteTable[x];
  }
  int s = channel.realSemitone - channel.relativeSemitone;
  int o = channel.realOctave;
  if (s < 0) {
    s += 12;
    o -= 1;
  }
  channel.noteSemitone = static_cast<uint8_t>(s);
  o -= channel.relativeOctave;
  channel.noteOctave = static_cast<uint8_t>(o < 0 ? 0 : (o > 9 ? 9 : o));
}

}  // namespace player::core
