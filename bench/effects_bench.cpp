// The effects' and envelopes' share of the sequencer: 32 channels, every one running an
// effect with a later-tick step and an instrument with looping volume and pan envelopes and
// a fading-in auto-vibrato. The card's ports answer without a synthesizer behind them, so
// the figure is the sequencer's work alone.
#include <benchmark/benchmark.h>

#include "player/fx/effect_code.h"
#include "tests/support/song_in_memory.h"

namespace {

using player::fx::Code;
using player::fx::EffectCode;

test::SongLayout EffectfulSong(uint16_t channels) {
  test::SongLayout layout;
  layout.channels = channels;
  test::InstrumentLayout instrument;
  instrument.instrumentData = true;
  instrument.volumeEnvelope = {1 | 4, {{0, 0}, {4, 64}, {8, 32}, {20, 50}}, 0, 1, 3};
  instrument.panEnvelope = {1 | 4, {{0, 32}, {40, 0}, {80, 64}}, 0, 0, 2};
  instrument.autoVibratoDepth = 8;
  instrument.autoVibratoRate = 20;
  instrument.autoVibratoSweep = 10;
  layout.instruments.push_back(instrument);
  constexpr EffectCode kEffects[] = {
      EffectCode::kVibratoVolSlide, EffectCode::kArpeggio,  EffectCode::kTonePortaVolSlide,
      EffectCode::kTremolo,         EffectCode::kRetrigger, EffectCode::kTremor,
      EffectCode::kPortaUp,         EffectCode::kPanSlide,
  };
  test::Pattern pattern(64);
  for (int r = 0; r < 64; ++r)
    for (int c = 0; c < channels; ++c) {
      const bool note = r % 8 == 0;
      pattern[r].push_back({static_cast<uint8_t>(c),
                            static_cast<uint8_t>(note ? 0x30 + (c + r / 8) % 12 : 0xFF),
                            static_cast<uint8_t>(note ? 0 : 0xFF), Code(kEffects[(r + c) % 8]),
                            0x23, static_cast<uint8_t>(r % 4 == 2 ? 0xA4 : 0xFF)});
    }
  layout.patterns = {pattern, pattern};
  return layout;
}

void SequencerWithEffects(benchmark::State& state) {
  test::SongPlayer s(EffectfulSong(static_cast<uint16_t>(state.range(0))));
  for (auto _ : state) s.player.sequencerInterrupt.Run();
  // The card's timer interrupts 1250 times a second of music.
  state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(state.iterations()) / 1250,
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(SequencerWithEffects)->Arg(4)->Arg(32);

}  // namespace
