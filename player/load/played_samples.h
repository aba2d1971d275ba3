#pragma once
// Which of a loaded song's samples it plays, read from its patterns and instruments: for a
// placement in sound memory that leaves out what no pattern plays.
#include <bitset>
#include <cstdint>

#include "pc/memory/memory.h"
#include "player/load/song_model.h"

namespace player::load {

inline constexpr uint32_t kSamplesPerInstrument = 16;
// Instrument k's sample s is bit k * kSamplesPerInstrument + s.
using PlayedSet = std::bitset<128 * kSamplesPerInstrument>;

// The samples that an event of a pattern in the order list plays: the instrument the event
// names, or for a note without one the channel's last; of an instrument with a keymap (XM),
// the sample the map gives the note (the channel's last note for an instrument alone). Every
// order of the list is read whole and in the list's order, whatever jumps and breaks do, so
// no sample that plays is left out.
PlayedSet PlayedSamples(const SongModel& song, pc::Memory& memory);

}  // namespace player::load
