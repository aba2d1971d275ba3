#pragma once
// The instrument block as the sequencer reads it: an instrument's record, its extension and
// its samples, found from the instrument table.
#include <optional>

#include "player/core/records.h"
#include "player/player.h"

namespace player::seq {

struct InstrumentView {
  core::InstrumentRecord record;
  // Present only for instruments with instrument data and at least one sample.
  std::optional<core::InstrumentExtension> extension;

  uint8_t sampleCount() const { return record.sampleCount(); }
  core::SampleRecord Sample(uint8_t index) const {
    const uint32_t first = record.base() + core::kInstrumentRecordSize +
                           (extension ? core::kInstrumentExtensionSize : 0);
    return core::SampleRecord(record.memory(), first + index * core::kSampleRecordSize);
  }
};

// The instrument, or nothing when the index is not below `instrumentCount`.
inline std::optional<InstrumentView> Instrument(Player& player, uint16_t index) {
  if (index >= player.song.instrumentCount || index >= player.song.instrumentTable.size())
    return std::nullopt;
  InstrumentView v{
      core::InstrumentRecord(&player.pc.memory, player.song.instrumentTable[index].Linear()),
      std::nullopt};
  if (v.record.hasInstrumentData() == 1 && v.record.sampleCount() != 0)
    v.extension =
        core::InstrumentExtension(&player.pc.memory, v.record.base() + core::kInstrumentRecordSize);
  return v;
}

}  // namespace player::seq
