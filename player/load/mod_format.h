#pragma once
// The MOD file's structures as the loader reads them (field offsets from the start of each;
// its words are big-endian) and how a MOD plays.
#include <cstdint>

#include "player/load/format_preset.h"
#include "player/load/song_model.h"

namespace player::load::mod {

// The module's first 1084 bytes, as the header buffer holds them.
struct Header {
  static constexpr uint32_t kSongName = 0, kSampleHeaders = 20, kSongLength = 950,
                            kRestartPosition = 951, kOrders = 952, kSignature = 1080;
  static constexpr uint32_t kSize = 1084;  // the patterns follow
  static constexpr uint32_t kSongNameLength = 20, kSampleCount = 31, kOrderCount = 128;
};

// One of the 31 sample headers; lengths and loop points count words.
struct SampleHeader {
  static constexpr uint32_t kName = 0, kLengthWords = 22, kFinetune = 24, kVolume = 25,
                            kLoopStartWords = 26, kLoopLengthWords = 28;
  static constexpr uint32_t kSize = 30;
  static constexpr uint32_t kNameLength = 22;
};

static_assert(Header::kSampleHeaders + Header::kSampleCount * SampleHeader::kSize ==
              Header::kSongLength);
static_assert(Header::kOrders + Header::kOrderCount == Header::kSignature);
// The signature is the header's last four bytes.
static_assert(Header::kSignature + 4 == Header::kSize);
static_assert(Header::kSize == kHeaderBufferSize);

// A cell is 4 bytes: period and sample number high nibble, period low byte, sample number
// low nibble and command, parameter.
inline constexpr uint32_t kCellSize = 4, kRowsPerPattern = 64;

// A restart position this high means none.
inline constexpr uint32_t kRestartLimit = 120;

inline constexpr FormatPreset kPreset = {
    .rules = {.linearFrequencies = 0,
              .panningEnabled = 1,
              .fastVolumeSlides = 0,
              .portaKeepsSample = 0,
              .tempoRateMode = 0,
              .offsetPastEndStops = 1},
    .initialGlobalVolume = 64,
    .initialSpeed = 6,
    .initialTempo = 125,
};

}  // namespace player::load::mod
