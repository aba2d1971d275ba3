#pragma once
// The two 8237 DMA controllers of the AT: channels 0-3 move bytes (ports 0x00-0x0F), 4-7 move
// words (ports 0xC0-0xDF), with the page registers at 0x80-0x8F. Modelled: address and count
// through the byte flip-flop, page, single mask, mode, mask and clear ports, and the status
// register whose terminal-count bits clear when read; a transfer moves count + 1 units.
// Not modelled: the request bits, memory-to-memory, auto-initialise and address decrement
// (transfers always count upwards), demand and block modes (all act as one block); devices
// pull their data when their transfer ends rather than unit by unit.
#include <cstdint>
#include <span>

#include "pc/bus/bus.h"
#include "pc/clock.h"
#include "pc/memory/memory.h"
#include "pc/timeline.h"

namespace pc {

class Dma {
 public:
  Dma(Bus& bus, Memory& memory, const Clock& clock);

  // A status read that finds no transfer ended asks its reader to wait.
  uint8_t In8(uint16_t port, Time& wait);
  void Out8(uint16_t port, uint8_t value);

  // For the device wired to a channel: whether it will transfer (unmasked, a read transfer
  // from memory), and how many bytes are left to move.
  bool ReadyToRead(int channel) const;
  uint32_t BytesLeft(int channel) const;
  // Moves up to out.size() bytes from memory to the device; a word channel moves whole words.
  // Reaching the end sets the channel's terminal count and masks it. Returns the bytes moved.
  uint32_t Read(int channel, std::span<uint8_t> out);
  // The device says when the transfer it runs on `channel` will end, so that a program
  // polling the status register waits until then instead of spinning.
  void ExpectCompletion(int channel, Time t) { expected_[channel] = t; }

  uint16_t currentAddress(int channel) const { return ch_[channel].address; }
  uint8_t page(int channel) const { return ch_[channel].page; }
  uint8_t mode(int channel) const { return ch_[channel].mode; }
  bool masked(int channel) const { return ch_[channel].masked; }

  // A poll that finds nothing new waits at least this long.
  static constexpr Time kPollQuantum = kNanosPerMilli;

 private:
  struct Channel {
    uint16_t address = 0, count = 0;  // current values
    uint8_t page = 0;
    uint8_t mode = 0;
    bool masked = true;
    bool done = false;  // terminal count reached; the transfer has nothing left
  };
  struct Controller {
    bool flipFlopHigh = false;
    uint8_t status = 0;  // terminal-count bits 0-3
  };
  void ControllerWrite(int c, int reg, uint8_t value);
  uint8_t ControllerRead(int c, int reg, Time& wait);
  uint32_t Physical(int channel) const;

  Memory& memory_;
  const Clock& clock_;
  Channel ch_[8];
  Controller ctl_[2];
  Time expected_[8] = {kNever, kNever, kNever, kNever, kNever, kNever, kNever, kNever};
};

}  // namespace pc
