#pragma once
// A sample's bytes on their way from the module file to sound memory for the loaders that
// place samples one behind the other (MOD, S3M): read into the staging buffer in pieces of at
// most 64 KB, so a sample longer than the buffer still goes up whole.
#include <cstdint>

namespace player {
struct Player;
}

namespace player::load {

// The largest piece the staging buffer holds.
inline constexpr uint32_t kStagingPiece = 0x10000;

struct SampleData {
  uint32_t fileBytes = 0;     // bytes the sample takes in the file, from the current position
  uint32_t address = 0;       // sound-memory address of its first byte
  uint32_t bytesToSend = 0;   // bytes of 8-bit data that go up (the play end)
  uint8_t bytesPerFrame = 1;  // 2: 16-bit little-endian words, of which the high bytes go up
  uint8_t convertSign = 0;    // 1: unsigned data, made signed on the way
};

// Reads the sample's file bytes at the current position and uploads the first `bytesToSend`
// bytes of 8-bit data. Stops at the first failed read: what follows would be stale.
void ReadAndUploadSample(Player& p, const SampleData& s);

}  // namespace player::load
