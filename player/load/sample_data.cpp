#include "player/load/sample_data.h"

#include <algorithm>

#include "player/card/sample_memory.h"
#include "player/load/front_end.h"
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

}  // namespace

void ResetCardForSong(Player& p) {
  p.seq.frequencyFactor = card::ResetCard(p.soundMemory(), p.song.channelsUsed, p.volumeCurve[0]);
}

void PlaceSampleLinear(Player& p, const SampleRecord& sample) {
  const card::Placement place = card::AllocateLinear(p.soundMemory(), sample.playEnd());
  sample.setSampleAddress(place.writeAddress);
  sample.setNoPlace(place.placed ? 0 : 1);
}

card::Placement PlaceSampleBanked(Player& p, const SampleRecord& sample) {
  const uint8_t width = sample.sampleWidth();
  const card::Placement place = card::AllocateBanked(p.soundMemory(), sample.playEnd(), width);
  if (place.narrowed) {
    sample.setSampleWidth(2);
    sample.setSampleLength(sample.sampleLength() >> 1);
    sample.setPlayEnd(sample.playEnd() >> 1);
    sample.setLoopStart(sample.loopStart() >> 1);
  }
  sample.setSampleAddress(place.writeAddress);
  // A 16-bit sample placed whole keeps the record's mark as it stood.
  if (width != 1 || place.narrowed) sample.setNoPlace(place.placed ? 0 : 1);
  return place;
}

void WriteLoopGuards(Player& p) {
  pc::Memory* memory = &p.pc.memory;
  const SongModel& song = p.song;
  for (uint16_t k = 0; k < song.instrumentCount && k < song.instrumentTable.size(); ++k) {
    const InstrumentRecord inst(memory, song.instrumentTable[k].Linear());
    const uint8_t samples = inst.sampleCount();
    if (samples == 0) continue;
    uint32_t at = inst.base() + kInstrumentRecordSize;
    if (inst.hasInstrumentData()) at += kInstrumentExtensionSize;
    for (uint8_t s = 0; s < samples; ++s, at += kSampleRecordSize) {
      const SampleRecord r(memory, at);
      card::WriteLoopGuard(p.card(), r.sampleAddress(), r.playEnd(), r.loopStart(), r.loopMode(),
                           r.sampleWidth());
    }
  }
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

}  // namespace player::load
