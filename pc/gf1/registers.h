#pragma once
// The GF1's memory and clock, and its ports, register numbers and bits as the card's programming
// documentation names them: one list for the chip, which decodes them, and for the code that
// programs the card.
#include <cstdint>

namespace pc {

inline constexpr uint32_t kGf1MemorySize = 0x100000;
// Output rate: 617400 Hz shared by the active voices.
inline constexpr uint32_t kGf1VoiceClock = 617400;
// DMA into sound memory at the fastest rate, in bytes per second.
inline constexpr uint32_t kGf1DmaBytesPerSecond = 650000;

}  // namespace pc

namespace pc::gf1 {

// Port offsets from the base port (2X0 to 2XF and 3X0 to 3X7 for base 2X0).
inline constexpr uint16_t kMixControl = 0x000;
inline constexpr uint16_t kIrqStatus = 0x006;
inline constexpr uint16_t kTimerCommand = 0x008;  // the AdLib-style timer pair: command, status
inline constexpr uint16_t kTimerData = 0x009;
inline constexpr uint16_t kIrqDmaControl = 0x00B;  // the IRQ or DMA latch, by Mix Control bit 6
inline constexpr uint16_t kRegisterControl = 0x00F;
inline constexpr uint16_t kVoiceSelect = 0x102;
inline constexpr uint16_t kRegisterSelect = 0x103;
inline constexpr uint16_t kDataLow = 0x104;
inline constexpr uint16_t kDataHigh = 0x105;
inline constexpr uint16_t kDramData = 0x107;

// Mix Control (2X0).
inline constexpr uint8_t kMixLineInOff = 0x01;
inline constexpr uint8_t kMixLineOutOff = 0x02;
inline constexpr uint8_t kMixMicIn = 0x04;
inline constexpr uint8_t kMixLatchesOn = 0x08;
inline constexpr uint8_t kMixSelectIrqLatch = 0x40;  // clear: 2XB writes the DMA latch

// IRQ Status (2X6).
inline constexpr uint8_t kIrqStatusTimer1 = 0x04;
inline constexpr uint8_t kIrqStatusDmaTc = 0x80;

// The timer pair: a command of 4 at 2X8 makes 2X9 the timer control byte; 2X8 reads as status.
inline constexpr uint8_t kTimerCommandControl = 0x04;
inline constexpr uint8_t kTimerDataStart1 = 0x01;
inline constexpr uint8_t kTimerDataClearIrq = 0x80;
inline constexpr uint8_t kTimerStatusTimer1 = 0x40;
inline constexpr uint8_t kTimerStatusAny = 0x80;

// Register numbers; a read selects the number's read form.
inline constexpr uint8_t kReadForm = 0x80;

// Voice registers (for the voice in Voice Select).
inline constexpr uint8_t kVoiceControl = 0x00;
inline constexpr uint8_t kFrequencyControl = 0x01;
inline constexpr uint8_t kStartAddressHigh = 0x02;
inline constexpr uint8_t kStartAddressLow = 0x03;
inline constexpr uint8_t kEndAddressHigh = 0x04;
inline constexpr uint8_t kEndAddressLow = 0x05;
inline constexpr uint8_t kVolumeRampRate = 0x06;
inline constexpr uint8_t kVolumeRampStart = 0x07;
inline constexpr uint8_t kVolumeRampEnd = 0x08;
inline constexpr uint8_t kCurrentVolume = 0x09;
inline constexpr uint8_t kCurrentAddressHigh = 0x0A;
inline constexpr uint8_t kCurrentAddressLow = 0x0B;
inline constexpr uint8_t kPanPosition = 0x0C;
inline constexpr uint8_t kVolumeControl = 0x0D;

// Global registers.
inline constexpr uint8_t kActiveVoices = 0x0E;
inline constexpr uint8_t kIrqSource = 0x8F;  // read only
inline constexpr uint8_t kDmaControl = 0x41;
inline constexpr uint8_t kDmaStartAddress = 0x42;
inline constexpr uint8_t kDramAddressLow = 0x43;
inline constexpr uint8_t kDramAddressHigh = 0x44;
inline constexpr uint8_t kTimerControl = 0x45;
inline constexpr uint8_t kTimer1Count = 0x46;
inline constexpr uint8_t kSamplingControl = 0x49;
inline constexpr uint8_t kReset = 0x4C;

// Voice Control. Writing both stop bits halts the voice; the chip sets bit 0 when it stops.
inline constexpr uint8_t kVoiceStopped = 0x01;
inline constexpr uint8_t kVoiceStop = 0x03;
inline constexpr uint8_t kVoice16Bit = 0x04;
inline constexpr uint8_t kVoiceLoop = 0x08;
inline constexpr uint8_t kVoiceBidirectional = 0x10;
inline constexpr uint8_t kVoiceBackward = 0x40;  // the address decreases
inline constexpr uint8_t kVoiceIrqPending = 0x80;

// Volume Control: the ramp's stop, loop and direction bits, laid out as Voice Control's.
inline constexpr uint8_t kRampStopped = 0x01;
inline constexpr uint8_t kRampStop = 0x03;
inline constexpr uint8_t kRampLoop = 0x08;
inline constexpr uint8_t kRampBidirectional = 0x10;
inline constexpr uint8_t kRampUp = 0x00;
inline constexpr uint8_t kRampDown = 0x40;
inline constexpr uint8_t kRampIrqPending = 0x80;

// Volume Ramp Rate: the increment in bits 0-5, the update divider (1, 8, 64, 512) in 6-7.
inline constexpr uint8_t kRampIncrement = 0x3F;
inline constexpr int kRampDividerShift = 6;

// Active Voices: the count less one in bits 0-4; bits 6 and 7 are ones.
inline constexpr uint8_t kActiveVoicesOnes = 0xC0;
inline constexpr uint8_t kActiveVoicesCount = 0x1F;

// IRQ Source: bits 7 and 6 low mark a wavetable or ramp IRQ of the voice in bits 0-4; bit 5
// reads as one.
inline constexpr uint8_t kIrqSourceNonePending = 0xE0;

// DRAM DMA Control. Bit 6 reads as the completion IRQ pending, and is written as 16-bit data.
inline constexpr uint8_t kDmaEnable = 0x01;
inline constexpr uint8_t kDmaRead = 0x02;  // from sound memory to the PC
inline constexpr uint8_t kDma16BitChannel = 0x04;
inline constexpr uint8_t kDmaIrqEnable = 0x20;
inline constexpr uint8_t kDmaIrqPending = 0x40;
inline constexpr uint8_t kDmaData16Bit = 0x40;
inline constexpr uint8_t kDmaInvertMsb = 0x80;

// Timer Control.
inline constexpr uint8_t kTimer1IrqEnable = 0x04;

// Reset: bit 0 clear holds the chip in reset.
inline constexpr uint8_t kResetRun = 0x01;
inline constexpr uint8_t kResetDacEnable = 0x02;
inline constexpr uint8_t kResetIrqEnable = 0x04;

// A sound-memory byte address in the form 16-bit voices and 16-bit DMA use: the 256 KB bank
// bits kept, the offset within the bank halved.
constexpr uint32_t To16BitAddress(uint32_t a) {
  return (a & 0xC0000) | ((a & 0x3FFFF) >> 1);
}

// The two words of an address register pair: address bits 19-7 in the high word's bits 12-0,
// bits 6-0 in the low word's bits 15-9 (below them, the fraction).
constexpr uint16_t AddressHigh(uint32_t a) {
  return static_cast<uint16_t>((a >> 7) & 0x1FFF);
}
constexpr uint16_t AddressLow(uint32_t a) {
  return static_cast<uint16_t>((a & 0x7F) << 9);
}

}  // namespace pc::gf1
