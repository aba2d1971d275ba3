#pragma once
// The VGA's ports and registers the main line programs: the CRT controller's index port (an
// index and its value written as one word), Input Status 1 with the vertical retrace bit, and
// the DAC's palette ports.
#include <cstdint>

namespace driver {

inline constexpr uint16_t kCrtcIndex = 0x3D4;
inline constexpr uint16_t kInputStatus1 = 0x3DA;
inline constexpr uint16_t kDacReadIndex = 0x3C7;
inline constexpr uint16_t kDacWriteIndex = 0x3C8;
inline constexpr uint16_t kDacData = 0x3C9;

inline constexpr uint8_t kVerticalRetrace = 0x08;  // Input Status 1, bit 3

// CRT controller registers.
inline constexpr uint8_t kPresetRowScan = 0x08;
inline constexpr uint8_t kStartAddressHigh = 0x0C;
inline constexpr uint8_t kStartAddressLow = 0x0D;

}  // namespace driver
