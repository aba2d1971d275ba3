#pragma once
// A session as a video file with sound, through FFmpeg's libraries (opened when the first video
// is written): every frame the adapter latched and everything the card and the speaker played,
// on the one emulated clock, so picture and sound are in step by construction.
//   .mp4   H.264 (libx264) and AAC: what video sites take
//   .webm  VP9 (libvpx) and Opus, the sound mixed at 48000 Hz (the one rate Opus takes)
//   .mkv   FFV1 in RGB and FLAC: lossless, every frame what the frame renderer drew
// The same session, options and key script give the same bytes: no dates, no random
// identifiers, FFmpeg's bit-exact modes and fixed thread counts.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/screen/font.h"
#include "host/video/picture.h"
#include "pc/machine/machine.h"
#include "pc/vga/vga.h"

namespace host {

enum class VideoFormat { kMp4, kWebm, kMkv };

// By the file name's ending; nullopt when it names no video.
std::optional<VideoFormat> VideoFormatFor(std::string_view path);
// The rate the machine mixes at for a video of this format.
uint32_t VideoAudioRate(VideoFormat format);

// Output frames a second the emulated adapter's 70 can be taken at.
inline constexpr uint32_t kVideoFrameRates[] = {70, 60, 50, 30};

struct VideoOptions {
  uint32_t fps = pc::kVgaFrameHz;
  std::optional<PictureSize> size;  // else the screen's pixels doubled
  bool narrow = false;
  Font font = BuiltinFont();
};

// How long a video holds the screen after the session's end, so the credits can be read.
inline constexpr pc::Time kVideoHold = pc::kNanosPerSecond;

class VideoFile : public pc::AudioSink {
 public:
  class Encoder;
  ~VideoFile() override;
  // Opens the libraries and the encoders and writes the file's header; null and a message
  // when one of them is not there or the file cannot be written.
  static std::unique_ptr<VideoFile> Create(const std::string& path, const VideoOptions& options,
                                           uint32_t audioRate, std::string* error);

  // Takes the machine's frames from now on, starting with the screen it shows now. The
  // machine's sound comes through Write, from the sink the caller gives the machine.
  void Attach(pc::Machine& machine);
  // After a whole session: holds its last screen for kVideoHold, the machine running on (its
  // sound sink may end that early by throwing).
  void Hold(pc::Machine& machine);

  // The sound, as the machine mixes it.
  void Write(const int16_t* stereo, size_t frames) override;
  // Each frame the adapter latched, in order, from frame 0 (the screen before the first
  // retrace, Vga::CurrentFrame) on. An output frame shows the adapter's frame of its instant.
  void Show(const pc::Frame& frame);

  // Closes the file: after Hold with the frames up to its end, else with those written so far
  // (a session that ended early), the sound to the same time within a mixing block; false
  // (with the message) when a write failed.
  bool Close(std::string* error);
  // A write failed: the render goes no further.
  bool failed() const;

  uint64_t framesWritten() const { return framesOut_; }
  double secondsWritten() const { return static_cast<double>(framesOut_) / fps_; }
  // Called after every second of output frames, with the frames so far.
  void SetProgress(std::function<void(uint64_t frames, double seconds)> progress) {
    progress_ = std::move(progress);
  }

 private:
  VideoFile() = default;
  // Output frames up to (not including) the one whose instant is `until` show the latest
  // adapter frame.
  void EmitUntil(pc::Time until);
  pc::Time Instant(uint64_t outputFrame) const;

  std::unique_ptr<Encoder> encoder_;
  uint32_t fps_ = pc::kVgaFrameHz;
  std::optional<pc::Frame> shown_;     // the adapter's latest frame
  std::optional<pc::Frame> lastLook_;  // the last frame drawn into the file
  uint64_t framesOut_ = 0;
  std::optional<pc::Time> heldTo_;  // Hold ran the machine to here
  std::string path_;
  std::function<void(uint64_t, double)> progress_;
};

}  // namespace host
