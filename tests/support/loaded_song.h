#pragma once
// What the loader tests read back from a loaded song: decoded rows, the instrument and
// sample records, and a DOS arena left with little room.
#include <gtest/gtest.h>

#include <cstdint>

#include "pc/dos/dos.h"
#include "player/load/records.h"
#include "player/seq/rows.h"
#include "tests/support/song_fixture.h"

namespace test {

// The row buffer's event of `channel` once the row has been decoded.
inline player::load::PatternEvent Row(SongFixture& f, uint16_t order, uint16_t row,
                                      uint8_t channel) {
  f.p().seq.decodeOrder = order;
  f.p().seq.decodeRow = row;
  player::seq::DecodeRow(f.p());
  return f.p().rowBuffer[channel];
}

inline player::load::PatternEvent Ev(uint8_t note, uint8_t instrument, uint8_t effect,
                                     uint8_t param, uint8_t volume) {
  return {note, instrument, effect, param, volume};
}

// Leaves only a free block of `paragraphs` (and none from 0x9000 on) for the load to take.
inline void LeaveFree(SongFixture& f, uint16_t paragraphs) {
  pc::Dos& dos = f.machine().dos;
  const uint16_t all = dos.Allocate(0xFFFF).largest;
  const auto low = dos.Allocate(paragraphs);
  const auto rest = dos.Allocate(static_cast<uint16_t>(all - paragraphs - 1));
  ASSERT_TRUE(low.ok() && rest.ok());
  dos.Free(low.segment);
}

inline player::load::InstrumentRecord Instrument(SongFixture& f, uint16_t k) {
  return player::load::InstrumentRecord(&f.machine().memory,
                                        f.p().song.instrumentTable[k].Linear());
}

inline player::load::SampleRecord SampleOf(SongFixture& f, uint16_t k) {
  return player::load::SampleRecord(&f.machine().memory, f.p().song.instrumentTable[k].Linear() +
                                                             player::load::kInstrumentRecordSize);
}

}  // namespace test
