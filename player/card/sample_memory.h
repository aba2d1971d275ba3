#pragma once
// Sound memory: the card reset each load performs, the placement of samples in the card's
// 1 MB (four banks of 256 KB), their upload from the staging buffer by programmed I/O or DMA,
// and the guard sample behind every sample's play end.
#include <array>
#include <cstdint>

#include "player/load/records.h"
namespace player {
struct Player;
}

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

void ResetCard(Player& p);

// Places the sample right behind the ones before it (MOD, S3M). One that runs past the end of
// sound memory has no place.
void AllocateLinear(Player& p, load::SampleRecord sample);

struct Placement {
  uint32_t writeAddress = kNoPlace;  // where the loader uploads the sample's bytes
  bool placed = false;
};
// Places the sample in the first bank it fits (XM); an 8-bit one too large for what is left of
// a bank runs on into the empty banks after it. A 16-bit sample that fits no bank becomes
// kind 2 (sampleWidth 2, lengths halved). A sample that fits nowhere gets no place: its
// address and write address lie just beyond sound memory (uploads there are not sent, no
// guard is written) and its record says it has no place.
Placement AllocateBanked(Player& p, load::SampleRecord sample);

// Copies the first `count` bytes of the staging buffer (0 means 65536) to sound memory at
// `address`. Bytes that would lie beyond sound memory are not sent. Returns false when a DMA
// channel did not complete: the rest then went by programmed I/O, and `dmaFailed` is set.
bool UploadSample(Player& p, uint32_t address, uint16_t count, uint8_t is16Bit,
                  uint8_t convertSign);

void WriteLoopGuards(Player& p);

}  // namespace player::card
