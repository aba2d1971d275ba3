#pragma once
// Songs whose samples do not all fit in the card's 1 MB of sound memory: the first sample
// of each is never played and the rest are; in the file's order the first goes up and the
// last played one finds no room, while the played ones alone fit.
#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct CrowdedSong {
  std::string format;
  std::vector<uint8_t> file;
  std::string name;  // a file name of its format
  uint16_t samples;  // one an instrument
  uint32_t length;   // bytes of every sample
};

// The byte at `i` of sample `k` of these songs (signed).
int8_t CrowdedByte(size_t i, int k);

CrowdedSong CrowdedMod();  // 9 samples of 131070 bytes: the first eight fill 1 MB
CrowdedSong CrowdedS3m();  // 17 samples of 64000 bytes: the first sixteen fill 1 MB
CrowdedSong CrowdedXm();   // 5 samples of 240000 bytes: one in each bank, the fifth in none

}  // namespace test
