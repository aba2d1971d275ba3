#pragma once
// The instrument block as the sequencer reads it: an instrument's record, its extension and
// its samples, found from the instrument table.
#include <optional>

#include "player/load/records.h"

namespace player {
struct Player;
}

namespace player::seq {

struct InstrumentView {
  load::InstrumentRecord record;
  // Present only for instruments with instrument data and at least one sample.
  std::optional<load::InstrumentExtension> extension;

  uint8_t sampleCount() const { return record.sampleCount(); }
  load::SampleRecord Sample(uint8_t index) const {
    const uint32_t first = record.base() + load::kInstrumentRecordSize +
                           (extension ? load::kInstrumentExtensionSize : 0);
    return load::SampleRecord(record.memory(), first + index * load::kSampleRecordSize);
  }
};

// The instrument, or nothing when the index is not below `instrumentCount`.
std::optional<InstrumentView> Instrument(const Player& player, uint16_t index);

}  // namespace player::seq
