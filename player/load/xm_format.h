#pragma once
// The XM file's structures as the loader reads them (field offsets from the start of each
// structure, multi-byte values little-endian; only the fields the player uses are named) and
// how an XM plays.
#include <cstdint>

#include "player/load/format_preset.h"

namespace player::load::xm {

// The module header, at module offset 0 (the loader takes it from the header buffer).
struct ModuleHeader {
  static constexpr uint32_t kIdText = 0x00;  // "Extended Module:"
  static constexpr uint32_t kSongName = 0x11, kSongNameLength = 20;
  static constexpr uint32_t kVersion = 0x3A;     // u16, 0x0104 or higher
  static constexpr uint32_t kHeaderSize = 0x3C;  // u32, counted from this field
  static constexpr uint32_t kSongLength = 0x40, kRestartPosition = 0x42, kChannelCount = 0x44,
                            kPatternCount = 0x46, kInstrumentCount = 0x48;
  static constexpr uint32_t kFlags = 0x4A;  // bit 0: linear frequency table
  static constexpr uint32_t kDefaultTempo = 0x4C, kDefaultBpm = 0x4E;  // low bytes used
  static constexpr uint32_t kOrders = 0x50;                            // u8[256]
  // As FastTracker 2 writes it, its size field saying 276; the patterns follow.
  static constexpr uint32_t kSize = 0x150;
  static constexpr uint16_t kMinimumVersion = 0x0104;
  static constexpr uint32_t kMaxOrders = 256;
};
static_assert(ModuleHeader::kOrders + ModuleHeader::kMaxOrders == ModuleHeader::kSize);

// A pattern's header; the packed events follow it.
struct PatternHeader {
  static constexpr uint32_t kHeaderLength = 0x00;  // u32, counting itself
  static constexpr uint32_t kRows = 0x05, kPackedSize = 0x07;
  static constexpr uint32_t kSize = 9;
};
static_assert(PatternHeader::kPackedSize + 2 == PatternHeader::kSize);

// A packed event's first byte has bit 7 set and says which bytes follow, in this order; a
// first byte without bit 7 is the note of a plain event of all five.
inline constexpr uint8_t kPackedEvent = 0x80;
inline constexpr uint8_t kNoteFollows = 0x01, kInstrumentFollows = 0x02, kVolumeFollows = 0x04,
                         kEffectTypeFollows = 0x08, kEffectParamFollows = 0x10;
inline constexpr uint8_t kPlainEvent = 0x1F;  // the mask of a plain event
inline constexpr uint8_t kNoteKeyOff = 97;
// The volume byte less this is the event's volume column (0x10..0x50 set volumes 0..64).
inline constexpr uint8_t kVolumeBias = 0x10;

// Where one envelope's fields lie in the instrument header; the two envelopes interleave.
struct EnvelopeFields {
  uint32_t points;  // 12 points of (position u16, value u16)
  uint32_t pointCount, sustain, loopStart, loopEnd, flags;
};

// An instrument's header; the fields from kSampleHeaderSize on are there only with samples.
struct InstrumentHeader {
  static constexpr uint32_t kSize = 0x00;  // u32, counting itself
  static constexpr uint32_t kName = 0x04, kNameLength = 22;
  static constexpr uint32_t kSampleCount = 0x1B;       // u16, low byte used
  static constexpr uint32_t kSampleHeaderSize = 0x1D;  // u32, low 16 bits used
  static constexpr uint32_t kKeymap = 0x21;            // u8[96], sample number per note
  static constexpr EnvelopeFields kVolumeEnvelope = {0x81, 0xE1, 0xE3, 0xE4, 0xE5, 0xE9};
  static constexpr EnvelopeFields kPanEnvelope = {0xB1, 0xE2, 0xE6, 0xE7, 0xE8, 0xEA};
  static constexpr uint32_t kAutoVibratoType = 0xEB, kAutoVibratoSweep = 0xEC,
                            kAutoVibratoDepth = 0xED, kAutoVibratoRate = 0xEE;
  static constexpr uint32_t kFadeoutRate = 0xEF;  // u16
  // As FastTracker 2 writes it for an instrument with samples; reserved bytes after the rate.
  static constexpr uint32_t kSizeWithSamples = 0x107;
};
static_assert(InstrumentHeader::kFadeoutRate + 2 <= InstrumentHeader::kSizeWithSamples);

// A sample's header; an instrument's sample headers follow its header, then their data.
struct SampleHeader {
  static constexpr uint32_t kLength = 0x00, kLoopStart = 0x04, kLoopLength = 0x08;  // u32
  static constexpr uint32_t kVolume = 0x0C;
  static constexpr uint32_t kFinetune = 0x0D;  // signed
  static constexpr uint32_t kType = 0x0E;      // bits 0-1 loop type, bit 4 16-bit data
  static constexpr uint32_t kPan = 0x0F;
  static constexpr uint32_t kRelativeNote = 0x10;  // signed
  static constexpr uint32_t kName = 0x12, kNameLength = 22;
  static constexpr uint32_t kSize = 0x28;
};
static_assert(SampleHeader::kName + SampleHeader::kNameLength == SampleHeader::kSize);
inline constexpr uint8_t kLoopTypeBits = 0x03, kSixteenBitData = 0x10;

// The frequency table, the speed and the tempo come from the header.
inline constexpr FormatPreset kPreset = {
    .rules = {.linearFrequencies = 0,
              .panningEnabled = 1,
              .fastVolumeSlides = 0,
              .portaKeepsSample = 1,
              .tempoRateMode = 0,
              .offsetPastEndStops = 1},
};

}  // namespace player::load::xm
