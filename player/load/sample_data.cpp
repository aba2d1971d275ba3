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
    card::UploadSample(p, s.address + sent, static_cast<uint16_t>(n), 0, s.convertSign);
    sent += n;
  }
}

}  // namespace player::load
