#include "player/load/sample_data.h"

#include <algorithm>
#include <array>
#include <vector>

#include "pc/dos/dos.h"
#include "player/card/played_placement.h"
#include "player/card/sample_memory.h"
#include "player/core/pitch.h"
#include "player/load/blocks.h"
#include "player/load/front_end.h"
#include "player/load/played_samples.h"
#include "player/player.h"

namespace player::load {

namespace {

const pc::FarPtr kStaging{kStagingSegment, 0};

// One read counts at most 65535 bytes: a full piece goes in two halves. Returns the bytes
// the file held.
uint32_t ReadPiece(Player& p, uint32_t bytes) {
  if (bytes != kStagingPiece) return ModuleRead(p, kStaging, static_cast<uint16_t>(bytes));
  const uint32_t first = ModuleRead(p, kStaging, 0x8000);
  return p.loader.error == 0 ? first + ModuleRead(p, kStaging + 0x8000, 0x8000) : first;
}

// The high byte of each word, packed at the buffer's start: 8-bit data of the same frames.
void KeepHighBytes(pc::Memory& m, uint32_t frames) {
  uint8_t* data = m.data() + kStagingBuffer;
  for (uint32_t i = 0; i < frames; ++i) data[i] = data[2 * i + 1];
}

// f(instrument, sample, record) for every sample of the song's instruments, in their order.
template <typename F>
void ForEachSample(Player& p, F f) {
  pc::Memory* memory = &p.pc.memory;
  const SongModel& song = p.song;
  for (uint16_t k = 0; k < song.instrumentCount && k < song.instrumentTable.size(); ++k) {
    const InstrumentRecord inst(memory, song.instrumentTable[k].Linear());
    const uint8_t samples = inst.sampleCount();
    if (samples == 0) continue;
    uint32_t at = inst.base() + kInstrumentRecordSize;
    if (inst.hasInstrumentData()) at += kInstrumentExtensionSize;
    for (uint8_t s = 0; s < samples; ++s, at += kSampleRecordSize)
      f(k, s, SampleRecord(memory, at));
  }
}

}  // namespace

void ResetCardForSong(Player& p) {
  const uint32_t factor = card::ResetCard(p.soundMemory(), p.song.channelsUsed, p.volumeCurve[0]);
  // A MOD's periods count the clock the host chose.
  p.seq.frequencyFactor = p.song.format == Format::kMod
                              ? core::ClockedFrequencyFactor(factor, p.options.modClock)
                              : factor;
}

void TakePlace(const SampleRecord& sample, const card::Placement& place) {
  if (place.narrowed) {
    sample.setSampleWidth(2);
    sample.setSampleLength(sample.sampleLength() >> 1);
    sample.setPlayEnd(sample.playEnd() >> 1);
    sample.setLoopStart(sample.loopStart() >> 1);
  }
  sample.setSampleAddress(place.writeAddress);
  sample.setNoPlace(place.placed ? 0 : 1);
}

void PlaceSampleLinear(Player& p, const SampleRecord& sample) {
  TakePlace(sample, card::AllocateLinear(p.soundMemory(), sample.playEnd()));
}

card::Placement PlaceSampleBanked(Player& p, const SampleRecord& sample) {
  const card::Placement place =
      card::AllocateBanked(p.soundMemory(), sample.playEnd(), sample.sampleWidth());
  TakePlace(sample, place);
  return place;
}

void PlaceSongSamples(Player& p, bool banked) {
  const PlayedSet played = PlayedSamples(p.song, p.pc.memory);
  std::vector<SampleRecord> records;
  std::vector<card::SampleToPlace> wanted;
  ForEachSample(p, [&](uint16_t k, uint8_t s, const SampleRecord& r) {
    records.push_back(r);
    wanted.push_back({r.playEnd(), r.sampleWidth(), played.test(k * kSamplesPerInstrument + s)});
  });
  // The format's own placement first, on counters of its own.
  const card::SoundMemory memory = p.soundMemory();
  std::array<uint32_t, 4> used{};
  const card::SoundMemory trial{memory.card,      memory.memory,    memory.cpu, memory.config,
                                memory.dmaPrimed, memory.dmaFailed, used};
  std::vector<card::Placement> places;
  bool everyPlayedOne = true;
  for (const card::SampleToPlace& w : wanted) {
    places.push_back(banked ? card::AllocateBanked(trial, w.playEnd, w.width)
                            : card::AllocateLinear(trial, w.playEnd));
    everyPlayedOne = everyPlayedOne && (places.back().placed || !w.played);
  }
  if (everyPlayedOne) {
    p.song.bankUsed = used;
  } else {
    places = card::PlacePlayedSamples(wanted, memory.config.useDma != 0, p.song.bankUsed);
  }
  for (size_t i = 0; i < records.size(); ++i) TakePlace(records[i], places[i]);
}

void WriteLoopGuards(Player& p) {
  ForEachSample(p, [&](uint16_t, uint8_t, const SampleRecord& r) {
    card::WriteLoopGuard(p.card(), r.sampleAddress(), r.playEnd(), r.loopStart(), r.loopMode(),
                         r.sampleWidth());
  });
}

void ReadAndUploadSample(Player& p, const SampleData& s) {
  uint32_t remaining = s.fileBytes, sent = 0;
  while (remaining != 0 && p.loader.error == 0) {
    const uint32_t piece = std::min(remaining, kStagingPiece);
    const uint32_t got = ReadPiece(p, piece);
    remaining -= piece;
    if (p.loader.error != 0) return;
    // Bytes the file did not hold (a salvaged cut file) are silence, which for unsigned data
    // is 0x80 in every byte.
    if (got < piece && s.convertSign) p.pc.memory.Fill(kStagingBuffer + got, piece - got, 0x80);
    const uint32_t frames = piece / s.bytesPerFrame;
    if (s.bytesPerFrame == 2) KeepHighBytes(p.pc.memory, frames);
    const uint32_t n = std::min(frames, s.bytesToSend - sent);
    if (n == 0) continue;
    // A count of 0 is a full 64 KB.
    card::UploadSample(p.soundMemory(), s.address + sent, static_cast<uint16_t>(n), 0,
                       s.convertSign);
    sent += n;
  }
}

void PlaceAndUploadSamples(Player& p, std::span<const WaitingSample> samples) {
  PlaceSongSamples(p, false);
  if (p.loader.noUpload) return;
  const uint64_t end = p.loader.position;
  const DosBlock staging = TakeLargestBlock(p);
  for (const WaitingSample& w : samples) {
    if (p.loader.error != 0) break;
    if (w.record.noPlace() != 0) continue;
    SampleData data = w.data;
    data.address = w.record.sampleAddress();
    data.bytesToSend = w.record.playEnd();
    ModuleSeek(p, w.fileOffset);
    ReadAndUploadSample(p, data);
  }
  if (staging.held()) p.pc.dos.Free(staging.segment);
  ModuleSeek(p, static_cast<uint32_t>(std::min<uint64_t>(end, 0xFFFFFFFF)));
}

}  // namespace player::load
