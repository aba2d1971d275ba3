#pragma once
// Small MOD files written in memory from a compact description, for loader and song-flow
// tests. Values are the file's own: Amiga periods, sample numbers from 1, the command nibble
// and parameter; lengths and loop points in words.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct ModCell {
  uint8_t row = 0;
  uint8_t channel = 0;
  uint16_t period = 0;  // 12 bits
  uint8_t sample = 0;   // 8 bits: the high nibble shares the period's byte
  uint8_t command = 0;
  uint8_t param = 0;
};

struct ModPattern {
  std::vector<ModCell> cells{};
};

struct ModSample {
  std::string name{};
  std::vector<int8_t> data{};  // the length is data.size() / 2 words unless `words` is set
  int lengthWords = -1;        // stored length when >= 0, whatever `data` holds
  uint8_t finetune = 0;        // the nibble as stored
  uint8_t volume = 64;
  uint16_t loopStartWords = 0, loopLengthWords = 1;
};

struct ModModule {
  std::string name = "fixture";
  std::string signature = "M.K.";
  uint16_t channels = 4;  // cells per row in the file
  int songLength = -1;    // orders.size() unless set
  uint8_t restart = 0x7F;
  std::vector<uint8_t> orders = {0};  // up to 128; the rest are 0
  // Stored patterns: at least 1 + the highest order entry (missing ones are empty).
  std::vector<ModPattern> patterns{};
  std::vector<ModSample> samples{};  // up to 31; the rest are empty
};

std::vector<uint8_t> BuildMod(const ModModule& module);

// The period of a note name "C-4" (428), from octave 3 to 6 as the player counts them.
uint16_t ModPeriod(const std::string& name);

}  // namespace test
