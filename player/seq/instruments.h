#pragma once
// The instrument block as the sequencer reads it: an instrument's record, its extension and
// its samples, found from the instrument table.
#include <optional>

#include "player/core/records.h"

namespace player {
struct Player;
}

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
std::optional<InstrumentView> Instrument(Player& player, uint16_t index);

}  // namespace player::seq
