#pragma once
// What the player does to a voice, each as the card's register sequence for it: the operations
// the sequencer and the entry points share. All but SilenceVoice, SetPan and ReadVoice act on
// the voice in Voice Select.
#include <cstdint>

#include "player/card/registers.h"

namespace player::card {

// The voice and its volume ramp halted (Voice Control and Volume Control := stop).
void SilenceVoice(const Card& card, uint8_t voice);

// Voice Control for a sample's loop mode (0 none, 1 forward, 2 and 3 bidirectional) and width.
constexpr uint8_t VoiceControlFor(uint8_t loopMode, bool sixteenBit) {
  const uint8_t loop = loopMode == 1   ? pc::gf1::kVoiceLoop
                       : loopMode >= 2 ? pc::gf1::kVoiceLoop | pc::gf1::kVoiceBidirectional
                                       : 0x00;
  return static_cast<uint8_t>(loop | (sixteenBit ? pc::gf1::kVoice16Bit : 0x00));
}

// The voice stopped and set to play from `current` to `end`, looping back to `loopStart`,
// with the pauses the card needs; it stays stopped until StartVoice.
void PlaceVoice(const Card& card, uint32_t current, uint32_t end, uint32_t loopStart);
// The voice moved to `current` as it plays, and the pause after.
void MoveVoice(const Card& card, uint32_t current);
// The voice started with its Voice Control bits, and the pause after.
void StartVoice(const Card& card, uint8_t control);
void SetFrequency(const Card& card, uint16_t frequencyControl);

// The voice's volume, in the card's logarithmic values: set at once (the ramp stopped), ramped
// up or down from `from` to `to`, or by RampTo either way: at once when both share their high
// byte, else by a ramp.
void SetVolume(const Card& card, uint16_t volume);
void RampUp(const Card& card, uint16_t from, uint16_t to);
void RampDown(const Card& card, uint16_t from, uint16_t to);
void RampTo(const Card& card, uint16_t from, uint16_t to);

// The voice's Pan Position (0 left .. 15 right).
void SetPan(const Card& card, uint8_t voice, uint8_t position);

// A voice's registers as the card reports them; addresses without their fraction.
struct VoiceRegisters {
  uint8_t voiceControl = 0;
  uint16_t frequencyControl = 0;
  uint32_t start = 0, end = 0, current = 0;
  uint16_t currentVolume = 0;  // the 12-bit volume
  uint8_t volumeControl = 0;
  uint8_t panPosition = 0;
};
VoiceRegisters ReadVoice(const Card& card, uint8_t voice);

}  // namespace player::card
