#include "player/seq/instruments.h"

#include "player/player.h"

namespace player::seq {

std::optional<InstrumentView> Instrument(const Player& player, uint16_t index) {
  if (index >= player.song.instrumentCount || index >= player.song.instrumentTable.size())
    return std::nullopt;
  InstrumentView v{
      load::InstrumentRecord(&player.pc.memory, player.song.instrumentTable[index].Linear()),
      std::nullopt};
  if (v.record.hasInstrumentData() == 1 && v.record.sampleCount() != 0)
    v.extension =
        load::InstrumentExtension(&player.pc.memory, v.record.base() + load::kInstrumentRecordSize);
  return v;
}

}  // namespace player::seq
