#pragma once
// Captures what a machine plays (an AudioSink into memory) and measures it: pitch from zero
// crossings, level, silence. For tests that listen to the card.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/machine/machine.h"

namespace test {

class AudioCapture : public pc::AudioSink {
 public:
  void Write(const int16_t* stereo, size_t frames) override {
    samples.insert(samples.end(), stereo, stereo + 2 * frames);
  }
  size_t frames() const { return samples.size() / 2; }
  // One side (0 left, 1 right) of frames [from, to).
  std::vector<int32_t> Channel(int side, size_t from = 0, size_t to = SIZE_MAX) const;

  std::vector<int16_t> samples;  // left, right interleaved
};

// Frequency in Hz of a periodic signal from its rising zero crossings (interpolated between
// frames); 0 when there are fewer than two.
double ZeroCrossingFrequency(const std::vector<int32_t>& signal, uint32_t rate);
// Root mean square and peak of the absolute value.
double Rms(const std::vector<int32_t>& signal);
int32_t Peak(const std::vector<int32_t>& signal);

}  // namespace test
