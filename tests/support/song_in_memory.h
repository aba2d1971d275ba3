#pragma once
// A song laid straight into the player's song model and emulated memory, without a file or a
// loader: packed patterns, instrument records with their extension and one sample each. For
// tests of row processing, effects and envelopes, which start playback on it and step the
// sequencer tick by tick.
#include <algorithm>
#include <utility>
#include <vector>

#include "player/control/playback.h"
#include "player/load/records.h"
#include "player/player.h"
#include "tests/support/fake_gf1.h"
#include "tests/support/player_harness.h"

namespace test {

struct Cell {
  uint8_t channel = 0;
  uint8_t note = 0xFF;        // octave * 16 + semitone, 0xFE key-off
  uint8_t instrument = 0xFF;  // 0-based
  uint8_t effect = 0x7F;
  uint8_t param = 0;
  uint8_t volume = 0xFF;
};
using Row = std::vector<Cell>;
using Pattern = std::vector<Row>;

struct EnvelopeLayout {
  uint8_t flags = 0;  // 1 on, 2 sustain, 4 loop
  std::vector<std::pair<uint16_t, uint8_t>> points;
  uint8_t sustain = 0, loopStart = 0, loopEnd = 0;
};

struct InstrumentLayout {
  bool instrumentData = false;  // an XM instrument: envelopes, auto-vibrato, fade-out
  uint8_t defaultVolume = 64;
  uint32_t periodScale = 0x1000;
  uint8_t relativeNote = 0;
  uint32_t sampleAddress = 0x100;
  uint32_t playEnd = 0x1000;
  uint32_t loopStart = 0;
  uint8_t loopMode = 0;
  uint8_t sampleWidth = 0;
  uint8_t samplePan = 128;
  EnvelopeLayout volumeEnvelope, panEnvelope;
  uint8_t autoVibratoType = 0, autoVibratoSweep = 0, autoVibratoDepth = 0, autoVibratoRate = 0;
  uint16_t fadeoutRate = 0;
};

struct SongLayout {
  uint16_t channels = 4;
  uint8_t speed = 6, tempo = 125, globalVolume = 64;
  uint8_t linear = 0, fastVolumeSlides = 0, offsetPastEndStops = 1, tempoRateMode = 0;
  uint16_t restartPosition = 0;
  std::vector<Pattern> patterns;
  std::vector<uint8_t> orders;  // defaults to one order per pattern
  std::vector<InstrumentLayout> instruments;
};

inline constexpr uint32_t kSongInstruments = 0x20000;
inline constexpr uint32_t kSongPatterns = 0x40000;

// Writes the song into memory and the song model.
inline void InstallSong(player::Player& p, const SongLayout& layout) {
  using namespace player::load;
  using namespace player::core;
  pc::Memory& m = p.pc.memory;
  SongModel& song = p.song;
  song.format = Format::kXm;
  song.channelsUsed = song.channelCount = layout.channels;
  song.initialSpeed = layout.speed;
  song.initialTempo = layout.tempo;
  song.initialGlobalVolume = layout.globalVolume;
  song.linearFrequencies = layout.linear;
  song.fastVolumeSlides = layout.fastVolumeSlides;
  song.offsetPastEndStops = layout.offsetPastEndStops;
  song.tempoRateMode = layout.tempoRateMode;
  song.restartPosition = layout.restartPosition;
  song.channelPan.fill(0x28);  // centre, an explicit pan code
  p.seq.frequencyFactor = 332528;

  uint32_t a = kSongPatterns;
  song.patternCount = static_cast<uint16_t>(layout.patterns.size());
  for (size_t i = 0; i < layout.patterns.size(); ++i) {
    song.patternTable[i] = pc::FarPtr::FromLinear(a);
    song.patternLastRow[i] = static_cast<uint8_t>(layout.patterns[i].size() - 1);
    for (const Row& row : layout.patterns[i]) {
      for (const Cell& c : row) {
        const bool noteOrInstrument = c.note != 0xFF || c.instrument != 0xFF;
        const bool effect = c.effect != 0x7F || c.param != 0;
        const bool volume = c.volume != 0xFF;
        m.Write8(a++, static_cast<uint8_t>(c.channel | (noteOrInstrument ? 0x20 : 0) |
                                           (effect ? 0x40 : 0) | (volume ? 0x80 : 0)));
        if (noteOrInstrument) {
          m.Write8(a++, c.note);
          m.Write8(a++, c.instrument);
        }
        if (effect) {
          m.Write8(a++, static_cast<uint8_t>(c.effect | (c.param != 0 ? 0x80 : 0)));
          if (c.param != 0) m.Write8(a++, c.param);
        }
        if (volume) m.Write8(a++, c.volume);
      }
      m.Write8(a++, 0);
    }
  }
  std::vector<uint8_t> orders = layout.orders;
  if (orders.empty())
    for (size_t i = 0; i < std::max<size_t>(layout.patterns.size(), 1); ++i)
      orders.push_back(static_cast<uint8_t>(i));
  song.songLength = static_cast<uint16_t>(orders.size());
  for (size_t i = 0; i < orders.size(); ++i) song.orders[i] = orders[i];

  a = kSongInstruments;
  song.instrumentCount = static_cast<uint16_t>(layout.instruments.size());
  for (size_t i = 0; i < layout.instruments.size(); ++i) {
    const InstrumentLayout& s = layout.instruments[i];
    song.instrumentTable[i] = pc::FarPtr::FromLinear(a);
    const InstrumentRecord r(&m, a);
    r.SetU8(InstrumentRecord::kHasInstrumentData, s.instrumentData ? 1 : 0);
    r.SetU8(InstrumentRecord::kSampleCount, 1);
    a += kInstrumentRecordSize;
    if (s.instrumentData) {
      const InstrumentExtension e(&m, a);
      using E = InstrumentExtension;
      for (uint32_t k = 0; k < kInstrumentExtensionSize; ++k) e.SetU8(k, 0);  // map: sample 0
      const auto envelope = [](const EnvelopeLayout& env, const EnvelopeRecord& r) {
        r.setFlags(env.flags);
        r.setPointCount(static_cast<uint8_t>(env.points.size()));
        for (uint32_t k = 0; k < env.points.size() && k < EnvelopeRecord::kPoints; ++k) {
          r.setX(k, env.points[k].first);
          r.setY(k, env.points[k].second);
        }
        r.setSustain(env.sustain);
        r.setLoopStart(env.loopStart);
        r.setLoopEnd(env.loopEnd);
      };
      envelope(s.volumeEnvelope, e.volEnv());
      envelope(s.panEnvelope, e.panEnv());
      e.SetU8(E::kAutoVibratoType, s.autoVibratoType);
      e.SetU8(E::kAutoVibratoSweep, s.autoVibratoSweep);
      e.SetU8(E::kAutoVibratoDepth, s.autoVibratoDepth);
      e.SetU8(E::kAutoVibratoRate, s.autoVibratoRate);
      e.SetU16(E::kFadeoutRate, s.fadeoutRate);
      a += kInstrumentExtensionSize;
    }
    const SampleRecord sample(&m, a);
    sample.setSampleAddress(s.sampleAddress);
    sample.setPlayEnd(s.playEnd);
    sample.setSampleLength(s.playEnd);
    sample.setLoopStart(s.loopStart);
    sample.setDefaultVolume(s.defaultVolume);
    sample.setPeriodScale(s.periodScale);
    sample.setLoopMode(s.loopMode);
    sample.setSampleWidth(s.sampleWidth);
    sample.setSamplePan(s.samplePan);
    sample.setRelativeNote(s.relativeNote);
    a += kSampleRecordSize;
  }
}

// Playback of an installed song on the card's timer, one tick at a time.
class SongPlayer {
 public:
  explicit SongPlayer(const SongLayout& layout) {
    player.gus.irq = 7;
    InstallSong(player, layout);
    player::control::StartPlayback(player, 255, 36, 1);
  }

  // Runs interrupts up to and including the next tick; false if none came within a second.
  bool Tick() {
    for (int i = 0; i < 1250; ++i) {
      player.sequencerInterrupt.Run();
      if (player.seq.subTickCounter == 0) return true;
    }
    return false;
  }
  // Runs on to the start stage after the last tick, so the card has what that tick computed.
  void FinishTick() {
    while (player.seq.subTickCounter < 5) player.sequencerInterrupt.Run();
  }

  PlayerHarness harness;
  player::Player& player = harness.player;
  FakeGf1Ports card{harness.machine->bus, 0x220};
};

}  // namespace test
