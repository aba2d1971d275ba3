#pragma once
// Sound memory: the card reset each load performs, the placement of samples in the card's
// 1 MB (four banks of 256 KB), their upload from the staging buffer by programmed I/O or DMA,
// and the guard sample behind every sample's play end.
#include <array>
#include <cstdint>

#include "pc/cpu/cpu.h"
#include "pc/memory/memory.h"
#include "player/card/gus_config.h"
#include "player/card/registers.h"

namespace player::card {

inline constexpr uint32_t kSoundMemorySize = 0x100000;
inline constexpr uint32_t kBankSize = 0x40000;
// Where a sample that gets no place is written to: nothing is, since it lies beyond memory.
inline constexpr uint32_t kNoPlace = kSoundMemorySize;

// frequencyFactor by channel count: 14317456 * 1024 / the card's output rate for that many
// active voices (at least 14).
inline constexpr std::array<uint32_t, 33> kFrequencyFactors = {
    332528, 332528, 332528, 332528, 332528, 332528, 332528, 332528, 332528, 332528, 332528,
    332528, 332528, 332528, 332528, 355935, 379909, 403981, 427537, 451216, 474580, 498793,
    521869, 547183, 570604, 593705, 618756, 640372, 663553, 688475, 711870, 736910, 759819};

// The 8237 ports of one DMA channel.
struct DmaPorts {
  uint8_t address, count, page, status, terminalCountBit, singleMask, mode, clearFlipFlop;
};
inline constexpr std::array<DmaPorts, 8> kDmaPorts = {{
    {0x00, 0x01, 0x87, 0x08, 0x01, 0x0A, 0x0B, 0x0C},
    {0x02, 0x03, 0x83, 0x08, 0x02, 0x0A, 0x0B, 0x0C},
    {0x04, 0x05, 0x81, 0x08, 0x04, 0x0A, 0x0B, 0x0C},
    {0x06, 0x07, 0x82, 0x08, 0x08, 0x0A, 0x0B, 0x0C},
    {0xC0, 0xC2, 0x8F, 0xD0, 0x01, 0xD4, 0xD6, 0xD8},
    {0xC4, 0xC6, 0x8B, 0xD0, 0x02, 0xD4, 0xD6, 0xD8},
    {0xC8, 0xCA, 0x89, 0xD0, 0x04, 0xD4, 0xD6, 0xD8},
    {0xCC, 0xCE, 0x8A, 0xD0, 0x08, 0xD4, 0xD6, 0xD8},
}};

// How many status polls a DMA wait makes before it gives up on a channel that never
// completes. Each poll that finds nothing waits at least a millisecond of emulated time.
inline constexpr int kDmaPollLimit = 2000;

// What the work on sound memory reaches: the card, the PC's memory (the staging buffer at
// 0x90000 is the source of every upload) and interrupt flag, the card's configuration (a DMA
// channel that never completes is given up in it), and the load's own state: whether the DMA
// warm-up has run since the last reset, whether a channel failed, and the banks' use.
struct SoundMemory {
  Card card;
  pc::Memory& memory;
  pc::Cpu& cpu;
  GusConfig& config;
  uint8_t& dmaPrimed;
  uint8_t& dmaFailed;
  std::array<uint32_t, 4>& bankUsed;
};

// Resets the card for a song of `channelsUsed` channels (at least 14 voices active), each
// voice silent at `silentVolume` plus 0x4E20; returns the frequency factor of that voice count.
uint32_t ResetCard(const SoundMemory& s, uint16_t channelsUsed, uint16_t silentVolume);

struct Placement {
  uint32_t writeAddress = kNoPlace;  // where the sample goes, and its bytes are uploaded
  bool placed = false;
  bool narrowed = false;  // a 16-bit sample to be kept as 8-bit: its lengths halved
};
// Places a sample of `playEnd` bytes (and its guard) right behind the ones before it (MOD,
// S3M). One that runs past the end of sound memory has no place, at the address it would
// have had.
Placement AllocateLinear(const SoundMemory& s, uint32_t playEnd);
// Places a sample in the first bank it fits (XM); an 8-bit one too large for what is left of
// a bank runs on into the empty banks after it. A 16-bit one (`width` 1) that fits no bank is
// narrowed: kept as 8-bit, its play end halved. One that fits nowhere has no place: its
// address lies just beyond sound memory (uploads there are not sent, no guard is written).
Placement AllocateBanked(const SoundMemory& s, uint32_t playEnd, uint8_t width);

// Copies the first `count` bytes of the staging buffer (0 means 65536) to sound memory at
// `address`. Bytes that would lie beyond sound memory are not sent. Returns false when a DMA
// channel did not complete: the rest then went by programmed I/O, and `dmaFailed` is set.
bool UploadSample(const SoundMemory& s, uint32_t address, uint16_t count, uint8_t is16Bit,
                  uint8_t convertSign);

// The guard behind a placed sample's play end: its loop start's sample, or for one that does
// not loop (or loops both ways, 16-bit) its last; `width` as the sample record's.
void WriteLoopGuard(const Card& card, uint32_t address, uint32_t playEnd, uint32_t loopStart,
                    uint8_t loopMode, uint8_t width);

}  // namespace player::card
