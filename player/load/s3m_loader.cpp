#include "player/load/s3m_loader.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "player/card/sample_memory.h"
#include "player/core/c4_rate_table.h"
#include "player/core/packed_row.h"
#include "player/core/period_limits.h"
#include "player/core/player_error.h"
#include "player/fx/translate.h"
#include "player/load/blocks.h"
#include "player/load/front_end.h"
#include "player/load/pack_row.h"
#include "player/load/records.h"
#include "player/load/s3m_format.h"
#include "player/load/sample_data.h"
#include "player/player.h"

namespace player::load {

namespace {

using core::PlayerError;

using s3m::Header;
using s3m::InstrumentHeader;

const pc::FarPtr kStaging{kStagingSegment, 0};

constexpr uint32_t TableBytes(uint16_t orders, uint16_t instruments, uint16_t patterns,
                              bool panTable) {
  return orders + 2u * instruments + 2u * patterns + (panTable ? Header::kChannels : 0);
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
  std::array<uint8_t, Header::kChannels> channelMap{};
  std::array<uint16_t, kMaxInstruments> instrumentPointers{};
  std::array<uint16_t, kMaxPatterns> patternPointers{};
  // Per instrument: the sample's flags and its bytes in the file.
  std::array<uint8_t, kMaxInstruments> sampleFlags{};
  std::array<uint32_t, kMaxInstruments> sampleFileBytes{};
};

void SetSongValues(Player& p, Layout& layout, const FormatPreset& preset) {
  SongModel& song = p.song;
  const ByteReader h = HeaderBytes(p);
  NewSong(p, preset);
  song.restartPosition = 0;
  SetSongName(song, p.loader.headerBuffer, Header::kSongName, Header::kSongNameLength);
  song.patternLastRow.fill(s3m::kRowsPerPattern - 1);
  // Only the stored patterns have data: no order plays an earlier song's rows.
  song.patternTable.fill(pc::FarPtr{});

  song.instrumentCount = h.U16(Header::kInstrumentCount);
  song.patternCount = h.U16(Header::kPatternCount);
  song.initialGlobalVolume = h.U8(Header::kGlobalVolume);
  song.initialSpeed = h.U8(Header::kInitialSpeed);
  const uint8_t tempo = h.U8(Header::kInitialTempo);
  song.initialTempo = tempo <= Header::kLowestTempo ? Header::kTempoInstead : tempo;
  song.panningEnabled = (h.U8(Header::kMasterVolume) & Header::kStereo) ? 1 : 0;
  layout.orderCount = h.U16(Header::kOrderCount);
  layout.fileFormat = h.U16(Header::kFileFormat);
  layout.panTable = h.U8(Header::kDefaultPanFlag) == Header::kPanTableFollows;

  // The enabled sample channels, renumbered from 0.
  song.channelPan.fill(s3m::kPanCentre);
  uint8_t k = 0;
  for (uint32_t i = 0; i < Header::kChannels; ++i) {
    const uint8_t t = h.U8(Header::kChannelSettings + i);
    layout.channelMap[i] = 0xFF;
    if (t & (s3m::kChannelOff | s3m::kNotSampleChannel)) continue;
    layout.channelMap[i] = k;
    song.channelPan[k] = !song.panningEnabled       ? s3m::kPanCentre
                         : (t & s3m::kRightChannel) ? s3m::kPanRight
                                                    : s3m::kPanLeft;
    ++k;
  }
  song.channelCount = k;

  const uint16_t flags = h.U16(Header::kFlags);
  if (flags & Header::kAmigaLimits) {
    p.seq.periodMax = core::kAmigaPeriodMax;
    p.seq.periodMin = core::kAmigaPeriodMin;
  }
  if ((flags & Header::kFastVolumeSlides) ||
      h.U16(Header::kCreatedWith) == Header::kFastSlidingTracker)
    song.fastVolumeSlides = 1;
}

// The order list without its markers, the parapointers and the pan table, from the tables
// in the header buffer.
void TakeTables(Player& p, Layout& layout) {
  SongModel& song = p.song;
  const ByteReader t = HeaderBytes(p);
  song.songLength = 0;
  song.patternsUsed = 0;
  song.orders.fill(0);
  uint32_t i = 0;
  for (; i < layout.orderCount; ++i) {
    const uint8_t n = t.U8(i);
    if (n == s3m::kOrderEnd) break;
    layout.orderPosition[i] = static_cast<uint8_t>(song.songLength);
    if (n == s3m::kOrderMarker) continue;
    song.fileOrders[song.songLength] = static_cast<uint8_t>(i);
    song.orders[song.songLength++] = n;
    song.patternsUsed = std::max<uint16_t>(song.patternsUsed, n + 1);
  }
  for (; i < layout.orderPosition.size(); ++i)
    layout.orderPosition[i] = static_cast<uint8_t>(std::min<uint16_t>(song.songLength, 255));
  uint32_t at = layout.orderCount;
  for (uint16_t k = 0; k < song.instrumentCount; ++k, at += 2)
    layout.instrumentPointers[k] = t.U16(at);
  for (uint16_t j = 0; j < song.patternCount; ++j, at += 2) layout.patternPointers[j] = t.U16(at);
  if (!layout.panTable) return;
  // By file channel, as the table is written, not through the channel map.
  for (uint32_t c = 0; c < Header::kChannels; ++c)
    if (t.U8(at + c) & s3m::kPanGiven) song.channelPan[c] = t.U8(at + c);
}

// Where the first pattern stored in the file starts; none: no position.
uint32_t FirstPattern(const Layout& layout, uint16_t patterns) {
  uint32_t first = kNoFileEnd;
  for (uint16_t j = 0; j < patterns; ++j)
    if (layout.patternPointers[j] != 0)
      first = std::min(first, layout.patternPointers[j] * s3m::kParagraph);
  return first;
}

void WriteSampleRecord(Player& p, const SampleRecord& s, Layout& layout, uint16_t k) {
  const ByteReader h = HeaderBytes(p);
  using I = InstrumentHeader;
  p.pc.memory.Fill(s.base(), SampleRecord::kUsedBytes, 0);
  s.setSampleWidth(0);
  s.setSampleMuted(0);
  s.setSamplePan(0x80);
  s.setRelativeNote(0);
  // The data's module offset, until the upload gives the sample its place.
  s.setSampleAddress(h.U16(I::kDataPointer) * s3m::kParagraph);
  // Lengths and loop points count frames: as 8-bit data they count its bytes.
  const uint16_t length = h.U16(I::kLength);
  s.setSampleLength(length);
  s.setLoopStart(h.U16(I::kLoopBegin));
  s.setPlayEnd(h.U16(I::kLoopEnd));  // the loop end, until the upload
  s.setDefaultVolume(h.U8(I::kVolume));
  const uint8_t flags = h.U8(I::kFlags);
  s.setLoopMode(flags & I::kLoop);
  const uint16_t rate = h.U16(I::kC2Speed);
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
  const std::span<uint8_t> header(p.loader.headerBuffer.data(), InstrumentHeader::kReadSize);
  for (uint16_t k = 0; k < song.instrumentCount; ++k) {
    ModuleSeek(p, layout.instrumentPointers[k] * s3m::kParagraph);
    ModuleRead(p, header);
    if (p.loader.error != 0) return;
    const bool hasSample = header[InstrumentHeader::kType] == InstrumentHeader::kSampleType;
    // The record must start, and end, below the staging buffer.
    if (!RoomBelowStaging(p, block, write,
                          kInstrumentRecordSize + (hasSample ? kSampleRecordSize : 0)))
      return;
    song.instrumentTable[k] = write;
    const InstrumentRecord rec(&m, write.Linear());
    m.Fill(rec.base(), kInstrumentRecordSize, 0);
    for (uint32_t i = 0; i < InstrumentHeader::kNameLength; ++i)
      rec.SetU8(InstrumentRecord::kName + i, header[InstrumentHeader::kName + i]);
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
  const ByteReader staged = StagedBytes(p, length);
  const uint16_t channels = p.song.channelCount;
  uint32_t at = 0;
  const auto next = [&]() { return staged.U8(at++); };
  p.rowBuffer.fill(PatternEvent{});
  for (uint32_t r = 0; r < s3m::kRowsPerPattern; ++r) {
    std::array<bool, core::kMaxChannels> hasCommand{};
    std::array<uint8_t, core::kMaxChannels> command{};
    // A row ends at its 0x00 byte; data that ends early leaves the rest of the rows empty.
    for (uint8_t b; at < length && (b = next()) != 0;) {
      const uint8_t c = layout.channelMap[b & s3m::kEventChannel];
      const bool used = c < channels;
      PatternEvent dropped;
      PatternEvent& slot = used ? p.rowBuffer[c] : dropped;
      if (b & s3m::kEventNote) {
        slot.note = next();
        slot.instrument = static_cast<uint8_t>(next() - 1);
      }
      if (b & s3m::kEventVolume) slot.volume = next();
      if (b & s3m::kEventCommand) {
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
      if (command[c] == s3m::kPositionJumpCommand) slot.param = layout.orderPosition[slot.param];
    }
    if (!RoomBelowStaging(p, block, p.loader.patternWrite, core::PackedRowSize(p.rowBuffer)))
      return;
    PackRow(p);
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
    ModuleSeek(p, layout.patternPointers[j] * s3m::kParagraph);
    std::array<uint8_t, 2> word{};
    ModuleRead(p, word);
    if (p.loader.error != 0) return;
    const uint16_t length = ByteReader(word).U16(0);
    if (length > s3m::kLongestPattern) continue;  // stored as none: 64 empty rows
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
// module's size and a cut file come out as with the upload. With the placement of the played
// samples the song's samples are placed together, then sent up, and the reads end where they
// would have.
void PlaceSamples(Player& p, const Layout& layout) {
  SongModel& song = p.song;
  pc::Memory& m = p.pc.memory;
  const bool later = p.options.placePlayedSamples != 0;
  const bool upload = p.loader.noUpload == 0 && !later;
  std::vector<WaitingSample> waiting;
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
    const uint32_t bytes = layout.sampleFileBytes[k];
    const bool sixteenBit = (layout.sampleFlags[k] & InstrumentHeader::kSixteenBit) != 0;
    const SampleData data{
        .fileBytes = bytes,
        .bytesPerFrame = static_cast<uint8_t>(sixteenBit ? 2 : 1),
        .convertSign = layout.fileFormat == Header::kSignedSamples ? uint8_t{0} : uint8_t{1}};
    if (later) {
      waiting.push_back({s, offset, data});
    } else {
      PlaceSampleLinear(p, s);
    }
    if (!upload) {
      if (bytes == 0) continue;
      ModuleSeek(p, offset + bytes - 1);
      std::array<uint8_t, 1> last{};
      ModuleRead(p, last);
      continue;
    }
    ModuleSeek(p, offset);
    SampleData placed = data;
    placed.address = s.sampleAddress();
    placed.bytesToSend = playEnd;
    ReadAndUploadSample(p, placed);
  }
  if (staging.held()) p.pc.dos.Free(staging.segment);
  if (later && p.loader.error == 0) PlaceAndUploadSamples(p, waiting);
}

}  // namespace

ProbeResult ProbeS3m(const HeaderBuffer& header, uint32_t held) {
  const ByteReader h(header);
  if (!h.Holds(Header::kSignature, "SCRM")) return {};
  // The loader reads its header from the file again: a file that ends in it is cut.
  if (held < Header::kSize) return {.probe = Probe::kMatch, .headerNeeded = Header::kSize};
  // More instruments, patterns or orders than the song model holds, or tables longer than the
  // header buffer.
  const struct {
    const char* what;
    uint32_t at, most;
  } counts[] = {{"order count", Header::kOrderCount, kMaxOrders},
                {"instrument count", Header::kInstrumentCount, kMaxInstruments},
                {"pattern count", Header::kPatternCount, kMaxPatterns}};
  for (const auto& c : counts)
    if (h.U16(c.at) > c.most)
      return OutOfRange("an S3M", c.what, h.U16(c.at), "at most " + std::to_string(c.most));
  return {.probe = Probe::kMatch, .headerNeeded = Header::kSize};
}

void LoadS3m(Player& p, const FormatPreset& preset) {
  SongModel& song = p.song;
  ModuleSeek(p, 0);
  ModuleRead(p, std::span<uint8_t>(p.loader.headerBuffer.data(), Header::kSize));
  if (p.loader.error != 0) return;
  Layout layout;
  SetSongValues(p, layout, preset);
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
  ResetCardForSong(p);
  if (song.instrumentCount != 0) PlaceSamples(p, layout);
  if (p.loader.error != 0) return;
  song.moduleSize += ModuleFilePosition(p);
}

}  // namespace player::load
