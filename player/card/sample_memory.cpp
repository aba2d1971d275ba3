#include "player/card/sample_memory.h"

#include <algorithm>

#include "player/card/voices.h"
#include "player/core/arithmetic.h"
#include "player/core/channels.h"

namespace player::card {

using namespace pc::gf1;  // the card's register names

namespace {

using core::RoundUp;
constexpr uint32_t kStagingBuffer = 0x90000;  // the staging buffer, 64 KB

void ResetAckReads(const Card& card) {
  ReadRegister(card, kDmaControl);
  ReadRegister(card, kSamplingControl);
  ReadRegister(card, kIrqSource);
}

}  // namespace

uint32_t ResetCard(const SoundMemory& s, uint16_t channelsUsed, uint16_t silentVolume) {
  const Card& card = s.card;
  const auto channels = static_cast<uint16_t>(core::PlayedChannels(channelsUsed));
  const uint8_t voices = static_cast<uint8_t>(std::max<uint16_t>(channels, 14));

  WriteRegister8(card, kReset, 0x00);
  Pause(card, 60);
  WriteRegister8(card, kReset, kResetRun);
  Pause(card, 60);

  WriteRegister8(card, kDmaControl, 0);
  WriteRegister8(card, kTimerControl, 0);
  WriteRegister8(card, kSamplingControl, 0);
  WriteRegister8(card, kActiveVoices, static_cast<uint8_t>(kActiveVoicesOnes + voices - 1));

  card.ports.In8(Port(card, kIrqStatus));
  ResetAckReads(card);

  for (int v = 31; v >= 0; --v) SilenceVoice(card, static_cast<uint8_t>(v));

  // The latches: the DMA channel with Mix Control bit 6 clear, the IRQ line with it set.
  auto& bus = card.ports;
  const GusConfig& gus = s.config;
  bus.Out8(Port(card, kRegisterControl), 0x05);
  constexpr uint8_t kLinesOff = kMixLineInOff | kMixLineOutOff;
  bus.Out8(Port(card, kMixControl), kLinesOff);
  bus.Out8(Port(card, kIrqDmaControl), 0);
  bus.Out8(Port(card, kRegisterControl), 0);
  bus.Out8(Port(card, kMixControl), kLinesOff);
  bus.Out8(Port(card, kIrqDmaControl), gus.dmaLatchCode[gus.dmaChannel & 7]);
  bus.Out8(Port(card, kMixControl), kLinesOff | kMixSelectIrqLatch);
  bus.Out8(Port(card, kIrqDmaControl), gus.irqLatchCode[gus.irq & 15]);
  SelectVoice(card, 0);
  bus.Out8(Port(card, kMixControl), kMixLineInOff | kMixLatchesOn);
  SelectVoice(card, 0);

  ResetAckReads(card);
  WriteRegister8(card, kReset, kResetRun | kResetDacEnable | kResetIrqEnable);

  const auto quiet = static_cast<uint16_t>((silentVolume + 0x4E20) & 0xFFFF);
  for (uint8_t v = 0; v < voices; ++v) {
    SelectVoice(card, v);
    WriteRegister8(card, kVolumeRampRate, kRampRate);
    WriteRegister16(card, kCurrentVolume, quiet);
  }
  s.dmaPrimed = 0;
  return kFrequencyFactors[channels];
}

Placement AllocateLinear(const SoundMemory& s, uint32_t playEnd) {
  auto& used = s.bankUsed;
  const uint32_t address = used[0] + used[1] + used[2] + used[3];
  uint32_t t = address + playEnd + 1;
  if (s.config.useDma) t = RoundUp(t, 32);
  const uint32_t b = t / kBankSize;
  // A sample that runs past the end of sound memory would play other samples' bytes where its
  // own are missing: it has no place and stays silent. Counters past the last bank would
  // describe memory that is not there, and uploads beyond 1 MB are not sent.
  const bool fits = address + static_cast<uint64_t>(playEnd) + 1 <= kSoundMemorySize;
  for (uint32_t i = 0; i < 4; ++i) {
    if (i < b) {
      used[i] = kBankSize;
    } else if (i == b) {
      used[i] = t % kBankSize;
    }
  }
  return {address, fits, false};
}

Placement AllocateBanked(const SoundMemory& s, uint32_t playEnd, uint8_t width) {
  auto& used = s.bankUsed;
  Placement result;
  auto finish = [&] {
    const uint32_t to = s.config.useDma ? 32 : 2;
    for (uint32_t& u : used) u = RoundUp(u, to);
    return result;
  };
  if (width == 1) {
    const uint32_t need = playEnd + 2;
    for (uint32_t b = 0; b < 4; ++b) {
      if (kBankSize - used[b] >= need) {
        result = {b * kBankSize + used[b], true, false};
        used[b] += need;
        return finish();
      }
    }
    // No bank holds it whole: stored as 8-bit from the high bytes.
    result.narrowed = true;
    playEnd >>= 1;
  }
  const uint32_t need = playEnd + 1;
  for (uint32_t b = 0; b < 4; ++b) {
    const uint32_t free = kBankSize - used[b];
    if (free >= need) {
      result.writeAddress = b * kBankSize + used[b];
      result.placed = true;
      used[b] += need;
      break;
    }
    // Otherwise it runs on from bank b into the empty banks after it, as many as it needs;
    // each bank it covers counts as used, none beyond a bank's size.
    if (b < 3 && used[b + 1] == 0) {
      uint32_t rest = need - free, last = b + 1;
      while (rest > kBankSize && last < 3 && used[last + 1] == 0) {
        rest -= kBankSize;
        ++last;
      }
      if (rest <= kBankSize) {
        result.writeAddress = b * kBankSize + used[b];
        result.placed = true;
        for (uint32_t i = b; i < last; ++i) used[i] = kBankSize;
        used[last] = rest;
        break;
      }
    }
  }
  // A sample without a place is kept out of sound memory: it points past its end (where
  // nothing is written) and has no place, so it never plays another sample's bytes.
  return finish();
}

namespace {

// DMA Control that starts a transfer into sound memory, with its completion IRQ, at the
// channel's width.
uint8_t DmaStart(uint8_t ch) {
  return static_cast<uint8_t>(kDmaEnable | kDmaIrqEnable | ((ch & 4) ? kDma16BitChannel : 0));
}

// Sends `count` bytes from staging offset `from` by programmed I/O.
void UploadPio(const SoundMemory& s, uint32_t address, uint32_t from, uint32_t count) {
  auto& bus = s.card.ports;
  const pc::Memory& memory = s.memory;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t a = address + i;
    if (a >= kSoundMemorySize) break;
    WriteRegister16(s.card, kDramAddressLow, static_cast<uint16_t>(a & 0xFFFF));
    WriteRegister8(s.card, kDramAddressHigh, static_cast<uint8_t>(a >> 16));
    bus.Out8(Port(s.card, kDramData), memory.Read8(kStagingBuffer + from + i));
  }
}

void DmaAck(const SoundMemory& s) {
  ReadRegister(s.card, kDmaControl);
  s.card.ports.In8(Port(s.card, kIrqStatus));
}

// Programs the 8237 channel for `units` + 1 units from `physical`.
void ProgramController(const SoundMemory& s, uint32_t physical, uint16_t units) {
  const uint8_t ch = static_cast<uint8_t>(s.config.dmaChannel & 7);
  const DmaPorts& d = kDmaPorts[ch];
  auto& bus = s.card.ports;
  const uint32_t address = ch >= 4 ? (physical >> 1) & 0xFFFF : physical & 0xFFFF;
  bus.Out8(d.singleMask, static_cast<uint8_t>((ch & 3) + 4));
  bus.Out8(d.clearFlipFlop, 0);
  bus.Out8(d.mode, static_cast<uint8_t>((ch & 3) + 0x48));
  bus.Out8(d.address, static_cast<uint8_t>(address & 0xFF));
  bus.Out8(d.address, static_cast<uint8_t>(address >> 8));
  bus.Out8(d.count, static_cast<uint8_t>(units & 0xFF));
  bus.Out8(d.count, static_cast<uint8_t>(units >> 8));
  bus.Out8(d.page, static_cast<uint8_t>(physical >> 16));
  bus.Out8(d.singleMask, static_cast<uint8_t>(ch & 3));
}

// Waits for the channel's terminal count; false when it never comes.
bool WaitTerminalCount(const SoundMemory& s) {
  const DmaPorts& d = kDmaPorts[s.config.dmaChannel & 7];
  for (int poll = 0; poll < kDmaPollLimit; ++poll) {
    if (s.card.ports.In8(d.status) & d.terminalCountBit) return true;
  }
  return false;
}

// Gives up on a DMA channel that does not answer: the card's DMA off, the channel masked.
void AbandonDma(const SoundMemory& s) {
  const uint8_t ch = static_cast<uint8_t>(s.config.dmaChannel & 7);
  WriteRegister8(s.card, kDmaControl, 0);
  s.card.ports.Out8(kDmaPorts[ch].singleMask, static_cast<uint8_t>((ch & 3) + 4));
  DmaAck(s);
  s.dmaFailed = 1;
  s.config.useDma = 0;
}

bool WarmUp(const SoundMemory& s) {
  const uint8_t ch = static_cast<uint8_t>(s.config.dmaChannel & 7);
  pc::Cpu::Guard noInterrupts(s.cpu);
  for (int i = 0; i < 4; ++i) {
    DmaAck(s);
    ProgramController(s, 0, 1);
    WriteRegister16(s.card, kDmaStartAddress, 0);
    WriteRegister8(s.card, kDmaControl, DmaStart(ch));
    if (!WaitTerminalCount(s)) {
      AbandonDma(s);
      return false;
    }
    DmaAck(s);
  }
  return true;
}

// One transfer of n bytes from the staging buffer's start to sound-memory address a.
bool Transfer(const SoundMemory& s, uint32_t a, uint32_t n, uint8_t is16Bit, uint8_t convertSign) {
  const uint8_t ch = static_cast<uint8_t>(s.config.dmaChannel & 7);
  pc::Cpu::Guard noInterrupts(s.cpu);
  DmaAck(s);
  // Written as the number of units itself: the controller moves one more, which lands where
  // the next piece or the guard goes.
  ProgramController(s, kStagingBuffer, static_cast<uint16_t>(ch >= 4 ? n / 2 : n));
  const uint32_t start = ch >= 4 ? To16BitAddress(a) : a;
  WriteRegister16(s.card, kDmaStartAddress, static_cast<uint16_t>(start >> 4));
  uint8_t control = DmaStart(ch);
  if (is16Bit) control |= kDmaData16Bit;
  if (convertSign) control |= kDmaInvertMsb;
  WriteRegister8(s.card, kDmaControl, control);
  if (!WaitTerminalCount(s)) {
    AbandonDma(s);
    return false;
  }
  DmaAck(s);
  return true;
}

// Inverts the sign bit of the `count` bytes (16-bit data: of their high bytes) from staging
// offset `from`.
void ConvertSign(const SoundMemory& s, uint32_t from, uint32_t count, uint8_t is16Bit) {
  pc::Memory& m = s.memory;
  const uint32_t at = kStagingBuffer + from;
  for (uint32_t i = is16Bit ? 1 : 0; i < count; i += is16Bit ? 2 : 1)
    m.Write8(at + i, static_cast<uint8_t>(m.Read8(at + i) ^ 0x80));
}

// The programmed path for `count` bytes from staging offset `from`.
void SendByPio(const SoundMemory& s, uint32_t address, uint32_t from, uint32_t count,
               uint8_t is16Bit, uint8_t convertSign) {
  if (convertSign) ConvertSign(s, from, count, is16Bit);
  UploadPio(s, address, from, count);
}

// The piece [offset, offset + n) of the staging buffer moved to its start.
void MoveToStart(const SoundMemory& s, uint32_t offset, uint32_t n) {
  uint8_t* staging = s.memory.data() + kStagingBuffer;
  std::copy(staging + offset, staging + offset + n, staging);
}

// Sends n bytes from the staging buffer's start to a, split at a bank boundary. On failure
// the bytes not yet sent are at the buffer's start, from `*sent` on.
bool SendPiece(const SoundMemory& s, uint32_t a, uint32_t n, uint8_t is16Bit, uint8_t convertSign,
               uint32_t* sent) {
  *sent = 0;
  const uint32_t inBank = kBankSize - a % kBankSize;
  if (n > inBank) {
    if (!Transfer(s, a, inBank, is16Bit, convertSign)) return false;
    MoveToStart(s, inBank, n - inBank);
    *sent = inBank;
    return Transfer(s, a + inBank, n - inBank, is16Bit, convertSign);
  }
  return Transfer(s, a, n, is16Bit, convertSign);
}

}  // namespace

bool UploadSample(const SoundMemory& s, uint32_t address, uint16_t count16, uint8_t is16Bit,
                  uint8_t convertSign) {
  uint32_t count = count16 == 0 ? 0x10000 : count16;
  if (address >= kSoundMemorySize) return true;  // a sample without a place
  if (!s.config.useDma) {
    SendByPio(s, address, 0, count, is16Bit, convertSign);
    return true;
  }
  if (!s.dmaPrimed) {
    s.dmaPrimed = 1;
    if (!WarmUp(s)) {
      SendByPio(s, address, 0, count, is16Bit, convertSign);
      return false;
    }
  }
  count = std::min<uint32_t>(RoundUp(count, 2), 0x10000);
  count = std::min(count, kSoundMemorySize - address);
  // Two halves for a full 64 KB; the second goes on from an address DMA Start can express.
  const uint32_t first = count == 0x10000 ? 0x8000 : count;
  uint32_t sent = 0;
  if (!SendPiece(s, address, first, is16Bit, convertSign, &sent)) {
    // The rest of the first half is at the buffer's start now; the second half is still at
    // its own offset, which moving the first half's rest never reaches.
    SendByPio(s, address + sent, 0, first - sent, is16Bit, convertSign);
    SendByPio(s, address + first, first, count - first, is16Bit, convertSign);
    return false;
  }
  if (first == count) return true;
  MoveToStart(s, first, count - first);
  if (SendPiece(s, address + first, count - first, is16Bit, convertSign, &sent)) return true;
  SendByPio(s, address + first + sent, 0, count - first - sent, is16Bit, convertSign);
  return false;
}

namespace {

uint8_t ReadDram(const Card& card, uint32_t a) {
  WriteRegister16(card, kDramAddressLow, static_cast<uint16_t>(a & 0xFFFF));
  WriteRegister8(card, kDramAddressHigh, static_cast<uint8_t>((a >> 16) & 0xFF));
  return card.ports.In8(Port(card, kDramData));
}

void WriteDram(const Card& card, uint32_t a, uint8_t v) {
  if (a >= kSoundMemorySize) return;
  WriteRegister16(card, kDramAddressLow, static_cast<uint16_t>(a & 0xFFFF));
  WriteRegister8(card, kDramAddressHigh, static_cast<uint8_t>((a >> 16) & 0xFF));
  card.ports.Out8(Port(card, kDramData), v);
}

}  // namespace

void WriteLoopGuard(const Card& card, uint32_t base, uint32_t end, uint32_t loopStart,
                    uint8_t loopMode, uint8_t width) {
  if (base >= kSoundMemorySize) return;  // a sample without a place
  if (width != 1) {
    const uint32_t from = loopMode != 0 ? loopStart : end - 1;
    WriteDram(card, base + end, ReadDram(card, base + from));
  } else {
    const uint32_t from = loopMode == 1 ? loopStart : end - 2;
    const uint8_t lo = ReadDram(card, base + from);
    const uint8_t hi = ReadDram(card, base + from + 1);
    WriteDram(card, base + end, lo);
    WriteDram(card, base + end + 1, hi);
  }
}

}  // namespace player::card
