#include "player/load/xm_loader.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "player/card/sample_memory.h"
#include "player/core/c4_rate_table.h"
#include "player/core/packed_row.h"
#include "player/fx/translate.h"
#include "player/load/blocks.h"
#include "player/load/front_end.h"
#include "player/load/pack_row.h"
#include "player/load/records.h"
#include "player/load/sample_data.h"
#include "player/load/xm_format.h"
#include "player/player.h"

namespace player::load {

namespace {

using core::c4RateTable;
using core::PlayerError;
using xm::InstrumentHeader;
using xm::ModuleHeader;
using xm::PatternHeader;
using xm::SampleHeader;

constexpr uint32_t kPiece = 0x10000;

const pc::FarPtr kStaging{kStagingSegment, 0};

// Once a read has failed the load ends with a read error whatever follows, so nothing more is
// read: a cut file that claims hundreds of patterns or samples of gigabytes ends at once.
bool Failed(const Player& p) {
  return p.loader.error != 0;
}

// Reads a header whose first 4 bytes give its length into the staging buffer, whole; false
// when the file ended inside it (a salvaged cut file), which leaves the lengths of what
// follows unknown.
bool ReadSizedHeader(Player& p) {
  bool whole = ModuleRead(p, kStaging, 4) == 4;
  const uint16_t length = StagedBytes(p).U16(0);
  if (whole && length > 4) {
    const auto rest = static_cast<uint16_t>(length - 4);
    whole = ModuleRead(p, kStaging + 4, rest) == rest;
  }
  if (!whole) p.loader.lengthsUnknown = 1;
  return whole;
}

// The note, instrument, volume and effect of one file event, from the staging buffer; stops
// at the end of the pattern's data, so a short pattern leaves the rest of its events empty.
class EventReader {
 public:
  explicit EventReader(const ByteReader& staged) : staged_(staged) {}

  void Decode(PatternEvent& slot, bool speedOnlyFxx) {
    if (at_ >= staged_.size()) return;
    const uint8_t first = Next();
    const bool plain = (first & xm::kPackedEvent) == 0;
    const uint8_t mask = plain ? xm::kPlainEvent : first;
    uint8_t type = 0, param = 0;
    if (mask & xm::kNoteFollows) Note(slot, plain ? first : Next());
    if (mask & xm::kInstrumentFollows) slot.instrument = static_cast<uint8_t>(Next() - 1);
    if (mask & xm::kVolumeFollows) slot.volume = static_cast<uint8_t>(Next() - xm::kVolumeBias);
    if (mask & xm::kEffectTypeFollows) type = Next();
    if (mask & xm::kEffectParamFollows) param = Next();
    if ((mask & (xm::kEffectTypeFollows | xm::kEffectParamFollows)) == 0) return;
    const fx::TranslatedEffect t =
        fx::TranslateXm(type, param, slot.volume != kVolumeNone, speedOnlyFxx);
    slot.effect = t.effect;
    slot.param = t.param;
    if (t.setsVolume) slot.volume = t.volume;
    if (t.keyOff) slot.note = kNoteKeyOff;
  }

 private:
  uint8_t Next() { return staged_.U8(at_++); }
  static void Note(PatternEvent& slot, uint8_t n) {
    if (n >= 1 && n <= 96) {
      slot.note = static_cast<uint8_t>(((n - 1) / 12) * 16 + (n - 1) % 12);
    } else if (n == xm::kNoteKeyOff) {
      slot.note = kNoteKeyOff;
    }  // 0 is no note; 98 and up are not notes either
  }
  const ByteReader staged_;
  uint32_t at_ = 0;
};

void ReadPatterns(Player& p) {
  SongModel& song = p.song;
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
    if (Failed(p)) return;
    song.patternTable[pat] = p.loader.patternWrite;
    if (!RoomBelowStaging(p, block, p.loader.patternWrite, 0)) return;
    const bool whole = ReadSizedHeader(p);
    if (Failed(p)) return;
    if (!whole) {
      // A cut file that ends before this pattern's events: it plays as empty rows.
      song.patternTable[pat] = pc::FarPtr{};
      song.patternLastRow[pat] = 63;
      continue;
    }
    const uint16_t rows = StagedBytes(p).U16(PatternHeader::kRows);
    const uint16_t packedSize = StagedBytes(p).U16(PatternHeader::kPackedSize);
    song.patternLastRow[pat] = static_cast<uint8_t>(rows - 1);
    const unsigned rowCount = song.patternLastRow[pat] + 1u;
    const bool stored = pat < song.patternsUsed;
    const uint32_t packedRead = packedSize != 0 ? ModuleRead(p, kStaging, packedSize) : 0;
    if (Failed(p)) return;
    if (!stored) continue;  // read past: no order plays it
    // Of a cut file's last pattern, only the events it holds.
    EventReader events(StagedBytes(p, packedRead));
    for (unsigned r = 0; r < rowCount; ++r) {
      if (packedSize != 0)
        for (uint16_t c = 0; c < song.channelCount; ++c)
          events.Decode(p.rowBuffer[c], p.options.speedOnlyFxx != 0);
      // Rows go in one at a time, each where it fits, and none may reach the staging buffer.
      if (!RoomBelowStaging(p, block, p.loader.patternWrite, core::PackedRowSize(p.rowBuffer)))
        return;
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

void WriteEnvelope(const ByteReader& h, const EnvelopeRecord& e, const xm::EnvelopeFields& f) {
  for (uint32_t i = 0; i < EnvelopeRecord::kPoints; ++i) {
    e.setX(i, h.U16(f.points + 4 * i));
    e.setY(i, h.U8(f.points + 4 * i + 2));  // the low byte of the value
  }
  e.setPointCount(h.U8(f.pointCount));
  e.setSustain(h.U8(f.sustain));
  e.setLoopStart(h.U8(f.loopStart));
  e.setLoopEnd(h.U8(f.loopEnd));
  e.setFlags(h.U8(f.flags));
}

void WriteExtension(const Player& p, const InstrumentExtension& x) {
  using E = InstrumentExtension;
  using H = InstrumentHeader;
  const ByteReader h = StagedBytes(p);
  for (uint32_t j = 0; j < 48; ++j)
    x.SetU8(E::kKeymap + j,
            static_cast<uint8_t>(h.U8(H::kKeymap + 2 * j) + 16 * h.U8(H::kKeymap + 2 * j + 1)));
  WriteEnvelope(h, x.volEnv(), H::kVolumeEnvelope);
  WriteEnvelope(h, x.panEnv(), H::kPanEnvelope);
  x.SetU8(E::kAutoVibratoType, h.U8(H::kAutoVibratoType));
  x.SetU8(E::kAutoVibratoSweep, h.U8(H::kAutoVibratoSweep));
  x.SetU8(E::kAutoVibratoDepth, h.U8(H::kAutoVibratoDepth));
  x.SetU8(E::kAutoVibratoRate, h.U8(H::kAutoVibratoRate));
  x.SetU16(E::kFadeoutRate, h.U16(H::kFadeoutRate));
}

// Relative note r as octave (high nibble, signed) and semitone 0..11.
uint8_t PackRelativeNote(int8_t r) {
  const int octave = r >= 0 ? r / 12 : -((-r + 11) / 12);
  const int semitone = r - octave * 12;
  return static_cast<uint8_t>(octave * 16 + semitone);
}

void WriteSampleRecord(Player& p, const SampleRecord& s, SampleWork& work) {
  pc::Memory& m = p.pc.memory;
  using H = SampleHeader;
  const ByteReader h = StagedBytes(p);
  const uint32_t length = h.U32(H::kLength);
  const uint32_t loopStart = h.U32(H::kLoopStart);
  const uint32_t loopLength = h.U32(H::kLoopLength);
  const uint8_t type = h.U8(H::kType);
  s.setSampleLength(length);
  s.setLoopStart(loopStart);
  s.setDefaultVolume(h.U8(H::kVolume));
  const uint16_t rate = c4RateTable[h.S8(H::kFinetune) + 128];
  s.setC4Rate(rate);
  s.setPeriodScale(core::PeriodScaleFor(rate));
  uint8_t loopMode = type & xm::kLoopTypeBits;
  s.setSampleWidth((type & xm::kSixteenBitData) ? 1 : 0);
  s.setSampleMuted(0);
  s.setSamplePan(h.U8(H::kPan));
  m.Fill(s.base() + SampleRecord::kName, 23, 0);
  for (uint32_t i = 0; i < H::kNameLength; ++i)
    s.SetU8(SampleRecord::kName + i, h.U8(H::kName + i));
  if (loopMode != 0 && loopLength == 0) loopMode = 0;
  s.setRelativeNote(PackRelativeNote(h.S8(H::kRelativeNote)));
  const uint32_t loopEnd = loopStart + loopLength;
  uint32_t playEnd = loopMode != 0 && length >= loopEnd ? loopEnd : length;
  // A loop that starts at or after the play end would send the voice past the sample's
  // bytes into whatever lies behind them: it plays as a sample without loop. Frames count,
  // so a 16-bit loop must start a whole frame before the end.
  const unsigned frameShift = (type & xm::kSixteenBitData) ? 1 : 0;
  if (loopMode != 0 && (loopStart >> frameShift) >= (playEnd >> frameShift)) {
    loopMode = 0;
    playEnd = length;
  }
  s.setLoopMode(loopMode);
  s.setPlayEnd(playEnd);

  work.fileLength = length;
  work.toUpload = s.playEnd();
  // With the placement of the played samples the place comes once the song is read.
  if (p.options.placePlayedSamples != 0) return;
  const card::Placement place = PlaceSampleBanked(p, s);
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

// Sends the first `bytes` file bytes of the decoded piece in the staging buffer up, as far as
// the sample has a place.
void UploadStaged(Player& p, SampleWork& w, uint32_t bytes) {
  const uint32_t fileBytes = std::min(w.toUpload, bytes);
  if (fileBytes == 0) return;
  const uint32_t stored = w.kind == 2 ? fileBytes / 2 : fileBytes;
  if (stored != 0)
    card::UploadSample(p.soundMemory(), w.writeAddress, static_cast<uint16_t>(stored),
                       w.kind == 1 ? 1 : 0, 0);
  w.writeAddress += stored;
  w.toUpload -= fileBytes;
}

// Reads, decodes and uploads one piece of a sample's file data.
void SamplePiece(Player& p, SampleWork& w, uint32_t bytes, uint16_t& accumulator) {
  uint32_t got = 0;
  if (bytes == kPiece) {
    got = ModuleRead(p, kStaging, 0x8000);
    if (!Failed(p)) got += ModuleRead(p, kStaging + 0x8000, 0x8000);
  } else {
    got = ModuleRead(p, kStaging, static_cast<uint16_t>(bytes));
  }
  if (Failed(p)) return;
  DecodeDeltas(p.pc.memory, bytes, w.kind, accumulator);
  if (got < bytes) {
    // What a salvaged cut file does not hold is silence, not the last value held on.
    const uint32_t from = w.kind == 2 ? got / 2 : w.kind == 1 ? got & ~1u : got;
    const uint32_t to = w.kind == 2 ? bytes / 2 : bytes;
    p.pc.memory.Fill(kStagingBuffer + from, to - from, 0);
  }
  UploadStaged(p, w, bytes);
}

// A sample's file data, piece by piece. Past the end of a salvaged cut file nothing more is
// read: the rest of the sample is silence.
void ReadSampleData(Player& p, SampleWork& w) {
  uint16_t accumulator = 0;
  for (uint32_t done = 0; done < w.fileLength && !Failed(p);) {
    if (ModulePastEnd(p)) {
      ModuleSkip(p, w.fileLength - done);
      p.pc.memory.Fill(kStagingBuffer, kPiece, 0);
      while (w.toUpload != 0) UploadStaged(p, w, std::min(w.toUpload, kPiece));
      return;
    }
    const uint32_t bytes = std::min(w.fileLength - done, kPiece);
    SamplePiece(p, w, bytes, accumulator);
    done += bytes;
  }
}

// Without the upload a sample's data is not read, only its last byte, so that the module's
// size and a file cut inside the data come out as with the upload.
void PassOverSampleData(Player& p, uint32_t bytes) {
  if (bytes == 0) return;
  const uint64_t end = uint64_t{ModuleFilePosition(p)} - p.loader.startOffset + bytes;
  ModuleSeek(p, static_cast<uint32_t>(std::min<uint64_t>(end, 0xFFFFFFFFu) - 1));
  ModuleRead(p, kStaging, 1);
}

// A sample whose data waits in the file for the song's placement.
struct WaitingXmSample {
  SampleRecord record;
  uint64_t fileOffset = 0;  // from the module's start
  SampleWork work;          // its address and kind are the record's, once placed
};

// The song's samples placed together, then each that found a place sent up from its data in
// the file (while the instrument block still holds the staging buffer); the reads go on
// from where they stood.
void PlaceAndUploadSamples(Player& p, std::span<const WaitingXmSample> waiting) {
  const uint64_t end = p.loader.position;
  PlaceSongSamples(p, true);
  if (p.loader.noUpload) return;
  for (const WaitingXmSample& w : waiting) {
    if (Failed(p)) return;
    if (w.record.noPlace() != 0) continue;
    SampleWork work = w.work;
    work.writeAddress = w.record.sampleAddress();
    work.kind = w.record.sampleWidth();
    ModuleSeek(p, static_cast<uint32_t>(std::min<uint64_t>(w.fileOffset, 0xFFFFFFFF)));
    ReadSampleData(p, work);
  }
  ModuleSeek(p, static_cast<uint32_t>(std::min<uint64_t>(end, 0xFFFFFFFF)));
}

void ReadInstruments(Player& p) {
  SongModel& song = p.song;
  const bool later = p.options.placePlayedSamples != 0;
  std::vector<WaitingXmSample> waiting;
  pc::Memory& m = p.pc.memory;
  const DosBlock block = TakeLargestBlock(p);
  song.instrumentTable[0] = block.start();
  if (!block.held()) return;
  pc::FarPtr write = block.start();
  const ByteReader h = StagedBytes(p);
  for (uint16_t k = 0; k < song.instrumentCount; ++k) {
    const bool whole = ReadSizedHeader(p);
    if (Failed(p)) return;
    // A cut file that ends in or before this header: an instrument without samples.
    const uint8_t sampleCount = whole ? h.U8(InstrumentHeader::kSampleCount) : 0;
    // The work tables and the keymap's nibbles know 16 samples.
    if (sampleCount > 16) {
      RefuseValue(p, "an XM", "instrument " + std::to_string(k + 1) + "'s sample count",
                  sampleCount, "at most 16");
      return;
    }
    const uint32_t bytes = kInstrumentRecordSize + (sampleCount ? kInstrumentExtensionSize : 0) +
                           sampleCount * kSampleRecordSize;
    if (!RoomBelowStaging(p, block, write, bytes)) return;
    song.instrumentTable[k] = write;
    const InstrumentRecord rec(&m, write.Linear());
    m.Fill(rec.base(), 28, 0);
    for (uint32_t i = 0; whole && i < InstrumentHeader::kNameLength; ++i)
      rec.SetU8(InstrumentRecord::kName + i, h.U8(InstrumentHeader::kName + i));
    rec.SetU8(InstrumentRecord::kHasInstrumentData, 1);
    rec.SetU8(InstrumentRecord::kSampleCount, sampleCount);
    song.instrumentBytes += kInstrumentRecordSize;
    write = (write + kInstrumentRecordSize).Normalised();
    if (sampleCount == 0) continue;

    const uint16_t sampleHeaderSize = h.U16(InstrumentHeader::kSampleHeaderSize);
    WriteExtension(p, InstrumentExtension(&m, write.Linear()));
    song.instrumentBytes += kInstrumentExtensionSize;
    write = (write + kInstrumentExtensionSize).Normalised();

    std::array<SampleWork, 16> work{};
    std::array<SampleRecord, 16> records{};
    for (uint8_t s = 0; s < sampleCount; ++s) {
      ModuleRead(p, kStaging, sampleHeaderSize);
      if (Failed(p)) return;
      records[s] = SampleRecord(&m, write.Linear());
      WriteSampleRecord(p, records[s], work[s]);
      song.instrumentBytes += kSampleRecordSize;
      write = (write + kSampleRecordSize).Normalised();
    }
    for (uint8_t s = 0; s < sampleCount && !Failed(p); ++s) {
      if (later) waiting.push_back({records[s], p.loader.position, work[s]});
      if (p.loader.noUpload || later) {
        PassOverSampleData(p, work[s].fileLength);
      } else {
        ReadSampleData(p, work[s]);
      }
    }
    if (Failed(p)) break;
  }
  if (later && !Failed(p)) PlaceAndUploadSamples(p, waiting);
  ShrinkBlock(p, block, song.instrumentBytes);
}

}  // namespace

ProbeResult ProbeXm(const HeaderBuffer& header, uint32_t held) {
  const ByteReader h(header);
  if (!h.Holds(ModuleHeader::kIdText, "Extended Module:")) return {};
  // The module header, as long as its size field says, and the order table at least.
  const uint64_t size = uint64_t{ModuleHeader::kHeaderSize} + h.U32(ModuleHeader::kHeaderSize);
  const uint32_t orders =
      std::min<uint32_t>(h.U16(ModuleHeader::kSongLength), ModuleHeader::kMaxOrders);
  const auto needed = static_cast<uint32_t>(std::min<uint64_t>(
      std::max<uint64_t>(size, ModuleHeader::kOrders + orders), kHeaderBufferSize));
  const ProbeResult match{.probe = Probe::kMatch, .headerNeeded = needed};
  if (held < needed) return match;  // a cut file
  if (h.U16(ModuleHeader::kVersion) < ModuleHeader::kMinimumVersion)
    return {.probe = Probe::kUnusable, .error = PlayerError::kXmTooOld};
  // More channels, patterns, instruments or orders than the song model holds.
  const struct {
    const char* what;
    uint32_t at, least, most;
    const char* range;
  } counts[] = {{"song length", ModuleHeader::kSongLength, 1, 256, "1 to 256"},
                {"channel count", ModuleHeader::kChannelCount, 1, core::kMaxChannels, "1 to 32"},
                {"pattern count", ModuleHeader::kPatternCount, 0, 256, "at most 256"},
                {"instrument count", ModuleHeader::kInstrumentCount, 0, 128, "at most 128"}};
  for (const auto& c : counts) {
    const uint16_t v = h.U16(c.at);
    if (v < c.least || v > c.most) return OutOfRange("an XM", c.what, v, c.range);
  }
  return match;
}

void LoadXm(Player& p, const FormatPreset& preset) {
  SongModel& song = p.song;
  const ByteReader h = HeaderBytes(p);
  NewSong(p, preset);

  SetSongName(song, p.loader.headerBuffer, ModuleHeader::kSongName, ModuleHeader::kSongNameLength);
  song.songLength = h.U16(ModuleHeader::kSongLength);
  song.restartPosition = h.U16(ModuleHeader::kRestartPosition);
  song.channelCount = h.U16(ModuleHeader::kChannelCount);
  song.patternCount = h.U16(ModuleHeader::kPatternCount);
  song.instrumentCount = h.U16(ModuleHeader::kInstrumentCount);
  song.linearFrequencies = h.U16(ModuleHeader::kFlags) & 1;
  song.initialSpeed = h.U8(ModuleHeader::kDefaultTempo);
  song.initialTempo = h.U8(ModuleHeader::kDefaultBpm);
  uint8_t highest = 0;
  for (uint16_t i = 0; i < song.songLength; ++i) {
    song.orders[i] = h.U8(ModuleHeader::kOrders + i);
    highest = std::max(highest, song.orders[i]);
  }
  song.patternsUsed = static_cast<uint16_t>(highest + 1);

  const uint32_t patterns = ModuleHeader::kHeaderSize + h.U32(ModuleHeader::kHeaderSize);
  SetSalvageFrom(p, patterns);
  ModuleSeek(p, patterns);
  song.channelsUsed = 0;
  ReadPatterns(p);
  if (Failed(p)) return;
  ResetCardForSong(p);
  // Without the upload the instruments are read and their samples placed all the same.
  if (song.instrumentCount != 0) ReadInstruments(p);
  if (Failed(p)) return;
  // The module's bytes end where its last part does, also when no instrument was stored.
  song.moduleSize += ModuleFilePosition(p);
}

}  // namespace player::load
