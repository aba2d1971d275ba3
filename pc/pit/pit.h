#pragma once
// The 8253/8254 interval timer: channel 0 drives IRQ 0 at 1193182 Hz / divisor; channel 2
// with port 0x61 drives the PC speaker. Modelled: the control word (channel, access mode),
// low/high byte loading, divisor 0 as 65536, the speaker gate and data bits. Not modelled:
// counter read-back and latching (reads give 0), modes other than rate and square wave
// (channel 0 always interrupts once per period, starting a new period when reloaded).
#include <cstdint>

#include "pc/bus/bus.h"
#include "pc/cpu/cpu.h"
#include "pc/memory/memory.h"
#include "pc/pic/pic.h"
#include "pc/timeline.h"

namespace pc {

inline constexpr uint32_t kPitHz = 1193182;

class Pit : public AudioSource {
 public:
  Pit(Bus& bus, Pic& pic, const Timeline& timeline);

  uint8_t In8(uint16_t port);
  void Out8(uint16_t port, uint8_t value);

  // Channel 0's next period end.
  NextEvent nextEvent;
  void OnEvent(Time t);

  void Mix(int32_t* stereo, size_t frames, uint64_t firstFrame, uint32_t rate) override;
  // The speaker's wave is a function of the frame's time: nothing to move on.
  void Skip(size_t, uint64_t, uint32_t) override {}

  uint32_t divisor(int channel) const { return channel_[channel].divisor; }
  bool speakerOn() const { return (port61_ & 0x03) == 0x03; }

 private:
  struct Channel {
    uint32_t divisor = 65536;
    uint8_t access = 3;  // 1 low byte, 2 high byte, 3 low then high
    bool expectHigh = false;
    uint8_t lowByte = 0;
  };
  void Load(int channel, uint32_t divisor);
  void Reschedule();

  Pic& pic_;
  const Timeline& timeline_;
  Channel channel_[3];
  Time periodStart_ = 0;  // channel 0: start of the current run of periods
  uint64_t nextPeriod_ = 1;
  uint8_t port61_ = 0;
  uint8_t refreshToggle_ = 0;
  // Speaker output is switched on/off at these times; the square wave's phase runs from the
  // channel 2 load so a tone starts at the same point every time.
  Time speakerLoadTime_ = 0;
};

// The BIOS's IRQ 0 handler: counts the ticks at 0040:006C (with the midnight flag at
// 0040:0070) and sends the end of interrupt.
class BiosTimerHandler : public InterruptHandler {
 public:
  BiosTimerHandler(Bus& bus, Memory& memory) : bus_(bus), memory_(memory) {}
  void Run() override;

 private:
  Bus& bus_;
  Memory& memory_;
};

inline constexpr uint32_t kBiosTickCount = 0x46C;

}  // namespace pc
