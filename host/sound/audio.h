#pragma once
// Sound on the host, and the clock that goes with it. Live: the sound device's callback runs
// the machine for the frames it asks (or, with no device, a pacer thread runs it with the wall
// clock). Rendering: the machine runs in virtual time and everything it plays goes to a file.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "pc/machine/machine.h"

namespace host {

enum class AudioChoice { kSdl, kNone };

using Warn = std::function<void(std::string_view)>;

// A live clock driver: owns the thread that advances the machine's time.
class LiveAudio {
 public:
  virtual ~LiveAudio() = default;
  // The rate the machine must mix at (the device's), known before the machine is built.
  virtual uint32_t rate() const = 0;
  virtual bool sound() const = 0;
  // Becomes the machine's driver and starts advancing its time from where it stands; Stop ends
  // that and must come before the machine goes. A stopped driver starts again with the same
  // machine or another (the next song, or one played on silently in between).
  virtual void Start(pc::Machine& machine) = 0;
  virtual void Stop() = 0;
};

// The SDL sound device when asked for and present; otherwise one warning and the wall-clock
// pacer, so the program still keeps time.
std::unique_ptr<LiveAudio> OpenLiveAudio(AudioChoice choice, const Warn& warn);
// The pacer alone.
std::unique_ptr<LiveAudio> OpenPacer(uint32_t rate);

// The most frames a 16-bit stereo WAV file holds: its sizes are 32-bit byte counts.
inline constexpr size_t kWavHeaderBytes = 44;
inline constexpr uint64_t kMaxWavFrames = (uint64_t{0xFFFFFFFF} - (kWavHeaderBytes - 8)) / 4;

// Writes what the machine plays to a WAV or FLAC file, chosen by the file name's ending.
class AudioFile : public pc::AudioSink {
 public:
  class Encoder;
  enum class State {
    kWriting,
    kFull,    // a WAV file at its size limit: it holds what fitted, the rest is dropped
    kFailed,  // a write failed
  };
  ~AudioFile() override;
  // Null and a message in `error` when the file cannot be written (or is FLAC and libsndfile
  // is not there). `wavFrames` is the most a WAV file takes (smaller only in tests).
  static std::unique_ptr<AudioFile> Create(const std::string& path, uint32_t rate,
                                           std::string* error, uint64_t wavFrames = kMaxWavFrames);
  void Write(const int16_t* stereo, size_t frames) override;
  // Closes the file, its header made true for what it holds; false (with the message) when a
  // write failed.
  bool Close(std::string* error);
  State state() const { return state_; }
  // Why a full file is full.
  static constexpr const char* kFullReason =
      "a WAV file holds at most 4 GB of sound (a FLAC file holds more)";
  // The frames the file holds.
  uint64_t framesWritten() const { return frames_; }
  double secondsWritten() const { return static_cast<double>(frames_) / rate_; }
  // Called now and then with the seconds written so far.
  void SetProgress(std::function<void(double)> progress) { progress_ = std::move(progress); }

 private:
  AudioFile() = default;
  std::unique_ptr<Encoder> encoder_;
  uint32_t rate_ = 0;
  uint64_t frames_ = 0;
  uint64_t nextProgress_ = 0;
  State state_ = State::kWriting;
  std::string path_;
  std::function<void(double)> progress_;
};

// Whether a path names a FLAC file (else WAV); empty when its ending names neither.
std::string_view AudioFormatFor(std::string_view path);

// The bytes before the samples of a 16-bit stereo WAV file of `frames` frames: the canonical
// RIFF layout, a 16-byte format chunk and the data chunk, as libsndfile writes it too.
std::array<uint8_t, kWavHeaderBytes> WavHeader(uint32_t rate, uint64_t frames);

}  // namespace host
