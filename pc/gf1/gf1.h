#pragma once
// The Gravis UltraSound's GF1 synthesizer: 32 voices playing from 1 MB of its own memory,
// mixed at the card's own output rate and resampled once to the host's.
//
// This is the card's ports and register decode, and what ties its parts together: the voices
// (voice.h), Timer 1 (timer.h), DMA into sound memory (dram_dma.h) and the resampler to the
// host's rate (resampler.h).
//
// Modelled:
// - ports at the base P: Mix Control (bit 1 line out off, bit 3 latches on, bit 6 picks the
//   IRQ latch), IRQ Status, the timer command/data pair, IRQ/DMA Control latches (register
//   control P+0xF nonzero sends P+0xB elsewhere), Voice and Register Select, Data Low/High,
//   DRAM Data;
// - global registers: Active Voices (output rate 617400 / voices, at least 14), DMA Control
//   and Start Address (8-bit and 16-bit channels, MSB inversion, completion IRQ), DRAM I/O
//   Address, Timer Control and Timer 1 Count (80 us units), Sampling Control (stored only),
//   Reset (bit 0 run, bit 1 output on, bit 2 IRQs on), IRQ Source (never a voice IRQ);
// - voice registers: Voice Control (stop, 16-bit, loop, bidirectional, direction), Frequency
//   Control in 1/1024 sample per output frame, Start/End/Current addresses with 9 fraction
//   bits, the 12-bit logarithmic Current Volume, ramps (rate and its 1/8/64/512 divider,
//   start, end, direction, loop, bidirectional), Pan Position 0..15;
// - linear interpolation between a sample and the next byte or word in memory (the guard
//   behind a sample end is heard); 16-bit voices address memory in the card's 16-bit form.
// Simplified:
// - the pan law is linear between the sides; the volume law is 6 dB per exponent step with a
//   linear mantissa; full volume sits 6 dB below the output's full scale;
// - ramps step by their increment over the divider every card frame, instead of by the whole
//   increment every divider-th frame;
// - the card's frames reach the host's rate by linear interpolation, one card frame late when
//   the rates differ (where the card's converter held each frame);
// - a stopped voice is silent (the card would hold its last sample);
// - voice and ramp IRQs are never raised; a DMA runs at the fastest rate whatever bits 3-4
//   say, moves its data when it ends, and never writes past the end of memory;
// - the line from the IRQ latch's code 1 is IRQ 9 (the AT's IRQ 2 wire).
#include <array>
#include <cstdint>

#include "pc/bus/bus.h"
#include "pc/dma/dma.h"
#include "pc/gf1/dram_dma.h"
#include "pc/gf1/registers.h"
#include "pc/gf1/resampler.h"
#include "pc/gf1/timer.h"
#include "pc/gf1/voice.h"
#include "pc/pic/pic.h"
#include "pc/timeline.h"
#include "pc/zeroed.h"

namespace pc {

struct Gf1Config {
  uint16_t basePort = 0x220;
  uint8_t irq = 0;  // what the boot-time initialisation put in the latches; 0: none
  uint8_t dma = 0;
};

class Gf1 : public AudioSource {
 public:
  Gf1(Bus& bus, Pic& pic, Dma& dma, const Timeline& timeline, Gf1Config config);
  ~Gf1() override;

  // Timer 1's next expiry or a DMA transfer's end, whichever comes first.
  NextEvent nextEvent;
  void OnEvent(Time t);

  void Mix(int32_t* stereo, size_t frames, uint64_t firstFrame, uint32_t rate) override;
  // The voices run over the frames without mixing (positions, loops and ramps as mixing
  // leaves them); only the card frames that later host frames read are mixed.
  void Skip(size_t frames, uint64_t firstFrame, uint32_t rate) override;
  // While on, nothing is mixed at all, not even the card frames later host frames read, and a
  // voice runs only when it is read or written (or the voice count changes, the card is reset
  // or the stretch ends): nothing else sees it, and it runs over many card frames at once as
  // over each. The end of such a stretch must be skipped with it off for what is heard after
  // to be exact (Machine::RunUnheard does that).
  void SetUnheard(bool on);
  // The voices the output takes (bit v for voice v): all, as on the card; fewer for a
  // recording of some voices alone, while every voice runs as it does.
  void SetHeardVoices(uint32_t voices) { heardVoices_ = voices; }

  // For tests and status: sound memory, the voices' count and output rate.
  const ZeroedVector<uint8_t>& memory() const { return dram_; }
  uint8_t mixControl() const { return mixControl_; }
  ZeroedVector<uint8_t>& memory() { return dram_; }
  int activeVoices() const { return activeVoices_; }
  uint16_t basePort() const { return base_; }
  int irqLine() const { return irqLine_; }
  int dmaChannel() const { return dmaChannel_; }
  // The widest inner loops up to `widest` that the processor has (by default the widest of
  // all; narrower ones for comparisons): they all give the same frames. Returns the one taken.
  gf1::MixPath UseMixPath(gf1::MixPath widest);

 private:
  // The port handlers, one a port.
  static uint8_t InMixControl(void* card, uint16_t port, Time& wait);
  static void OutMixControl(void* card, uint16_t port, uint8_t value);
  static uint8_t InIrqStatus(void* card, uint16_t port, Time& wait);
  static uint8_t InTimerStatus(void* card, uint16_t port, Time& wait);
  static void OutTimerCommand(void* card, uint16_t port, uint8_t value);
  static void OutTimerData(void* card, uint16_t port, uint8_t value);
  static void OutIrqDmaControl(void* card, uint16_t port, uint8_t value);
  static void OutRegisterControl(void* card, uint16_t port, uint8_t value);
  static uint8_t InVoiceSelect(void* card, uint16_t port, Time& wait);
  static void OutVoiceSelect(void* card, uint16_t port, uint8_t value);
  static uint8_t InRegisterSelect(void* card, uint16_t port, Time& wait);
  static void OutRegisterSelect(void* card, uint16_t port, uint8_t value);
  static uint8_t InDataLow(void* card, uint16_t port, Time& wait);
  static void OutDataLow(void* card, uint16_t port, uint8_t value);
  static void OutDataWord(void* card, uint16_t port, uint16_t value);
  static uint8_t InDataHigh(void* card, uint16_t port, Time& wait);
  static void OutDataHigh(void* card, uint16_t port, uint8_t value);
  static uint8_t InDramData(void* card, uint16_t port, Time& wait);
  static void OutDramData(void* card, uint16_t port, uint8_t value);

  struct Registers;
  uint16_t ReadRegister();
  void WriteRegister(uint16_t value);
  void Reset();
  // The card's IRQ output is the OR of its pending sources, driven only while the latches are
  // on and select a line.
  void UpdateIrqLine() {
    if (irqLine_ < 0) return;
    pic_.SetLine(static_cast<uint8_t>(irqLine_), (reset_ & gf1::kResetIrqEnable) &&
                                                     (timer_.pending() || dma_.pending()) &&
                                                     (mixControl_ & gf1::kMixLatchesOn));
  }
  void Reschedule();
  // Sound up to now, and the card frames begun before now: a change lands in the card frame it
  // happens in. CatchUpVoice: voice i's frames alone, for a change to it only.
  void CatchUp();
  void CatchUpVoice(int i);
  // The card frames begun by now.
  uint64_t BegunNow();
  bool audible() const {
    return (reset_ & gf1::kResetDacEnable) && !(mixControl_ & gf1::kMixLineOutOff);
  }
  // Whether voice i's frames are heard: the output on, the voice among those it takes, the
  // card not unheard.
  bool Heard(int i) const { return !unheard_ && audible() && (heardVoices_ >> i & 1) != 0; }
  // Every voice brought to card frame `frame`, each from where it was mixed to; the frames
  // before `heardFrom` only run (a skip's, which no host frame reads). Unheard, the voices
  // stay where they are.
  void CompleteVoices(uint64_t frame, uint64_t heardFrom = 0);
  // Voice i run n frames on from where it is, heard or not.
  void MixVoice(int i, uint64_t n, bool heard);
  // Unheard: every voice run up to the frames complete (before a change to them all).
  void RunEveryVoice();
  // The resampler's step for the host's rate and the voices' count.
  void Tune(uint32_t rate);

  Bus& bus_;
  Pic& pic_;
  const Timeline& timeline_;
  uint16_t base_;

  ZeroedVector<uint8_t> dram_;
  std::array<gf1::Voice, 32> voices_{};
  // The card frame each voice is mixed to: voices are mixed lazily, each before a change to
  // it, all before a change to them all and before the host takes frames.
  std::array<uint64_t, 32> mixedTo_{};
  Time begunAt_ = kNever;  // BegunNow's last answer, and when
  uint64_t begun_ = 0;
  gf1::Timer timer_;
  gf1::DramDma dma_;
  gf1::CardResampler resampler_;
  gf1::MixPath path_ = gf1::MixPath::kScalar;

  uint8_t mixControl_ = gf1::kMixLineInOff | gf1::kMixLatchesOn;
  uint8_t registerControl_ = 0;
  int irqLine_ = -1;
  int dmaChannel_ = -1;
  uint8_t voiceSelect_ = 0;
  uint8_t registerSelect_ = 0;
  uint8_t dataLow_ = 0;

  int activeVoices_ = 14;
  uint32_t heardVoices_ = ~uint32_t{0};
  bool unheard_ = false;
  uint32_t dramAddress_ = 0;
  uint8_t samplingControl_ = 0;
  uint8_t reset_ = gf1::kResetRun | gf1::kResetDacEnable | gf1::kResetIrqEnable;

  // The host rate and voice count the resampler's step was set for (0: not yet, or reset).
  uint32_t tunedRate_ = 0;
  int tunedVoices_ = 0;
};

}  // namespace pc
