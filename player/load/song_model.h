#pragma once
// The loaded song: header values, order list, packed patterns (in the pattern block) and the
// instrument records (in the instrument block), the same for MOD, S3M and XM.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "pc/memory/memory.h"
#include "player/core/pattern_event.h"
#include "player/core/song_rules.h"

namespace player::load {

enum class Format : uint8_t { kNone = 0, kMod = 1, kS3m = 2, kXm = 3 };

// The loaders fill rows of these events.
using core::kEffectNone;
using core::kInstrumentNone;
using core::kNoteKeyOff;
using core::kNoteNone;
using core::kVolumeNone;
using core::PatternEvent;
using core::RowBuffer;

// The song's play rules (core::SongRules) are its first fields.
struct SongModel : core::SongRules {
  uint32_t moduleSize = 0;
  Format format = Format::kNone;
  std::array<char, 29> songName{};
  uint16_t instrumentCount = 0;
  std::array<pc::FarPtr, 128> instrumentTable{};  // entry 0 doubles as the block's handle
  uint32_t instrumentBytes = 0;
  uint16_t songLength = 0;
  std::array<uint8_t, 256> orders{};
  // Where each order stands in the file's own order list (an S3M's loses its markers): the
  // position other players number the orders by.
  std::array<uint8_t, 256> fileOrders{};
  std::array<uint8_t, 256> patternLastRow{};
  uint16_t patternCount = 0;
  uint16_t patternsUsed = 0;
  std::array<pc::FarPtr, 256> patternTable{};  // null: no data, plays as empty rows
  uint32_t patternBytes = 0;
  uint16_t patternBlock = 0;  // paragraph of the pattern block; 0 when none is held
  std::array<uint32_t, 4> bankUsed{};
  uint16_t channelsUsed = 0;
  uint16_t channelCount = 0;
  uint16_t restartPosition = 0;
  uint8_t initialGlobalVolume = 64;
  uint8_t initialSpeed = 6;
  uint8_t initialTempo = 125;
  std::array<uint8_t, core::kMaxChannels> channelPan{};
};

// The song's name: `length` bytes of the header from `at`, the rest of the field cleared.
inline void SetSongName(SongModel& song, std::span<const uint8_t> header, uint32_t at,
                        uint32_t length) {
  song.songName.fill('\0');
  for (uint32_t i = 0; i < length && i + 1 < song.songName.size(); ++i)
    song.songName[i] = static_cast<char>(header[at + i]);
}

// Left, right, right, left over the channels.
inline constexpr std::array<uint8_t, core::kMaxChannels> kDefaultPanPattern = [] {
  std::array<uint8_t, core::kMaxChannels> p{};
  for (size_t i = 0; i < p.size(); ++i) p[i] = (i % 4 == 0 || i % 4 == 3) ? 0 : 2;
  return p;
}();

inline constexpr uint32_t kHeaderBufferSize = 1084;
inline constexpr uint16_t kStagingSegment = 0x9000;
inline constexpr uint32_t kStagingBuffer = 0x90000;  // 64 KB, the source of every upload
inline constexpr uint32_t kStagingSize = 0x10000;
inline constexpr uint16_t kStagingParagraphs = 0x1000;

inline constexpr uint32_t kNoFileEnd = 0xFFFFFFFF;

// The loaders' working state; it lives as long as the player.
struct LoaderState {
  uint16_t fileHandle = 0;
  uint32_t startOffset = 0;  // the module's byte offset in its file
  uint16_t error = 0;        // the load's one error word (a PlayerError code)
  pc::FarPtr patternWrite{};
  uint8_t noUpload = 0;
  std::array<uint8_t, kHeaderBufferSize> headerBuffer{};

  // Where the reads stand, counted from the module's start (past the end of a cut file, where
  // nothing is read, it may lie beyond 4 GB).
  uint64_t position = 0;
  // The module's bytes in the file, known once a read has come up short.
  uint32_t fileEnd = kNoFileEnd;
  // The end of the furthest read the loader asked for.
  uint64_t furthest = 0;
  // A header past the file's end was not read, so the lengths behind it are not known: the
  // module lacks more than `furthest` says.
  uint8_t lengthsUnknown = 0;
  // With the salvage option, a file that ends after this position (its first pattern's)
  // is played as far as it goes; one that ends before it is a read error.
  uint32_t salvageFrom = kNoFileEnd;
  // A read failed with an input/output error rather than at the file's end.
  uint8_t readFault = 0;
  // Why the load was refused, in words, where the code alone says too little (a value out
  // of range, why the file did not open).
  std::string problem;
};

}  // namespace player::load
