#include "player/load/xm_loader.h"

#include <algorithm>
#include <array>

#include "player/fx/translate.h"
#include "player/gf1/sample_memory.h"
#include "player/load/blocks.h"
#include "player/core/c4_rate_table.h"
#include "player/load/front_end.h"
#include "player/load/pack_row.h"
#include "player/core/records.h"

namespace player::load {

namespace {

using core::c4RateTable;
using core::InstrumentExtension;
using core::InstrumentRecord;
using core::kInstrumentExtensionSize;
using core::kInstrumentRecordSize;
using core::kSampleRecordSize;
using core::PlayerError;
using core::SampleRecord;

constexpr uint16_t kMinimumVersion = 0x0104;
constexpr uint32_t kPiece = 0x10000;

const pc::FarPtr kStaging{kStagingSegment, 0};

uint16_t HeaderU16(const Player& p, size_t at) {
  return static_cast<uint16_t>(p.loader.headerBuffer[at] | (p.loader.headerBuffer[at + 1] << 8));
}
uint32_t HeaderU32(const Player& p, size_t at) {
  return HeaderU16(p, at) | (static_cast<uint32_t>(HeaderU16(p, at + 2)) << 16);
}

bool Failed(const Player& p) {
  const uint16_t e = p.loader.error;
  return e != 0 && e != static_cast<uint16_t>(PlayerError::kReadFailed);
}

// Reads a header whose first 4 bytes give its length into the staging buffer, whole.
uint32_t ReadSizedHeader(Player& p) {
  ModuleRead(p, kStaging, 4);
  const uint16_t length = p.pc.memory.Read16(kStagingBuffer);
  if (length > 4) ModuleRead(p, kStaging + 4, static_cast<uint16_t>(length - 4));
  return length;
}

// The note, instrument, volume and effect of one file event, from the staging buffer; stops
// at the end of the pattern's data, so a short pattern leaves the rest of its events empty.
class EventReader {
 public:
  EventReader(const pc::Memory& m, uint32_t size) : m_(m), end_(size) {}

  void Decode(PatternEvent& slot, bool speedOnlyFxx) {
    if (at_ >= end_) return;
    const uint8_t first = Next();
    const uint8_t mask = (first & 0x80) ? first : 0x1F;
    const bool plain = (first & 0x80) == 0;
    uint8_t type = 0, param = 0;
    if (mask & 0x01) Note(slot, plain ? first : Next());
    if (mask & 0x02) slot.instrument = static_cast<uint8_t>(Next() - 1);
    if (mask & 0x04) slot.volume = static_cast<uint8_t>(Next() - 0x10);
    if (mask & 0x08) type = Next();
    if (mask & 0x10) param = Next();
    if ((mask & 0x18) == 0) return;
    const fx::TranslatedEffect t =
        fx::TranslateXm(type, param, slot.volume != kVolumeNone, speedOnlyFxx);
    slot.effect = t.effect;
    slot.param = t.param;
    if (t.setsVolume) slot.volume = t.volume;
    if (t.keyOff) slot.note = kNoteKeyOff;
  }

 private:
  uint8_t Next() { return at_ < end_ ? m_.Read8(kStagingBuffer + at_++) : 0; }
  static void Note(PatternEvent& slot, uint8_t n) {
    if (n >= 1 && n <= 96) {
      slot.note = static_cast<uint8_t>(((n - 1) / 12) * 16 + (n - 1) % 12);
    } else if (n == 97) {
      slot.note = kNoteKeyOff;
    }  // 0 is no note; 98 and up are not notes either
  }
  const pc::Memory& m_;
  uint32_t end_;
  uint32_t at_ = 0;
};

// Checks the header values the song model cannot hold before anything is changed.
bool Playable(const Player& p) {
  const uint16_t length = HeaderU16(p, 0x40), channels = HeaderU16(p, 0x44),
                 patterns = HeaderU16(p, 0x46), instruments = HeaderU16(p, 0x48);
  return length >= 1 && length <= 256 && channels >= 1 && channels <= 32 && patterns <= 256 &&
         instruments <= 128;
}

void ReadPatterns(Player& p) {
  SongModel& song = p.song;
  pc::Memory& m = p.pc.memory;
  const DosBlock block = TakeLargestBlock(p);
  song.patternBlock = block.segment;
  if (!block.held()) return;
  p.loader.patternWrite = block.start();
  if (song.patternCount != 0) {
    p.rowBuffer.fill(PatternEvent{});
    song.patternBytes = 0;
  }
  // An order may name a pattern the file does not hold: it plays as 64 empty rows, as in
  // FastTracker, and never as what an earlier load left in the tables.
  for (unsigned pat = song.patternCount; pat < song.patternTable.size(); ++pat) {
    song.patternTable[pat] = pc::FarPtr{};
    song.patternLastRow[pat] = 63;
  }
  for (uint16_t pat = 0; pat < song.patternCount; ++pat) {
    song.patternTable[pat] = p.loader.patternWrite;
    if (!RoomBelowStaging(p, block, p.loader.patternWrite, 0)) return;
    ReadSizedHeader(p);
    const uint16_t rows = m.Read16(kStagingBuffer + 5);
    const uint16_t packedSize = m.Read16(kStagingBuffer + 7);
    song.patternLastRow[pat] = static_cast<uint8_t>(rows - 1);
    const unsigned rowCount = song.patternLastRow[pat] + 1u;
    const bool stored = pat < song.patternsUsed;
    if (packedSize != 0) ModuleRead(p, kStaging, packedSize);
    if (!stored) continue;  // read past: no order plays it
    EventReader events(m, packedSize);
    for (unsigned r = 0; r < rowCount; ++r) {
      // Rows go in one at a time, and none may reach the staging buffer.
      if (!RoomBelowStaging(p, block, p.loader.patternWrite, kMaxPackedRow)) return;
      if (packedSize != 0)
        for (uint16_t c = 0; c < song.channelCount; ++c)
          events.Decode(p.rowBuffer[c], p.options.speedOnlyFxx != 0);
      PackRow(p);
    }
  }
  ShrinkBlock(p, block, song.patternBytes);
}

// Loader work table entry for one sample of the instrument being read.
struct SampleWork {
  uint32_t fileLength = 0;
  uint32_t toUpload = 0;
  uint32_t writeAddress = 0;
  uint8_t kind = 0;  // 0 8-bit, 1 16-bit, 2 16-bit stored as 8-bit
};

void WriteExtension(Player& p, const InstrumentExtension& x) {
  const pc::Memory& m = p.pc.memory;
  const auto h = [&](uint32_t off) { return m.Read8(kStagingBuffer + off); };
  const auto h16 = [&](uint32_t off) { return m.Read16(kStagingBuffer + off); };
  using E = InstrumentExtension;
  for (uint32_t j = 0; j < 48; ++j)
    x.SetU8(E::kKeymap + j, static_cast<uint8_t>(h(0x21 + 2 * j) + 16 * h(0x21 + 2 * j + 1)));
  for (uint32_t i = 0; i < 12; ++i) {
    x.SetU16(E::kVolEnvX + 2 * i, h16(0x81 + 4 * i));
    x.SetU8(E::kVolEnvY + i, h(0x83 + 4 * i));
    x.SetU16(E::kPanEnvX + 2 * i, h16(0xB1 + 4 * i));
    x.SetU8(E::kPanEnvY + i, h(0xB3 + 4 * i));
  }
  x.SetU8(E::kVolEnvPointCount, h(0xE1));
  x.SetU8(E::kPanEnvPointCount, h(0xE2));
  x.SetU8(E::kVolEnvSustain, h(0xE3));
  x.SetU8(E::kVolEnvLoopStart, h(0xE4));
  x.SetU8(E::kVolEnvLoopEnd, h(0xE5));
  x.SetU8(E::kPanEnvSustain, h(0xE6));
  x.SetU8(E::kPanEnvLoopStart, h(0xE7));
  x.SetU8(E::kPanEnvLoopEnd, h(0xE8));
  x.SetU8(E::kVolEnvFlags, h(0xE9));
  x.SetU8(E::kPanEnvFlags, h(0xEA));
  x.SetU8(E::kAutoVibratoType, h(0xEB));
  x.SetU8(E::kAutoVibratoSweep, h(0xEC));
  x.SetU8(E::kAutoVibratoDepth, h(0xED));
  x.SetU8(E::kAutoVibratoRate, h(0xEE));
  x.SetU16(E::kFadeoutRate, h16(0xEF));
}

// Relative note r as octave (high nibble, signed) and semitone 0..11.
uint8_t PackRelativeNote(int8_t r) {
  const int octave = r >= 0 ? r / 12 : -((-r + 11) / 12);
  const int semitone = r - octave * 12;
  return static_cast<uint8_t>(octave * 16 + semitone);
}

void WriteSampleRecord(Player& p, const SampleRecord& s, SampleWork& work) {
  pc::Memory& m = p.pc.memory;
  const auto h = [&](uint32_t off) { return m.Read8(kStagingBuffer + off); };
  const uint32_t length = m.Read32(kStagingBuffer + 0x00);
  const uint32_t loopStart = m.Read32(kStagingBuffer + 0x04);
  const uint32_t loopLength = m.Read32(kStagingBuffer + 0x08);
  const uint8_t type = h(0x0E);
  s.setSampleLength(length);
  s.setLoopStart(loopStart);
  s.setDefaultVolume(h(0x0C));
  const uint16_t rate = c4RateTable[static_cast<int8_t>(h(0x0D)) + 128];
  s.setC4Rate(rate);
  s.setPeriodScale(0x20AB000u / rate);
  uint8_t loopMode = type & 3;
  s.setSampleWidth((type >> 4) & 1);
  s.setSampleMuted(0);
  s.setSamplePan(h(0x0F));
  m.Fill(s.base() + SampleRecord::kName, 23, 0);
  for (uint32_t i = 0; i < 22; ++i) s.SetU8(SampleRecord::kName + i, h(0x12 + i));
  if (loopMode != 0 && loopLength == 0) loopMode = 0;
  s.setLoopMode(loopMode);
  s.setRelativeNote(PackRelativeNote(static_cast<int8_t>(h(0x10))));
  const uint32_t loopEnd = loopStart + loopLength;
  s.setPlayEnd(loopMode != 0 && length >= loopEnd ? loopEnd : length);

  work.fileLength = length;
  work.toUpload = s.playEnd();
  const gf1::Placement place = gf1::AllocateBanked(p, s);
  work.writeAddress = place.writeAddress;
  work.kind = s.sampleWidth();
  // A sample without a place in sound memory stays silent; its data is only read past.
  if (!place.placed) work.toUpload = 0;
}

// Decodes `bytes` of delta data in the staging buffer in place.
void DecodeDeltas(pc::Memory& m, uint32_t bytes, uint8_t kind, uint16_t& accumulator) {
  uint8_t* data = m.data() + kStagingBuffer;
  if (kind == 0) {
    for (uint32_t i = 0; i < bytes; ++i) {
      accumulator = static_cast<uint8_t>(data[i] + accumulator);
      data[i] = static_cast<uint8_t>(accumulator);
    }
    return;
  }
  for (uint32_t i = 0; i + 1 < bytes; i += 2) {
    const uint16_t word = static_cast<uint16_t>(data[i] | (data[i + 1] << 8));
    accumulator = static_cast<uint16_t>(word + accumulator);
    data[i] = static_cast<uint8_t>(accumulator);
    data[i + 1] = static_cast<uint8_t>(accumulator >> 8);
  }
  if (kind == 2)  // the high bytes only: signed 8-bit data of half the length
    for (uint32_t i = 0; i < bytes / 2; ++i) data[i] = data[2 * i + 1];
}

// Reads, decodes and uploads one piece of a sample's file data.
void SamplePiece(Player& p, SampleWork& w, uint32_t bytes, uint16_t& accumulator) {
  if (bytes == kPiece) {
    ModuleRead(p, kStaging, 0x8000);
    ModuleRead(p, kStaging + 0x8000, 0x8000);
  } else {
    ModuleRead(p, kStaging, static_cast<uint16_t>(bytes));
  }
  DecodeDeltas(p.pc.memory, bytes, w.kind, accumulator);
  const uint32_t fileBytes = std::min(w.toUpload, bytes);
  if (fileBytes == 0) return;
  const uint32_t stored = w.kind == 2 ? fileBytes / 2 : fileBytes;
  if (stored != 0)
    gf1::UploadSample(p, w.writeAddress, static_cast<uint16_t>(stored), w.kind == 1 ? 1 : 0, 0);
  w.writeAddress += stored;
  w.toUpload -= fileBytes;
}

void ReadInstruments(Player& p) {
  SongModel& song = p.song;
  pc::Memory& m = p.pc.memory;
  const DosBlock block = TakeLargestBlock(p);
  song.instrumentTable[0] = block.start();
  if (!block.held()) return;
  pc::FarPtr write = block.start();
  for (uint16_t k = 0; k < song.instrumentCount; ++k) {
    ReadSizedHeader(p);
    const uint8_t sampleCount = m.Read8(kStagingBuffer + 0x1B);
    // The work tables and the keymap's nibbles know 16 samples.
    if (sampleCount > 16) {
      SetLoadError(p, PlayerError::kUnknownFormat);
      return;
    }
    const uint32_t bytes = kInstrumentRecordSize + (sampleCount ? kInstrumentExtensionSize : 0) +
                           sampleCount * kSampleRecordSize;
    if (!RoomBelowStaging(p, block, write, bytes)) return;
    song.instrumentTable[k] = write;
    const InstrumentRecord rec(&m, write.Linear());
    m.Fill(rec.base(), 28, 0);
    for (uint32_t i = 0; i < 22; ++i)
      rec.SetU8(InstrumentRecord::kName + i, m.Read8(kStagingBuffer + 4 + i));
    rec.SetU8(InstrumentRecord::kHasInstrumentData, 1);
    rec.SetU8(InstrumentRecord::kSampleCount, sampleCount);
    song.instrumentBytes += kInstrumentRecordSize;
    write = (write + kInstrumentRecordSize).Normalised();
    if (sampleCount == 0) continue;

    const uint16_t sampleHeaderSize = m.Read16(kStagingBuffer + 0x1D);
    WriteExtension(p, InstrumentExtension(&m, write.Linear()));
    song.instrumentBytes += kInstrumentExtensionSize;
    write = (write + kInstrumentExtensionSize).Normalised();

    std::array<SampleWork, 16> work{};
    for (uint8_t s = 0; s < sampleCount; ++s) {
      ModuleRead(p, kStaging, sampleHeaderSize);
      WriteSampleRecord(p, SampleRecord(&m, write.Linear()), work[s]);
      song.instrumentBytes += kSampleRecordSize;
      write = (write + kSampleRecordSize).Normalised();
    }
    // Once a read has failed the load ends with a read error whatever follows, so the rest
    // is not read: a truncated file that claims samples of gigabytes would read for minutes.
    const auto anyError = [&p] { return p.loader.error != 0; };
    for (uint8_t s = 0; s < sampleCount && !anyError(); ++s) {
      uint16_t accumulator = 0;
      SampleWork& w = work[s];
      for (uint32_t i = 0; i < w.fileLength / kPiece && !anyError(); ++i)
        SamplePiece(p, w, kPiece, accumulator);
      if (w.fileLength % kPiece && !anyError())
        SamplePiece(p, w, w.fileLength % kPiece, accumulator);
    }
    if (anyError()) break;
  }
  ShrinkBlock(p, block, song.instrumentBytes);
}

}  // namespace

void LoadXm(Player& p) {
  SongModel& song = p.song;
  if (HeaderU16(p, 0x3A) < kMinimumVersion) {
    SetLoadError(p, PlayerError::kXmTooOld);
    return;
  }
  // More channels, patterns, instruments or orders than the song model holds.
  if (!Playable(p)) {
    SetLoadError(p, PlayerError::kUnknownFormat);
    return;
  }
  song.initialGlobalVolume = 64;
  p.seq.periodMax = 0x6B00;
  p.seq.periodMin = 4;
  song.panningEnabled = 1;
  song.fastVolumeSlides = 0;
  song.portaKeepsSample = 1;
  song.offsetPastEndStops = 1;
  song.tempoRateMode = 0;
  song.bankUsed = {};
  song.instrumentBytes = 0;
  song.channelPan = kDefaultPanPattern;

  std::fill_n(song.songName.begin(), 28, '\0');
  for (size_t i = 0; i < 20; ++i)
    song.songName[i] = static_cast<char>(p.loader.headerBuffer[0x11 + i]);
  song.songLength = HeaderU16(p, 0x40);
  song.restartPosition = HeaderU16(p, 0x42);
  song.channelCount = HeaderU16(p, 0x44);
  song.patternCount = HeaderU16(p, 0x46);
  song.instrumentCount = HeaderU16(p, 0x48);
  song.linearFrequencies = HeaderU16(p, 0x4A) & 1;
  song.initialSpeed = p.loader.headerBuffer[0x4C];
  song.initialTempo = p.loader.headerBuffer[0x4E];
  uint8_t highest = 0;
  for (uint16_t i = 0; i < song.songLength; ++i) {
    song.orders[i] = p.loader.headerBuffer[0x50 + i];
    highest = std::max(highest, song.orders[i]);
  }
  song.patternsUsed = static_cast<uint16_t>(highest + 1);

  ModuleSeek(p, 0x3C + HeaderU32(p, 0x3C));
  song.channelsUsed = 0;
  ReadPatterns(p);
  if (Failed(p)) return;
  gf1::ResetCard(p);
  if (p.loader.noUpload || song.instrumentCount == 0) return;
  ReadInstruments(p);
  if (Failed(p)) return;
  song.moduleSize += ModuleFilePosition(p);
}

}  // namespace player::load
