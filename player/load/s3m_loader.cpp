#include "player/load/s3m_loader.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "pc/dos/dos.h"
#include "player/card/sample_memory.h"
#include "player/core/c4_rate_table.h"
#include "player/core/packed_row.h"
#include "player/core/period_limits.h"
#include "player/core/player_error.h"
#include "player/core/records.h"
#include "player/fx/translate.h"
#include "player/load/blocks.h"
#include "player/load/front_end.h"
#include "player/load/sample_data.h"

namespace player::load {

namespace {

using core::InstrumentRecord;
using core::kInstrumentRecordSize;
using core::kSampleRecordSize;
using core::PlayerError;
using core::SampleRecord;

// The module header, at module offset 0.
struct S3mHeader {
  static constexpr uint32_t kSongName = 0x00, kOrderCount = 0x20, kInstrumentCount = 0x22,
                            kPatternCount = 0x24, kFlags = 0x26, kCreatedWith = 0x28,
                            kFileFormat = 0x2A, kGlobalVolume = 0x30, kInitialSpeed = 0x31,
                            kInitialTempo = 0x32, kMasterVolume = 0x33, kDefaultPanFlag = 0x35,
                            kChannelSettings = 0x40, kSize = 0x60;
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

// One channel setting.
inline constexpr uint8_t kChannelOff = 0x80, kNotSampleChannel = 0x10, kRightChannel = 0x08;
// One byte of the pan table: bit 5 says it holds a position in its low four bits.
inline constexpr uint8_t kPanGiven = 0x20;
inline constexpr uint8_t kPanLeft = 0, kPanCentre = 1, kPanRight = 2;

// In the order list.
inline constexpr uint8_t kOrderMarker = 0xFE, kOrderEnd = 0xFF;
// Command B, the position jump.
inline constexpr uint8_t kPositionJumpCommand = 'B' - '@';

// An instrument header, at its parapointer x 16.
struct S3mInstrumentHeader {
  static constexpr uint32_t kType = 0x00, kDataPointer = 0x0E, kLength = 0x10, kLoopBegin = 0x14,
                            kLoopEnd = 0x18, kVolume = 0x1C, kFlags = 0x1F, kC2Speed = 0x20,
                            kName = 0x30, kReadSize = 0x4C;
  static constexpr uint32_t kNameLength = 28;
  static constexpr uint8_t kSampleType = 1;
  static constexpr uint8_t kLoop = 0x01, kSixteenBit = 0x04;  // 0x02 marks stereo
};

// A pattern: a length word, then that many bytes of packed rows of events.
inline constexpr uint16_t kLongestPattern = 0x3040;
inline constexpr uint32_t kRowsPerPattern = 64;
inline constexpr uint8_t kEventChannel = 0x1F, kEventNote = 0x20, kEventVolume = 0x40,
                         kEventCommand = 0x80;

inline constexpr uint32_t kParagraph = 16;

const pc::FarPtr kStaging{kStagingSegment, 0};

uint16_t U16(std::span<const uint8_t> b, uint32_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

constexpr uint32_t TableBytes(uint16_t orders, uint16_t instruments, uint16_t patterns,
                              bool panTable) {
  return orders + 2u * instruments + 2u * patterns + (panTable ? S3mHeader::kChannels : 0);
}

inline constexpr uint16_t kMaxOrders = 256, kMaxInstruments = 128, kMaxPatterns = 256;
// Within the counts the song model holds, the tables always fit the header buffer.
static_assert(TableBytes(kMaxOrders, kMaxInstruments, kMaxPatterns, true) <= kHeaderBufferSize);

// What the loader keeps of the header and tables once the header buffer is reused.
struct Layout {
  uint16_t orderCount = 0, fileFormat = 0;
  // For each position of the file's order list, the position it has in the list without
  // markers (a marker's is the next order's; past the end, the song's length).
  std::array<uint8_t, 256> orderPosition{};
  bool panTable = false;
  std::array<uint8_t, S3mHeader::kChannels> channelMap{};
  std::array<uint16_t, kMaxInstruments> instrumentPointers{};
  std::array<uint16_t, kMaxPatterns> patternPointers{};
  // Per instrument: the sample's flags and its bytes in the file.
  std::array<uint8_t, kMaxInstruments> sampleFlags{};
  std::array<uint32_t, kMaxInstruments> sampleFileBytes{};
};

// Refuses the header values the song model cannot hold; false when it did.
bool Playable(Player& p, std::span<const uint8_t> h) {
  const struct {
    const char* what;
    uint32_t at, most;
  } counts[] = {{"order count", S3mHeader::kOrderCount, kMaxOrders},
                {"instrument count", S3mHeader::kInstrumentCount, kMaxInstruments},
                {"pattern count", S3mHeader::kPatternCount, kMaxPatterns}};
  for (const auto& c : counts) {
    if (U16(h, c.at) <= c.most) continue;
    RefuseValue(p, "an S3M", c.what, U16(h, c.at), "at most " + std::to_string(c.most));
    return false;
  }
  return true;
}

void SetSongValues(Player& p, Layout& layout) {
  SongModel& song = p.song;
  const std::span<const uint8_t> h = p.loader.headerBuffer;
  song.restartPosition = 0;
  song.linearFrequencies = 0;
  song.portaKeepsSample = 0;
  song.offsetPastEndStops = 0;
  song.tempoRateMode = 1;
  song.bankUsed = {};
  song.instrumentBytes = 0;
  SetSongName(song, h, S3mHeader::kSongName, S3mHeader::kSongNameLength);
  song.patternLastRow.fill(kRowsPerPattern - 1);
  // Only the stored patterns have data: no order plays an earlier song's rows.
  song.patternTable.fill(pc::FarPtr{});

  song.instrumentCount = U16(h, S3mHeader::kInstrumentCount);
  song.patternCount = U16(h, S3mHeader::kPatternCount);
  song.initialGlobalVolume = h[S3mHeader::kGlobalVolume];
  song.initialSpeed = h[S3mHeader::kInitialSpeed];
  const uint8_t tempo = h[S3mHeader::kInitialTempo];
  song.initialTempo = tempo <= S3mHeader::kLowestTempo ? S3mHeader::kTempoInstead : tempo;
  song.panningEnabled = (h[S3mHeader::kMasterVolume] & S3mHeader::kStereo) ? 1 : 0;
  layout.orderCount = U16(h, S3mHeader::kOrderCount);
  layout.fileFormat = U16(h, S3mHeader::kFileFormat);
  layout.panTable = h[S3mHeader::kDefaultPanFlag] == S3mHeader::kPanTableFollows;

  // The enabled sample channels, renumbered from 0.
  song.channelPan.fill(kPanCentre);
  uint8_t k = 0;
  for (uint32_t i = 0; i < S3mHeader::kChannels; ++i) {
    const uint8_t t = h[S3mHeader::kChannelSettings + i];
    layout.channelMap[i] = 0xFF;
    if (t & (kChannelOff | kNotSampleChannel)) continue;
    layout.channelMap[i] = k;
    song.channelPan[k] = !song.panningEnabled  ? kPanCentre
                         : (t & kRightChannel) ? kPanRight
                                               : kPanLeft;
    ++k;
  }
  song.channelCount = k;

  const uint16_t flags = U16(h, S3mHeader::kFlags);
  const bool amiga = (flags & S3mHeader::kAmigaLimits) != 0;
  p.seq.periodMax = amiga ? core::kAmigaPeriodMax : core::kPeriodMax;
  p.seq.periodMin = amiga ? core::kAmigaPeriodMin : core::kPeriodMin;
  song.fastVolumeSlides = (flags & S3mHeader::kFastVolumeSlides) ||
                                  U16(h, S3mHeader::kCreatedWith) == S3mHeader::kFastSlidingTracker
                              ? 1
                              : 0;
}

// The order list without its markers, the parapointers and the pan table, from the tables
// in the header buffer.
void TakeTables(Player& p, Layout& layout) {
  SongModel& song = p.song;
  const std::span<const uint8_t> t = p.loader.headerBuffer;
  song.songLength = 0;
  song.patternsUsed = 0;
  song.orders.fill(0);
  uint32_t i = 0;
  for (; i < layout.orderCount; ++i) {
    const uint8_t n = t[i];
    if (n == kOrderEnd) break;
    layout.orderPosition[i] = static_cast<uint8_t>(song.songLength);
    if (n == kOrderMarker) continue;
    song.orders[song.songLength++] = n;
    song.patternsUsed = std::max<uint16_t>(song.patternsUsed, n + 1);
  }
  for (; i < layout.orderPosition.size(); ++i)
    layout.orderPosition[i] = static_cast<uint8_t>(std::min<uint16_t>(song.songLength, 255));
  uint32_t at = layout.orderCount;
  for (uint16_t k = 0; k < song.instrumentCount; ++k, at += 2)
    layout.instrumentPointers[k] = U16(t, at);
  for (uint16_t j = 0; j < song.patternCount; ++j, at += 2) layout.patternPointers[j] = U16(t, at);
  if (!layout.panTable) return;
  // By file channel, as the table is written, not through the channel map.
  for (uint32_t c = 0; c < S3mHeader::kChannels; ++c)
    if (t[at + c] & kPanGiven) song.channelPan[c] = t[at + c];
}

// Where the first pattern stored in the file starts; none: no position.
uint32_t FirstPattern(const Layout& layout, uint16_t patterns) {
  uint32_t first = kNoFileEnd;
  for (uint16_t j = 0; j < patterns; ++j)
    if (layout.patternPointers[j] != 0)
      first = std::min(first, layout.patternPointers[j] * kParagraph);
  return first;
}

void WriteSampleRecord(Player& p, const SampleRecord& s, Layout& layout, uint16_t k) {
  const std::span<const uint8_t> h = p.loader.headerBuffer;
  using I = S3mInstrumentHeader;
  p.pc.memory.Fill(s.base(), SampleRecord::kUsedBytes, 0);
  s.setSampleWidth(0);
  s.setSampleMuted(0);
  s.setSamplePan(0x80);
  s.setRelativeNote(0);
  // The data's module offset, until the upload gives the sample its place.
  s.setSampleAddress(U16(h, I::kDataPointer) * kParagraph);
  // Lengths and loop points count frames: as 8-bit data they count its bytes.
  const uint16_t length = U16(h, I::kLength);
  s.setSampleLength(length);
  s.setLoopStart(U16(h, I::kLoopBegin));
  s.setPlayEnd(U16(h, I::kLoopEnd));  // the loop end, until the upload
  s.setDefaultVolume(h[I::kVolume]);
  const uint8_t flags = h[I::kFlags];
  s.setLoopMode(flags & I::kLoop);
  const uint16_t rate = U16(h, I::kC2Speed);
  s.setC4Rate(rate);
  s.setPeriodScale(core::PeriodScaleFor(rate));
  layout.sampleFlags[k] = flags;
  // A 16-bit sample holds a word a frame; a stereo one its left frames first, and only they
  // are read.
  layout.sampleFileBytes[k] = length * ((flags & I::kSixteenBit) ? 2u : 1u);
}

void ReadInstruments(Player& p, Layout& layout) {
  SongModel& song = p.song;
  pc::Memory& m = p.pc.memory;
  const DosBlock block = TakeLargestBlock(p);
  song.instrumentTable[0] = block.start();
  if (!block.held()) return;
  pc::FarPtr write = block.start();
  const std::span<uint8_t> header(p.loader.headerBuffer.data(), S3mInstrumentHeader::kReadSize);
  for (uint16_t k = 0; k < song.instrumentCount; ++k) {
    ModuleSeek(p, layout.instrumentPointers[k] * kParagraph);
    ModuleRead(p, header);
    if (p.loader.error != 0) return;
    const bool hasSample = header[S3mInstrumentHeader::kType] == S3mInstrumentHeader::kSampleType;
    // The record must start, and end, below the staging buffer.
    if (!RoomBelowStaging(p, block, write,
                          kInstrumentRecordSize + (hasSample ? kSampleRecordSize : 0)))
      return;
    song.instrumentTable[k] = write;
    const InstrumentRecord rec(&m, write.Linear());
    m.Fill(rec.base(), kInstrumentRecordSize, 0);
    for (uint32_t i = 0; i < S3mInstrumentHeader::kNameLength; ++i)
      rec.SetU8(InstrumentRecord::kName + i, header[S3mInstrumentHeader::kName + i]);
    song.instrumentBytes += kInstrumentRecordSize;
    write = (write + kInstrumentRecordSize).Normalised();
    layout.sampleFileBytes[k] = 0;
    if (!hasSample) continue;
    rec.SetU8(InstrumentRecord::kSampleCount, 1);
    WriteSampleRecord(p, SampleRecord(&m, write.Linear()), layout, k);
    song.instrumentBytes += kSampleRecordSize;
    write = (write + kSampleRecordSize).Normalised();
  }
  ShrinkBlock(p, block, song.instrumentBytes);
}

// Reads one pattern's packed rows from the staging buffer into the row buffer, translates
// and packs them; events of channels that are not mapped are passed over.
void ConvertPattern(Player& p, const Layout& layout, const DosBlock& block, uint16_t length,
                    fx::S3mTranslator& translator) {
  const pc::Memory& m = p.pc.memory;
  const uint16_t channels = p.song.channelCount;
  uint32_t at = 0;
  const auto next = [&]() -> uint8_t { return at < length ? m.Read8(kStagingBuffer + at++) : 0; };
  p.rowBuffer.fill(PatternEvent{});
  for (uint32_t r = 0; r < kRowsPerPattern; ++r) {
    std::array<bool, 32> hasCommand{};
    std::array<uint8_t, 32> command{};
    // A row ends at its 0x00 byte; data that ends early leaves the rest of the rows empty.
    for (uint8_t b; at < length && (b = next()) != 0;) {
      const uint8_t c = layout.channelMap[b & kEventChannel];
      const bool used = c < channels;
      PatternEvent dropped;
      PatternEvent& slot = used ? p.rowBuffer[c] : dropped;
      if (b & kEventNote) {
        slot.note = next();
        slot.instrument = static_cast<uint8_t>(next() - 1);
      }
      if (b & kEventVolume) slot.volume = next();
      if (b & kEventCommand) {
        const uint8_t cmd = next();
        slot.param = next();
        if (used) {
          hasCommand[c] = true;
          command[c] = cmd;
        }
      }
    }
    // The translation follows each channel's last non-zero info byte in file order.
    for (uint16_t c = 0; c < channels; ++c) {
      if (!hasCommand[c]) continue;
      PatternEvent& slot = p.rowBuffer[c];
      const fx::TranslatedEffect t =
          translator.Translate(static_cast<uint8_t>(c), command[c], slot.param);
      slot.effect = t.effect;
      slot.param = t.param;
      // A jump names a position in the file's order list, markers included: it goes to the
      // same order in the list the song keeps.
      if (command[c] == kPositionJumpCommand) slot.param = layout.orderPosition[slot.param];
    }
    if (!RoomBelowStaging(p, block, p.loader.patternWrite, core::PackedRowSize(p.rowBuffer)))
      return;
    core::PackRow(p);
  }
}

void ReadPatterns(Player& p, const Layout& layout) {
  SongModel& song = p.song;
  song.channelsUsed = 0;
  fx::S3mTranslator translator;
  const DosBlock block = TakeLargestBlock(p);
  song.patternBlock = block.segment;
  if (!block.held()) return;
  p.loader.patternWrite = block.start();
  song.patternBytes = 0;
  for (uint16_t j = 0; j < song.patternCount; ++j) {
    // A pattern without a place in the file plays as empty rows.
    if (layout.patternPointers[j] == 0) continue;
    ModuleSeek(p, layout.patternPointers[j] * kParagraph);
    std::array<uint8_t, 2> word{};
    ModuleRead(p, word);
    if (p.loader.error != 0) return;
    const uint16_t length = U16(word, 0);
    if (length > kLongestPattern) continue;  // stored as none: 64 empty rows
    ModuleRead(p, kStaging, length);
    if (p.loader.error != 0) return;
    if (!RoomBelowStaging(p, block, p.loader.patternWrite, 0)) return;
    song.patternTable[j] = p.loader.patternWrite;
    ConvertPattern(p, layout, block, length, translator);
    if (p.loader.error != 0) return;
  }
  ShrinkBlock(p, block, song.patternBytes);
}

// Sends each sample up, in instrument order, behind the ones before it. Without the upload
// the samples get the same places and their data is not read, but its last byte is, so the
// module's size and a cut file come out as with the upload.
void PlaceSamples(Player& p, const Layout& layout) {
  SongModel& song = p.song;
  pc::Memory& m = p.pc.memory;
  const bool upload = p.loader.noUpload == 0;
  // The staging buffer lies inside this block while the samples go through it.
  const DosBlock staging = upload ? TakeLargestBlock(p) : DosBlock{};
  for (uint16_t k = 0; k < song.instrumentCount && p.loader.error == 0; ++k) {
    const InstrumentRecord rec(&m, song.instrumentTable[k].Linear());
    if (rec.sampleCount() != 1) continue;
    const SampleRecord s(&m, rec.base() + kInstrumentRecordSize);
    const uint32_t offset = s.sampleAddress();
    s.setSampleAddress(0);
    uint32_t playEnd = s.sampleLength();
    if (s.loopMode() == 1 && s.sampleLength() >= s.playEnd()) playEnd = s.playEnd();
    // A loop that starts at or after the play end would send the voice past the sample's
    // bytes into whatever lies behind them: it plays as a sample without loop.
    if (s.loopMode() == 1 && s.loopStart() >= playEnd) {
      s.setLoopMode(0);
      playEnd = s.sampleLength();
    }
    s.setPlayEnd(playEnd);
    card::AllocateLinear(p, s);
    const uint32_t bytes = layout.sampleFileBytes[k];
    if (!upload) {
      if (bytes == 0) continue;
      ModuleSeek(p, offset + bytes - 1);
      std::array<uint8_t, 1> last{};
      ModuleRead(p, last);
      continue;
    }
    ModuleSeek(p, offset);
    const bool sixteenBit = (layout.sampleFlags[k] & S3mInstrumentHeader::kSixteenBit) != 0;
    ReadAndUploadSample(
        p, SampleData{.fileBytes = bytes,
                      .address = s.sampleAddress(),
                      .bytesToSend = playEnd,
                      .bytesPerFrame = static_cast<uint8_t>(sixteenBit ? 2 : 1),
                      .convertSign = layout.fileFormat == S3mHeader::kSignedSamples ? uint8_t{0}
                                                                                    : uint8_t{1}});
  }
  if (staging.held()) p.pc.dos.Free(staging.segment);
}

}  // namespace

void LoadS3m(Player& p) {
  SongModel& song = p.song;
  ModuleSeek(p, 0);
  ModuleRead(p, std::span<uint8_t>(p.loader.headerBuffer.data(), S3mHeader::kSize));
  if (p.loader.error != 0) return;
  // More instruments, patterns or orders than the song model holds, or tables longer than
  // the header buffer: refused before anything changes.
  if (!Playable(p, p.loader.headerBuffer)) return;
  Layout layout;
  SetSongValues(p, layout);
  const uint32_t tables =
      TableBytes(layout.orderCount, song.instrumentCount, song.patternCount, layout.panTable);
  ModuleRead(p, std::span<uint8_t>(p.loader.headerBuffer.data(), tables));
  if (p.loader.error != 0) return;
  TakeTables(p, layout);
  SetSalvageFrom(p, FirstPattern(layout, song.patternCount));

  ReadInstruments(p, layout);
  if (p.loader.error != 0) return;
  ReadPatterns(p, layout);
  if (p.loader.error != 0) return;
  card::ResetCard(p);
  if (song.instrumentCount != 0) PlaceSamples(p, layout);
  if (p.loader.error != 0) return;
  song.moduleSize += ModuleFilePosition(p);
}

}  // namespace player::load
