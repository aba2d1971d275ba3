#pragma once
// Playback start, stop and pause: the volume curve, the sequencer's initial state and the
// interrupt hook-up on the card's Timer 1 or on the interval timer.
#include <array>
#include <cstdint>

#include "player/player.h"

namespace player::control {

// GF1 logarithmic volumes for linear volumes 0..256; entry 0 is the quietest level used.
extern const std::array<uint16_t, 257> kBaseVolumeCurve;

// Factor (64 = unity) for automatic amplification, by the song's channel count minus one.
extern const std::array<uint8_t, core::kMaxChannels> kAutoAmplification;

inline constexpr uint8_t kAutomaticAmplification = 255;

// The amplified curve into `player.volumeCurve`. Manual values above 50 count as 50, the
// highest whose curve still fits 16 bits.
void BuildVolumeCurve(Player& player, uint8_t amplification);

// A channel's pan from its code in the song's pan table: an explicit pan (bit 0x20, the card
// taking the low four bits) or a position spread about the centre by `separation`.
struct ChannelPan {
  uint8_t pan;      // 0 left .. 255 right
  uint8_t cardPan;  // the value for the voice's Pan Position register
};
ChannelPan PanFromCode(uint8_t code, int8_t separation);

// The tick clock's step for the sequencer's tempo, by the song's tempo rule and the
// interrupt rate.
void SetTickStep(Player& player);

// Starts playback of the loaded song. Does nothing without a song of 1 to 32 channels; a
// running playback is stopped first.
void StartPlayback(Player& player, uint8_t amplification, uint8_t panSeparation,
                   uint8_t useCardTimer);
// Unhooks the interrupt, restores timer, masks and Mix Control, stops the song's voices.
// Does nothing when playback is not running.
void StopPlayback(Player& player);
// Returns the new state: 1 paused, 0 running.
uint8_t TogglePause(Player& player);

// Whether playback runs (between StartPlayback and StopPlayback).
bool IsPlaying(const Player& player);
// The sequencer's interrupt handler, and the vector StartPlayback puts it in (the card's IRQ or
// the interval timer's): for a host that watches each interrupt from in front of it.
pc::InterruptHandler& SequencerHandler(Player& player);
uint8_t TimerVector(const Player& player);

}  // namespace player::control
