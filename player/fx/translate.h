#pragma once
// Every format's effect column into the internal effect codes, at load time.
#include <array>
#include <cstdint>

#include "player/core/channels.h"
#include "player/fx/effect_code.h"

namespace player::fx {

// An effect as it goes into the pattern event. A few format commands become something else
// in the event: a volume-column value, or a key-off in the note field.
struct TranslatedEffect {
  uint8_t effect = Code(EffectCode::kNone);
  uint8_t param = 0;
  bool setsVolume = false;  // the event's volume column becomes `volume`
  uint8_t volume = 0;
  bool keyOff = false;  // the event's note becomes key-off
  bool operator==(const TranslatedEffect&) const = default;
};

// MOD command (0..15) and parameter.
TranslatedEffect TranslateMod(uint8_t command, uint8_t param, bool speedOnlyFxx);

// XM effect type and parameter; `hasVolume` tells whether the event carries a volume byte.
TranslatedEffect TranslateXm(uint8_t type, uint8_t param, bool hasVolume, bool speedOnlyFxx);

// S3M commands (1 = A) depend on the last non-zero info byte of their channel, in the order
// the patterns are converted: one translator per load.
class S3mTranslator {
 public:
  TranslatedEffect Translate(uint8_t channel, uint8_t command, uint8_t param);

 private:
  std::array<uint8_t, core::kMaxChannels> memory_{};
};

}  // namespace player::fx
