// Files made to keep a loader reading: counts at their largest, parapointers that all name
// the same place, samples that claim gigabytes, data cut short. Each load ends with its code
// after a bounded number of reads, counted at the DOS file services.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "player/control/entry_points.h"
#include "player/control/runtime_control.h"
#include "player/load/song_model.h"
#include "player/load/xm_format.h"
#include "tests/support/song_fixture.h"

namespace player::load {
namespace {

using core::PlayerError;
using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, static_cast<uint16_t>(v));
  Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}
void PutText(Bytes& b, size_t at, const std::string& s) {
  if (b.size() < at + s.size()) b.resize(at + s.size());
  std::copy(s.begin(), s.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

// An XM header of one order, four channels and the counts given; patterns follow at 336.
Bytes XmHeader(uint16_t patterns, uint16_t instruments) {
  using H = xm::ModuleHeader;
  Bytes b(336, 0);
  PutText(b, H::kIdText, "Extended Module: ");
  Put16(b, H::kVersion, 0x0104);
  Put32(b, H::kHeaderSize, 276);
  Put16(b, H::kSongLength, 1);
  Put16(b, H::kChannelCount, 4);
  Put16(b, H::kPatternCount, patterns);
  Put16(b, H::kInstrumentCount, instruments);
  b[H::kDefaultTempo] = 6;
  b[H::kDefaultBpm] = 125;
  return b;
}

void AddXmPattern(Bytes& b, uint16_t packedSize) {
  const size_t at = b.size();
  Put32(b, at, 9);
  Put16(b, at + xm::PatternHeader::kRows, 64);
  Put16(b, at + xm::PatternHeader::kPackedSize, packedSize);
}

// An instrument of 16 samples whose headers are `headerSize` bytes, each claiming `length`.
void AddXmInstrument(Bytes& b, uint16_t headerSize, uint32_t length) {
  const size_t at = b.size();
  b.resize(at + 263, 0);
  Put32(b, at, 263);
  b[at + xm::InstrumentHeader::kSampleCount] = 16;
  Put32(b, at + xm::InstrumentHeader::kSampleHeaderSize, headerSize);
  if (headerSize > 40) return;  // the headers are cut off: the file ends here
  for (int s = 0; s < 16; ++s) {
    const size_t h = b.size();
    b.resize(h + headerSize, 0);
    Put32(b, h + xm::SampleHeader::kLength, length);
  }
}

// 256 patterns, each claiming 64 KB of events; the first one's are cut short.
Bytes XmPatternsCut() {
  Bytes b = XmHeader(256, 0);
  AddXmPattern(b, 0xFFFF);
  b.resize(b.size() + 2000, 0x80);
  return b;
}

// 128 instruments of 16 samples of 4 GB each; the data ends after 1000 bytes.
Bytes XmGigabyteSamples() {
  Bytes b = XmHeader(1, 128);
  AddXmPattern(b, 0);
  AddXmInstrument(b, 40, 0xFFFFFFFF);
  b.resize(b.size() + 1000, 1);
  return b;
}

// Sample headers of 64 KB each, cut off at the first.
Bytes XmHugeSampleHeaders() {
  Bytes b = XmHeader(1, 128);
  AddXmPattern(b, 0);
  AddXmInstrument(b, 0xFFFF, 0);
  b.resize(b.size() + 2000, 0);
  return b;
}

// An S3M header with the tables of `orders` orders (all 0), 128 instruments and 256
// patterns, whose parapointers all name `instrument` and `pattern`.
Bytes S3mHeader(uint16_t orders, uint16_t instruments, uint16_t patterns, uint16_t instrument,
                uint16_t pattern) {
  Bytes b(0x60, 0);
  b[0x1C] = 0x1A;
  b[0x1D] = 16;
  Put16(b, 0x20, orders);
  Put16(b, 0x22, instruments);
  Put16(b, 0x24, patterns);
  Put16(b, 0x28, 0x1320);
  Put16(b, 0x2A, 2);
  PutText(b, 0x2C, "SCRM");
  b[0x30] = 64, b[0x31] = 6, b[0x32] = 125, b[0x33] = 0xB0;
  for (int c = 0; c < 32; ++c) b[0x40 + c] = c < 4 ? static_cast<uint8_t>(c) : 0xFF;
  b.resize(0x60 + orders, 0);
  for (int k = 0; k < instruments; ++k) Put16(b, b.size(), instrument);
  for (int j = 0; j < patterns; ++j) Put16(b, b.size(), pattern);
  return b;
}

void PutS3mSample(Bytes& b, size_t at, uint16_t dataParagraph, uint16_t length, uint8_t flags) {
  if (b.size() < at + 0x50) b.resize(at + 0x50, 0);
  b[at] = 1;
  Put16(b, at + 0x0E, dataParagraph);
  Put16(b, at + 0x10, length);
  b[at + 0x1C] = 64;
  b[at + 0x1F] = flags;
  Put16(b, at + 0x20, 8363);
  PutText(b, at + 0x4C, "SCRS");
}

// Every instrument and every pattern at the same place: each is read once, and no more.
Bytes S3mSharedParapointers() {
  Bytes b = S3mHeader(256, 128, 256, 0x50, 0x60);
  PutS3mSample(b, 0x500, 0x70, 1000, 0);
  b.resize(0x600, 0);
  Put16(b, 0x600, 10);  // 10 bytes of events: a note on channel 0, then empty rows
  const Bytes events = {0x20, 0x40, 0x01, 0x00, 0, 0, 0, 0, 0, 0};
  b.insert(b.end(), events.begin(), events.end());
  b.resize(0x700 + 1000, 0x40);
  return b;
}

// 128 samples of 64K 16-bit frames each (128 KB), whose data lies beyond the file's end.
Bytes S3mSamplesBeyondTheEnd() {
  Bytes b = S3mHeader(2, 128, 0, 0x50, 0);
  b[0x60] = 0xFF;
  PutS3mSample(b, 0x500, 0x1000, 0xFFFF, 4);
  b.resize(0x600, 0);
  return b;
}

// 31 samples of 128 KB, none of whose bytes are in the file.
Bytes ModSamplesCut() {
  Bytes b(1084 + 1024, 0);
  for (int k = 0; k < 31; ++k) Put16(b, 20 + k * 30 + 22, 0xFFFF);  // big-endian all the same
  b[950] = 1;
  PutText(b, 1080, "M.K.");
  return b;
}

// 128 patterns of 32 channels (1 MB), none of them in the file.
Bytes ModPatternsCut() {
  Bytes b(1084, 0);
  b[950] = 128;
  for (int i = 0; i < 128; ++i) b[952 + i] = static_cast<uint8_t>(i);
  PutText(b, 1080, "32CH");
  b.resize(1084 + 100, 0);
  return b;
}

struct Case {
  const char* name;
  std::function<Bytes()> file;
  PlayerError result;
  // The reads that the load needs at most: 9 for the 1084-byte header (the front end reads
  // it through the 128-byte transfer area), then those of the format.
  uint64_t reads;
  // The same with the salvage option, which keeps a file cut after its first pattern and
  // reads nothing past its end.
  PlayerError salvaged;
  uint64_t salvageReads;
};

TEST(BoundedLoad, CraftedFilesEndAfterFewReads) {
  const Case cases[] = {
      // A pattern header of two reads, its events: cut.
      {"XmPatternsCut", XmPatternsCut, PlayerError::kReadError, 9 + 3, PlayerError::kLoaded, 9 + 3},
      // A pattern header, an instrument header of two reads, 16 sample headers, the first
      // half of the first piece: cut.
      {"XmGigabyteSamples", XmGigabyteSamples, PlayerError::kReadError, 9 + 2 + 2 + 16 + 1,
       PlayerError::kLoaded, 9 + 2 + 2 + 16 + 1},
      {"XmHugeSampleHeaders", XmHugeSampleHeaders, PlayerError::kReadError, 9 + 2 + 2 + 1,
       PlayerError::kLoaded, 9 + 2 + 2 + 1},
      // The S3M header, its tables (8 reads through the transfer area), 128 instrument
      // headers, 256 length words and patterns, 128 samples.
      {"S3mSharedParapointers", S3mSharedParapointers, PlayerError::kLoaded,
       9 + 1 + 8 + 128 + 2 * 256 + 128, PlayerError::kLoaded, 9 + 1 + 8 + 128 + 2 * 256 + 128},
      // The header, 3 reads of tables, 128 instrument headers, the first sample's first half.
      // It has no pattern, so nothing to salvage.
      {"S3mSamplesBeyondTheEnd", S3mSamplesBeyondTheEnd, PlayerError::kReadError,
       9 + 1 + 3 + 128 + 1, PlayerError::kReadError, 9 + 1 + 3 + 128 + 1},
      // The first sample's first half; salvaged, the pattern too.
      {"ModSamplesCut", ModSamplesCut, PlayerError::kReadError, 9 + 1, PlayerError::kLoaded,
       9 + 1 + 1},
      // The first group of seven patterns (without the upload, the last sample byte first).
      {"ModPatternsCut", ModPatternsCut, PlayerError::kReadError, 9 + 1, PlayerError::kLoaded,
       9 + 2},
  };
  for (const Case& c : cases) {
    for (const bool upload : {true, false}) {
      for (const bool salvage : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (upload ? "" : " without upload") +
                     (salvage ? " salvaged" : ""));
        test::SongFixture f;
        control::SetSalvage(f.p(), salvage ? 1 : 0);
        f.disk.Write("SONG.BIN", c.file());
        const uint64_t readsBefore = f.machine().dos.fileTally().reads;
        const PlayerError e = upload ? control::LoadModule(f.p(), "SONG.BIN", 0, 0)
                                     : control::LoadModuleNoUpload(f.p(), "SONG.BIN", 0, 0);
        const uint64_t reads = f.machine().dos.fileTally().reads - readsBefore;
        EXPECT_EQ(e, salvage ? c.salvaged : c.result);
        EXPECT_LE(reads, salvage ? c.salvageReads : c.reads);
        EXPECT_GE(reads, 9u);  // the header, always
        control::ShutdownPlayer(f.p());
      }
    }
  }
}

}  // namespace
}  // namespace player::load
