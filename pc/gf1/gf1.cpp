#include "pc/gf1/gf1.h"

#include <algorithm>
#include <utility>

namespace pc {

using namespace gf1;

namespace {

int IrqFromLatch(uint8_t code) {
  constexpr int kLines[8] = {-1, 9, 5, 3, 7, 11, 12, 15};
  return kLines[code & 7];
}
int DmaFromLatch(uint8_t code) {
  constexpr int kChannels[8] = {-1, 1, 3, 5, 6, 7, -1, -1};
  return kChannels[code & 7];
}

Gf1& Card(void* card) {
  return *static_cast<Gf1*>(card);
}

uint8_t None(void*, uint16_t, Time&) {
  return 0xFF;
}
void Ignore(void*, uint16_t, uint8_t) {}

}  // namespace

Gf1::Gf1(Bus& bus, Pic& pic, Dma& dma, const Timeline& timeline, Gf1Config config)
    : bus_(bus),
      pic_(pic),
      timeline_(timeline),
      base_(config.basePort),
      dram_(kGf1MemorySize),
      dma_(dma) {
  UseMixPath(MixPath::kAvx512);
  mixedTo_.fill(resampler_.complete());
  // Each port its own handler, so an access goes straight to what it does; the ports of the
  // two ranges that do nothing still belong to the card.
  bus.Attach(base_, static_cast<uint16_t>(base_ + kRegisterControl), {this, None, Ignore, {}});
  bus.Attach(static_cast<uint16_t>(base_ + 0x100), static_cast<uint16_t>(base_ + kDramData),
             {this, None, Ignore, {}});
  const auto at = [&](uint16_t offset, PortHandler::In8Fn in, PortHandler::Out8Fn out,
                      PortHandler::Out16Fn out16 = nullptr) {
    const auto port = static_cast<uint16_t>(base_ + offset);
    bus.Attach(port, port, {this, in, out, out16});
  };
  at(kMixControl, InMixControl, OutMixControl);
  at(kIrqStatus, InIrqStatus, Ignore);
  at(kTimerCommand, InTimerStatus, OutTimerCommand);
  at(kTimerData, None, OutTimerData);
  at(kIrqDmaControl, None, OutIrqDmaControl);
  at(kRegisterControl, None, OutRegisterControl);
  at(kVoiceSelect, InVoiceSelect, OutVoiceSelect);
  at(kRegisterSelect, InRegisterSelect, OutRegisterSelect);
  at(kDataLow, InDataLow, OutDataLow, OutDataWord);
  at(kDataHigh, InDataHigh, OutDataHigh);
  at(kDramData, InDramData, OutDramData);
  // The latches as the boot-time initialisation leaves them.
  for (uint8_t code = 1; code < 8; ++code) {
    if (IrqFromLatch(code) == config.irq || (config.irq == 2 && code == 1))
      irqLine_ = IrqFromLatch(code);
    if (DmaFromLatch(code) == config.dma && config.dma != 0) dmaChannel_ = DmaFromLatch(code);
  }
}

Gf1::~Gf1() {
  bus_.Detach(this);
}

MixPath Gf1::UseMixPath(MixPath widest) {
  path_ = MixPath::kScalar;
  if (widest >= MixPath::kAvx2 && __builtin_cpu_supports("avx2")) path_ = MixPath::kAvx2;
  if (widest >= MixPath::kAvx512 && __builtin_cpu_supports("avx512f") &&
      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi"))
    path_ = MixPath::kAvx512;
  resampler_.UseAvx2(path_ != MixPath::kScalar);
  return path_;
}

uint8_t Gf1::InMixControl(void* card, uint16_t, Time&) {
  return Card(card).mixControl_;
}

void Gf1::OutMixControl(void* card, uint16_t, uint8_t value) {
  Gf1& c = Card(card);
  c.CatchUp();  // line out on or off
  c.mixControl_ = value;
  c.UpdateIrqLine();
}

uint8_t Gf1::InIrqStatus(void* card, uint16_t, Time&) {
  const Gf1& c = Card(card);
  return static_cast<uint8_t>((c.timer_.pending() ? kIrqStatusTimer1 : 0) |
                              (c.dma_.pending() ? kIrqStatusDmaTc : 0));
}

uint8_t Gf1::InTimerStatus(void* card, uint16_t, Time&) {
  return Card(card).timer_.ReadStatus();
}

void Gf1::OutTimerCommand(void* card, uint16_t, uint8_t value) {
  Card(card).timer_.WriteCommand(value);
}

void Gf1::OutTimerData(void* card, uint16_t, uint8_t value) {
  Gf1& c = Card(card);
  c.timer_.WriteData(value, c.timeline_.now);
  c.Reschedule();
}

void Gf1::OutIrqDmaControl(void* card, uint16_t, uint8_t value) {
  Gf1& c = Card(card);
  if (c.registerControl_ != 0) return;  // another board register, not modelled
  if (c.mixControl_ & kMixSelectIrqLatch) {
    // A new wire: the old one falls, the next request is a new edge on this one.
    if (c.irqLine_ >= 0) c.pic_.SetLine(static_cast<uint8_t>(c.irqLine_), false);
    c.irqLine_ = IrqFromLatch(value);
    c.UpdateIrqLine();
  } else {
    c.dmaChannel_ = DmaFromLatch(value);
  }
}

void Gf1::OutRegisterControl(void* card, uint16_t, uint8_t value) {
  Card(card).registerControl_ = value;
}

uint8_t Gf1::InVoiceSelect(void* card, uint16_t, Time&) {
  return Card(card).voiceSelect_;
}

void Gf1::OutVoiceSelect(void* card, uint16_t, uint8_t value) {
  Card(card).voiceSelect_ = value & 0x1F;
}

uint8_t Gf1::InRegisterSelect(void* card, uint16_t, Time&) {
  return Card(card).registerSelect_;
}

void Gf1::OutRegisterSelect(void* card, uint16_t, uint8_t value) {
  Card(card).registerSelect_ = value;
}

uint8_t Gf1::InDataLow(void* card, uint16_t, Time&) {
  return static_cast<uint8_t>(Card(card).ReadRegister() & 0xFF);
}

void Gf1::OutDataLow(void* card, uint16_t, uint8_t value) {
  Card(card).dataLow_ = value;
}

// A word to Data Low is both bytes at once: the register is written.
void Gf1::OutDataWord(void* card, uint16_t, uint16_t value) {
  Gf1& c = Card(card);
  c.dataLow_ = static_cast<uint8_t>(value & 0xFF);
  c.WriteRegister(value);
}

uint8_t Gf1::InDataHigh(void* card, uint16_t, Time&) {
  return static_cast<uint8_t>(Card(card).ReadRegister() >> 8);
}

void Gf1::OutDataHigh(void* card, uint16_t, uint8_t value) {
  Gf1& c = Card(card);
  c.WriteRegister(static_cast<uint16_t>(c.dataLow_ | (value << 8)));
}

uint8_t Gf1::InDramData(void* card, uint16_t, Time&) {
  const Gf1& c = Card(card);
  return c.dram_[c.dramAddress_ & (kGf1MemorySize - 1)];
}

void Gf1::OutDramData(void* card, uint16_t, uint8_t value) {
  Gf1& c = Card(card);
  c.CatchUp();
  c.dram_[c.dramAddress_ & (kGf1MemorySize - 1)] = value;
}

void Gf1::Reset() {
  for (Voice& v : voices_) v = Voice{};
  dma_.Reset();
  timer_.Reset();
  samplingControl_ = 0;
  tunedRate_ = 0;
  resampler_.Hold();
  begunAt_ = kNever;
  UpdateIrqLine();
  Reschedule();
}

void Gf1::Reschedule() {
  nextEvent.Set(std::min(dma_.end(), timer_.due()));
}

void Gf1::OnEvent(Time t) {
  if (dma_.end() <= t) {
    CatchUp();  // the transfer's bytes land in sound memory now
    dma_.Finish(dmaChannel_, dram_);
    UpdateIrqLine();
  }
  if (timer_.due() <= t) {
    timer_.Expire();
    UpdateIrqLine();
  }
  Reschedule();
}

// The register decode: what a read or write of each register number does, one function each.
struct Gf1::Registers {
  using Write = void (*)(Gf1& card, uint16_t value);
  using Read = uint16_t (*)(Gf1& card);

  static uint8_t High(uint16_t value) { return static_cast<uint8_t>(value >> 8); }

  static void Ignore(Gf1&, uint16_t) {}
  template <uint8_t kReg>
  static void WriteVoice(Gf1& c, uint16_t value) {
    Voice& v = c.voices_[c.voiceSelect_];
    if (v.Changes(kReg, value)) c.CatchUpVoice(c.voiceSelect_);
    v.Write(kReg, value);
  }
  static void WriteActiveVoices(Gf1& c, uint16_t value) {
    c.CatchUp();
    c.RunEveryVoice();
    c.activeVoices_ = std::max((High(value) & kActiveVoicesCount) + 1, 14);
  }
  static void WriteDmaControl(Gf1& c, uint16_t value) {
    c.dma_.WriteControl(High(value), c.dmaChannel_, (c.mixControl_ & kMixLatchesOn) != 0,
                        c.timeline_.now);
    c.Reschedule();
  }
  static void WriteDmaStartAddress(Gf1& c, uint16_t value) { c.dma_.WriteStartAddress(value); }
  static void WriteDramAddressLow(Gf1& c, uint16_t value) {
    c.dramAddress_ = (c.dramAddress_ & 0xF0000) | value;
  }
  static void WriteDramAddressHigh(Gf1& c, uint16_t value) {
    c.dramAddress_ = (c.dramAddress_ & 0xFFFF) | (static_cast<uint32_t>(High(value) & 0x0F) << 16);
  }
  static void WriteTimerControl(Gf1& c, uint16_t value) {
    const bool was = c.timer_.pending();
    c.timer_.WriteControl(High(value));
    if (c.timer_.pending() != was) c.UpdateIrqLine();
  }
  static void WriteTimer1Count(Gf1& c, uint16_t value) {
    c.timer_.WriteCount(High(value), c.timeline_.now);
    c.Reschedule();
  }
  static void WriteSamplingControl(Gf1& c, uint16_t value) { c.samplingControl_ = High(value); }
  static void WriteReset(Gf1& c, uint16_t value) {
    c.CatchUp();
    c.RunEveryVoice();
    c.reset_ = High(value);
    if (!(c.reset_ & kResetRun)) c.Reset();
    c.UpdateIrqLine();
  }

  static uint16_t None(Gf1&) { return 0; }
  template <uint8_t kReg>
  static uint16_t ReadVoice(Gf1& c) {
    c.CatchUpVoice(c.voiceSelect_);  // the voice's position and volume as of now
    return c.voices_[c.voiceSelect_].Read(kReg);
  }
  static uint16_t ReadActiveVoices(Gf1& c) {
    return static_cast<uint16_t>((kActiveVoicesOnes | (c.activeVoices_ - 1)) << 8);
  }
  static uint16_t ReadIrqSource(Gf1&) { return kIrqSourceNonePending << 8; }  // no voice IRQ
  static uint16_t ReadDmaControl(Gf1& c) {  // reading acknowledges the DMA completion
    const uint8_t d = c.dma_.ReadControl();
    c.UpdateIrqLine();
    return static_cast<uint16_t>(d << 8);
  }
  static uint16_t ReadSamplingControl(Gf1& c) {
    return static_cast<uint16_t>(c.samplingControl_ << 8);
  }
  static uint16_t ReadReset(Gf1& c) { return static_cast<uint16_t>(c.reset_ << 8); }

  template <size_t... kRegs>
  static constexpr void VoiceEntries(std::array<Write, 256>& w, std::array<Read, 256>& r,
                                     std::index_sequence<kRegs...>) {
    ((w[kRegs] = WriteVoice<kRegs>, r[kReadForm | kRegs] = ReadVoice<kRegs>), ...);
  }

  struct Tables {
    std::array<Write, 256> writes;
    std::array<Read, 256> reads;
  };
  // Indexed by Register Select: writes by the number, reads by the number as selected (a
  // voice register only through its read form, the global ones either way).
  static const Tables kTables;
  static constexpr Tables MakeTables() {
    Tables t{};
    t.writes.fill(Ignore);
    t.reads.fill(None);
    VoiceEntries(t.writes, t.reads, std::make_index_sequence<kVolumeControl + 1>());
    t.writes[kActiveVoices] = WriteActiveVoices;
    t.writes[kDmaControl] = WriteDmaControl;
    t.writes[kDmaStartAddress] = WriteDmaStartAddress;
    t.writes[kDramAddressLow] = WriteDramAddressLow;
    t.writes[kDramAddressHigh] = WriteDramAddressHigh;
    t.writes[kTimerControl] = WriteTimerControl;
    t.writes[kTimer1Count] = WriteTimer1Count;
    t.writes[kSamplingControl] = WriteSamplingControl;
    t.writes[kReset] = WriteReset;
    for (uint8_t form : {uint8_t{0}, kReadForm}) {
      t.reads[form | kActiveVoices] = ReadActiveVoices;
      t.reads[kIrqSource] = ReadIrqSource;
      t.reads[kIrqSource & ~kReadForm] = ReadIrqSource;
      t.reads[form | kDmaControl] = ReadDmaControl;
      t.reads[form | kSamplingControl] = ReadSamplingControl;
      t.reads[form | kReset] = ReadReset;
    }
    return t;
  }
};

constinit const Gf1::Registers::Tables Gf1::Registers::kTables = Gf1::Registers::MakeTables();

uint16_t Gf1::ReadRegister() {
  return Registers::kTables.reads[registerSelect_](*this);
}

void Gf1::WriteRegister(uint16_t value) {
  Registers::kTables.writes[registerSelect_](*this, value);
}

void Gf1::CatchUp() {
  timeline_.CatchUpAudio();
  if (!resampler_.held())
    resampler_.CompleteTo(BegunNow(), [this](uint64_t frame) { CompleteVoices(frame); });
}

void Gf1::CatchUpVoice(int i) {
  if (i >= activeVoices_ || !(reset_ & kResetRun)) return;  // it does not move
  if (resampler_.held()) {
    CatchUp();
    return;
  }
  const uint64_t frame = BegunNow();
  if (mixedTo_[i] >= frame) return;
  if (!resampler_.Holds(frame)) {  // too far ahead of the host: everything, the host too
    CatchUp();
    return;
  }
  resampler_.Reserve(frame);
  MixVoice(i, frame - mixedTo_[i], Heard(i));
}

void Gf1::MixVoice(int i, uint64_t n, bool heard) {
  voices_[i].Mix(dram_.data(), heard ? resampler_.At(mixedTo_[i]) : nullptr, static_cast<size_t>(n),
                 heard, path_);
  mixedTo_[i] += n;
}

uint64_t Gf1::BegunNow() {
  if (timeline_.now != begunAt_) {
    begun_ = resampler_.BegunBy(timeline_.now, tunedRate_);
    begunAt_ = timeline_.now;
  }
  return begun_;
}

// Every voice stepped once a card frame as the chip does (the inactive ones and all of them
// in reset stand still).
void Gf1::CompleteVoices(uint64_t frame, uint64_t heardFrom) {
  if (unheard_) return;
  const bool runs = (reset_ & kResetRun) != 0;
  for (int i = 0; i < 32; ++i) {
    if (mixedTo_[i] >= frame) continue;
    if (!runs || i >= activeVoices_) {
      mixedTo_[i] = frame;
      continue;
    }
    if (mixedTo_[i] < heardFrom) MixVoice(i, std::min(heardFrom, frame) - mixedTo_[i], false);
    if (mixedTo_[i] < frame) MixVoice(i, frame - mixedTo_[i], Heard(i));
  }
}

void Gf1::RunEveryVoice() {
  if (!unheard_) return;
  const uint64_t frame = resampler_.complete();
  const bool runs = (reset_ & kResetRun) != 0;
  for (int i = 0; i < 32; ++i) {
    if (mixedTo_[i] >= frame) continue;
    if (runs && i < activeVoices_) {
      MixVoice(i, frame - mixedTo_[i], false);
    } else {
      mixedTo_[i] = frame;
    }
  }
}

void Gf1::SetUnheard(bool on) {
  if (unheard_ && !on) {
    CatchUp();
    RunEveryVoice();
  }
  unheard_ = on;
}

void Gf1::Tune(uint32_t rate) {
  if (rate == tunedRate_ && activeVoices_ == tunedVoices_) return;
  tunedRate_ = rate;
  tunedVoices_ = activeVoices_;
  resampler_.SetStep((int64_t{kGf1VoiceClock} << 32) / (int64_t{activeVoices_} * rate));
  begunAt_ = kNever;
}

void Gf1::Mix(int32_t* stereo, size_t frames, uint64_t firstFrame, uint32_t rate) {
  Tune(rate);
  resampler_.Pull(
      stereo, frames, firstFrame, [this](uint64_t frame) { CompleteVoices(frame); },
      [this](int32_t* out, size_t n) {
        // Every voice is at the first card frame not complete: straight into the host's.
        const bool runs = (reset_ & kResetRun) != 0;
        for (int i = 0; i < 32; ++i) {
          if (runs && i < activeVoices_) voices_[i].Mix(dram_.data(), out, n, Heard(i), path_);
          mixedTo_[i] += n;
        }
      });
}

void Gf1::Skip(size_t frames, uint64_t firstFrame, uint32_t rate) {
  Tune(rate);
  resampler_.Skip(
      frames, firstFrame,
      [this](uint64_t frame, uint64_t heardFrom) { CompleteVoices(frame, heardFrom); },
      [this](size_t n) {
        // Every voice is at the first card frame not complete, and nothing is mixed; unheard,
        // each runs when it is next used.
        if (unheard_) return;
        const bool runs = (reset_ & kResetRun) != 0;
        for (int i = 0; i < 32; ++i) {
          if (runs && i < activeVoices_) voices_[i].Mix(dram_.data(), nullptr, n, false, path_);
          mixedTo_[i] += n;
        }
      });
}

}  // namespace pc
