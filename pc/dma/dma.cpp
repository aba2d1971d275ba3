#include "pc/dma/dma.h"

#include <algorithm>

namespace pc {

namespace {
// Page register port of each channel.
constexpr uint16_t kPagePorts[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
}  // namespace

Dma::Dma(Bus& bus, Memory& memory, const Clock& clock) : memory_(memory), clock_(clock) {
  bus.Attach(0x00, 0x0F, this);
  bus.Attach(0xC0, 0xDF, this);
  for (uint16_t p : kPagePorts) bus.Attach(p, p, this);
}

uint32_t Dma::Physical(int c) const {
  const Channel& ch = ch_[c];
  if (c >= 4)
    return ((static_cast<uint32_t>(ch.page & 0xFE) << 16) | (ch.address << 1)) & kAddressMask;
  return ((static_cast<uint32_t>(ch.page) << 16) | ch.address) & kAddressMask;
}

bool Dma::ReadyToRead(int c) const {
  const Channel& ch = ch_[c];
  return !ch.masked && !ch.done && ((ch.mode >> 2) & 3) == 2;
}

uint32_t Dma::BytesLeft(int c) const {
  if (ch_[c].done) return 0;
  const uint32_t units = static_cast<uint32_t>(ch_[c].count) + 1;
  return c >= 4 ? units * 2 : units;
}

uint32_t Dma::Read(int c, std::span<uint8_t> out) {
  Channel& ch = ch_[c];
  const uint32_t unit = c >= 4 ? 2 : 1;
  uint32_t moved = 0;
  // In runs up to the address's wrap (the page does not carry), each a block of memory.
  while (!ch.done && moved + unit <= out.size()) {
    const uint32_t units = std::min({uint32_t{ch.count} + 1, 0x10000u - ch.address,
                                     static_cast<uint32_t>(out.size() - moved) / unit});
    const uint32_t a = Physical(c);
    std::copy_n(memory_.data() + a, units * unit, out.data() + moved);
    moved += units * unit;
    ch.address = static_cast<uint16_t>(ch.address + units);
    if (units == uint32_t{ch.count} + 1) {
      ch.done = true;
      ch.masked = true;
      ctl_[c / 4].status |= static_cast<uint8_t>(1u << (c & 3));
      expected_[c] = kNever;
    }
    ch.count = static_cast<uint16_t>(ch.count - units);
  }
  return moved;
}

uint8_t Dma::In8(uint16_t port, Time& wait) {
  if (port >= 0x80 && port <= 0x8F) {
    for (int c = 0; c < 8; ++c)
      if (kPagePorts[c] == port) return ch_[c].page;
    return 0xFF;
  }
  if (port < 0x10) return ControllerRead(0, port, wait);
  return ControllerRead(1, (port - 0xC0) >> 1, wait);
}

void Dma::Out8(uint16_t port, uint8_t value) {
  if (port >= 0x80 && port <= 0x8F) {
    for (int c = 0; c < 8; ++c)
      if (kPagePorts[c] == port) ch_[c].page = value;
    return;
  }
  if (port < 0x10) {
    ControllerWrite(0, port, value);
  } else if ((port & 1) == 0) {  // the second controller sits on even ports
    ControllerWrite(1, (port - 0xC0) >> 1, value);
  }
}

uint8_t Dma::ControllerRead(int c, int reg, Time& wait) {
  Controller& k = ctl_[c];
  if (reg < 8) {
    Channel& ch = ch_[c * 4 + reg / 2];
    const uint16_t v = (reg & 1) ? ch.count : ch.address;
    const uint8_t b = k.flipFlopHigh ? static_cast<uint8_t>(v >> 8) : static_cast<uint8_t>(v);
    k.flipFlopHigh = !k.flipFlopHigh;
    return b;
  }
  if (reg == 8) {
    const uint8_t s = k.status;
    k.status = 0;
    if ((s & 0x0F) == 0) {
      // Nothing has ended: a poller waits for the next transfer to end, or a while.
      const Time now = clock_.Now();
      Time next = kNever;
      for (int i = 0; i < 4; ++i) next = std::min(next, expected_[c * 4 + i]);
      wait = std::min(wait, next > now && next != kNever ? next : now + kPollQuantum);
    }
    return s;
  }
  return 0xFF;
}

void Dma::ControllerWrite(int c, int reg, uint8_t value) {
  Controller& k = ctl_[c];
  if (reg < 8) {
    Channel& ch = ch_[c * 4 + reg / 2];
    uint16_t& v = (reg & 1) ? ch.count : ch.address;
    if (k.flipFlopHigh) {
      v = static_cast<uint16_t>((v & 0x00FF) | (value << 8));
    } else {
      v = static_cast<uint16_t>((v & 0xFF00) | value);
    }
    k.flipFlopHigh = !k.flipFlopHigh;
    ch.done = false;
    return;
  }
  switch (reg) {
    case 0x0A:  // single mask
      ch_[c * 4 + (value & 3)].masked = (value & 4) != 0;
      break;
    case 0x0B:  // mode
      ch_[c * 4 + (value & 3)].mode = value;
      break;
    case 0x0C:  // clear flip-flop
      k.flipFlopHigh = false;
      break;
    case 0x0D:  // master clear
      k = {};
      for (int i = 0; i < 4; ++i) ch_[c * 4 + i].masked = true;
      break;
    case 0x0E:  // clear all masks
      for (int i = 0; i < 4; ++i) ch_[c * 4 + i].masked = false;
      break;
    case 0x0F:  // write all masks
      for (int i = 0; i < 4; ++i) ch_[c * 4 + i].masked = (value >> i) & 1;
      break;
    default:
      break;
  }
}

}  // namespace pc
