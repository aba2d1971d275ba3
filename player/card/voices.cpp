#include "player/card/voices.h"

namespace player::card {

namespace gf1 = pc::gf1;

void SilenceVoice(const Card& card, uint8_t voice) {
  SelectVoice(card, voice);
  WriteRegister8(card, gf1::kVoiceControl, gf1::kVoiceStop);
  WriteRegister8(card, gf1::kVolumeControl, gf1::kRampStop);
}

void PlaceVoice(const Card& card, uint32_t current, uint32_t end, uint32_t loopStart) {
  WriteRegister8(card, gf1::kVoiceControl, gf1::kVoiceStop);
  Pause(card);
  WriteAddress(card, gf1::kCurrentAddressHigh, current);
  Pause(card);
  WriteAddress(card, gf1::kEndAddressHigh, end);
  WriteAddress(card, gf1::kStartAddressHigh, loopStart);
  WriteRegister8(card, gf1::kVoiceControl, gf1::kVoiceStop);
}

void MoveVoice(const Card& card, uint32_t current) {
  WriteAddress(card, gf1::kCurrentAddressHigh, current);
  Pause(card);
}

void StartVoice(const Card& card, uint8_t control) {
  WriteRegister8(card, gf1::kVoiceControl, control);
  Pause(card);
}

void SetFrequency(const Card& card, uint16_t frequencyControl) {
  WriteRegister16(card, gf1::kFrequencyControl, frequencyControl);
}

void SetVolume(const Card& card, uint16_t volume) {
  WriteRegister8(card, gf1::kVolumeControl, gf1::kRampStop);
  WriteRegister16(card, gf1::kCurrentVolume, volume);
}

void RampUp(const Card& card, uint16_t from, uint16_t to) {
  WriteRegister8(card, gf1::kVolumeControl, gf1::kRampStop);
  WriteRegister16(card, gf1::kVolumeRampStart, from);
  WriteRegister16(card, gf1::kVolumeRampEnd, to);
  WriteRegister8(card, gf1::kVolumeControl, gf1::kRampUp);
}

void RampDown(const Card& card, uint16_t from, uint16_t to) {
  WriteRegister8(card, gf1::kVolumeControl, gf1::kRampStop);
  WriteRegister16(card, gf1::kVolumeRampStart, to);
  WriteRegister16(card, gf1::kVolumeRampEnd, from);
  WriteRegister8(card, gf1::kVolumeControl, gf1::kRampDown);
}

void RampTo(const Card& card, uint16_t from, uint16_t to) {
  if ((to >> 8) == (from >> 8)) {
    SetVolume(card, to);
  } else if (from < to) {
    RampUp(card, from, to);
  } else {
    RampDown(card, from, to);
  }
}

void SetPan(const Card& card, uint8_t voice, uint8_t position) {
  SelectVoice(card, voice);
  WriteRegister8(card, gf1::kPanPosition, position);
}

namespace {

// An address register pair as the sound-memory address it holds, without the fraction.
uint32_t ReadAddress(const Card& card, uint8_t highReg) {
  const uint32_t high = ReadRegister16(card, highReg) & 0x1FFF;
  const uint32_t low = ReadRegister16(card, static_cast<uint8_t>(highReg + 1));
  return high << 7 | low >> 9;
}

}  // namespace

VoiceRegisters ReadVoice(const Card& card, uint8_t voice) {
  SelectVoice(card, voice);
  VoiceRegisters r;
  r.voiceControl = ReadRegister(card, gf1::kVoiceControl);
  r.frequencyControl = ReadRegister16(card, gf1::kFrequencyControl);
  r.start = ReadAddress(card, gf1::kStartAddressHigh);
  r.end = ReadAddress(card, gf1::kEndAddressHigh);
  r.current = ReadAddress(card, gf1::kCurrentAddressHigh);
  r.currentVolume = static_cast<uint16_t>(ReadRegister16(card, gf1::kCurrentVolume) >> 4);
  r.volumeControl = ReadRegister(card, gf1::kVolumeControl);
  r.panPosition = ReadRegister(card, gf1::kPanPosition);
  return r;
}

}  // namespace player::card
