#include "player/load/mod_loader.h"

#include <algorithm>
#include <array>
#include <vector>

#include "player/card/sample_memory.h"
#include "player/core/c4_rate_table.h"
#include "player/core/packed_row.h"
#include "player/fx/translate.h"
#include "player/load/blocks.h"
#include "player/load/front_end.h"
#include "player/load/mod_format.h"
#include "player/load/pack_row.h"
#include "player/load/records.h"
#include "player/load/sample_data.h"
#include "player/player.h"

namespace player::load {

namespace {

using core::c4RateTable;

using mod::Header;
using mod::kCellSize;
using mod::kRowsPerPattern;
using mod::SampleHeader;

// Patterns are read this many at a time: seven of 32 channels fit the staging buffer.
inline constexpr uint16_t kPatternGroup = 7;
static_assert(kPatternGroup * kRowsPerPattern * 32 * kCellSize <= 0xFFFF);

inline constexpr uint16_t kPeriodHalvingFrom = kPeriodNoteTableSize;
inline constexpr uint8_t kShortestPeriodNote = 0x70;

// The standard periods of octaves 3 to 6, C to B: where each note's range of periods starts.
inline constexpr uint16_t kStandardPeriods[4][12] = {
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453},
    {428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226},
    {214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113},
    {107, 101, 95, 90, 85, 80, 75, 71, 67, 63, 60, 56},
};

const pc::FarPtr kStaging{kStagingSegment, 0};

void SetSongValues(Player& p, const FormatPreset& preset) {
  SongModel& song = p.song;
  const ByteReader h = HeaderBytes(p);
  NewSong(p, preset);

  SetSongName(song, p.loader.headerBuffer, Header::kSongName, Header::kSongNameLength);
  song.patternLastRow.fill(kRowsPerPattern - 1);

  song.songLength = h.U8(Header::kSongLength);
  const uint8_t restart = h.U8(Header::kRestartPosition);
  song.restartPosition = restart >= mod::kRestartLimit ? 0 : restart;
  // Every entry counts, also those beyond the song length: their patterns are stored too.
  uint8_t highest = 0;
  song.orders.fill(0);
  for (uint32_t i = 0; i < Header::kOrderCount; ++i) {
    song.orders[i] = h.U8(Header::kOrders + i);
    highest = std::max(highest, song.orders[i]);
  }
  song.patternsUsed = static_cast<uint16_t>(highest + 1);
  song.patternCount = song.patternsUsed;
  // Only the stored patterns have data; the rest are never played but must not point at an
  // earlier song's rows.
  std::fill(song.patternTable.begin() + song.patternsUsed, song.patternTable.end(), pc::FarPtr{});
}

uint32_t PatternBytes(uint16_t channels) {
  return kRowsPerPattern * channels * kCellSize;
}

// The sample of header k into its record; returns the bytes of its data in the file.
uint32_t WriteSampleRecord(Player& p, uint32_t header, const SampleRecord& s) {
  pc::Memory& m = p.pc.memory;
  const ByteReader h = HeaderBytes(p);
  m.Fill(s.base(), SampleRecord::kUsedBytes, 0);
  s.setSampleWidth(0);
  s.setSampleMuted(0);
  s.setSamplePan(0x80);
  s.setRelativeNote(0);
  const uint32_t length = h.U16BigEndian(header + SampleHeader::kLengthWords) * 2u;
  s.setSampleLength(length);
  // The finetune nibble is signed, -8..7.
  const int finetune = static_cast<int8_t>(h.U8(header + SampleHeader::kFinetune) << 4) >> 4;
  const uint16_t rate = c4RateTable[(finetune + 8) * 16];
  s.setC4Rate(rate);
  s.setPeriodScale(core::PeriodScaleFor(rate));
  s.setDefaultVolume(h.U8(header + SampleHeader::kVolume));
  const uint32_t loopStart = h.U16BigEndian(header + SampleHeader::kLoopStartWords) * 2u;
  const uint32_t loopLength = h.U16BigEndian(header + SampleHeader::kLoopLengthWords) * 2u;
  s.setLoopStart(loopStart);
  const uint32_t loopEnd = loopStart + loopLength;
  uint8_t loopMode = loopLength > 2 ? 1 : 0;
  uint32_t playEnd = loopMode ? std::min(length, loopEnd) : length;
  // A loop that starts at or after the play end would send the voice past the sample's
  // bytes into whatever lies behind them: it plays as a sample without loop.
  if (loopMode && loopStart >= playEnd) {
    loopMode = 0;
    playEnd = length;
  }
  s.setLoopMode(loopMode);
  s.setPlayEnd(playEnd);
  return length;
}

// The 31 sample headers into instrument records, their data into sound memory.
// With the placement of the played samples their data waits in `waiting` for the patterns.
void ReadInstruments(Player& p, std::vector<WaitingSample>& waiting) {
  SongModel& song = p.song;
  const bool later = p.options.placePlayedSamples != 0;
  pc::Memory& m = p.pc.memory;
  song.instrumentCount = Header::kSampleCount;
  const DosBlock block = TakeLargestBlock(p);
  song.instrumentTable[0] = block.start();
  if (!block.held()) return;
  pc::FarPtr write = block.start();
  const ByteReader h = HeaderBytes(p);
  uint32_t data = Header::kSize + song.patternsUsed * PatternBytes(song.channelCount);
  ModuleSeek(p, data);
  for (uint32_t k = 0; k < Header::kSampleCount; ++k) {
    const uint32_t header = Header::kSampleHeaders + k * SampleHeader::kSize;
    const uint16_t words = h.U16BigEndian(header + SampleHeader::kLengthWords);
    // A sample of two words or less is no sample; its bytes are passed over.
    const bool hasSample = words > 2;
    const uint32_t bytes = kInstrumentRecordSize + (hasSample ? kSampleRecordSize : 0);
    if (!RoomBelowStaging(p, block, write, bytes)) return;
    song.instrumentTable[k] = write;
    const InstrumentRecord rec(&m, write.Linear());
    m.Fill(rec.base(), kInstrumentRecordSize, 0);
    for (uint32_t i = 0; i < SampleHeader::kNameLength; ++i)
      rec.SetU8(InstrumentRecord::kName + i, h.U8(header + SampleHeader::kName + i));
    song.instrumentBytes += kInstrumentRecordSize;
    write = (write + kInstrumentRecordSize).Normalised();
    if (!hasSample) {
      data += words * 2u;
      continue;
    }
    rec.SetU8(InstrumentRecord::kSampleCount, 1);
    const SampleRecord s(&m, write.Linear());
    const uint32_t length = WriteSampleRecord(p, header, s);
    if (later) {
      waiting.push_back({s, data, SampleData{.fileBytes = length}});
    } else {
      PlaceSampleLinear(p, s);
      if (!p.loader.noUpload) {
        ModuleSeek(p, data);
        ReadAndUploadSample(
            p, SampleData{
                   .fileBytes = length, .address = s.sampleAddress(), .bytesToSend = s.playEnd()});
      }
    }
    data += length;
    song.instrumentBytes += kSampleRecordSize;
    write = (write + kSampleRecordSize).Normalised();
    if (p.loader.error != 0) return;
  }
  ShrinkBlock(p, block, song.instrumentBytes);
  // The module ends after the last sample's data. Without the upload (or before it) none of
  // it was read: its last byte is, so that a file cut before it still counts as cut. The
  // block no longer holds the staging buffer, so the byte goes to the loader's own memory.
  if ((p.loader.noUpload || later) && data > Header::kSize) {
    ModuleSeek(p, data - 1);
    std::array<uint8_t, 1> last{};
    ModuleRead(p, last);
  }
  ModuleSeek(p, data);
}

// One cell from the staging buffer into a row buffer slot.
void DecodeCell(const ByteReader& staged, uint32_t at, PatternEvent& slot, bool speedOnlyFxx) {
  const uint8_t b0 = staged.U8(at), b1 = staged.U8(at + 1), b2 = staged.U8(at + 2),
                b3 = staged.U8(at + 3);
  slot.note = ModPeriodNote(static_cast<uint16_t>((b0 & 0x0F) << 8 | b1));
  slot.instrument = static_cast<uint8_t>((b0 & 0xF0) + (b2 >> 4) - 1);
  const fx::TranslatedEffect t = fx::TranslateMod(b2 & 0x0F, b3, speedOnlyFxx);
  slot.effect = t.effect;
  slot.param = t.param;
  if (t.setsVolume) slot.volume = t.volume;
}

void ReadPatterns(Player& p) {
  SongModel& song = p.song;
  const ByteReader staged = StagedBytes(p);
  const uint16_t channels = song.channelCount;
  ModuleSeek(p, Header::kSize);
  const DosBlock block = TakeLargestBlock(p);
  song.patternBlock = block.segment;
  if (!block.held()) return;
  p.loader.patternWrite = block.start();
  song.patternBytes = 0;
  p.rowBuffer.fill(PatternEvent{});
  for (uint16_t first = 0; first < song.patternsUsed; first += kPatternGroup) {
    const uint16_t group = std::min<uint16_t>(kPatternGroup, song.patternsUsed - first);
    ModuleRead(p, kStaging, static_cast<uint16_t>(group * PatternBytes(channels)));
    if (p.loader.error != 0) return;
    for (uint16_t i = 0; i < group; ++i) {
      song.patternTable[first + i] = p.loader.patternWrite;
      uint32_t at = i * PatternBytes(channels);
      for (uint32_t r = 0; r < kRowsPerPattern; ++r) {
        for (uint16_t c = 0; c < channels; ++c, at += kCellSize)
          DecodeCell(staged, at, p.rowBuffer[c], p.options.speedOnlyFxx != 0);
        // Every row, the first included, must end below the staging buffer.
        if (!RoomBelowStaging(p, block, p.loader.patternWrite, core::PackedRowSize(p.rowBuffer)))
          return;
        PackRow(p);
      }
    }
  }
  ShrinkBlock(p, block, song.patternBytes);
}

}  // namespace

const std::array<uint8_t, kPeriodNoteTableSize> periodNoteTable = [] {
  std::array<uint8_t, kPeriodNoteTableSize> t{};
  t.fill(kShortestPeriodNote);
  // From the longest standard period down, each note takes the periods from its own up to
  // the next longer note's.
  for (int octave = 0; octave < 4; ++octave)
    for (int semitone = 0; semitone < 12; ++semitone) {
      const uint16_t from = kStandardPeriods[octave][semitone];
      const uint16_t to = semitone > 0 ? kStandardPeriods[octave][semitone - 1]
                          : octave > 0 ? kStandardPeriods[octave - 1][11]
                                       : kPeriodNoteTableSize;
      for (uint16_t q = from; q < to; ++q)
        t[q] = static_cast<uint8_t>((octave + 3) * 16 + semitone);
    }
  return t;
}();

uint8_t ModPeriodNote(uint16_t period) {
  if (period == 0) return kNoteNone;
  unsigned halvings = 0;
  while (period >= kPeriodHalvingFrom) {
    period >>= 1;
    ++halvings;
  }
  return static_cast<uint8_t>(periodNoteTable[period] - 16 * halvings);
}

ProbeResult ProbeMod(const HeaderBuffer& header, uint32_t held) {
  if (held < header.size()) return {};
  const ByteReader h(header);
  // A count that is not written in digits has no meaning: the format is unusable.
  const auto digit = [&h](uint32_t at) { return h.U8(at) >= '0' && h.U8(at) <= '9'; };
  constexpr uint32_t at = Header::kSignature;
  int channels = 0;
  if (h.Holds(at, "M.K.") || h.Holds(at, "M!K!") || h.Holds(at, "FLT4")) {
    channels = 4;
  } else if (h.Holds(at, "OCTA")) {
    channels = 8;
  } else if (h.Holds(at + 1, "CHN")) {
    channels = digit(at) ? h.U8(at) - '0' : -1;
  } else if (h.Holds(at + 2, "CH")) {
    channels = digit(at) && digit(at + 1) ? (h.U8(at) - '0') * 10 + (h.U8(at + 1) - '0') : -1;
  } else {
    return {};
  }
  if (channels < 1 || channels > core::kMaxChannels)
    return {.probe = Probe::kUnusable,
            .problem = "a MOD whose channel count is out of range (1 to 32, in digits)"};
  return {.probe = Probe::kMatch, .channelCount = static_cast<uint16_t>(channels)};
}

void LoadMod(Player& p, const FormatPreset& preset) {
  SongModel& song = p.song;
  SetSalvageFrom(p, Header::kSize);
  SetSongValues(p, preset);
  // The card is reset before the samples go up, and again once the channels used are known.
  ResetCardForSong(p);
  std::vector<WaitingSample> waiting;
  ReadInstruments(p, waiting);
  if (p.loader.error != 0) return;
  song.channelsUsed = 0;
  song.moduleSize += ModuleFilePosition(p);
  ReadPatterns(p);
  if (p.loader.error != 0) return;
  if (p.options.placePlayedSamples != 0) {
    PlaceAndUploadSamples(p, waiting);
    if (p.loader.error != 0) return;
  }
  ResetCardForSong(p);
}

}  // namespace player::load
