#pragma once
// The Gravis UltraSound's GF1 synthesizer: 32 voices playing from 1 MB of its own memory,
// mixed at the card's own output rate and resampled once to the host's.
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
#include <vector>

#include "pc/bus/bus.h"
#include "pc/dma/dma.h"
#include "pc/gf1/registers.h"
#include "pc/pic/pic.h"
#include "pc/timeline.h"
#include "pc/zeroed.h"

namespace pc {

inline constexpr uint32_t kGf1MemorySize = 0x100000;
// Output rate: 617400 Hz shared by the active voices.
inline constexpr uint32_t kGf1VoiceClock = 617400;
// DMA into sound memory at the fastest rate, in bytes per second.
inline constexpr uint32_t kGf1DmaBytesPerSecond = 650000;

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

  // For tests and status: sound memory, the voices' count and output rate.
  const ZeroedVector<uint8_t>& memory() const { return dram_; }
  uint8_t mixControl() const { return mixControl_; }
  ZeroedVector<uint8_t>& memory() { return dram_; }
  int activeVoices() const { return activeVoices_; }
  uint16_t basePort() const { return base_; }
  int irqLine() const { return irqLine_; }
  int dmaChannel() const { return dmaChannel_; }
  // Eight frames at a time where the processor can (the default); off for comparisons.
  void UseWideMixing(bool on) { hasAvx2_ = on && __builtin_cpu_supports("avx2"); }
  // Voices stepped at the card's rate and resampled (the default), or straight at the host's.
  void UseCardRate(bool on) {
    cardRate_ = on;
    tunedRate_ = 0;
  }

 private:
  struct Voice {
    uint8_t control = gf1::kVoiceStop;
    uint16_t frequency = 0;
    uint32_t start = 0, end = 0;  // address << 9 | fraction
    int64_t pos = 0;              // in 2^-25 samples: address << 25
    uint8_t rampRate = 0, rampStart = 0, rampEnd = 0, volumeControl = gf1::kRampStop;
    uint32_t volume = 0;  // 12-bit volume << 16
    uint8_t pan = 7;
    // Per host frame, kept for the rate they were made for.
    int64_t step = 0;
    uint32_t rampStep = 0;
  };

  void AttachPorts(Bus& bus);
  void Reschedule();
  Time Timer1Expiry() const;
  void SetMixControl(uint8_t value);
  void WriteTimerData(uint8_t value);
  void WriteIrqDmaControl(uint8_t value);
  uint16_t ReadRegister();
  void WriteRegister(uint16_t value);
  void WriteVoiceRegister(Voice& v, uint8_t reg, uint16_t value);
  void Reset();
  void StartDma();
  void FinishDma();
  void UpdateIrqLine();
  void Retune(uint32_t rate);
  void Retune(Voice& v) const;
  void CatchUp();
  void MixCardTo(Time t);
  void MixCard(size_t upTo);
  void Resample(int32_t* stereo, size_t frames);

  template <bool k16Bit, bool kRamp>
  void MixRun(Voice& v, int32_t* out, size_t n, bool audible);
  void MixVoice(Voice& v, int32_t* out, size_t n, bool audible);
  void MixVoices(int32_t* out, size_t n);
  void RampOnly(Voice& v, size_t n);

  Bus& bus_;
  Pic& pic_;
  Dma& dma_;
  const Timeline& timeline_;
  uint16_t base_;

  ZeroedVector<uint8_t> dram_;
  std::array<Voice, 32> voices_{};
  ZeroedVector<uint8_t> dmaBuffer_;

  uint8_t mixControl_ = gf1::kMixLineInOff | gf1::kMixLatchesOn;
  uint8_t registerControl_ = 0;
  int irqLine_ = -1;
  int dmaChannel_ = -1;
  uint8_t voiceSelect_ = 0;
  uint8_t registerSelect_ = 0;
  uint8_t dataLow_ = 0;
  uint8_t adlibCommand_ = 0;

  int activeVoices_ = 14;
  uint8_t dmaControl_ = 0;
  uint16_t dmaStart_ = 0;
  uint32_t dramAddress_ = 0;
  uint8_t timerControl_ = 0;
  uint8_t timer1Count_ = 0;
  uint8_t samplingControl_ = 0;
  uint8_t reset_ = gf1::kResetRun | gf1::kResetDacEnable | gf1::kResetIrqEnable;

  bool timer1Pending_ = false;
  bool timer1Expired_ = false;  // the AdLib-style status flag at P+8
  bool dmaPending_ = false;

  bool timer1Running_ = false;
  Time timer1Start_ = 0;
  uint64_t timer1Next_ = 1;
  Time dmaEnd_ = kNever;

  bool hasAvx2_ = false;  // mixes eight frames at a time
  uint32_t tunedRate_ = 0;
  int tunedVoices_ = 0;

  // The card's own frames, from the oldest the resampler still reads; the host frame next
  // mixed lies at card_[cardPos_ >> 32] plus the fraction, cardStep_ further each frame.
  bool cardRate_ = true;
  std::vector<int32_t> card_;
  size_t cardFrames_ = 2;  // mixed; the first two are the silence before the first frame
  int64_t cardPos_ = 0;
  int64_t cardStep_ = int64_t{1} << 32;
  int cardDelay_ = 0;      // frames the resampler lags, so it reads only frames begun by now
  uint64_t hostNext_ = 0;  // the host frame next mixed
  Time cardCaughtUp_ = kNever;
};

}  // namespace pc
