#pragma once
// The S3M file's structures as the loader reads them (field offsets from the start of each,
// values little-endian; parapointers count paragraphs from the module's start) and how an
// S3M plays.
#include <cstdint>

#include "player/load/format_preset.h"

namespace player::load::s3m {

// The module header, at module offset 0; the order list, the parapointers and the pan table
// follow it.
struct Header {
  static constexpr uint32_t kSongName = 0x00, kOrderCount = 0x20, kInstrumentCount = 0x22,
                            kPatternCount = 0x24, kFlags = 0x26, kCreatedWith = 0x28,
                            kFileFormat = 0x2A, kSignature = 0x2C, kGlobalVolume = 0x30,
                            kInitialSpeed = 0x31, kInitialTempo = 0x32, kMasterVolume = 0x33,
                            kDefaultPanFlag = 0x35, kChannelSettings = 0x40;
  static constexpr uint32_t kSize = 0x60;
  static constexpr uint32_t kSongNameLength = 28, kChannels = 32;
  // Flags.
  static constexpr uint16_t kAmigaLimits = 0x10, kFastVolumeSlides = 0x40;
  // The tracker version whose volume slides all act on the first tick too.
  static constexpr uint16_t kFastSlidingTracker = 0x1300;
  static constexpr uint8_t kStereo = 0x80;           // in the master volume
  static constexpr uint8_t kPanTableFollows = 0xFC;  // the default pan flag
  static constexpr uint16_t kSignedSamples = 1;      // the file format; 2 is unsigned
  // A tempo this low or lower starts the song at tempo 127.
  static constexpr uint8_t kLowestTempo = 32, kTempoInstead = 127;
};
static_assert(Header::kChannelSettings + Header::kChannels == Header::kSize);

// One channel setting.
inline constexpr uint8_t kChannelOff = 0x80, kNotSampleChannel = 0x10, kRightChannel = 0x08;
// One byte of the pan table: bit 5 says it holds a position in its low four bits.
inline constexpr uint8_t kPanGiven = 0x20;
inline constexpr uint8_t kPanLeft = 0, kPanCentre = 1, kPanRight = 2;

// In the order list.
inline constexpr uint8_t kOrderMarker = 0xFE, kOrderEnd = 0xFF;
// Command B, the position jump.
inline constexpr uint8_t kPositionJumpCommand = 'B' - '@';

// An instrument header, at its parapointer; the loader reads it up to its closing "SCRS".
struct InstrumentHeader {
  static constexpr uint32_t kType = 0x00, kDataPointer = 0x0E, kLength = 0x10, kLoopBegin = 0x14,
                            kLoopEnd = 0x18, kVolume = 0x1C, kFlags = 0x1F, kC2Speed = 0x20,
                            kName = 0x30;
  static constexpr uint32_t kReadSize = 0x4C;
  static constexpr uint32_t kNameLength = 28;
  static constexpr uint8_t kSampleType = 1;
  static constexpr uint8_t kLoop = 0x01, kSixteenBit = 0x04;  // 0x02 marks stereo
};
static_assert(InstrumentHeader::kName + InstrumentHeader::kNameLength ==
              InstrumentHeader::kReadSize);

// A pattern: a length word, then that many bytes of packed rows of events.
inline constexpr uint16_t kLongestPattern = 0x3040;
inline constexpr uint32_t kRowsPerPattern = 64;
inline constexpr uint8_t kEventChannel = 0x1F, kEventNote = 0x20, kEventVolume = 0x40,
                         kEventCommand = 0x80;

inline constexpr uint32_t kParagraph = 16;

// The global volume, speed, tempo, stereo, period limits and fast slides come from the header.
inline constexpr FormatPreset kPreset = {
    .rules = {.linearFrequencies = 0,
              .panningEnabled = 1,
              .fastVolumeSlides = 0,
              .portaKeepsSample = 0,
              .tempoRateMode = 1,
              .offsetPastEndStops = 0},
};

}  // namespace player::load::s3m
