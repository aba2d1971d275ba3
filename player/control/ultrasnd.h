#pragma once
// The ULTRASND environment variable: finding it in the program's environment block, reading
// the card's base port, DMA channel and IRQ from its value, and telling a usable value from a
// malformed one.
//
// The value looks like "220,1,1,11,7": base port digits, playback DMA, record DMA, card IRQ,
// MIDI IRQ. Only the second character, the field after the first comma and the field after
// the third comma are read.
#include <array>
#include <cstdint>
#include <string>

#include "pc/memory/memory.h"

namespace player::control {

// At most 12 characters of the value and a zero byte; first byte zero when the variable is
// absent.
inline constexpr size_t kEnvValueSize = 13;
using EnvValue = std::array<char, kEnvValueSize>;

// Walks the environment block whose segment the word at PSP:002C holds.
EnvValue FindUltrasnd(const pc::Memory& memory, uint16_t pspSegment);

// The readings of a value. Each stays inside the 13-byte buffer: a comma that is not there
// reads as "no field" (0), a second character outside "1".."6" as no port (0).
uint16_t PortFromValue(const EnvValue& value);
uint8_t DmaFromValue(const EnvValue& value);
uint8_t IrqFromValue(const EnvValue& value);

enum class UltrasndState : uint8_t { kAbsent, kUsable, kMalformed };
struct UltrasndCheck {
  UltrasndState state = UltrasndState::kAbsent;
  std::string problem;  // for a malformed value: what is wrong with it
};

// Whether the readings above mean what the value says: the base port digit is 1..6, the DMA
// and IRQ fields exist and are read from digits (a one-digit field ends at a comma), the DMA
// channel is 0..7 and the IRQ 0..15.
UltrasndCheck CheckUltrasnd(const EnvValue& value);

// The value as text, for messages.
std::string ValueText(const EnvValue& value);

}  // namespace player::control
