#include "player/load/front_end.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/machine/machine.h"
#include "player/core/packed_row.h"
#include "player/load/blocks.h"
#include "player/load/mod_loader.h"
#include "player/load/pack_row.h"
#include "player/player.h"
#include "tests/support/temp_disk.h"

namespace player::load {
namespace {

using core::PlayerError;
using Bytes = std::vector<uint8_t>;

// A made-up format behind the XM signature, so that the front end is tested alone. After the
// 1084-byte header: `body` bytes of data, read into the staging buffer. Header byte 20..21:
// rows to pack (each with an event on channel 5), taken from the largest block after an
// instrument block of one record.
constexpr size_t kBodyLength = 16, kRows = 20;

void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

Bytes TestModule(uint16_t body, uint16_t rows) {
  Bytes b(kHeaderBufferSize + body, 0);
  const std::string sig = "Extended Module:";
  std::copy(sig.begin(), sig.end(), b.begin());
  Put16(b, kBodyLength, body);
  Put16(b, kRows, rows);
  for (size_t i = 0; i < body; ++i) b[kHeaderBufferSize + i] = static_cast<uint8_t>(i * 7);
  return b;
}

Bytes Cut(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

uint16_t HeaderWord(const Player& p, size_t at) {
  return static_cast<uint16_t>(p.loader.headerBuffer[at] | (p.loader.headerBuffer[at + 1] << 8));
}

void LoadTestFormat(Player& p, const FormatPreset&) {
  const DosBlock instruments = TakeLargestBlock(p);
  if (!instruments.held()) return;
  p.song.instrumentTable[0] = instruments.start();
  p.pc.memory.Fill(instruments.start().Linear(), 31, 0);
  ShrinkBlock(p, instruments, 31);

  ModuleSeek(p, kHeaderBufferSize);
  ModuleRead(p, pc::FarPtr{kStagingSegment, 0}, HeaderWord(p, kBodyLength));

  const DosBlock patterns = TakeLargestBlock(p);
  if (!patterns.held()) return;
  p.song.patternBlock = patterns.segment;
  p.loader.patternWrite = patterns.start();
  const uint16_t rows = HeaderWord(p, kRows);
  for (uint16_t r = 0; r < rows; ++r) {
    if (!RoomBelowStaging(p, patterns, p.loader.patternWrite, core::kMaxPackedRow)) return;
    // A full event on every channel: the largest row there is.
    for (auto& e : p.rowBuffer) e = {0x40, 0, 0x0F, 0x06, 0x20};
    PackRow(p);
  }
  ShrinkBlock(p, patterns, p.song.patternBytes);
  p.song.moduleSize += ModuleFilePosition(p);
}

// The loader of a MOD signature, recording the channel count it was given.
void LoadCountingChannels(Player& p, const FormatPreset&) {
  p.song.initialSpeed = 99;
}

// The made-up format has an XM's signature, and its header is the whole 1084 bytes.
ProbeResult ProbeTestFormat(const HeaderBuffer& header, uint32_t) {
  if (!ByteReader(header).Holds(0, "Extended Module:")) return {};
  return {.probe = Probe::kMatch, .headerNeeded = kHeaderBufferSize};
}

constexpr FormatPreset kTestPreset{};
const LoaderEntry kTestLoaders[] = {
    {Format::kMod, "test MOD", ProbeMod, LoadCountingChannels, &kTestPreset},
    {Format::kXm, "test XM", ProbeTestFormat, LoadTestFormat, &kTestPreset},
};

class FrontEnd : public ::testing::Test {
 protected:
  FrontEnd() : machine(Config()), player(machine.facade()) { disk.Write("PROBE", "x"); }
  pc::MachineConfig Config() {
    pc::MachineConfig c;
    c.diskRoot = disk.root().string();
    return c;
  }
  PlayerError Load(const std::string& path, uint32_t offset = 0) {
    player.loader.startOffset = offset;
    return DetectAndLoad(player, path, kTestLoaders);
  }
  // The handle the next open gets: 5 while no file is left open.
  uint32_t NextHandle() {
    const auto r = machine.dos.Open("PROBE", 0);
    machine.dos.Close(static_cast<uint16_t>(r.value));
    return r.value;
  }
  uint16_t LargestFree() { return machine.dos.Allocate(0xFFFF).largest; }

  test::TempDisk disk;
  pc::Machine machine;
  Player player;
};

TEST_F(FrontEnd, ResultsFilesAndBlocks) {
  const uint16_t freeAtStart = LargestFree();
  disk.Write("GOOD.XM", TestModule(100, 3));
  disk.Write("SHORT.XM", Cut(TestModule(100, 3), kHeaderBufferSize + 50));
  disk.Write("TINY.XM", Cut(TestModule(0, 3), 600));  // shorter than a header
  disk.Write("PLAIN.TXT", Bytes(2000, 'a'));
  disk.Write("HUGE.XM", TestModule(0, 0xFFFF));  // rows that cannot fit below 0x9000
  disk.MakeFolder("FOLDER");

  struct Case {
    const char* path;
    PlayerError result;
    bool blocksHeld;
    uint32_t moduleSize;
  };
  const Case cases[] = {
      {"good.xm", PlayerError::kLoaded, true, kHeaderBufferSize + 100},
      {"SHORT.XM", PlayerError::kReadError, true, 0},  // kept until ShutdownPlayer
      {"TINY.XM", PlayerError::kReadError, false, 0},  // its loader never runs
      {"PLAIN.TXT", PlayerError::kUnknownFormat, false, 0},
      {"HUGE.XM", PlayerError::kNotEnoughMemory, false, 0},
      {"MISSING.XM", PlayerError::kCannotOpen, false, 0},
      {"FOLDER", PlayerError::kCannotOpen, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    player.song.moduleSize = 12345;
    EXPECT_EQ(Load(c.path), c.result);
    EXPECT_EQ(NextHandle(), pc::kFirstFileHandle);  // the file is closed
    EXPECT_EQ(player.song.moduleSize, c.moduleSize);
    EXPECT_EQ(player.song.patternBlock != 0, c.blocksHeld);
    EXPECT_EQ(!player.song.instrumentTable[0].IsNull(), c.blocksHeld);
    EXPECT_EQ(LargestFree() == freeAtStart, !c.blocksHeld);
    ReleaseSongBlocks(player);
    EXPECT_EQ(LargestFree(), freeAtStart);
  }
}

TEST_F(FrontEnd, AFileThatCannotBeReadIsAReadError) {
  // Reading this process's memory at address 0 fails with an input/output error.
  std::error_code ec;
  std::filesystem::create_symlink("/proc/self/mem", disk.root() / "MEM.XM", ec);
  if (ec) GTEST_SKIP() << "no symbolic link: " << ec.message();
  EXPECT_EQ(Load("MEM.XM"), PlayerError::kReadError);
  EXPECT_EQ(player.loader.readFault, 1);
  EXPECT_EQ(NextHandle(), pc::kFirstFileHandle);
  disk.Write("SHORT.XM", Cut(TestModule(100, 3), kHeaderBufferSize + 50));
  EXPECT_EQ(Load("SHORT.XM"), PlayerError::kReadError);
  EXPECT_EQ(player.loader.readFault, 0);  // only cut
  ReleaseSongBlocks(player);
}

TEST_F(FrontEnd, GoodLoadShrinksItsBlocks) {
  disk.Write("GOOD.XM", TestModule(100, 3));
  ASSERT_EQ(Load("GOOD.XM"), PlayerError::kLoaded);
  EXPECT_EQ(player.song.format, Format::kXm);
  EXPECT_EQ(player.song.patternBytes, 3 * core::kMaxPackedRow);
  EXPECT_EQ(player.song.channelsUsed, 32);
  // Instruments: 31 bytes in 2 paragraphs; the pattern block right after it, then free memory.
  const uint16_t instruments = player.song.instrumentTable[0].segment;
  EXPECT_EQ(player.song.patternBlock, instruments + 2 + 1);
  const auto next = machine.dos.Allocate(1);
  EXPECT_EQ(next.segment, player.song.patternBlock + (3 * core::kMaxPackedRow + 15) / 16 + 1);
}

TEST_F(FrontEnd, ModuleInsideALargerFile) {
  Bytes file(5000, 0xAA);
  const Bytes module = TestModule(300, 2);
  file.insert(file.end(), module.begin(), module.end());
  file.insert(file.end(), 3000, 0xBB);
  disk.Write("PACK.DAT", file);
  ASSERT_EQ(Load("PACK.DAT", 5000), PlayerError::kLoaded);
  EXPECT_EQ(player.song.moduleSize, module.size());
  for (size_t i = 0; i < 300; ++i)
    ASSERT_EQ(machine.memory.Read8(kStagingBuffer + static_cast<uint32_t>(i)),
              module[kHeaderBufferSize + i]);
}

TEST_F(FrontEnd, ModSignaturesComeFirstAndGiveTheChannelCount) {
  struct Case {
    const char* signature;
    PlayerError result;
    uint16_t channels;
  };
  const Case cases[] = {
      {"M.K.", PlayerError::kLoaded, 4},        {"M!K!", PlayerError::kLoaded, 4},
      {"FLT4", PlayerError::kLoaded, 4},        {"OCTA", PlayerError::kLoaded, 8},
      {"6CHN", PlayerError::kLoaded, 6},        {"10CH", PlayerError::kLoaded, 10},
      {"32CH", PlayerError::kLoaded, 32},       {"0CHN", PlayerError::kUnknownFormat, 0},
      {"33CH", PlayerError::kUnknownFormat, 0}, {"xyCH", PlayerError::kUnknownFormat, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signature);
    Bytes file = TestModule(0, 1);  // also an XM signature: the MOD one wins
    std::copy_n(c.signature, 4, file.begin() + 1080);
    disk.Write("SONG.MOD", file);
    player.song = {};
    EXPECT_EQ(Load("SONG.MOD"), c.result);
    EXPECT_EQ(player.song.channelCount, c.channels);
    EXPECT_EQ(player.song.initialSpeed == 99, c.result == PlayerError::kLoaded);
    EXPECT_EQ(NextHandle(), pc::kFirstFileHandle);
  }
}

TEST_F(FrontEnd, NoRegisteredLoaderIsAnUnknownFormat) {
  disk.Write("GOOD.XM", TestModule(100, 3));
  player.loader.startOffset = 0;
  const std::span<const LoaderEntry> none;
  EXPECT_EQ(DetectAndLoad(player, "GOOD.XM", none), PlayerError::kUnknownFormat);
  EXPECT_EQ(NextHandle(), pc::kFirstFileHandle);
}

TEST_F(FrontEnd, ArenaEndingBeforeTheStagingBufferGivesNotEnoughMemory) {
  // Free memory only in a block that ends well below 0x9000.
  const uint16_t all = LargestFree();
  const auto low = machine.dos.Allocate(0x800);
  const auto rest = machine.dos.Allocate(static_cast<uint16_t>(all - 0x800 - 1));
  ASSERT_TRUE(low.ok() && rest.ok());
  machine.dos.Free(low.segment);
  disk.Write("MANY.XM", TestModule(0, 1000));  // 193 KB of rows
  EXPECT_EQ(Load("MANY.XM"), PlayerError::kNotEnoughMemory);
  EXPECT_EQ(player.song.patternBlock, 0);
  EXPECT_TRUE(player.song.instrumentTable[0].IsNull());
  EXPECT_EQ(LargestFree(), 0x800);  // both blocks given back
  // Nothing was written past the block.
  EXPECT_LE(player.loader.patternWrite.Linear(), (static_cast<uint32_t>(low.segment) + 0x800) << 4);
  // And no memory at all: the first allocation already fails.
  const auto last = machine.dos.Allocate(0x800);
  ASSERT_TRUE(last.ok());
  EXPECT_EQ(Load("MANY.XM"), PlayerError::kNotEnoughMemory);
  EXPECT_EQ(NextHandle(), pc::kFirstFileHandle);
}

}  // namespace
}  // namespace player::load
