#pragma once
// The GF1's side of a DMA transfer into sound memory: DMA Control (global register 0x41:
// enable, direction, the channel's width, the data's width and sign, the completion IRQ) and
// DMA Start Address (0x42, in 16-byte units). A transfer starts when DMA Control enables it
// and the latched channel of the PC's controller is ready; it ends after its bytes at the
// card's fastest rate, and only then do they land, together.
#include <cstdint>
#include <span>

#include "pc/dma/dma.h"
#include "pc/time.h"
#include "pc/zeroed.h"

namespace pc::gf1 {

class DramDma {
 public:
  explicit DramDma(Dma& dma);

  // DMA Control written at `now` on latched channel `channel` (-1: none), the latches on or
  // off. Returns the end of the transfer it starts (kNever: none runs).
  Time WriteControl(uint8_t value, int channel, bool latchesOn, Time now);
  // Reading DMA Control acknowledges the completion.
  uint8_t ReadControl();
  void WriteStartAddress(uint16_t value) { start_ = value; }

  // The transfer has ended: its bytes from the channel into `dram`.
  void Finish(int channel, std::span<uint8_t> dram);
  // IRQ Status bit 7: a completion with its IRQ enabled, not yet acknowledged.
  bool pending() const { return pending_; }
  Time end() const { return end_; }
  void Reset();

 private:
  Dma& dma_;
  ZeroedVector<uint8_t> buffer_;
  uint8_t control_ = 0;
  uint16_t start_ = 0;
  bool pending_ = false;
  Time end_ = kNever;
};

}  // namespace pc::gf1
