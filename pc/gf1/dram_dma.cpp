#include "pc/gf1/dram_dma.h"

#include <algorithm>

#include "pc/gf1/registers.h"

namespace pc::gf1 {

DramDma::DramDma(Dma& dma) : dma_(dma), buffer_(0x20002) {}

Time DramDma::WriteControl(uint8_t value, int channel, bool latchesOn, Time now) {
  control_ = value;
  end_ = kNever;
  if (!(value & kDmaEnable)) return end_;
  const bool wordChannel = (control_ & kDma16BitChannel) != 0;
  // Nothing moves unless the latches are on, the channel is the latched one and its width
  // matches, the transfer goes into sound memory, and the controller has it ready.
  if (!latchesOn || channel < 0 || (channel >= 4) != wordChannel || (control_ & kDmaRead) ||
      !dma_.ReadyToRead(channel))
    return end_;
  const uint64_t bytes = dma_.BytesLeft(channel);
  end_ = now + EventTime(bytes, 1, kGf1DmaBytesPerSecond);
  dma_.ExpectCompletion(channel, end_);
  return end_;
}

uint8_t DramDma::ReadControl() {
  const uint8_t d =
      static_cast<uint8_t>((control_ & ~kDmaIrqPending) | (pending_ ? kDmaIrqPending : 0));
  pending_ = false;
  return d;
}

void DramDma::Finish(int channel, std::span<uint8_t> dram) {
  end_ = kNever;
  if (channel < 0) return;
  const uint32_t n = dma_.Read(channel, buffer_);
  const uint32_t start = static_cast<uint32_t>(start_) << 4;
  // A 16-bit channel gives the address in the card's 16-bit form.
  const uint32_t a = (channel >= 4) ? (start & 0xC0000) + ((start & 0x3FFFF) << 1) : start;
  const bool invert = (control_ & kDmaInvertMsb) != 0;
  const bool data16 = (control_ & kDmaData16Bit) != 0;
  const uint32_t fits = a < dram.size() ? std::min<uint32_t>(n, dram.size() - a) : 0;
  std::copy_n(buffer_.data(), fits, dram.data() + a);
  if (invert) {  // the sign bit of each sample: every byte, or each word's high byte
    for (uint32_t i = data16 ? 1 : 0; i < fits; i += data16 ? 2 : 1) dram[a + i] ^= 0x80;
  }
  control_ &= ~kDmaEnable;
  if (control_ & kDmaIrqEnable) pending_ = true;
}

void DramDma::Reset() {
  control_ = 0;
  pending_ = false;
  end_ = kNever;
}

}  // namespace pc::gf1
