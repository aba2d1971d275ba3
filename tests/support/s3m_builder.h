#pragma once
// Small S3M files written in memory from a compact description, for loader and song-flow
// tests. Values are the file's own: file channels, notes as octave * 16 + semitone (0xFE note
// cut), instruments from 1, volumes 0..64, command letters from 1 (A) and info bytes; sample
// data as its bytes in the file.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct S3mEvent {
  uint8_t row = 0;
  uint8_t channel = 0;  // file channel
  uint8_t note = 0xFF;
  uint8_t instrument = 0;
  uint8_t volume = 0xFF;  // 0xFF: none
  uint8_t command = 0;    // 'A' - '@' ...; 0 with info 0: none
  uint8_t info = 0;
};

// The command byte of a letter.
constexpr uint8_t S3mCommand(char letter) {
  return static_cast<uint8_t>(letter - '@');
}

struct S3mPattern {
  std::vector<S3mEvent> events{};
  bool noPointer = false;  // parapointer 0
  int lengthWord = -1;     // written instead of the data's length when >= 0 (zeros pad it)
};

struct S3mSample {
  uint8_t type = 1;  // 1 a sample; 0 empty, 2 and up AdLib
  std::string name{};
  std::vector<uint8_t> data{};  // as stored in the file
  int length = -1;              // frames; data.size() / bytes per frame unless set
  uint32_t loopBegin = 0, loopEnd = 0;
  uint8_t volume = 64;
  uint8_t flags = 0;  // 1 loop, 2 stereo, 4 16-bit
  uint32_t c2Speed = 8363;
};

struct S3mModule {
  std::string name = "fixture";
  std::vector<uint8_t> orders = {0, 0xFF};  // as stored, markers and all
  // Left, right, left, right, the rest off.
  std::array<uint8_t, 32> channelSettings = [] {
    std::array<uint8_t, 32> c{};
    c.fill(0xFF);
    c[0] = 0, c[1] = 8, c[2] = 1, c[3] = 9;
    return c;
  }();
  uint16_t flags = 0, createdWith = 0x1320, fileFormat = 2;
  uint8_t globalVolume = 64, speed = 6, tempo = 125;
  uint8_t masterVolume = 0xB0;  // bit 7: stereo
  bool panTable = false;        // the default pan flag 0xFC and the table after the pointers
  std::array<uint8_t, 32> pans{};
  std::vector<S3mPattern> patterns{};
  std::vector<S3mSample> instruments{};
  uint32_t gapBeforeInstruments = 0;  // bytes before the instrument headers
  // Written instead of the real counts when >= 0 (the tables still hold the real ones).
  int instrumentCountWord = -1, patternCountWord = -1;
  // Files shorter than the front end's 1084 header bytes are padded with zeros to that
  // length, as most real modules are longer, unless this is false.
  bool padded = true;
};

std::vector<uint8_t> BuildS3m(const S3mModule& module);

}  // namespace test
