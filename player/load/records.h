#pragma once
// The song model's records in the instrument block in emulated memory, which the loaders
// write and the sequencer and the entry points read, with their byte layouts; fields that do
// not fill a record out leave reserved bytes.
#include <cstdint>

#include "pc/memory/memory.h"

namespace player::load {

inline constexpr uint32_t kInstrumentRecordSize = 31;
inline constexpr uint32_t kInstrumentExtensionSize = 136;
inline constexpr uint32_t kSampleRecordSize = 55;

// InstrumentRecord: name char[29], hasInstrumentData, sampleCount.
struct InstrumentRecord : pc::RecordView {
  using RecordView::RecordView;
  static constexpr uint32_t kName = 0, kHasInstrumentData = 29, kSampleCount = 30;
  uint8_t hasInstrumentData() const { return U8(kHasInstrumentData); }
  uint8_t sampleCount() const { return U8(kSampleCount); }
};
static_assert(InstrumentRecord::kSampleCount + 1 == kInstrumentRecordSize);

// One envelope of an XM instrument, volume or pan, as its InstrumentExtension holds it.
struct EnvelopeRecord : pc::RecordView {
  using RecordView::RecordView;
  static constexpr uint32_t kPoints = 12;
  static constexpr uint32_t kFlags = 0, kPointCount = 1, kX = 2, kY = 26, kSustain = 38,
                            kLoopStart = 39, kLoopEnd = 40;
  static constexpr uint32_t kSize = 41;
  uint8_t flags() const { return U8(kFlags); }
  uint8_t pointCount() const { return U8(kPointCount); }
  uint16_t x(uint32_t i) const { return U16(kX + 2 * i); }
  uint8_t y(uint32_t i) const { return U8(kY + i); }
  uint8_t sustain() const { return U8(kSustain); }
  uint8_t loopStart() const { return U8(kLoopStart); }
  uint8_t loopEnd() const { return U8(kLoopEnd); }
  void setFlags(uint8_t v) const { SetU8(kFlags, v); }
  void setPointCount(uint8_t v) const { SetU8(kPointCount, v); }
  void setX(uint32_t i, uint16_t v) const { SetU16(kX + 2 * i, v); }
  void setY(uint32_t i, uint8_t v) const { SetU8(kY + i, v); }
  void setSustain(uint8_t v) const { SetU8(kSustain, v); }
  void setLoopStart(uint8_t v) const { SetU8(kLoopStart, v); }
  void setLoopEnd(uint8_t v) const { SetU8(kLoopEnd, v); }
};
static_assert(EnvelopeRecord::kY == EnvelopeRecord::kX + 2 * EnvelopeRecord::kPoints &&
              EnvelopeRecord::kSustain == EnvelopeRecord::kY + EnvelopeRecord::kPoints &&
              EnvelopeRecord::kLoopEnd + 1 == EnvelopeRecord::kSize);

// InstrumentExtension (XM instruments), following the InstrumentRecord: the keymap, the
// volume envelope (volEnv...), the pan envelope (panEnv...), auto-vibrato and fade-out.
struct InstrumentExtension : pc::RecordView {
  using RecordView::RecordView;
  static constexpr uint32_t kKeymap = 0;  // u8[48], two 4-bit sample numbers per byte
  static constexpr uint32_t kVolEnv = 48, kPanEnv = kVolEnv + EnvelopeRecord::kSize;
  using R = EnvelopeRecord;
  static constexpr uint32_t kVolEnvFlags = kVolEnv + R::kFlags,
                            kVolEnvPointCount = kVolEnv + R::kPointCount,
                            kVolEnvX = kVolEnv + R::kX, kVolEnvY = kVolEnv + R::kY,
                            kVolEnvSustain = kVolEnv + R::kSustain,
                            kVolEnvLoopStart = kVolEnv + R::kLoopStart,
                            kVolEnvLoopEnd = kVolEnv + R::kLoopEnd;
  static constexpr uint32_t kPanEnvFlags = kPanEnv + R::kFlags,
                            kPanEnvPointCount = kPanEnv + R::kPointCount,
                            kPanEnvX = kPanEnv + R::kX, kPanEnvY = kPanEnv + R::kY,
                            kPanEnvSustain = kPanEnv + R::kSustain,
                            kPanEnvLoopStart = kPanEnv + R::kLoopStart,
                            kPanEnvLoopEnd = kPanEnv + R::kLoopEnd;
  static constexpr uint32_t kAutoVibratoType = 130, kAutoVibratoSweep = 131,
                            kAutoVibratoDepth = 132, kAutoVibratoRate = 133, kFadeoutRate = 134;
  EnvelopeRecord volEnv() const { return EnvelopeRecord(memory(), base() + kVolEnv); }
  EnvelopeRecord panEnv() const { return EnvelopeRecord(memory(), base() + kPanEnv); }
  uint8_t autoVibratoType() const { return U8(kAutoVibratoType); }
  uint8_t autoVibratoSweep() const { return U8(kAutoVibratoSweep); }
  uint8_t autoVibratoDepth() const { return U8(kAutoVibratoDepth); }
  uint8_t autoVibratoRate() const { return U8(kAutoVibratoRate); }
  uint16_t fadeoutRate() const { return U16(kFadeoutRate); }
  // The sample number for note n (octave * 12 + semitone, 0..95).
  uint8_t SampleForNote(uint8_t n) const {
    const uint8_t b = U8(kKeymap + n / 2u);
    return (n & 1) ? static_cast<uint8_t>(b >> 4) : static_cast<uint8_t>(b & 0x0F);
  }
};
static_assert(InstrumentExtension::kPanEnv + EnvelopeRecord::kSize ==
              InstrumentExtension::kAutoVibratoType);
// The extension's byte layout.
static_assert(InstrumentExtension::kVolEnvY == 74 && InstrumentExtension::kVolEnvLoopEnd == 88 &&
              InstrumentExtension::kPanEnvFlags == 89 && InstrumentExtension::kPanEnvX == 91 &&
              InstrumentExtension::kPanEnvY == 115 && InstrumentExtension::kPanEnvLoopEnd == 129);
static_assert(InstrumentExtension::kFadeoutRate + 2 == kInstrumentExtensionSize);

// SampleRecord; 3 reserved bytes at the end.
struct SampleRecord : pc::RecordView {
  using RecordView::RecordView;
  static constexpr uint32_t kName = 0, kSampleAddress = 23, kPlayEnd = 27, kSampleLength = 31,
                            kLoopStart = 35, kDefaultVolume = 39, kC4Rate = 40, kPeriodScale = 42,
                            kLoopMode = 46, kSampleWidth = 47, kSampleMuted = 48, kSamplePan = 49,
                            kRelativeNote = 50;
  // 1: placement found no room for the sample in sound memory, so it has no bytes of its own
  // there and stays silent. The placement alone sets it; sampleMuted is the host's switch.
  static constexpr uint32_t kNoPlace = 51;
  static constexpr uint32_t kUsedBytes = 52;
  uint32_t sampleAddress() const { return U32(kSampleAddress); }
  uint32_t playEnd() const { return U32(kPlayEnd); }
  uint32_t sampleLength() const { return U32(kSampleLength); }
  uint32_t loopStart() const { return U32(kLoopStart); }
  uint8_t defaultVolume() const { return U8(kDefaultVolume); }
  uint16_t c4Rate() const { return U16(kC4Rate); }
  uint32_t periodScale() const { return U32(kPeriodScale); }
  uint8_t loopMode() const { return U8(kLoopMode); }
  uint8_t sampleWidth() const { return U8(kSampleWidth); }
  uint8_t sampleMuted() const { return U8(kSampleMuted); }
  uint8_t samplePan() const { return U8(kSamplePan); }
  uint8_t relativeNote() const { return U8(kRelativeNote); }
  uint8_t noPlace() const { return U8(kNoPlace); }
  void setSampleAddress(uint32_t v) const { SetU32(kSampleAddress, v); }
  void setPlayEnd(uint32_t v) const { SetU32(kPlayEnd, v); }
  void setSampleLength(uint32_t v) const { SetU32(kSampleLength, v); }
  void setLoopStart(uint32_t v) const { SetU32(kLoopStart, v); }
  void setDefaultVolume(uint8_t v) const { SetU8(kDefaultVolume, v); }
  void setC4Rate(uint16_t v) const { SetU16(kC4Rate, v); }
  void setPeriodScale(uint32_t v) const { SetU32(kPeriodScale, v); }
  void setLoopMode(uint8_t v) const { SetU8(kLoopMode, v); }
  void setSampleWidth(uint8_t v) const { SetU8(kSampleWidth, v); }
  void setSampleMuted(uint8_t v) const { SetU8(kSampleMuted, v); }
  void setSamplePan(uint8_t v) const { SetU8(kSamplePan, v); }
  void setRelativeNote(uint8_t v) const { SetU8(kRelativeNote, v); }
  void setNoPlace(uint8_t v) const { SetU8(kNoPlace, v); }
};
static_assert(SampleRecord::kUsedBytes <= kSampleRecordSize);

}  // namespace player::load
