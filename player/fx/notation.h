#pragma once
// The way back from the internal effect codes to each format's own notation, for a host that
// shows a song as its tracker did: MOD and XM write "C40", "A0F", "E91", S3M "D0F", "SB1".
// Each text is the command letter and the two hex digits of the parameter the file would hold,
// so that the format's translation takes it back to the same effect.
#include <cstdint>
#include <string>

namespace player::fx {

// The formats as the loaders number them.
enum class Notation : uint8_t { kMod = 1, kS3m = 2, kXm = 3 };

// An event's effect column: three characters, or empty for none. MOD's volume command C
// lives in the event's volume column (`volume`, 0xFF none), and shows here.
std::string EffectNotation(Notation format, uint8_t effect, uint8_t param, uint8_t volume);

// An event's volume column: two characters, or empty for none and in MOD. XM's byte less its
// bias: "40" a volume (hex), "-4" and "+4" slides, "D4" and "U4" fine slides, "S4" vibrato
// speed, "V4" vibrato, "P4" pan, "L4" and "R4" pan slides, "M4" tone portamento; S3M's volume
// in decimal.
std::string VolumeNotation(Notation format, uint8_t volume);

}  // namespace player::fx
