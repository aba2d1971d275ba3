#pragma once
// The AT's two 8259 interrupt controllers as programs reach them: the ports, the commands the
// system sends and where each controller's lines start among the vectors.
#include <cstdint>

namespace pc::pic {

// Each controller's command port (OCW2, OCW3) and its interrupt mask register (OCW1).
inline constexpr uint16_t kMasterCommand = 0x20;
inline constexpr uint16_t kMasterMask = 0x21;
inline constexpr uint16_t kSlaveCommand = 0xA0;
inline constexpr uint16_t kSlaveMask = 0xA1;

// OCW2: end of interrupt for the highest line in service, or for the line in bits 0-2.
inline constexpr uint8_t kNonSpecificEoi = 0x20;
inline constexpr uint8_t kSpecificEoi = 0x60;

// IRQ 0-7 raise vectors 8-15, IRQ 8-15 (the slave, on the master's IRQ 2) vectors 0x70-0x77.
inline constexpr uint8_t kMasterVectorBase = 0x08;
inline constexpr uint8_t kSlaveVectorBase = 0x70;
inline constexpr uint8_t kCascadeLine = 2;

}  // namespace pc::pic
