#include "player/load/played_samples.h"

#include <algorithm>
#include <array>
#include <span>

#include "player/core/packed_row.h"
#include "player/load/records.h"

namespace player::load {

namespace {

// The sample an instrument gives a note (octave * 16 + semitone; none reads as the lowest).
uint8_t SampleFor(const SongModel& song, pc::Memory& memory, uint8_t instrument, uint8_t note) {
  const InstrumentRecord inst(&memory, song.instrumentTable[instrument].Linear());
  if (inst.hasInstrumentData() != 1 || inst.sampleCount() == 0) return 0;
  const InstrumentExtension keymap(&memory, inst.base() + kInstrumentRecordSize);
  // The map has 96 notes; higher written octaves use its top note.
  const unsigned n =
      note < kNoteKeyOff ? std::min<unsigned>((note >> 4) * 12u + (note & 15), 95) : 0;
  return keymap.SampleForNote(static_cast<uint8_t>(n));
}

}  // namespace

PlayedSet PlayedSamples(const SongModel& song, pc::Memory& memory) {
  PlayedSet played;
  const uint16_t instruments = std::min<uint16_t>(song.instrumentCount, 128);
  std::array<uint8_t, core::kMaxChannels> instrument, note;
  instrument.fill(kInstrumentNone);
  note.fill(kNoteNone);
  const uint16_t orders = std::min<uint16_t>(song.songLength, 256);
  for (uint16_t o = 0; o < orders; ++o) {
    const uint8_t pattern = song.orders[o];
    const pc::FarPtr data = song.patternTable[pattern];
    if (data.IsNull()) continue;
    const uint32_t start = data.Linear();
    const std::span<const uint8_t> bytes(memory.data() + start, pc::kMemorySize - start);
    uint32_t a = 0;
    for (unsigned row = 0; row <= song.patternLastRow[pattern]; ++row) {
      for (uint8_t flags; (flags = core::PackedByte(bytes, a++)) != core::kRowEnd;) {
        const unsigned c = flags & core::kChannelBits;
        PatternEvent e;
        a = core::ReadPackedEvent(bytes, a, flags, e);
        // An instrument the song does not hold leaves the channel's last, as in play.
        if (e.instrument < instruments) instrument[c] = e.instrument;
        if (e.note < kNoteKeyOff) note[c] = e.note;
        const bool plays = e.note < kNoteKeyOff || e.instrument != kInstrumentNone;
        if (!plays || instrument[c] == kInstrumentNone) continue;
        const uint8_t s = SampleFor(song, memory, instrument[c], note[c]);
        played.set(instrument[c] * kSamplesPerInstrument + s);
      }
    }
  }
  return played;
}

}  // namespace player::load
