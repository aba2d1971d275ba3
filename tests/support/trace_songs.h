#pragma once
// The small songs whose tick traces are kept in tests/traces/: each format, every family of
// effects (pitch, volume and pan, song flow, envelopes), both frequency tables of XM, a song of
// more than 14 channels and one run on the interval timer. Built in code, so the songs live
// beside the traces that show how they play.
#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct TraceSong {
  std::string name;  // the trace is tests/traces/<name>.trace
  std::string file;  // the module's file name, its extension its format's
  std::vector<uint8_t> bytes;
  bool pit = false;  // driven by the interval timer instead of the card's timer
};

std::vector<TraceSong> TraceSongs();

}  // namespace test
