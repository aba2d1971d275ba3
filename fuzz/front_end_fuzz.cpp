// The loader front end on any bytes, in every format, with little DOS memory: whatever the file
// holds, the load ends with a code after a bounded number of reads, the file closed, no block
// held unless the code says so, every block below the staging buffer and every placed sample
// inside sound memory, over no other, with its loop inside the sample.
//
// Input: an option byte, a room byte, then the file.
//   options bit 0  the load without upload
//           bit 1  upload by DMA (card on DMA 1)
//           bit 2  the file runs on with 64 MB of zeros (without upload only: nothing reads them)
//           bits 3-4  where the module starts in the file: 0, 1, 1084 or beyond its end
//           bit 5  room counts all free DOS memory (room x 64 bytes) instead of the room below
//                  the staging buffer (room x 256 bytes; 0: no limit)
//           bit 6  the salvage option: a cut file loads with what it holds
//           bit 7  the placement of the played samples
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "pc/machine/machine.h"
#include "player/card/sample_memory.h"
#include "player/control/entry_points.h"
#include "player/control/runtime_control.h"
#include "player/load/blocks.h"
#include "player/load/records.h"

namespace {

using player::control::PlayerError;

constexpr uint32_t kStartOffsets[4] = {0, 1, 1084, 0xFFFFFC00u};
constexpr uint64_t kHoles = 64ull << 20;

// Says which check failed, then stops as a finding.
void Check(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "front_end_fuzz: the check on line %d failed\n", line);
  std::abort();
}
#define CHECK(condition) Check((condition), __LINE__)

// Takes DOS memory away so that what the loader gets is `room`: below the staging buffer, or
// in all.
void LeaveRoom(pc::Dos& dos, uint8_t room, bool all) {
  if (room == 0 && !all) return;
  const auto probe = dos.Allocate(0xFFFF);
  if (probe.largest == 0) return;
  const auto block = dos.Allocate(probe.largest);
  if (!block.ok()) return;
  const uint16_t first = block.segment;
  dos.Free(first);
  int32_t filler;
  if (all) {
    filler = room == 0 ? probe.largest : probe.largest - room * 4 - 1;
  } else {
    // The free block behind the filler starts at its MCB plus one paragraph.
    filler = player::load::kStagingSegment - room * 16 - 1 - first;
  }
  if (filler > 0) CHECK(dos.Allocate(static_cast<uint16_t>(filler)).ok());
}

void CheckSong(const player::Player& p, const pc::Memory& m) {
  const player::load::SongModel& song = p.song;
  CHECK(song.channelsUsed <= 32 && song.songLength <= 256 && song.instrumentCount <= 128);
  const uint32_t patterns = static_cast<uint32_t>(song.patternBlock) << 4;
  CHECK(patterns + song.patternBytes <= player::load::kStagingBuffer);
  for (const pc::FarPtr& row : song.patternTable)
    CHECK(row.IsNull() ||
          (row.Linear() >= patterns && row.Linear() <= patterns + song.patternBytes));
  std::vector<std::pair<uint32_t, uint32_t>> placed;  // each placed sample's bytes and guard
  const uint32_t instruments = song.instrumentTable[0].Linear();
  CHECK(instruments + song.instrumentBytes <= player::load::kStagingBuffer);
  for (uint16_t k = 0; k < song.instrumentCount; ++k) {
    const uint32_t at = song.instrumentTable[k].Linear();
    if (song.instrumentTable[k].IsNull()) continue;
    CHECK(at >= instruments && at < instruments + song.instrumentBytes);
    const player::load::InstrumentRecord rec(const_cast<pc::Memory*>(&m), at);
    const uint8_t samples = rec.sampleCount();
    CHECK(samples <= 16);
    uint32_t s = at + player::load::kInstrumentRecordSize +
                 (rec.hasInstrumentData() && samples ? player::load::kInstrumentExtensionSize : 0);
    for (uint8_t i = 0; i < samples; ++i, s += player::load::kSampleRecordSize) {
      CHECK(s + player::load::kSampleRecordSize <= instruments + song.instrumentBytes);
      const player::load::SampleRecord r(const_cast<pc::Memory*>(&m), s);
      if (r.noPlace()) continue;
      CHECK(uint64_t{r.sampleAddress()} + r.playEnd() <= player::card::kSoundMemorySize);
      // A loop starts a frame or more before the play end, or the voice runs on past the
      // sample's bytes.
      const unsigned frameShift = r.sampleWidth() == 1 ? 1 : 0;
      if (r.loopMode() != 0) CHECK((r.loopStart() >> frameShift) < (r.playEnd() >> frameShift));
      // The card plays a 16-bit sample inside one bank.
      if (r.sampleWidth() == 1 && r.playEnd() != 0)
        CHECK(r.sampleAddress() / player::card::kBankSize ==
              (r.sampleAddress() + r.playEnd() - 1) / player::card::kBankSize);
      placed.emplace_back(r.sampleAddress(), r.sampleAddress() + r.playEnd() + 1);
    }
  }
  std::sort(placed.begin(), placed.end());
  for (size_t i = 1; i < placed.size(); ++i) CHECK(placed[i - 1].second <= placed[i].first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static test::TempDisk disk;
  fuzz::Options options(data, size);
  const uint8_t flags = options.Take();
  const uint8_t room = options.Take();
  const std::span<const uint8_t> file = options.Rest();
  const bool noUpload = flags & 1, dma = flags & 2;
  fuzz::WriteModule(disk, "FUZZ.MOD", file, noUpload && (flags & 4) ? kHoles : 0);

  pc::MachineConfig config;
  config.diskRoot = disk.root().string();
  if (dma) config.gusDma = 1;
  pc::Machine machine(config);
  player::Player p(machine.facade());
  if (dma) player::control::SetGusDma(p, 1);
  player::control::SetSalvage(p, (flags & 0x40) ? 1 : 0);
  const bool played = flags & 0x80;
  player::control::SetPlacePlayedSamples(p, played ? 1 : 0);
  LeaveRoom(machine.dos, room, flags & 0x20);
  const uint16_t freeAtStart = machine.dos.Allocate(0xFFFF).largest;
  const uint64_t readsAtStart = machine.dos.fileTally().reads;

  const uint32_t offset = kStartOffsets[(flags >> 3) & 3];
  const auto e = noUpload ? player::control::LoadModuleNoUpload(p, "FUZZ.MOD", offset, dma)
                          : player::control::LoadModule(p, "FUZZ.MOD", offset, dma);
  // No loader asks for more reads than the largest song the model holds: the header (9), three
  // for each of 256 XM patterns, two for each of 128 instruments, two for each of their 2048
  // sample headers and the start of their data, and beyond that the file's bytes in halves of
  // 32 KB; the placement of the played samples reads each sample's last byte first. A read
  // that failed ends the load; past the end of a salvaged file nothing is read.
  const uint64_t reads = machine.dos.fileTally().reads - readsAtStart;
  CHECK(reads <= 9 + 3 * 256 + 2 * 128 + (played ? 3 : 2) * 2048 + 2 * (file.size() / 0x8000 + 1));

  // The file is closed: the next open gets the first file handle.
  const auto probe = machine.dos.Open("FUZZ.MOD", 0);
  CHECK(probe.ok() && probe.value == pc::kFirstFileHandle);
  machine.dos.Close(static_cast<uint16_t>(probe.value));
  const bool keeps = e == PlayerError::kLoaded || e == PlayerError::kReadError;
  if (!keeps) CHECK(p.song.patternBlock == 0 && p.song.instrumentTable[0].IsNull());
  if (e == PlayerError::kLoaded) CheckSong(p, machine.memory);
  player::control::ShutdownPlayer(p);
  CHECK(machine.dos.Allocate(0xFFFF).largest == freeAtStart);
  return 0;
}
