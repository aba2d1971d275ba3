#include "player/card/sample_memory.h"

#include <algorithm>

#include "player/card/voices.h"
#include "player/core/arithmetic.h"
#include "player/player.h"

namespace player::card {

using namespace pc::gf1;  // the card's register names

namespace {

using core::RoundUp;
using load::kStagingBuffer;

void ResetAckReads(Player& p) {
  ReadRegister(p.card(), kDmaControl);
  ReadRegister(p.card(), kSamplingControl);
  ReadRegister(p.card(), kIrqSource);
}

}  // namespace

void ResetCard(Player& p) {
  const auto channels = static_cast<uint16_t>(core::PlayedChannels(p.song.channelsUsed));
  const uint8_t voices = static_cast<uint8_t>(std::max<uint16_t>(channels, 14));
  p.seq.frequencyFactor = kFrequencyFactors[channels];

  WriteRegister8(p.card(), kReset, 0x00);
  Pause(p.card(), 60);
  WriteRegister8(p.card(), kReset, kResetRun);
  Pause(p.card(), 60);

  WriteRegister8(p.card(), kDmaControl, 0);
  WriteRegister8(p.card(), kTimerControl, 0);
  WriteRegister8(p.card(), kSamplingControl, 0);
  WriteRegister8(p.card(), kActiveVoices, static_cast<uint8_t>(kActiveVoicesOnes + voices - 1));

  p.pc.ports.In8(Port(p.card(), kIrqStatus));
  ResetAckReads(p);

  for (int v = 31; v >= 0; --v) SilenceVoice(p.card(), static_cast<uint8_t>(v));

  // The latches: the DMA channel with Mix Control bit 6 clear, the IRQ line with it set.
  auto& bus = p.pc.ports;
  bus.Out8(Port(p.card(), kRegisterControl), 0x05);
  constexpr uint8_t kLinesOff = kMixLineInOff | kMixLineOutOff;
  bus.Out8(Port(p.card(), kMixControl), kLinesOff);
  bus.Out8(Port(p.card(), kIrqDmaControl), 0);
  bus.Out8(Port(p.card(), kRegisterControl), 0);
  bus.Out8(Port(p.card(), kMixControl), kLinesOff);
  bus.Out8(Port(p.card(), kIrqDmaControl), p.gus.dmaLatchCode[p.gus.dmaChannel & 7]);
  bus.Out8(Port(p.card(), kMixControl), kLinesOff | kMixSelectIrqLatch);
  bus.Out8(Port(p.card(), kIrqDmaControl), p.gus.irqLatchCode[p.gus.irq & 15]);
  SelectVoice(p.card(), 0);
  bus.Out8(Port(p.card(), kMixControl), kMixLineInOff | kMixLatchesOn);
  SelectVoice(p.card(), 0);

  ResetAckReads(p);
  WriteRegister8(p.card(), kReset, kResetRun | kResetDacEnable | kResetIrqEnable);

  const auto quiet = static_cast<uint16_t>((p.volumeCurve[0] + 0x4E20) & 0xFFFF);
  for (uint8_t v = 0; v < voices; ++v) {
    SelectVoice(p.card(), v);
    WriteRegister8(p.card(), kVolumeRampRate, kRampRate);
    WriteRegister16(p.card(), kCurrentVolume, quiet);
  }
  p.dmaPrimed = 0;
}

void AllocateLinear(Player& p, load::SampleRecord sample) {
  auto& used = p.song.bankUsed;
  const uint32_t address = used[0] + used[1] + used[2] + used[3];
  sample.setSampleAddress(address);
  uint32_t t = address + sample.playEnd() + 1;
  if (p.gus.useDma) t = RoundUp(t, 32);
  const uint32_t b = t / kBankSize;
  // A sample that runs past the end of sound memory would play other samples' bytes where its
  // own are missing: it has no place and stays silent. Counters past the last bank would
  // describe memory that is not there, and uploads beyond 1 MB are not sent.
  const bool fits = address + static_cast<uint64_t>(sample.playEnd()) + 1 <= kSoundMemorySize;
  sample.setNoPlace(fits ? 0 : 1);
  for (uint32_t i = 0; i < 4; ++i) {
    if (i < b) {
      used[i] = kBankSize;
    } else if (i == b) {
      used[i] = t % kBankSize;
    }
  }
}

Placement AllocateBanked(Player& p, load::SampleRecord sample) {
  auto& used = p.song.bankUsed;
  Placement result;
  auto finish = [&] {
    const uint32_t to = p.gus.useDma ? 32 : 2;
    for (uint32_t& u : used) u = RoundUp(u, to);
    return result;
  };
  if (sample.sampleWidth() == 1) {
    const uint32_t need = sample.playEnd() + 2;
    for (uint32_t b = 0; b < 4; ++b) {
      if (kBankSize - used[b] >= need) {
        result = {b * kBankSize + used[b], true};
        sample.setSampleAddress(result.writeAddress);
        used[b] += need;
        return finish();
      }
    }
    // No bank holds it whole: stored as 8-bit from the high bytes.
    sample.setSampleWidth(2);
    sample.setSampleLength(sample.sampleLength() >> 1);
    sample.setPlayEnd(sample.playEnd() >> 1);
    sample.setLoopStart(sample.loopStart() >> 1);
  }
  const uint32_t need = sample.playEnd() + 1;
  for (uint32_t b = 0; b < 4; ++b) {
    const uint32_t free = kBankSize - used[b];
    if (free >= need) {
      result = {b * kBankSize + used[b], true};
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
        result = {b * kBankSize + used[b], true};
        for (uint32_t i = b; i < last; ++i) used[i] = kBankSize;
        used[last] = rest;
        break;
      }
    }
  }
  // A sample without a place is kept out of sound memory: it points past its end (where
  // nothing is written) and has no place, so it never plays another sample's bytes.
  sample.setSampleAddress(result.writeAddress);
  sample.setNoPlace(result.placed ? 0 : 1);
  return finish();
}

namespace {

// DMA Control that starts a transfer into sound memory, with its completion IRQ, at the
// channel's width.
uint8_t DmaStart(uint8_t ch) {
  return static_cast<uint8_t>(kDmaEnable | kDmaIrqEnable | ((ch & 4) ? kDma16BitChannel : 0));
}

// Sends `count` bytes from staging offset `from` by programmed I/O.
void UploadPio(Player& p, uint32_t address, uint32_t from, uint32_t count) {
  auto& bus = p.pc.ports;
  const pc::Memory& memory = p.pc.memory;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t a = address + i;
    if (a >= kSoundMemorySize) break;
    WriteRegister16(p.card(), kDramAddressLow, static_cast<uint16_t>(a & 0xFFFF));
    WriteRegister8(p.card(), kDramAddressHigh, static_cast<uint8_t>(a >> 16));
    bus.Out8(Port(p.card(), kDramData), memory.Read8(kStagingBuffer + from + i));
  }
}

void DmaAck(Player& p) {
  ReadRegister(p.card(), kDmaControl);
  p.pc.ports.In8(Port(p.card(), kIrqStatus));
}

// Programs the 8237 channel for `units` + 1 units from `physical`.
void ProgramController(Player& p, uint32_t physical, uint16_t units) {
  const uint8_t ch = static_cast<uint8_t>(p.gus.dmaChannel & 7);
  const DmaPorts& d = kDmaPorts[ch];
  auto& bus = p.pc.ports;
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
bool WaitTerminalCount(Player& p) {
  const DmaPorts& d = kDmaPorts[p.gus.dmaChannel & 7];
  for (int poll = 0; poll < kDmaPollLimit; ++poll) {
    if (p.pc.ports.In8(d.status) & d.terminalCountBit) return true;
  }
  return false;
}

// Gives up on a DMA channel that does not answer: the card's DMA off, the channel masked.
void AbandonDma(Player& p) {
  const uint8_t ch = static_cast<uint8_t>(p.gus.dmaChannel & 7);
  WriteRegister8(p.card(), kDmaControl, 0);
  p.pc.ports.Out8(kDmaPorts[ch].singleMask, static_cast<uint8_t>((ch & 3) + 4));
  DmaAck(p);
  p.dmaFailed = 1;
  p.gus.useDma = 0;
}

bool WarmUp(Player& p) {
  const uint8_t ch = static_cast<uint8_t>(p.gus.dmaChannel & 7);
  pc::Cpu::Guard noInterrupts(p.pc.cpu);
  for (int i = 0; i < 4; ++i) {
    DmaAck(p);
    ProgramController(p, 0, 1);
    WriteRegister16(p.card(), kDmaStartAddress, 0);
    WriteRegister8(p.card(), kDmaControl, DmaStart(ch));
    if (!WaitTerminalCount(p)) {
      AbandonDma(p);
      return false;
    }
    DmaAck(p);
  }
  return true;
}

// One transfer of n bytes from the staging buffer's start to sound-memory address a.
bool Transfer(Player& p, uint32_t a, uint32_t n, uint8_t is16Bit, uint8_t convertSign) {
  const uint8_t ch = static_cast<uint8_t>(p.gus.dmaChannel & 7);
  pc::Cpu::Guard noInterrupts(p.pc.cpu);
  DmaAck(p);
  // Written as the number of units itself: the controller moves one more, which lands where
  // the next piece or the guard goes.
  ProgramController(p, kStagingBuffer, static_cast<uint16_t>(ch >= 4 ? n / 2 : n));
  const uint32_t start = ch >= 4 ? To16BitAddress(a) : a;
  WriteRegister16(p.card(), kDmaStartAddress, static_cast<uint16_t>(start >> 4));
  uint8_t control = DmaStart(ch);
  if (is16Bit) control |= kDmaData16Bit;
  if (convertSign) control |= kDmaInvertMsb;
  WriteRegister8(p.card(), kDmaControl, control);
  if (!WaitTerminalCount(p)) {
    AbandonDma(p);
    return false;
  }
  DmaAck(p);
  return true;
}

// Inverts the sign bit of the `count` bytes (16-bit data: of their high bytes) from staging
// offset `from`.
void ConvertSign(Player& p, uint32_t from, uint32_t count, uint8_t is16Bit) {
  pc::Memory& m = p.pc.memory;
  const uint32_t at = kStagingBuffer + from;
  for (uint32_t i = is16Bit ? 1 : 0; i < count; i += is16Bit ? 2 : 1)
    m.Write8(at + i, static_cast<uint8_t>(m.Read8(at + i) ^ 0x80));
}

// The programmed path for `count` bytes from staging offset `from`.
void SendByPio(Player& p, uint32_t address, uint32_t from, uint32_t count, uint8_t is16Bit,
               uint8_t convertSign) {
  if (convertSign) ConvertSign(p, from, count, is16Bit);
  UploadPio(p, address, from, count);
}

// The piece [offset, offset + n) of the staging buffer moved to its start.
void MoveToStart(Player& p, uint32_t offset, uint32_t n) {
  uint8_t* s = p.pc.memory.data() + kStagingBuffer;
  std::copy(s + offset, s + offset + n, s);
}

// Sends n bytes from the staging buffer's start to a, split at a bank boundary. On failure
// the bytes not yet sent are at the buffer's start, from `*sent` on.
bool SendPiece(Player& p, uint32_t a, uint32_t n, uint8_t is16Bit, uint8_t convertSign,
               uint32_t* sent) {
  *sent = 0;
  const uint32_t inBank = kBankSize - a % kBankSize;
  if (n > inBank) {
    if (!Transfer(p, a, inBank, is16Bit, convertSign)) return false;
    MoveToStart(p, inBank, n - inBank);
    *sent = inBank;
    return Transfer(p, a + inBank, n - inBank, is16Bit, convertSign);
  }
  return Transfer(p, a, n, is16Bit, convertSign);
}

}  // namespace

bool UploadSample(Player& p, uint32_t address, uint16_t count16, uint8_t is16Bit,
                  uint8_t convertSign) {
  uint32_t count = count16 == 0 ? 0x10000 : count16;
  if (address >= kSoundMemorySize) return true;  // a sample without a place
  if (!p.gus.useDma) {
    SendByPio(p, address, 0, count, is16Bit, convertSign);
    return true;
  }
  if (!p.dmaPrimed) {
    p.dmaPrimed = 1;
    if (!WarmUp(p)) {
      SendByPio(p, address, 0, count, is16Bit, convertSign);
      return false;
    }
  }
  count = std::min<uint32_t>(RoundUp(count, 2), 0x10000);
  count = std::min(count, kSoundMemorySize - address);
  // Two halves for a full 64 KB; the second goes on from an address DMA Start can express.
  const uint32_t first = count == 0x10000 ? 0x8000 : count;
  uint32_t sent = 0;
  if (!SendPiece(p, address, first, is16Bit, convertSign, &sent)) {
    // The rest of the first half is at the buffer's start now; the second half is still at
    // its own offset, which moving the first half's rest never reaches.
    SendByPio(p, address + sent, 0, first - sent, is16Bit, convertSign);
    SendByPio(p, address + first, first, count - first, is16Bit, convertSign);
    return false;
  }
  if (first == count) return true;
  MoveToStart(p, first, count - first);
  if (SendPiece(p, address + first, count - first, is16Bit, convertSign, &sent)) return true;
  SendByPio(p, address + first + sent, 0, count - first - sent, is16Bit, convertSign);
  return false;
}

namespace {

uint8_t ReadDram(Player& p, uint32_t a) {
  WriteRegister16(p.card(), kDramAddressLow, static_cast<uint16_t>(a & 0xFFFF));
  WriteRegister8(p.card(), kDramAddressHigh, static_cast<uint8_t>((a >> 16) & 0xFF));
  return p.pc.ports.In8(Port(p.card(), kDramData));
}

void WriteDram(Player& p, uint32_t a, uint8_t v) {
  if (a >= kSoundMemorySize) return;
  WriteRegister16(p.card(), kDramAddressLow, static_cast<uint16_t>(a & 0xFFFF));
  WriteRegister8(p.card(), kDramAddressHigh, static_cast<uint8_t>((a >> 16) & 0xFF));
  p.pc.ports.Out8(Port(p.card(), kDramData), v);
}

}  // namespace

void WriteLoopGuards(Player& p) {
  pc::Memory* memory = &p.pc.memory;
  for (uint16_t k = 0; k < p.song.instrumentCount && k < p.song.instrumentTable.size(); ++k) {
    const load::InstrumentRecord inst(memory, p.song.instrumentTable[k].Linear());
    const uint8_t samples = inst.sampleCount();
    if (samples == 0) continue;
    uint32_t at = inst.base() + load::kInstrumentRecordSize;
    if (inst.hasInstrumentData()) at += load::kInstrumentExtensionSize;
    for (uint8_t s = 0; s < samples; ++s, at += load::kSampleRecordSize) {
      const load::SampleRecord r(memory, at);
      if (r.sampleAddress() >= kSoundMemorySize) continue;  // a sample without a place
      const uint32_t base = r.sampleAddress();
      const uint32_t end = r.playEnd();
      if (r.sampleWidth() != 1) {
        const uint32_t from = r.loopMode() != 0 ? r.loopStart() : end - 1;
        WriteDram(p, base + end, ReadDram(p, base + from));
      } else {
        const uint32_t from = r.loopMode() == 1 ? r.loopStart() : end - 2;
        const uint8_t lo = ReadDram(p, base + from);
        const uint8_t hi = ReadDram(p, base + from + 1);
        WriteDram(p, base + end, lo);
        WriteDram(p, base + end + 1, hi);
      }
    }
  }
}

}  // namespace player::card
