#pragma once
// Small XM files written in memory from a compact description, for loader, sequencer and
// effect tests. Values are the file's own: notes 1..96 (97 key off), instruments from 1,
// volume bytes as stored (0x10 + volume, or a volume-column command), effect type and
// parameter as FastTracker writes them.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct XmEvent {
  uint8_t row = 0;
  uint8_t channel = 0;
  uint8_t note = 0;
  uint8_t instrument = 0;
  uint8_t volume = 0;
  uint8_t type = 0;
  uint8_t param = 0;
};

struct XmPattern {
  uint16_t rows = 64;
  std::vector<XmEvent> events{};
  // Plain events (5 bytes each) instead of packed ones.
  bool plain = false;
  // A pattern without events is stored with packed data size 0 unless this is set.
  bool storeEmptyRows = false;
};

struct XmEnvelope {
  std::vector<std::pair<uint16_t, uint16_t>> points{};  // (position in ticks, value 0..64)
  uint8_t type = 0;                                     // 1 on, 2 sustain, 4 loop
  uint8_t sustain = 0, loopStart = 0, loopEnd = 0;
};

struct XmSample {
  std::string name{};
  std::vector<int16_t> data{};  // 8-bit samples use the low byte's range -128..127
  bool sixteenBit = false;
  uint32_t loopStart = 0, loopLength = 0;  // in bytes, as the file holds them
  uint8_t loopType = 0;                    // 0 none, 1 forward, 2 ping-pong
  uint8_t volume = 64;
  int8_t finetune = 0;
  uint8_t pan = 128;
  int8_t relativeNote = 0;
};

struct XmInstrument {
  std::string name{};
  std::vector<XmSample> samples{};
  std::array<uint8_t, 96> keymap{};  // sample number per note
  XmEnvelope volumeEnvelope{}, panEnvelope{};
  uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
  uint16_t fadeout = 0;
};

struct XmModule {
  std::string name = "fixture";
  uint16_t version = 0x0104;
  uint16_t channels = 4;
  uint16_t restartPosition = 0;
  bool linearFrequencies = true;
  uint16_t speed = 6, tempo = 125;
  std::vector<uint8_t> orders = {0};
  std::vector<XmPattern> patterns{};
  std::vector<XmInstrument> instruments{};
  // Files shorter than the front end's 1084 header bytes are padded with zeros to that
  // length, as most real modules are longer, unless this is false.
  bool padded = true;
};

std::vector<uint8_t> BuildXm(const XmModule& module);

// "C-4" -> 49, "C#5" -> 62; "===" or "off" -> 97.
uint8_t XmNote(const std::string& name);
// The stored volume byte for a plain volume 0..64.
constexpr uint8_t XmVolume(uint8_t v) {
  return static_cast<uint8_t>(0x10 + v);
}

// One cycle-exact sine of `period` samples repeated to `length`, at `amplitude`.
std::vector<int16_t> SineWave(size_t length, double period, int amplitude);

}  // namespace test
